// The in-memory output workbook and the link the generators write through.
#include "output/OutputValueStore.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"
#include "outputgrid.h"
#include "source/EngineError.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Applies a compact list of operations to the link's target sheet: "R:C=v" writes a text,
// "R:C=f" sets the text format, "R:C=-" writes an absent value, "R:C=0" clears the format.
void apply(OutputWorkbookLink& link, const QString& ops)
{
    // Clearing a format goes straight to the workbook, on the sheet the link has selected, so a
    // sheet must be selected before any operation.
    OutputWorkbook& wb = link.workbook();
    for (const QString& op : ops.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // For "40:3=v" the colon is at 2 and the equals sign at 4: the row is "40", the column the
        // one character from 3, and the operation the character at 5.
        const int colon = op.indexOf(QLatin1Char(':')), eq = op.indexOf(QLatin1Char('='));
        const int row = op.left(colon).toInt(), column = op.mid(colon + 1, eq - colon - 1).toInt();
        // Only this one character is looked at, and anything but v, f or - clears the format, so a
        // mistyped operation acts like "0".
        const QChar what = op.at(eq + 1);
        if (what == QLatin1Char('v'))
            link.WriteCell(row, column, QStringLiteral("x"));
        else if (what == QLatin1Char('f'))
            link.SetCellTextFormat(row, column);
        else if (what == QLatin1Char('-'))
            link.WriteCell(row, column, X);
        else
            wb.setCellTextFormat(link.targetSheet(), row, column, false);
    }
}

