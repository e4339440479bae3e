/*
 * Runs GenerateComparisonTable over small in-memory sheets and checks which cells are filled as
 * different, what the count column holds and what the report says. The compare() helper builds the
 * input from rows written with "|" between cells, and renderMarked() turns the resulting workbook
 * into text that can be held against the expected grid. Field pairing is also tested directly
 * through PairFields, without a generation. Random sheets check the report against the fills, and
 * a last test goes through the command line and reads the saved file back with openpyxl.
 */
#include "clirunner.h"
#include "mergefixture.h"
#include "outputgrid.h"

#include "merge/ComparisonTable.h"
#include "merge/Differences.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"
#include "output/XlsxWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kFirst = QStringLiteral("表一$");
const QString kSecond = QStringLiteral("表二$");

// The comparison grid with every filled cell followed by "*", so that a table shows its
// values and its marks at once.
Grid renderMarked(const OutputWorkbook& workbook, const QString& sheetName)
{
    // Fills are looked up by sheet index while the grid is rendered by name, so both must come
    // from the same sheetName.
    const int sheet = workbook.sheetIndex(sheetName);
    Grid grid = renderSheet(workbook, sheetName);
    for (int row = 1; row <= grid.size(); ++row) {
        QStringList& cells = grid[row - 1];
        for (int column = 1; column <= cells.size(); ++column) {
            // Workbook rows and columns count from 1 and the grid from 0, hence the -1 on each
            // grid access. A fill of another colour is appended as hex digits, 0xff0000 as
            // "*ff0000", so a wrong colour fails the comparison instead of passing for a mark.
            const quint32 fill = workbook.cellFill(sheet, row, column);
            if (fill == DifferenceFill)
                cells[column - 1] += QLatin1Char('*');
            else if (fill != OutputWorkbook::NoFill)
                cells[column - 1] += QStringLiteral("*%1").arg(fill, 6, 16);
        }
    }
    return grid;
}

// Runs one comparison into the caller's workbook and returns its summary. The defaults give exact
// comparison with marking on; the key lists come last, so a caller that sets them must spell out
// normalize and mark as well.
GenerationSummary compare(const QStringList& first, const QStringList& second,
                          OutputWorkbook& workbook, bool normalize = false, bool mark = true,
                          const QStringList& keyFields = {},
                          const QStringList& secondKeyFields = {})
{
    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(first)}, {kSecond, sheetOf(second)}};
    // Empty lists are assigned too and replace whatever the fixture starts with.
    fixture.keyFields = keyFields;
    fixture.secondKeyFields = secondKeyFields;
    // The input is made once the sheets and key fields are in the fixture. Marking and normalising
    // are set on the input itself, before the generator reads it.
    MergeInput input = fixture.input({kFirst, kSecond});
    input.markDifferences = mark;
    input.matchOptions.normalize = normalize;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    const GenerationSummary summary = GenerateComparisonTable(input, link, progress);
    // Done here so that every comparison run through this helper also has its workbook put through
    // the saved-file check.
    verifySavedWorkbook(workbook);
    return summary;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table from which the
// slot of the same name fetches one row per run, so column names and types must agree between the
// two.
class TestDifferences : public QObject
{
    Q_OBJECT

private slots:
    void marking_data();
    void marking();
    void pairs_data();
    void pairs();
    void keysNamedDifferently_data();
    void keysNamedDifferently();
    void reportAgreesWithMarks();
    void savedFillsAndCommandLine();
};

