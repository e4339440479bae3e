#pragma once

#include "merge/MergeInput.h"
#include "source/RawSheet.h"

#include <QMap>
#include <QString>
#include <QStringList>

// Input cells in the notation of outputgrid.h: "" absent, "n:5" number, "d:45000" date
// serial, "b:1" truth value, "e:#N/A" error, anything else a text.
inline CellValue cellOf(const QString& text)
{
    if (text.isEmpty())
        return {};
    const QString rest = text.mid(2);
    if (text.startsWith(QLatin1String("n:")))
        return CellValue::fromNumber(rest.toDouble());
    if (text.startsWith(QLatin1String("d:")))
        return CellValue::fromDateTime(rest.toDouble());
    if (text.startsWith(QLatin1String("b:")))
        return CellValue::fromBoolean(rest == QLatin1String("1"));
    if (text.startsWith(QLatin1String("e:")))
        return CellValue::fromError(rest);
    return CellValue::fromText(text);
}

// A sheet from one text per row, cells separated by "|"; the first row names the fields.
inline RawSheet sheetOf(const QStringList& rows)
{
    RawSheet sheet;
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells = rows[r].split(QLatin1Char('|'));
        for (int c = 0; c < cells.size(); ++c)
            if (const CellValue value = cellOf(cells[c]); !value.isAbsent())
                sheet.cells.push_back({quint32(r), quint32(c), value});
    }
    return sheet;
}

// Records what a generation reports, one "written/total" per call.
class ProgressLog : public ProgressObserver
{
public:
    QStringList calls;
    void rowsWritten(int written, int total) override
    {
        calls << QStringLiteral("%1/%2").arg(written).arg(total);
    }
};

// The sheets of one imagined workbook and a generation's input over them.
struct MergeFixture
{
    QMap<QString, RawSheet> sheets; // by listed name, with "$"
    QString keyField = QStringLiteral("姓名");
    // A key of several fields, or named differently in the second sheet: when set, these
    // stand in place of keyField.
    QStringList keyFields;
    QStringList secondKeyFields;
    int tablesOpened = 0;

    // `ticked`: per sheet name, the ticked fields in check-list order.
    MergeInput input(const QStringList& mergeSheets, const QMap<QString, QStringList>& ticked = {},
                     bool generateSecondOnly = true)
    {
        MergeInput in;
        in.openTable = [this](const QString& name) {
            ++tablesOpened;
            if (!sheets.contains(name))
                throw EngineError(ErrorKind::SheetMissing,
                                  QStringLiteral("工作簿中没有工作表“%1”。").arg(name));
            SheetTable table;
            table.OpenRaw(name, sheets[name]);
            return table;
        };
        in.mergeSheets = mergeSheets;
        in.sheetList = sheets.keys();
        for (const QString& name : in.sheetList)
            in.tickedFields << ticked.value(name);
        in.key =
            KeyFields::Of(keyFields.isEmpty() ? QStringList{keyField} : keyFields, secondKeyFields);
        in.generateSecondOnly = generateSecondOnly;
        return in;
    }
};