// Rows 1..n of a table, `columns` wide, each data cell text-formatted as a generator does.
void writeTable(OutputWorkbookLink& link, int firstRow, int rows, int columns)
{
    // firstRow is the header and the rest is data: (41, 12, 9) fills rows 41 to 52 across nine
    // columns.
    for (int r = firstRow; r < firstRow + rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            // The header gets its value without the text format; secondGeneration relies on the
            // difference.
            if (r > firstRow)
                link.SetCellTextFormat(r, c);
            link.WriteCell(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
        }
}

// Gives the message of the EngineError f throws, or a fixed text if it throws nothing, so an
// operation that wrongly succeeds fails the comparison of messages. Other exceptions pass through.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EngineError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

class TestOutputWorkbook : public QObject
{
    Q_OBJECT
private slots:
    void newWorkbook();
    void usedRows_data();
    void usedRows();
    void secondGeneration();
    void blocksStayApartUntilCommitted();
    void errors_data();
    void errors();
    void cellsKeepKindAndMark();
    void formattedWriteIsFormatAndValue();
    void valuesComeBackAsWritten_data();
    void valuesComeBackAsWritten();
    void clearedWorkbookTakesNewValues();
    void takenBackRowsFreeTheirValues();
    void storeSharesEqualValues_data();
    void storeSharesEqualValues();
    void displayText_data();
    void displayText();
    void autoFit_data();
    void autoFit();
    void autoFitTargetSheetOnly();
    void autoFitAfterRowsTakenBack();
    void fillsStayWithTheirCells();
    void changesCoalesced();
    void modifiedFlag();
    void newTableTakesThePlaceOfTheOlder();
    void inputsInTheOrderOfUse();
    void mergedRangesAndBoldFollowTheRows_data();
    void mergedRangesAndBoldFollowTheRows();
};

void TestOutputWorkbook::newWorkbook()
{
    OutputWorkbook wb;
    QCOMPARE(wb.sheetCount(), 3);
    QCOMPARE(wb.sheetName(0), QStringLiteral("Sheet1"));
    QCOMPARE(wb.sheetName(1), QStringLiteral("Sheet2"));
    QCOMPARE(wb.sheetName(2), QStringLiteral("Sheet3"));
    QCOMPARE(wb.sheetIndex(QStringLiteral("Sheet2")), 1);
    QCOMPARE(wb.sheetIndex(QStringLiteral("sheet2")), -1);
    OutputWorkbookLink link(wb);
    for (const char* name : {"Sheet1", "Sheet2"}) {
        link.SelectTargetSheet(QString::fromLatin1(name));
        QCOMPARE(link.LastUsedRow(), 0);
    }
    QVERIFY(!wb.isModified());
}

void TestOutputWorkbook::usedRows_data()
{
    QTest::addColumn<QString>("ops");
    QTest::addColumn<int>("lastUsedRow");
    QTest::addColumn<int>("lastColumn");

    QTest::addRow("empty") << "" << 0 << 0;
    QTest::addRow("row 1 only") << "1:1=v" << 1 << 1;
    QTest::addRow("row 40 only") << "40:3=v" << 40 << 3;
    QTest::addRow("rows 1 and 40") << "1:1=v 40:2=v" << 40 << 2;
    QTest::addRow("format alone is used") << "5:1=f 7:4=f" << 7 << 4;
    QTest::addRow("absent value is not used") << "1:1=v 9:9=-" << 1 << 1;
    QTest::addRow("absent value with format is used") << "1:1=v 9:9=f 9:9=-" << 9 << 9;
    QTest::addRow("cleared last row shrinks") << "2:1=v 6:5=f 6:5=0" << 2 << 1;
    QTest::addRow("cleared first row shrinks") << "2:1=f 6:5=v 2:1=0" << 6 << 5;
    QTest::addRow("write after clear") << "3:3=f 3:3=0 8:2=v 4:1=v" << 8 << 2;
}

void TestOutputWorkbook::usedRows()
{
    QFETCH(QString, ops);
    OutputWorkbook wb;
    OutputWorkbookLink link(wb);
    link.SelectTargetSheet(QStringLiteral("Sheet2"));
    apply(link, ops);
    QTEST(link.LastUsedRow(), "lastUsedRow");
    QTEST(wb.lastColumn(1), "lastColumn");
    // Nothing leaks into the other sheets.
    QCOMPARE(wb.lastRow(0), 0);
    QCOMPARE(wb.lastRow(2), 0);
}

void TestOutputWorkbook::secondGeneration()
{
    // A first result in rows 1-40, then a second table started below it: the last used row
    // must see the whole of it.
    OutputWorkbook wb;
    OutputWorkbookLink link(wb);
    link.SelectTargetSheet(QStringLiteral("Sheet1"));
    writeTable(link, 1, 40, 6);
    QCOMPARE(link.LastUsedRow(), 40);
    writeTable(link, link.LastUsedRow() + 1, 12, 9);
    QCOMPARE(link.LastUsedRow(), 52);
    QCOMPARE(wb.lastColumn(0), 9);
    QCOMPARE(wb.cell(0, 40, 6)->value, T("r40c6"));
    QCOMPARE(wb.cell(0, 41, 9)->value, T("r41c9"));
    QVERIFY(!wb.cell(0, 41, 9)->textFormat); // the header row
    QVERIFY(wb.cell(0, 52, 1)->textFormat);
    QVERIFY(!wb.cell(0, 40, 7));
}

void TestOutputWorkbook::blocksStayApartUntilCommitted()
{
    // Rows of blocks still being written are not in the sheet: a view painting them would race
    // with the writing threads and read values of the block's own store.
    OutputWorkbook wb;
    OutputWorkbookLink link(wb);
    link.SelectTargetSheet(QStringLiteral("Sheet1"));
    writeTable(link, 1, 2, 2);
    auto first = std::make_unique<OutputWorkbook::RowBlock>(3, 4, 8);
    auto second = std::make_unique<OutputWorkbook::RowBlock>(5, 6, 8);
    auto third = std::make_unique<OutputWorkbook::RowBlock>(7, 8, 8);
    first->setCellValue(3, 1, T("甲"));
    second->setCellValue(5, 1, T("乙"));
    third->setCellValue(8, 2, T("丙"));
    QCOMPARE(wb.cell(0, 2, 2)->value, T("r2c2"));
    QVERIFY(!wb.cell(0, 3, 1));
    QVERIFY(!wb.cell(0, 5, 1));
    // A cell above the blocks stops being used, so the bounds are worked out again.
    wb.setCellTextFormat(0, 2, 5, true);
    wb.setCellTextFormat(0, 2, 5, false);
    QCOMPARE(wb.lastRow(0), 2);
    wb.commitRowBlock(0, *first);
    QCOMPARE(wb.cell(0, 3, 1)->value, T("甲"));
    QVERIFY(!wb.cell(0, 5, 1));
    QCOMPARE(wb.lastRow(0), 3);
    wb.commitRowBlock(0, *second);
    QCOMPARE(wb.cell(0, 5, 1)->value, T("乙"));
    QVERIFY(!wb.cell(0, 8, 2));
    third.reset(); // dropped without its commit: its cells go with it
    QVERIFY(!wb.cell(0, 8, 2));
    QCOMPARE(wb.lastRow(0), 5);
    wb.setCellValue(0, 9, 1, T("末"));
    QCOMPARE(wb.cell(0, 9, 1)->value, T("末"));
    QCOMPARE(wb.lastRow(0), 9);

    // A block over a row that holds cells after all: its cells go over them, the others stay.
    OutputWorkbook::RowBlock over(9, 9);
    over.setCellValue(9, 2, T("新"));
    wb.commitRowBlock(0, over);
    QCOMPARE(wb.cell(0, 9, 1)->value, T("末"));
    QCOMPARE(wb.cell(0, 9, 2)->value, T("新"));
    QCOMPARE(wb.lastColumn(0), 2);
}

void TestOutputWorkbook::errors_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("message");
    QTest::addRow("missing sheet") << "select Sheet4"
                                   << "输出工作簿中没有工作表“Sheet4”";
    QTest::addRow("name differs in case") << "select sheet1"
                                          << "输出工作簿中没有工作表“sheet1”";
    // These four rows take the link's operations before a sheet is selected; each must refuse with
    // the same message.
    QTest::addRow("write before select") << "write"
                                         << "尚未选择输出工作表";
    QTest::addRow("format before select") << "format"
                                          << "尚未选择输出工作表";
    QTest::addRow("count before select") << "count"
                                         << "尚未选择输出工作表";
    QTest::addRow("autofit before select") << "autofit"
                                           << "尚未选择输出工作表";
    // Rows and columns count from 1, so 0 is outside the sheet.
    QTest::addRow("row 0") << "select Sheet1;write 0 1"
                           << "单元格位置超出工作表范围：第 0 行第 1 列";
    QTest::addRow("column 0") << "select Sheet1;format 1 0"
                              << "单元格位置超出工作表范围：第 1 行第 0 列";
    // One past each limit of an .xlsx sheet, which has 1048576 rows and 16384 columns.
    QTest::addRow("past the last row") << "select Sheet1;write 1048577 1"
                                       << "单元格位置超出工作表范围：第 1048577 行第 1 列";
    QTest::addRow("past the last column") << "select Sheet1;write 1 16385"
                                          << "单元格位置超出工作表范围：第 1 行第 16385 列";
}