// In the sheets "n:" precedes a number and "d:" a date serial. In the expected grid "*" follows a
// filled cell, and the last column, 差异, holds the number of differing pairs in that row; it is
// missing where nothing differs.
void TestDifferences::marking_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<bool>("normalize");
    QTest::addColumn<QStringList>("expected");

    // 1200 and 1200.0 are one value, so 张三 has no mark and no count. 5000 against 5200 fills both
    // wage cells and gives a count of 1.
    QTest::addRow("numbers by value: 1200 equals 1200.0, 5000 differs from 5200")
        << QStringList{"姓名|工资", "张三|n:1200", "李四|n:5000"}
        << QStringList{"姓名|工资", "张三|n:1200.0", "李四|n:5200"} << false
        << QStringList{"姓名|工资|姓名|工资|差异", "@张三|@1200|@张三|@1200",
                       "@李四|@5000*|@李四|@5200*|n:1"};
    // 0.30000000000000004 is what 0.1+0.2 gives in binary doubles. It departs from 0.3 only in the
    // 17th significant digit, so at 15 digits both are 0.3.
    QTest::addRow("0.1+0.2 equals 0.3 to 15 digits")
        << QStringList{"姓名|值", "张三|n:0.30000000000000004"}
        << QStringList{"姓名|值", "张三|n:0.3"} << false
        << QStringList{"姓名|值|姓名|值|差异", "@张三|@0.3|@张三|@0.3"};
    // "A" against "a" and "办公室 " with a trailing blank against "办公室" are differences here, because
    // normalize is false.
    QTest::addRow("texts exactly: letter case and blanks count")
        << QStringList{"姓名|部门|组", "张三|财务|A", "李四|办公室 |B"}
        << QStringList{"姓名|部门|组", "张三|财务|a", "李四|办公室|B"} << false
        << QStringList{"姓名|部门|组|姓名|部门|组|差异", "@张三|@财务|@A*|@张三|@财务|@a*|n:1",
                       "@李四|@办公室 *|@B|@李四|@办公室*|@B|n:1"};
    // Trailing blank and full-width letters no longer count, yet the cells keep their own text: ＡＢ
    // is still written as ＡＢ. Normalising affects the comparison, not the output.
    QTest::addRow("normalised texts equal under the option")
        << QStringList{"姓名|部门", "张三|办公室 ", "李四|ＡＢ"}
        << QStringList{"姓名|部门", "张三|办公室", "李四|AB"} << true
        << QStringList{"姓名|部门|姓名|部门|差异", "@张三|@办公室 |@张三|@办公室",
                       "@李四|@ＡＢ|@李四|@AB"};
    // The fraction of a date serial is the time of day, so 45000.5 is noon of the day 45000 and
    // differs from it.
    QTest::addRow("dates by value")
        << QStringList{"姓名|入职", "张三|d:45000", "李四|d:45000.5"}
        << QStringList{"姓名|入职", "张三|d:45000", "李四|d:45000"} << false
        << QStringList{"姓名|入职|姓名|入职|差异", "@张三|@2023/3/15|@张三|@2023/3/15",
                       "@李四|@2023/3/15 12:00:00*|@李四|@2023/3/15*|n:1"};
    // 张三 has no 备注 in either sheet, which is equal. For 李四 an empty cell meets 迟到 and another
    // meets 0, giving a count of 2: zero is a value, not an empty cell, and the empty side is
    // filled as well.
    QTest::addRow("empty against empty is equal, against a value differs")
        << QStringList{"姓名|备注|奖金", "张三||n:5", "李四||"}
        << QStringList{"姓名|备注|奖金", "张三||n:5", "李四|迟到|n:0"} << false
        << QStringList{"姓名|备注|奖金|姓名|备注|奖金|差异", "@张三|@|@5|@张三|@|@5",
                       "@李四|@*|@*|@李四|@迟到*|@0*|n:2"};
    QTest::addRow("a number and the same text form are equal")
        << QStringList{"姓名|编号", "张三|n:7"} << QStringList{"姓名|编号", "张三|7"} << false
        << QStringList{"姓名|编号|姓名|编号|差异", "@张三|@7|@张三|@7"};
    // Dept and DEPT form a pair, so A against B is marked. 工资 and 奖金 have no partner, so 1 against
    // 2 adds nothing and the count stays 1.
    QTest::addRow("field names paired ignoring case, unpaired fields never marked")
        << QStringList{"姓名|Dept|工资", "张三|A|n:1"}
        << QStringList{"姓名|DEPT|奖金", "张三|B|n:2"} << false
        << QStringList{"姓名|Dept|工资|姓名|DEPT|奖金|差异", "@张三|@A*|@1|@张三|@B*|@2|n:1"};
    // 张 matches 张三 by prefix, so the key cells themselves differ while the wages agree: count 1.
    // The rows below, one block per sheet with an empty row before each, have no counterpart
    // beside them and so no marks; 张三 is listed again in the second block.
    QTest::addRow("prefix match marks the differing key, unmatched rows unmarked")
        << QStringList{"姓名|工资", "张|n:1", "赵六|n:3"}
        << QStringList{"姓名|工资", "张三|n:1", "孙八|n:9"} << false
        << QStringList{"姓名|工资|姓名|工资|差异",
                       "@张*|@1|@张三*|@1|n:1",
                       "",
                       "@赵六|@n:3",
                       "",
                       "||@张三|@n:1",
                       "||@孙八|@n:9"};
}

