#pragma once

// Small workbooks with titles and merged ranges, built in memory for the header-row tests.

#include "mergefixture.h"
#include "output/OutputWorkbook.h"
#include "output/XlsxWriter.h"
#include "xlsbuilder.h"

#include <QFile>
#include <QTemporaryDir>

// "A1:C1" → {0, 0, 0, 2}, as MERGEDCELLS holds it.
inline std::array<quint16, 4> rangeOf(const QString& ref)
{
    const QStringList ends = ref.split(QLatin1Char(':'));
    auto cell = [](const QString& a1, quint16& row, quint16& column) {
        column = quint16(a1[0].unicode() - 'A');
        row = quint16(a1.mid(1).toInt() - 1);
    };
    std::array<quint16, 4> range{};
    cell(ends[0], range[0], range[2]);
    cell(ends[1], range[1], range[3]);
    return range;
}

// The records of one sheet from rows in the notation of mergefixture.h ("|" between cells,
// "n:5" a number) and merged ranges such as "A1:C1"; texts go to `strings`.
inline QByteArray xlsSheetBody(const QStringList& rows, const QStringList& merges,
                               std::vector<QString>& strings)
{
    using namespace xls;
    QByteArray body;
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells = rows[r].split(QLatin1Char('|'));
        for (int c = 0; c < cells.size(); ++c) {
            const CellValue value = cellOf(cells[c]);
            if (value.kind == ValueKind::Number) {
                body += number(quint16(r), quint16(c), value.number);
            } else if (value.kind == ValueKind::Text) {
                body += labelSst(quint16(r), quint16(c), quint32(strings.size()));
                strings.push_back(value.text);
            }
        }
    }
    std::vector<std::array<quint16, 4>> ranges;
    for (const QString& ref : merges)
        ranges.push_back(rangeOf(ref));
    if (!ranges.empty())
        body += mergedCells(ranges);
    return body;
}

// An .xls workbook of one sheet "表$" from rows and merged ranges.
inline QByteArray xlsOf(const QStringList& rows, const QStringList& merges)
{
    std::vector<QString> strings;
    const QByteArray body = xlsSheetBody(rows, merges, strings);
    return xls::compoundFile(
        xls::workbook(xls::sst(strings), {xls::sheet8(QStringLiteral("表"), body)}));
}

// An .xls workbook of several sheets, each named and given by its rows (no merged ranges).
inline QByteArray xlsOfSheets(const std::vector<std::pair<QString, QStringList>>& sheets)
{
    std::vector<QString> strings;
    std::vector<xls::Sheet> built;
    for (const auto& [name, rows] : sheets)
        built.push_back(xls::sheet8(name, xlsSheetBody(rows, {}, strings)));
    return xls::compoundFile(xls::workbook(xls::sst(strings), built));
}

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// An .xlsx workbook of one sheet "Sheet1" from rows in the same notation, written by the
// output writer (which declares no merged ranges).
inline QString writeXlsx(const QTemporaryDir& dir, const QString& name, const QStringList& rows)
{
    OutputWorkbook workbook;
    const int sheet = workbook.sheetIndex(QStringLiteral("Sheet1"));
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells = rows[r].split(QLatin1Char('|'));
        for (int c = 0; c < cells.size(); ++c)
            if (!cells[c].isEmpty())
                workbook.setCellValue(sheet, r + 1, c + 1, cellOf(cells[c]));
    }
    const QString path = dir.filePath(name);
    SaveWorkbookAsXlsx(workbook, path);
    return path;
}