void TestOutputWorkbook::errors()
{
    QFETCH(QString, operation);
    OutputWorkbook wb;
    OutputWorkbookLink link(wb);
    const QString message = errorOf([&] {
        for (const QString& step : operation.split(QLatin1Char(';'))) {
            const QStringList w = step.split(QLatin1Char(' '));
            const int row = w.value(1, QStringLiteral("1")).toInt();
            const int column = w.value(2, QStringLiteral("1")).toInt();
            if (w[0] == QLatin1String("select"))
                link.SelectTargetSheet(w[1]);
            else if (w[0] == QLatin1String("write"))
                link.WriteCell(row, column, N(1));
            else if (w[0] == QLatin1String("format"))
                link.SetCellTextFormat(row, column);
            else if (w[0] == QLatin1String("count"))
                link.LastUsedRow();
            else
                link.AutoFitColumns();
        }
    });
    QTEST(message, "message");
    // A refused operation changes nothing.
    QVERIFY(!wb.isModified());
    for (int s = 0; s < wb.sheetCount(); ++s)
        QCOMPARE(wb.lastRow(s), 0);
}

void TestOutputWorkbook::cellsKeepKindAndMark()
{
    OutputWorkbook wb;
    OutputWorkbookLink link(wb);
    link.SelectTargetSheet(QStringLiteral("Sheet1"));
    // One value of each kind that can be stored. "007" must keep its zeros, and the empty text
    // must stay a value, distinct from an absent one.
    const QList<CellValue> values{T("007"), N(2.5), D(45123.5), B(true), E("#N/A"), T("")};
    for (int c = 1; c <= values.size(); ++c) {
        // Row 2 is marked and row 1 is not, and they are written in turn, so a mark that spreads
        // to the row above is caught.
        link.SetCellTextFormat(2, c);
        link.WriteCell(2, c, values[c - 1]);
        link.WriteCell(1, c, QStringLiteral("h%1").arg(c));
    }
    link.SetCellTextFormat(3, 1); // a format without a value: an empty text-format cell
    for (int c = 1; c <= values.size(); ++c) {
        QCOMPARE(wb.cell(0, 2, c)->value, values[c - 1]);
        QVERIFY(wb.cell(0, 2, c)->textFormat);
        QVERIFY(!wb.cell(0, 1, c)->textFormat);
    }
    QVERIFY(wb.cell(0, 3, 1)->value.isAbsent());
    QVERIFY(wb.cell(0, 3, 1)->textFormat);
    // A place that was never written gives no cell at all, unlike 3:1, whose cell is there with an
    // absent value. The places tried are beside it, below it and on another sheet.
    QVERIFY(!wb.cell(0, 3, 2));
    QVERIFY(!wb.cell(0, 4, 1));
    QVERIFY(!wb.cell(1, 2, 1));
    // One entry for each written cell of the row: six here, the header in row 1 not among them.
    QCOMPARE(wb.rowCells(0, 2).size(), size_t(values.size()));
    QVERIFY(wb.rowCells(0, 4).empty());
    // Overwriting keeps the mark and replaces the value.
    link.WriteCell(2, 1, QStringLiteral("008"));
    QCOMPARE(wb.cell(0, 2, 1)->value, T("008"));
    QVERIFY(wb.cell(0, 2, 1)->textFormat);
}

void TestOutputWorkbook::formattedWriteIsFormatAndValue()
{
    // One formatted write leaves the cell as the format and the value written one after the
    // other do; the text is copied, so the view may go right after.
    OutputWorkbook wb;
    OutputWorkbookLink link(wb);
    link.SelectTargetSheet(QStringLiteral("Sheet2"));
    const QList<CellValue> values{T("007"), N(2.5), D(45123.5), B(true), E("#N/A"), T(""), X};
    for (int c = 1; c <= values.size(); ++c) {
        const CellValue& value = values[c - 1];
        link.SetCellTextFormat(1, c);
        link.WriteCell(1, c, value);
        wb.setCellNumberForm(1, 2, c);
        link.WriteCell(2, c, value);
        for (const int row : {3, 4}) {
            QString text = value.text;
            link.WriteFormattedCell(row, c, {value.kind, value.number, text}, row == 4);
            text.fill(QLatin1Char('?'));
        }
        link.WriteCell(5, c, QStringLiteral("旧"));
        wb.setCellNumberForm(1, 5, c);
        link.WriteFormattedCell(5, c, {value.kind, value.number, value.text});
    }
    for (int c = 1; c <= values.size(); ++c)
        for (const auto& [row, like] : {std::pair{3, 1}, std::pair{4, 2}, std::pair{5, 1}}) {
            const std::optional<OutputCell> got = wb.cell(1, row, c), want = wb.cell(1, like, c);
            QVERIFY(got && want);
            QCOMPARE(got->value, want->value);
            QCOMPARE(got->textFormat, want->textFormat);
            QCOMPARE(got->numberForm, want->numberForm);
        }
    QVERIFY(wb.cell(1, 3, 1)->textFormat);
    QVERIFY(wb.cell(1, 4, 2)->numberForm);
    QCOMPARE(wb.lastRow(1), 5);
}

// Equal kinds and texts, and numbers equal to the bit (-0 and NaN included).
bool sameValue(const CellValue& a, const CellValue& b)
{
    // == would call 0.0 and -0.0 equal and a NaN different from itself; comparing the bytes does
    // neither.
    return a.kind == b.kind && a.text == b.text &&
           std::memcmp(&a.number, &b.number, sizeof a.number) == 0;
}