// Checks each case twice, with marking on and off. The expectation for the plain table is derived
// from the marked one, so a case is written only once.
void TestDifferences::marking()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(bool, normalize);
    QFETCH(QStringList, expected);

    OutputWorkbook marked;
    compare(first, second, marked, normalize);
    COMPARE_GRID(renderMarked(marked, "Sheet1"), gridOf(expected));

    // Without the option the table is the plain comparison: no fills, no count column.
    OutputWorkbook plain;
    compare(first, second, plain, normalize, false);
    // Sheet index 0 is Sheet1, the sheet rendered below.
    QVERIFY(!plain.hasFills(0));
    // A header with n separators has n+1 fields, hence the +2 for two sheets. "姓名|工资" on both
    // sides gives 1+1+2 = 4, and keeping 4 cells cuts off the count in the fifth.
    const qsizetype fields = first.first().count('|') + second.first().count('|') + 2;
    Grid withoutMarks = gridOf(expected);
    for (QStringList& row : withoutMarks) {
        row = row.mid(0, fields);
        for (QString& cell : row)
            cell.remove(QLatin1Char('*'));
        // Trailing empty cells are dropped so that a row ends at its last filled cell. A blank
        // separator row can shrink to nothing, so isEmpty() has to be tested before last(), which
        // needs an element.
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
    }
    COMPARE_GRID(renderSheet(plain, "Sheet1"), withoutMarks);
}

// In each case the key of the first sheet is its first field, and secondKey names its counterpart.
// Expected positions count from 0 and follow the order of the first sheet's fields.
void TestDifferences::pairs_data()
{
    QTest::addColumn<QStringList>("firstFields");
    QTest::addColumn<QStringList>("secondFields");
    QTest::addColumn<QString>("secondKey");
    QTest::addColumn<QString>("expected"); // first:second pairs by position

    // The second sheet has the same fields in reverse, so 姓名 at 0 finds 2, Dept at 1 finds 1 and
    // 工资 at 2 finds 0.
    QTest::addRow("same names, case ignored")
        << QStringList{"姓名", "Dept", "工资"} << QStringList{"工资", "dept", "姓名"} << "姓名"
        << "0:2 1:1 2:0";
    // The names differ, so only the key pair handed to PairFields can join 姓名 to 职工姓名.
    QTest::addRow("renamed key pairs with its counterpart")
        << QStringList{"姓名", "工资"} << QStringList{"职工姓名", "工资"} << "职工姓名"
        << "0:0 1:1";
    // The key pair takes 姓名 of the first sheet and 职工姓名 of the second. The two fields left over
    // each have a namesake, but it is already in use, and a field belongs to one pair at most.
    QTest::addRow("a field already paired with the key pairs no more")
        << QStringList{"姓名", "职工姓名"} << QStringList{"职工姓名", "姓名"} << "职工姓名"
        << "0:0";
    // Key fields pair even when no name is shared at all.
    QTest::addRow("no common field") << QStringList{"姓名"} << QStringList{"补贴"} << "补贴"
                                     << "0:0";
}

