#pragma once

#include "source/RawSheet.h"

#include <QString>
#include <QStringList>

// Builds a sheet from rows of cells: "" is an absent cell, anything else a text, unless a
// typed CellValue is given. Rows and columns from 0.
inline RawSheet rawSheet(const QList<QList<CellValue>>& rows)
{
    RawSheet sheet;
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isAbsent())
                sheet.cells.push_back({quint32(r), quint32(c), rows[r][c]});
    return sheet;
}

inline CellValue T(const QString& text)
{
    return CellValue::fromText(text);
}
inline CellValue N(double v)
{
    return CellValue::fromNumber(v);
}
inline CellValue D(double serial)
{
    return CellValue::fromDateTime(serial);
}
inline CellValue B(bool b)
{
    return CellValue::fromBoolean(b);
}
inline CellValue E(const QString& t)
{
    return CellValue::fromError(t);
}
inline const CellValue X{}; // absent