void TestOutputWorkbook::valuesComeBackAsWritten_data()
{
    // Written down column 2 of rows 1..n, and again down column 3 in the opposite order, so
    // that values a column repeats are shared and the sharing is seen from both sides; the
    // same in two columns far to the right, which share their recent values.
    QTest::addColumn<QList<CellValue>>("values");
    QTest::addRow("one-byte and two-byte texts") << QList<CellValue>{
        T("abc"), T("\u00e9\u00fc\u00ff"), T("姓名"), T("a姓"), T("abc"), T("姓名"), T("ab"),
        T("abcd")};
    QTest::addRow("empty text, error and text alike")
        << QList<CellValue>{T(""), E("#N/A"), T("#N/A"), T(""), E("#N/A")};
    QTest::addRow("numbers by their bits")
        << QList<CellValue>{N(0.0),  N(-0.0), N(qQNaN()), N(1e308), D(1),
                            B(true), N(1.0),  D(45123.5), N(-0.0),  B(false)};
    QTest::addRow("lengths around the long-text mark")
        << QList<CellValue>{T(QString(32766, QChar('y'))), T(QString(32767, QChar('y'))),
                            T(QString(40000, QChar(0x4E00))), T(QString(32767, QChar('y')))};
    // Short texts of digits and the marks of numbers and dates are held in their place;
    // one character more, or one other character, and they are stored.
    QTest::addRow("texts of digits and number marks")
        << QList<CellValue>{T("0"),       T("-12.5"),        T("2023/7/16"), T("12:30:00"),
                            T("1.5E+20"), T("0123456789.-"), T("/:+E"),      T("1234567890123"),
                            T("12 34"),   T("1e5"),          T("１２"),      T("-12.5"),
                            T("0"),       E("#N/A"),         N(-12.5),       T("000120")};
    // Up to 24 of them are packed four bits a character, of odd and of even length.
    QTest::addRow("longer texts of digits and number marks")
        << QList<CellValue>{T("233795197862113671"),
                            T("6269718886957698232"),
                            T("1234567890123"),
                            T("2023/7/16 18:00:00"),
                            T("-1.23456789012346E+15"),
                            T("123456789012345678901234"),
                            T("1234567890123456789012345"),
                            T("12345678901234a"),
                            T("233795197862113671"),
                            T("0000000000000")};
    QTest::addRow("a text longer than a chunk of the store")
        << QList<CellValue>{T("a"), T(QString(600000, QChar(0x4E01))), T("b")};
    QList<CellValue> many;
    for (int i = 0; i < 2000; ++i)
        many << T(QStringLiteral("值%1").arg(i % 700)) << N(i % 90 + 0.5);
    QTest::addRow("more distinct values than are kept as recent") << many;
}

void TestOutputWorkbook::valuesComeBackAsWritten()
{
    QFETCH(QList<CellValue>, values);
    OutputWorkbook wb;
    const int n = int(values.size());
    for (int i = 0; i < n; ++i)
        for (const int column : {2, 3000})
            wb.setCellValue(1, i + 1, column, values[i]);
    // Value i lands in row n - i: with eight values the first goes to row 8 and the last to row 1.
    for (int i = 0; i < n; ++i)
        for (const int column : {3, 3001})
            wb.setCellValue(1, n - i, column, values[i]);
    for (int i = 0; i < n; ++i)
        for (const auto& [row, column] : {std::pair{i + 1, 2}, std::pair{n - i, 3},
                                          std::pair{i + 1, 3000}, std::pair{n - i, 3001}}) {
            const std::optional<OutputCell> cell = wb.cell(1, row, column);
            const bool same =
                values[i].isAbsent() ? !cell : cell && sameValue(cell->value, values[i]);
            // Reports the position instead of the values, which can be hundreds of thousands of
            // characters long.
            if (!same)
                QFAIL(qPrintable(QStringLiteral("row %1, column %2").arg(row).arg(column)));
        }
}

void TestOutputWorkbook::clearedWorkbookTakesNewValues()
{
    // Emptying every sheet drops the stored values; what is written afterwards is its own.
    OutputWorkbook wb;
    for (int r = 1; r <= 300; ++r) {
        // Seven texts and five numbers repeat over 300 rows, so before the clearing most cells
        // hold a value already written further up.
        wb.setCellValue(0, r, 1, T(QStringLiteral("旧%1").arg(r % 7)));
        wb.setCellValue(1, r, 1, N(r % 5));
    }
    // Removing from row 1 on empties a sheet. Both filled sheets are emptied, since stored values
    // belong to the workbook and not to a sheet.
    wb.removeRowsFrom(0, 1);
    wb.removeRowsFrom(1, 1);
    QCOMPARE(wb.lastRow(0), 0);
    // The new values differ from the old ones in one character or by 0.25. A place remembered from
    // before the clearing would give back an old value, or one overwritten since.
    for (int r = 1; r <= 300; ++r) {
        wb.setCellValue(0, r, 1, T(QStringLiteral("新%1").arg(r % 7)));
        wb.setCellValue(1, r, 1, N(r % 5 + 0.25));
    }
    for (int r = 1; r <= 300; ++r) {
        QCOMPARE(wb.cell(0, r, 1)->value, T(QStringLiteral("新%1").arg(r % 7)));
        QCOMPARE(wb.cell(1, r, 1)->value, N(r % 5 + 0.25));
    }
}