void TestDifferences::pairs()
{
    QFETCH(QStringList, firstFields);
    QFETCH(QStringList, secondFields);
    QFETCH(QString, secondKey);
    QFETCH(QString, expected);

    SheetTable first, second;
    // A header row is enough, since pairing looks at fields and not at records.
    first.OpenRaw(kFirst, sheetOf({firstFields.join('|')}));
    second.OpenRaw(kSecond, sheetOf({secondFields.join('|')}));
    QStringList got;
    // The pairs are joined in the order returned, so the comparison below checks their order as
    // well as their content.
    for (const FieldPair& p : PairFields(first, second, {{firstFields.first(), secondKey}}))
        got << QStringLiteral("%1:%2").arg(p.first).arg(p.second);
    QCOMPARE(got.join(' '), expected);
}

// On random sheets the report's count and sum of every pair are what the marks in the table
// show, recomputed from the table's own cells.
// The key fields pair with their counterparts in 表二 whatever their names.
void TestDifferences::keysNamedDifferently_data()
{
    // keyFields and secondKeyFields correspond by position: the first name in one list is the
    // counterpart of the first name in the other.
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QStringList>("keyFields");
    QTest::addColumn<QStringList>("secondKeyFields");
    QTest::addColumn<QStringList>("expected");
    // 张 finds 张三 by its prefix: the two key cells differ.
    QTest::addRow("one key field, prefix match")
        << QStringList{"姓名|工资", "张|n:1"} << QStringList{"职工姓名|工资", "张三|n:1"}
        << QStringList{"姓名"} << QStringList{"职工姓名"}
        << QStringList{"姓名|工资|职工姓名|工资|差异", "@张*|@1|@张三*|@1|n:1", "", "",
                       "||@张三|@n:1"};
    // 姓名 goes with 职工姓名 and 工号 with 员工编号, although the second sheet has them in the other column
    // order. Both keys must agree for a match: 张三 001 meets wages 1 and 5, 张三 002 meets 2 and 2.
    // Rows follow the first sheet, and the second sheet keeps its own column order.
    QTest::addRow("two key fields: keys agree, the wage differs")
        << QStringList{"姓名|工号|工资", "张三|001|n:1", "张三|002|n:2"}
        << QStringList{"员工编号|职工姓名|工资", "002|张三|n:2", "001|张三|n:5"}
        << QStringList{"姓名", "工号"} << QStringList{"职工姓名", "员工编号"}
        << QStringList{"姓名|工号|工资|员工编号|职工姓名|工资|差异",
                       "@张三|@001|@1*|@001|@张三|@5*|n:1", "@张三|@002|@2|@002|@张三|@2"};
}

void TestDifferences::keysNamedDifferently()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, keyFields);
    QFETCH(QStringList, secondKeyFields);
    QFETCH(QStringList, expected);
    OutputWorkbook marked;
    compare(first, second, marked, false, true, keyFields, secondKeyFields);
    COMPARE_GRID(renderMarked(marked, "Sheet1"), gridOf(expected));
}

