#pragma once

#include "output/OutputWorkbook.h"
#include "roundtrip.h"
#include "source/TextForm.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>

// A sheet of the output workbook as a compact text grid, one QStringList per row from row 1,
// to compare whole tables at once. A cell reads:
//   ""        untouched              "@"        text format, no value
//   "张三"    a text                 "@张三"    a text in a text-formatted cell
//   "n:5"  "d:45000"  "t:1.5"  "b:1"  "e:#N/A"  number, date serial, length of time in days,
//                                                truth value, error
//   "#n:5"    a number in the number format of its text form
// Trailing untouched cells of a row are left out, so an empty row is an empty list.
using Grid = QList<QStringList>;

inline QString renderCell(const std::optional<OutputCell>& cell)
{
    if (!cell)
        return {};
    QString text;
    switch (cell->value.kind) {
    case ValueKind::Absent:
        break;
    case ValueKind::Text:
        text = cell->value.text;
        break;
    case ValueKind::Number:
        text = QStringLiteral("n:") + numberText(cell->value.number);
        break;
    case ValueKind::DateTime:
        text = QStringLiteral("d:") + numberText(cell->value.number);
        break;
    case ValueKind::Duration:
        text = QStringLiteral("t:") + numberText(cell->value.number);
        break;
    case ValueKind::Boolean:
        text = QStringLiteral("b:") + QString::number(cell->value.boolean() ? 1 : 0);
        break;
    case ValueKind::Error:
        text = QStringLiteral("e:") + cell->value.text;
        break;
    }
    if (cell->numberForm)
        return QStringLiteral("#") + text;
    return cell->textFormat ? QStringLiteral("@") + text : text;
}

// The workbook is also saved and read back (roundtrip.h): whatever a test looks at must survive
// the file.
inline Grid renderSheet(const OutputWorkbook& workbook, const QString& sheetName)
{
    verifySavedWorkbook(workbook);
    const int sheet = workbook.sheetIndex(sheetName);
    Grid grid;
    if (sheet < 0)
        return grid;
    for (int row = 1; row <= workbook.lastRow(sheet); ++row) {
        QStringList cells;
        for (int column = 1; column <= workbook.lastColumn(sheet); ++column)
            cells << renderCell(workbook.cell(sheet, row, column));
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        grid << cells;
    }
    return grid;
}

// Expected grids written compactly: one text per row, cells separated by "|".
inline Grid gridOf(const QStringList& rows)
{
    Grid grid;
    for (const QString& row : rows)
        grid << (row.isEmpty() ? QStringList() : row.split(QLatin1Char('|')));
    return grid;
}

// Empty when the grids agree; otherwise where they first differ, with both versions.
inline QString gridDifference(const Grid& actual, const Grid& expected)
{
    const qsizetype rows = std::max(actual.size(), expected.size());
    for (qsizetype r = 0; r < rows; ++r) {
        const QStringList a = r < actual.size() ? actual[r] : QStringList();
        const QStringList e = r < expected.size() ? expected[r] : QStringList();
        const qsizetype columns = std::max(a.size(), e.size());
        for (qsizetype c = 0; c < columns; ++c) {
            const QString av = c < a.size() ? a[c] : QString();
            const QString ev = c < e.size() ? e[c] : QString();
            if (av != ev)
                return QStringLiteral("first difference at row %1, column %2: got \"%3\", "
                                      "expected \"%4\"\n  got row:      %5\n  expected row: %6")
                    .arg(r + 1)
                    .arg(c + 1)
                    .arg(av, ev, a.join(QLatin1Char('|')), e.join(QLatin1Char('|')));
        }
    }
    return {};
}

#define COMPARE_GRID(actual, expected)                                                             \
    do {                                                                                           \
        const QString difference_ = gridDifference((actual), (expected));                          \
        QVERIFY2(difference_.isEmpty(), qPrintable(difference_));                                  \
    } while (false)