void TestOutputWorkbook::takenBackRowsFreeTheirValues()
{
    // A generation cancelled again and again beside a kept cell: each run's values go with its
    // rows. Column 2 repeats the kept header's text, so removed rows share an older place.
    OutputWorkbook wb;
    wb.setCellValue(0, 1, 1, T(QStringLiteral("保留")));
    wb.setCellValue(1, 1, 1, T(QStringLiteral("表头")));
    wb.setCellValue(1, 1, 2, T(QStringLiteral("共享")));
    // A kept text held in its place, in no chunk, says nothing about which values are held.
    wb.setCellValue(1, 1, 3, T("2024"));
    const auto fill = [&wb](int run) {
        for (int r = 2; r <= 100000; ++r) {
            wb.setCellValue(1, r, 1, T(QStringLiteral("第%1次第%2行").arg(run).arg(r)));
            wb.setCellValue(1, r, 2, r % 3 ? T(QStringLiteral("共享")) : N(r + run));
            wb.setCellValue(1, r, 3, T(QString::number(r * 7 + run)));
        }
    };
    fill(0);
    const size_t chunks = wb.valueChunkCount();
    QVERIFY(chunks > 2);
    for (int run = 1; run <= 3; ++run) {
        wb.removeRowsFrom(1, 2);
        QCOMPARE(wb.cell(0, 1, 1)->value, T(QStringLiteral("保留")));
        QCOMPARE(wb.cell(1, 1, 1)->value, T(QStringLiteral("表头")));
        QCOMPARE(wb.cell(1, 1, 2)->value, T(QStringLiteral("共享")));
        QCOMPARE(wb.cell(1, 1, 3)->value, T("2024"));
        fill(run);
        QCOMPARE(wb.valueChunkCount(), chunks);
    }
    for (int r : {2, 3, 99999, 100000}) {
        QCOMPARE(wb.cell(1, r, 1)->value, T(QStringLiteral("第3次第%1行").arg(r)));
        QCOMPARE(wb.cell(1, r, 2)->value, r % 3 ? T(QStringLiteral("共享")) : N(r + 3));
        QCOMPARE(wb.cell(1, r, 3)->value, T(QString::number(r * 7 + 3)));
    }
    // Taken back above values still held (a cell rewritten after the table): those stay.
    wb.setCellValue(0, 1, 1, T(QStringLiteral("改写")));
    wb.removeRowsFrom(1, 2);
    QCOMPARE(wb.cell(0, 1, 1)->value, T(QStringLiteral("改写")));
    QCOMPARE(wb.cell(1, 1, 2)->value, T(QStringLiteral("共享")));
}

void TestOutputWorkbook::storeSharesEqualValues_data()
{
    QTest::addColumn<CellValue>("first");
    QTest::addColumn<CellValue>("second");
    QTest::addColumn<bool>("shared");
    QTest::addRow("same text") << T(QStringLiteral("部门")) << T(QStringLiteral("部门")) << true;
    QTest::addRow("same one-byte text") << T("abc") << T("abc") << true;
    QTest::addRow("same number") << N(1470.75) << N(1470.75) << true;
    QTest::addRow("0 and -0") << N(0.0) << N(-0.0) << false;
    // U+4241 is stored as the bytes of "AB".
    QTest::addRow("one-byte text and a two-byte look-alike")
        << T("AB") << T(QString(QChar(0x4241))) << false;
    QTest::addRow("different lengths") << T("ab") << T("abc") << false;
    QTest::addRow("same packed text") << T("233795197862113671") << T("233795197862113671") << true;
    QTest::addRow("packed texts one digit apart")
        << T("233795197862113671") << T("233795197862113672") << false;
}

void TestOutputWorkbook::storeSharesEqualValues()
{
    QFETCH(CellValue, first);
    QFETCH(CellValue, second);
    QFETCH(bool, shared);
    OutputValueStore store;
    // The memory of recent values is handed in by the caller. Both additions must get the same
    // one, or the second could not find the first.
    OutputValueStore::RecentValues recent;
    // Text goes to one call and anything else to the other as a number, so the table should hold
    // only texts and numbers.
    const auto add = [&](const CellValue& v) {
        return v.kind == ValueKind::Text ? store.addText(v.text, recent)
                                         : store.addNumber(v.number, recent);
    };
    const quint64 a = add(first);
    const quint64 b = add(second);
    QCOMPARE(a == b, shared);
    // Read back through both places, shared or not: getting different places proves little if one
    // of them returns the wrong content.
    if (first.kind == ValueKind::Text) {
        QCOMPARE(store.text(a).toString(), first.text);
        QCOMPARE(store.text(b).toString(), second.text);
    } else {
        // 0.0 == -0.0 holds, so only the sign bit shows whether the right zero came back.
        QCOMPARE(std::signbit(store.number(a)), std::signbit(first.number));
        QCOMPARE(std::signbit(store.number(b)), std::signbit(second.number));
    }
}

void TestOutputWorkbook::displayText_data()
{
    QTest::addColumn<CellValue>("value");
    QTest::addColumn<QString>("text");
    QTest::addRow("text as is") << T(" 007 ") << " 007 ";
    QTest::addRow("number") << N(1234567.25) << "1234567.25";
    // The value has 18 digits but shows 15 significant ones, so the final 234 is dropped; the
    // exponent is written without a plus sign.
    QTest::addRow("long number") << N(110101199003071234.0) << "1.10101199003071E17";
    // A whole serial shows no time. In the next row .75 of a day adds 18:00:00.
    QTest::addRow("date") << D(45123) << "2023/7/16";
    QTest::addRow("date and time") << D(45123.75) << "2023/7/16 18:00:00";
    QTest::addRow("true") << B(true) << "TRUE";
    QTest::addRow("false") << B(false) << "FALSE";
    QTest::addRow("error") << E("#DIV/0!") << "#DIV/0!";
    QTest::addRow("absent") << X << "";
}