void TestDifferences::reportAgreesWithMarks()
{
    // The fixed seed starts the same random sequence on each run, so a failing round can be
    // repeated.
    QRandomGenerator random(20261221);
    for (int round = 0; round < 60; ++round) {
        // One draw in six gives an empty cell. Numbers are 0, 25, 50 or 75, whole values that
        // doubles add without rounding. Among the texts, "甲 " equals 甲 only when normalising.
        const auto value = [&random](bool number) -> QString {
            const int pick = int(random.bounded(6));
            if (pick == 0)
                return {};
            if (number)
                return QStringLiteral("n:%1").arg(double(random.bounded(4)) / 4 * 100);
            return QStringList{"甲", "乙", "甲 ", "ａ"}.at(pick % 4);
        };
        // The shared fields stand in different columns in the two sheets, and each sheet has one
        // field the other lacks, so columns cannot be paired by position.
        QStringList first{"姓名|工资|部门|只在表一"}, second{"工资|姓名|只在表二|部门"};
        // Twelve records draw from nine keys, K0 to K8, so every sheet has duplicate keys.
        for (int r = 0; r < 12; ++r) {
            first << QStringLiteral("K%1|%2|%3|x")
                         .arg(random.bounded(9))
                         .arg(value(true), value(false));
            second << QStringLiteral("%1|K%2|y|%3")
                          .arg(value(true))
                          .arg(random.bounded(9))
                          .arg(value(false));
        }
        // Odd rounds normalise and even rounds compare exactly, 30 of each.
        const bool normalize = round % 2 == 1;
        OutputWorkbook workbook;
        const GenerationSummary summary = compare(first, second, workbook, normalize);
        const MatchReport& report = summary.report;
        QVERIFY(report.differencesMarked);
        QCOMPARE(report.differences.size(), 3); // 姓名, 工资, 部门

        // Columns: first 1-4, second 5-8 (工资 5, 姓名 6, 部门 8), count 9.
        const QList<QPair<int, int>> columns{{1, 6}, {2, 5}, {3, 8}};
        // Tallies taken from the cells alone; rows[p] belongs to columns[p], which has the order
        // of report.differences.
        QList<int> rows(3, 0);
        double sum = 0;
        int differingRows = 0;
        // Row 1 is the header and the matched rows follow it without a gap, so they end at row 1 +
        // matchedRows.
        for (int row = 2; row < 2 + summary.matchedRows; ++row) {
            int marks = 0;
            for (int p = 0; p < 3; ++p) {
                // A difference fills both cells of a pair or neither; one filled side alone fails
                // here.
                const bool left = workbook.cellFill(0, row, columns[p].first) == DifferenceFill;
                const bool right = workbook.cellFill(0, row, columns[p].second) == DifferenceFill;
                QCOMPARE(left, right);
                if (!left)
                    continue;
                ++rows[p];
                ++marks;
                if (p == 1) {
                    // The value is read from the cell's text. An absent or empty cell counts as 0,
                    // so empty against 50 adds 50 to the sum.
                    const auto number = [&](int column) {
                        const std::optional<OutputCell> cell = workbook.cell(0, row, column);
                        return cell ? cell->value.text.toDouble() : 0.0;
                    };
                    // The sum is second minus first: 25 in 表一 and 75 in 表二 add +50, the reverse
                    // adds -50.
                    sum += number(columns[p].second) - number(columns[p].first);
                }
            }
            // The count cell is read as a number. It may be absent in a row without marks, which
            // then has to agree with 0.
            const std::optional<OutputCell> count = workbook.cell(0, row, 9);
            QCOMPARE(count ? int(count->value.number) : 0, marks);
            // A row counts once here, however many of its pairs differ.
            differingRows += marks > 0 ? 1 : 0;
        }
        for (int p = 0; p < 3; ++p)
            QCOMPARE(report.differences[p].rows, rows[p]);
        // Only number pairs are summed: 工资 is numeric and 部门 is not.
        QVERIFY(report.differences[1].numeric);
        QVERIFY(!report.differences[2].numeric);
        QCOMPARE(report.differences[1].sum, sum);
        QCOMPARE(report.differingRows, differingRows);
        // Unmatched rows carry no marks.
        for (int row = 2 + summary.matchedRows; row <= summary.lastRow; ++row)
            for (int column = 1; column <= 9; ++column)
                QCOMPARE(workbook.cellFill(0, row, column), OutputWorkbook::NoFill);
    }
}

