#pragma once

#include "source/EngineError.h"
#include "source/NumberFormat.h"
#include "source/RawSheet.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <iterator>
#include <optional>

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
inline CellValue Dur(double days)
{
    return CellValue::fromDuration(days);
}
// A length of time read with the elapsed format `code` ("[mm]:ss").
inline CellValue Dur(double days, const char* code)
{
    return CellValue::fromDuration(days, ElapsedShapeOf(QString::fromLatin1(code)));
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

// The kind of the EngineError that `work` throws; nothing when it throws none.
inline std::optional<ErrorKind> errorKindOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const EngineError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// Readable kinds in failed comparisons (found by QCOMPARE through argument lookup).
inline char* toString(const std::optional<ErrorKind>& kind)
{
    static const char* const names[] = {
        "Other",        "FileMissing", "FileUnreadable", "NotWorkbook", "OldFormat",
        "Encrypted",    "Damaged",     "TooLarge",       "OutOfMemory", "SheetMissing",
        "FieldMissing", "Refused",     "ResultTooLarge", "BadTarget",   "DiskFull",
        "WriteFailed",  "Cancelled",   "Usage"};
    if (!kind)
        return qstrdup("no error");
    const size_t index = size_t(*kind);
    return qstrdup(index < std::size(names) ? names[index] : "?");
}
inline char* toString(ErrorKind kind)
{
    return toString(std::optional<ErrorKind>(kind));
}