void TestOutputWorkbook::displayText()
{
    QFETCH(CellValue, value);
    QTEST(DisplayText(OutputCell{value, true}), "text");
}

void TestOutputWorkbook::autoFit_data()
{
    QTest::addColumn<QList<CellValue>>("column"); // the values of column 2, rows 1..n
    QTest::addColumn<double>("width");
    // The width is that of the widest line plus 1: "abcdefg" gives 7 + 1 = 8. In the next row each
    // Chinese character counts 2, so "姓名" gives 4 + 1 = 5 and beats "abc".
    QTest::addRow("latin") << QList<CellValue>{T("abc"), T("abcdefg"), T("ab")} << 8.0;
    QTest::addRow("cjk counts two") << QList<CellValue>{T("姓名"), T("abc")} << 5.0;
    QTest::addRow("full-width forms count two") << QList<CellValue>{T("ＡＢ（１）")} << 11.0;
    QTest::addRow("mixed") << QList<CellValue>{T("张三abc")} << 8.0;
    // The ideograph takes two UTF-16 units but is one character of width 2: 2 + 1 + 1 = 4.
    QTest::addRow("supplementary ideograph") << QList<CellValue>{T("𠀀a")} << 4.0;
    // The line break splits the text: the longer line has four characters, and the two lines are
    // not added up.
    QTest::addRow("widest line of several") << QList<CellValue>{T("abcd\nab")} << 5.0;
    QTest::addRow("number by its display") << QList<CellValue>{N(1234.5), T("ab")} << 7.0;
    // Measured as shown, "2023/7/16 18:00:00" has 18 characters, which with the extra one makes
    // 19.
    QTest::addRow("date by its display") << QList<CellValue>{D(45123.75)} << 19.0;
    QTest::addRow("boolean") << QList<CellValue>{B(false)} << 6.0;
    // 300 + 1 would exceed 255, the widest column Excel allows.
    QTest::addRow("capped") << QList<CellValue>{T(QString(300, QLatin1Char('x')))} << 255.0;
    // 0 stands for a column without a width of its own.
    QTest::addRow("formats alone keep the default") << QList<CellValue>{X, X} << 0.0;
    QTest::addRow("empty texts keep the default") << QList<CellValue>{T("")} << 0.0;
}

void TestOutputWorkbook::autoFit()
{
    QFETCH(QList<CellValue>, column);
    OutputWorkbook wb;
    OutputWorkbookLink link(wb);
    link.SelectTargetSheet(QStringLiteral("Sheet2"));
    link.WriteCell(1, 1, QStringLiteral("1234567890")); // a neighbour that must not bleed
    for (int r = 1; r <= column.size(); ++r) {
        // The format comes first so that the rows with an absent value still have a cell for the
        // fit to pass over.
        link.SetCellTextFormat(r, 2);
        link.WriteCell(r, 2, column[r - 1]);
    }
    link.AutoFitColumns();
    QTEST(wb.columnWidth(1, 2), "width");
    // The fit covers the other used columns too: ten characters plus 1. Column 3 has no cells and
    // stays at 0.
    QCOMPARE(wb.columnWidth(1, 1), 11.0);
    QCOMPARE(wb.columnWidth(1, 3), 0.0);
}

void TestOutputWorkbook::autoFitTargetSheetOnly()
{
    OutputWorkbook wb;
    OutputWorkbookLink link(wb);
    link.SelectTargetSheet(QStringLiteral("Sheet1"));
    link.WriteCell(1, 1, QStringLiteral("abcdef"));
    link.SelectTargetSheet(QStringLiteral("Sheet2"));
    link.WriteCell(1, 1, QStringLiteral("ab"));
    link.AutoFitColumns();
    QCOMPARE(wb.columnWidth(1, 1), 3.0);
    // Sheet1 has text as well, but it is no longer the target, so its column keeps the default.
    QCOMPARE(wb.columnWidth(0, 1), 0.0);
    // A later fit follows the content as it is then, narrower as well as wider.
    link.WriteCell(1, 1, QStringLiteral("a"));
    // The width is worked out afresh, 1 + 1 = 2, and not kept at the earlier 3.
    link.AutoFitColumns();
    QCOMPARE(wb.columnWidth(1, 1), 2.0);
}

void TestOutputWorkbook::autoFitAfterRowsTakenBack()
{
    OutputWorkbook wb;
    OutputWorkbookLink link(wb);
    link.SelectTargetSheet(QStringLiteral("Sheet1"));
    link.WriteCell(1, 1, QStringLiteral("abc"));
    link.WriteCell(1, 2, CellValue::fromNumber(12.5));
    link.WriteCell(2, 1, QStringLiteral("abcdefghij"));
    link.WriteCell(2, 2, CellValue::fromNumber(-1234567.25));
    link.WriteCell(2, 3, QStringLiteral("x"));
    link.AutoFitColumns();
    QCOMPARE(wb.columnWidth(0, 1), 11.0);
    QCOMPARE(wb.columnWidth(0, 2), 12.0);
    // The widths follow the rows that are left, not the widest ever written.
    link.RemoveRowsFrom(2);
    link.AutoFitColumns();
    QCOMPARE(wb.columnWidth(0, 1), 4.0);
    QCOMPARE(wb.columnWidth(0, 2), 5.0);
    QCOMPARE(wb.columnWidth(0, 3), 0.0);
    // And rows written after that count again.
    link.WriteCell(2, 3, QStringLiteral("xyz"));
    link.AutoFitColumns();
    QCOMPARE(wb.columnWidth(0, 3), 4.0);
}