// The fills reach the saved file on the marked cells only, as a spreadsheet reads them; the
// command line marks on request and reports every pair.
void TestDifferences::savedFillsAndCommandLine()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An input workbook of two sheets, made with our own writer.
    OutputWorkbook input;
    // The second sheet lists the people in the other order, so rows must be matched by name. 张三
    // changes department and 李四 goes from 4000 to 4200.
    const QList<QStringList> sheets{{"姓名|工资|部门", "张三|n:5000|财务", "李四|n:4000|办公室"},
                                    {"姓名|工资|部门", "李四|n:4200|办公室", "张三|n:5000|后勤"}};
    // sheetOf() counts rows and columns from 0 and setCellValue() from 1. The sheet indexes 0 and
    // 1 become the Sheet1$ and Sheet2$ named on the command line below.
    for (int s = 0; s < 2; ++s)
        for (const RawCell& cell : sheetOf(sheets[s]).cells)
            input.setCellValue(s, int(cell.row) + 1, int(cell.column) + 1, cell.value);
    const QString inputPath = dir.filePath("工资.xlsx");
    SaveWorkbookAsXlsx(input, inputPath);

    const QString outputPath = dir.filePath("对比.xlsx");
    // With "-" the JSON report goes to standard output, where run.out picks it up.
    const CliRun run = runCli({"compare", inputPath, "--first", "Sheet1$", "--second", "Sheet2$",
                               "--mark-differences", "--output", outputPath, "--report-json", "-"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QJsonArray differences = QJsonDocument::fromJson(run.out.toUtf8())
                                       .object()["reports"]
                                       .toArray()
                                       .at(0)
                                       .toObject()["differences"]
                                       .toArray();
    // QJsonObject keeps its keys sorted, which fixes the order of the compact text. A pair without
    // differences is still listed with 0 rows, and only 工资 has a sum, 4200 - 4000 = 200.
    QCOMPARE(QJsonDocument(differences).toJson(QJsonDocument::Compact),
             QByteArray(R"([{"first":"姓名","rows":0,"second":"姓名"},)"
                        R"({"first":"工资","rows":1,"second":"工资","sum":200},)"
                        R"({"first":"部门","rows":1,"second":"部门"}])"));

    QProcess python;
    // With -c, sys.argv[1] is the first argument after the script, here the output path. Cells are
    // printed row by row, so C2 and F2 come before B3 and E3. The colour is printed as ARGB, with
    // the alpha byte FF ahead of FFC7CE.
    python.start(QStringLiteral(QINGHE_PYTHON),
                 {"-c",
                  "import sys, openpyxl\n"
                  "sheet = openpyxl.load_workbook(sys.argv[1])['Sheet1']\n"
                  "for row in sheet.iter_rows():\n"
                  "    for cell in row:\n"
                  "        if cell.fill.fill_type:\n"
                  "            print(cell.coordinate, cell.fill.fill_type, cell.fill.fgColor.rgb,"
                  " cell.number_format)\n"
                  "print('差异列', sheet['G1'].value, sheet['G2'].value, sheet['G3'].value)\n",
                  outputPath});
    // Returns false if Python could not be started or has not finished within 60 seconds.
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    // 张三 differs in 部门, 李四 in 工资; the count column holds numbers, empty for none.
    QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()),
             QStringLiteral("C2 solid FFFFC7CE @\nF2 solid FFFFC7CE @\n"
                            "B3 solid FFFFC7CE @\nE3 solid FFFFC7CE @\n差异列 差异 1 1\n"));

    // The merge command does not take the marking option: the call must end with exit code 2,
    // where compare gave 0.
    const CliRun merged = runCli({"merge", inputPath, "--first", "Sheet1$", "--second", "Sheet2$",
                                  "--mark-differences", "--output", outputPath});
    QCOMPARE(merged.exitCode, 2);
}

// Supplies main() with a QCoreApplication, so no display is needed. The .moc file has to be
// included because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDifferences)
#include "tst_differences.moc"
