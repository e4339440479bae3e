// Tables that cannot fit a worksheet, or cells that cannot fit a cell, are refused before any
// of them is written: the output sheet stays as it was.

#include "mergefixture.h"
#include "roundtrip.h"
#include "testsupport.h"

#include "merge/ComparisonTable.h"
#include "merge/MergedTable.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"

#include <QTest>

namespace {

const QString kFirst = QStringLiteral("工资$");
const QString kSecond = QStringLiteral("其他工资$");

// `records` rows under the fields 姓名|工资, keys k1, k2, … after `prefix`.
QStringList staff(int records, const QString& prefix = "k")
{
    QStringList rows{"姓名|工资"};
    for (int r = 1; r <= records; ++r)
        rows << QStringLiteral("%1%2|n:%2").arg(prefix).arg(r);
    return rows;
}

} // namespace

class TestResultLimits : public QObject
{
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
};

void TestResultLimits::refused_data()
{
    QTest::addColumn<bool>("merged");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<int>("usedRows");    // rows the target sheet already holds
    QTest::addColumn<QString>("message"); // empty: the table fits

    const int max = OutputWorkbook::MaxRows;
    const int maxColumns = OutputWorkbook::MaxColumns;
    // Comparison: header, matched rows, a blank, first-only rows, a blank, second-only rows.
    QTest::addRow("comparison ending on the last row")
        << false << staff(3) << staff(3) << max - 6 << QString();
    QTest::addRow("comparison one row too tall")
        << false << staff(4) << staff(4) << max - 6
        << EngineError::tableTooTall("并列对比表", qint64(max) + 1, max).message();
    // Merged: header, matched rows, a blank and a title twice over, and the only-rows.
    QTest::addRow("merged table three rows too tall")
        << true << staff(2) << staff(3, "j") << max - 7
        << EngineError::tableTooTall("合并表", qint64(max) + 3, max).message();
    const QString wide = QStringLiteral("姓名") + QString(maxColumns - 1, '|') + "远";
    QTest::addRow("one stray far cell widens the comparison")
        << false << QStringList{wide, "k1"} << staff(1) << 0
        << EngineError::tableTooWide("并列对比表", maxColumns + 2, maxColumns).message();
    const QString longText(40000, QLatin1Char('x'));
    QTest::addRow("comparison with a 40,000-character cell")
        << false << staff(2) << QStringList{"姓名|工资", "k1|n:1", "k2|" + longText} << 0
        << EngineError::cellTooLong(kSecond, 3, "工资", 40000, 32767).message();
    QTest::addRow("merged table with a 40,000-character ticked cell")
        << true << QStringList{"姓名|工资", "k1|" + longText} << staff(1) << 0
        << EngineError::cellTooLong(kFirst, 2, "工资", 40000, 32767).message();
    // Two equal names of the longest length: the number that tells them apart makes the second
    // one longer than a header cell.
    const QString longName(32767, QChar(u'备'));
    const QString numberedTooLong = QStringLiteral(
        "工作表“工资$”的字段名“备备备备备备备备备备备备备备备备备备备备…”（第 3 列）有 32768 "
        "个字符，超过一个单元格最多的 32767 "
        "个字符，无法写入输出工作簿的表头。请缩短该字段名后再试。");
    QTest::addRow("comparison with a field name numbered past a cell")
        << false << QStringList{"姓名|" + longName + "|" + longName, "k1|a|b"} << staff(1) << 0
        << numberedTooLong;
    QTest::addRow("merged table with a ticked field name past a cell")
        << true << staff(1) << QStringList{"姓名|" + longName + "备", "k1|a"} << 0
        << QStringLiteral("工作表“其他工资$”的字段名“备备备备备备备备备备备备备备备备备备备备…”有 "
                          "32768 个字符，超过一个单元格最多的 32767 个字符，无法写入输出工作簿的"
                          "表头。请缩短该字段名后再试。");
}

void TestResultLimits::refused()
{
    QFETCH(bool, merged);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(int, usedRows);
    QFETCH(QString, message);

    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(first)}, {kSecond, sheetOf(second)}};
    OutputWorkbook workbook;
    const int target = workbook.sheetIndex(merged ? "Sheet2" : "Sheet1");
    if (usedRows > 0)
        workbook.setCellValue(target, usedRows, 1, CellValue::fromText("已有"));
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    // 表一's 姓名 and 工资, and 表二's fields other than the key.
    QStringList secondTicked = second.first().split(QLatin1Char('|')).mid(1);
    secondTicked.removeAll(QStringLiteral("工资"));
    const MergeInput input =
        fixture.input({kFirst, kSecond}, {{kFirst, {"姓名", "工资"}}, {kSecond, secondTicked}});
    try {
        const GenerationSummary summary = merged ? GenerateMergedTable(input, link, progress)
                                                 : GenerateComparisonTable(input, link, progress);
        QVERIFY2(message.isEmpty(), "no error");
        QCOMPARE(summary.lastRow, OutputWorkbook::MaxRows);
        // A table down to the last row of the sheet is saved and read back as it is.
        verifySavedWorkbook(workbook);
    } catch (const EngineError& e) {
        QCOMPARE(e.kind(), ErrorKind::ResultTooLarge);
        QCOMPARE(e.message(), message);
        // Nothing of the table was written, not even its header row.
        QCOMPARE(workbook.lastRow(target), usedRows);
    }
}

QTEST_GUILESS_MAIN(TestResultLimits)
#include "tst_resultlimits.moc"