void TestOutputWorkbook::fillsStayWithTheirCells()
{
    OutputWorkbook wb;
    OutputWorkbookLink link(wb);
    link.SelectTargetSheet(QStringLiteral("Sheet1"));
    QVERIFY(!wb.hasFills(0));
    link.WriteCell(2, 1, QStringLiteral("a"));
    link.SetCellFill(2, 1, 0xFFC7CE);
    link.SetCellFill(4, 3, 0x00FF00); // before its value
    link.WriteCell(4, 3, CellValue::fromNumber(7));
    link.SetCellFill(6, 2, 0xFFC7CE);
    link.SetCellFill(9, 9, 0x123456); // a fill alone
    QCOMPARE(wb.cellFill(0, 2, 1), 0xFFC7CEu);
    QCOMPARE(wb.cellFill(0, 4, 3), 0x00FF00u);
    QCOMPARE(wb.cellFill(0, 2, 2), OutputWorkbook::NoFill);
    QCOMPARE(wb.cellFill(1, 2, 1), OutputWorkbook::NoFill);
    QCOMPARE(wb.lastRow(0), 4); // the fills alone leave the used range as it is
    QCOMPARE(wb.lastColumn(0), 3);
    // A value written over a filled cell keeps its fill.
    link.WriteCell(2, 1, QStringLiteral("b"));
    QCOMPARE(wb.cellFill(0, 2, 1), 0xFFC7CEu);
    QCOMPARE(wb.nextFilledRow(0, 0, true), 2);
    QCOMPARE(wb.nextFilledRow(0, 2, true), 4);
    QCOMPARE(wb.nextFilledRow(0, 9, true), 0);
    QCOMPARE(wb.nextFilledRow(0, 6, false), 4);
    QCOMPARE(wb.nextFilledRow(0, 2, false), 0);
    auto colours = wb.fillColours(0);
    std::sort(colours.begin(), colours.end());
    QCOMPARE(colours, (std::vector<quint32>{0x00FF00u, 0x123456u, 0xFFC7CEu}));

    link.SetCellFill(4, 3, OutputWorkbook::NoFill);
    link.SetCellFill(30, 30, OutputWorkbook::NoFill); // nothing there to take away
    QCOMPARE(wb.cellFill(0, 4, 3), OutputWorkbook::NoFill);
    link.RemoveRowsFrom(5);
    colours = wb.fillColours(0);
    QCOMPARE(colours, (std::vector<quint32>{0xFFC7CEu})); // only row 2's is left
    QCOMPARE(wb.nextFilledRow(0, 2, true), 0);
    link.SetCellFill(2, 1, OutputWorkbook::NoFill);
    QVERIFY(!wb.hasFills(0));

    // A sheet takes as many colours as its cells keep room for, and refuses the next one.
    for (int c = 1; c <= OutputStoredCell::MaxFills; ++c)
        link.SetCellFill(1, c, quint32(c));
    QVERIFY_THROWS_EXCEPTION(EngineError, link.SetCellFill(1, 40, 0xABCDEF));
    link.SetCellFill(1, 40, 1); // a colour it has
    QCOMPARE(wb.cellFill(0, 1, 40), 1u);
}

void TestOutputWorkbook::changesCoalesced()
{
    OutputWorkbook wb;
    // Has to listen before the first write, or it could miss signals.
    QSignalSpy spy(&wb, &OutputWorkbook::sheetChanged);
    OutputWorkbookLink link(wb);
    link.SelectTargetSheet(QStringLiteral("Sheet2"));
    writeTable(link, 7, 500, 10);
    link.WriteCell(3, 2, QStringLiteral("above"));
    link.SelectTargetSheet(QStringLiteral("Sheet1"));
    link.SetCellTextFormat(9, 1);
    QCOMPARE(spy.count(), 0); // nothing until the event loop runs
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 2);
    // The arguments are sheet, first row and last row. Sheet1 is reported first although Sheet2
    // was changed before it, so the order is that of the sheets.
    QCOMPARE(spy.at(0), (QList<QVariant>{0, 9, 9}));
    // The table covers rows 7 to 506, and the later write in row 3 stretches the one reported
    // range upwards.
    QCOMPARE(spy.at(1), (QList<QVariant>{1, 3, 506}));
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 2); // no change, no signal

    // The next turn reports only what changed since; an autofit spans the used rows.
    link.SelectTargetSheet(QStringLiteral("Sheet2"));
    link.WriteCell(600, 1, QStringLiteral("late"));
    link.AutoFitColumns();
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 3);
    // The write alone would report row 600 only; the fit widens the range to all used rows, 3 to
    // 600.
    QCOMPARE(spy.at(2), (QList<QVariant>{1, 3, 600}));
}

void TestOutputWorkbook::modifiedFlag()
{
    OutputWorkbook wb;
    OutputWorkbookLink link(wb);
    link.SelectTargetSheet(QStringLiteral("Sheet3"));
    QVERIFY(!wb.isModified());
    link.SetCellTextFormat(1, 1);
    QVERIFY(wb.isModified());
    wb.setModified(false);
    link.WriteCell(2, 1, N(3));
    QVERIFY(wb.isModified());
    wb.setModified(false);
    link.AutoFitColumns();
    QVERIFY(wb.isModified());
    wb.setModified(false);
    link.LastUsedRow();
    QVERIFY(!wb.isModified());
}

void TestOutputWorkbook::newTableTakesThePlaceOfTheOlder()
{
    // An older table in rows 1-3 and a newer one written below it; the newer one replaces it.
    OutputWorkbook wb;
    OutputWorkbookLink link(wb);
    link.SelectTargetSheet(QStringLiteral("Sheet2"));
    writeTable(link, 1, 3, 2);
    link.SetCellFill(2, 2, 0xFF0000);
    wb.addTable(1, {QStringLiteral("合并表"), 1, 3});
    writeTable(link, 4, 2, 3);
    link.SetCellFill(5, 1, 0x00FF00);
    wb.addTable(1, {QStringLiteral("合并表"), 4, 5});
    // A third, unrecorded run taken back takes nothing recorded with it.
    writeTable(link, 6, 2, 1);
    link.RemoveRowsFrom(6);
    QCOMPARE(wb.tables(1).size(), size_t(2));
    wb.setModified(false);

    wb.removeRowsAbove(1, 4);
    COMPARE_GRID(renderSheet(wb, QStringLiteral("Sheet2")),
                 gridOf({"r4c1|r4c2|r4c3", "@r5c1|@r5c2|@r5c3"}));
    QCOMPARE(wb.lastRow(1), 2);
    QCOMPARE(wb.cellFill(1, 2, 1), 0x00FF00u);
    QCOMPARE(wb.cellFill(1, 2, 2), OutputWorkbook::NoFill);
    QCOMPARE(wb.nextFilledRow(1, 0, true), 2);
    QCOMPARE(wb.tables(1).size(), size_t(1));
    QCOMPARE(wb.tables(1).front().firstRow, 1);
    QCOMPARE(wb.tables(1).front().lastRow, 2);
    QVERIFY(wb.isModified());

    // Rows taken back from inside a table shorten it; from its first row on, it is gone.
    link.RemoveRowsFrom(2);
    QCOMPARE(wb.tables(1).front().lastRow, 1);
    link.RemoveRowsFrom(1);
    QVERIFY(wb.tables(1).empty());
    QVERIFY(wb.tables(7).empty());
}

void TestOutputWorkbook::inputsInTheOrderOfUse()
{
    OutputWorkbook wb;
    wb.addInputs({QStringLiteral("/a/十二月工资.xlsx"), QStringLiteral("/a/社保.xlsx")});
    wb.addInputs({QStringLiteral("/a/十二月工资.xlsx"), QString(), QStringLiteral("/b/核对.xlsx")});
    QCOMPARE(wb.inputs(),
             (QStringList{QStringLiteral("/a/十二月工资.xlsx"), QStringLiteral("/a/社保.xlsx"),
                          QStringLiteral("/b/核对.xlsx")}));
}

void TestOutputWorkbook::mergedRangesAndBoldFollowTheRows_data()
{
    QTest::addColumn<QString>("removal"); // "from N", "above N" or ""
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<QStringList>("bold");
    // Ranges B2:D2 and A4:B5 with bold B2 and A4, as a generation would write two titles.
    QTest::addRow("as written") << "" << QStringList{"2 2 2 4", "4 1 5 2"}
                                << QStringList{"2 2", "4 1"};
    QTest::addRow("rows from 5 taken back: the range reaching into them goes")
        << "from 5" << QStringList{"2 2 2 4"} << QStringList{"2 2", "4 1"};
    QTest::addRow("rows from 4 taken back")
        << "from 4" << QStringList{"2 2 2 4"} << QStringList{"2 2"};
    QTest::addRow("rows above 3 dropped: the rest moves up")
        << "above 3" << QStringList{"2 1 3 2"} << QStringList{"2 1"};
}

void TestOutputWorkbook::mergedRangesAndBoldFollowTheRows()
{
    QFETCH(QString, removal);
    QFETCH(QStringList, ranges);
    QFETCH(QStringList, bold);
    OutputWorkbook wb;
    for (int row = 1; row <= 6; ++row)
        wb.setCellValue(0, row, 1, CellValue::fromText(QStringLiteral("x")));
    wb.addMergedRange(0, {2, 2, 2, 4});
    wb.addMergedRange(0, {4, 1, 5, 2});
    wb.setCellBold(0, 2, 2);
    wb.setCellBold(0, 4, 1);
    // Overlapping or single cells are no merged ranges.
    for (const OutputMergedRange& wrong :
         {OutputMergedRange{2, 4, 3, 5}, OutputMergedRange{1, 1, 1, 1},
          OutputMergedRange{3, 3, 2, 3}})
        QVERIFY_THROWS_EXCEPTION(EngineError, wb.addMergedRange(0, wrong));
    const int row = removal.section(' ', 1).toInt();
    if (removal.startsWith("from"))
        wb.removeRowsFrom(0, row);
    else if (removal.startsWith("above"))
        wb.removeRowsAbove(0, row);
    QStringList gotRanges, gotBold;
    for (const OutputMergedRange& r : wb.mergedRanges(0))
        gotRanges << QStringLiteral("%1 %2 %3 %4")
                         .arg(r.firstRow)
                         .arg(r.firstColumn)
                         .arg(r.lastRow)
                         .arg(r.lastColumn);
    QCOMPARE(gotRanges, ranges);
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 4; ++c)
            if (wb.cellBold(0, r, c))
                gotBold << QStringLiteral("%1 %2").arg(r).arg(c);
    QCOMPARE(gotBold, bold);
    QCOMPARE(wb.hasBoldCells(0), !bold.isEmpty());
    QVERIFY(wb.mergedRanges(1).empty() && !wb.hasBoldCells(1));
}

// Creates a QCoreApplication without a display; changesCoalesced needs it to have its pending
// signals delivered.
QTEST_GUILESS_MAIN(TestOutputWorkbook)
#include "tst_outputworkbook.moc"
