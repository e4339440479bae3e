// qinghe-merge-cli merge / compare / both, run as a process on a fixture workbook; the saved
// .xlsx is read back with openpyxl (scripts/xlsx_dump.py), an independent reader, and with
// our own reader.
#include "clirunner.h"
#include "outputgrid.h"

#include "output/OutputWorkbook.h"
#include "output/XlsxWriter.h"
#include "source/NumberFormat.h"
#include "source/RawSheet.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reads the letters as digits of base 26 with A as 1 and Z as 26, so "B" gives 2 and "AB" gives 1
// * 26 + 2 = 28. The arithmetic holds for capital letters only, and the pattern in readXlsx() lets
// no others through.
int columnNumber(const QString& letters)
{
    int n = 0;
    for (QChar c : letters)
        n = n * 26 + (c.unicode() - 'A' + 1);
    return n;
}

// A cell at its place in the grid, from row and column 1.
void place(Grid& grid, int row, int column, const QString& text)
{
    // Cells may come in any order, so the grid grows only when needed and gaps are filled. Placing
    // "x" at row 3, column 2 of an empty grid gives two empty rows and then {"", "x"}.
    while (grid.size() < row)
        grid << QStringList();
    QStringList& cellsOfRow = grid[row - 1];
    while (cellsOfRow.size() < column)
        cellsOfRow << QString();
    cellsOfRow[column - 1] = text;
}

// Every sheet of the file as a grid in the notation of outputgrid.h, as openpyxl reads it; a
// number format other than General and "@" is shown after the value as "#format". `values`
// gets the same grids without the formats.
QMap<QString, Grid> readXlsx(const QString& path, QMap<QString, Grid>* values = nullptr)
{
    QProcess dump;
    dump.start(QStringLiteral(QINGHE_PYTHON),
               {QStringLiteral(QINGHE_SCRIPTS) + QStringLiteral("/xlsx_dump.py"), path});
    // If the script gives no valid JSON within a minute, the returned map is empty, and generate()
    // then fails where it compares the sheet names.
    dump.waitForFinished(60000);
    const QJsonObject root = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    QMap<QString, Grid> sheets;
    for (const QJsonValue sheetValue : root.value("sheets").toArray()) {
        const QJsonObject sheet = sheetValue.toObject();
        // operator[] makes an entry even for a sheet without cells, so an empty Sheet3 is still
        // among the keys.
        Grid& grid = sheets[sheet.value("name").toString()];
        // Makes the same entry in `values`; an empty sheet would otherwise be missing when its
        // keys are compared with those of readOurs().
        if (values)
            (*values)[sheet.value("name").toString()];
        const QJsonObject cells = sheet.value("cells").toObject();
        // The addresses come sorted as text, "A10" before "A2", so place() has to put each cell
        // where it belongs.
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            static const QRegularExpression address("^([A-Z]+)([0-9]+)$");
            const QRegularExpressionMatch m = address.match(it.key());
            const int row = m.captured(2).toInt(), column = columnNumber(m.captured(1));
            const QJsonArray cell = it.value().toArray();
            // A cell is an array of value, type and number format, in this order.
            const QString type = cell[1].toString(), format = cell[2].toString();
            QString text;
            // A cell without a value is placed all the same, so that a text format on it shows as
            // a lone "@".
            if (cell[0].isNull())
                text = QString();
            else if (type == "s")
                text = cell[0].toString();
            else if (type == "n")
                text = "n:" + QString::number(cell[0].toDouble(), 'g', 15);
            else if (type == "b")
                text = cell[0].toBool() ? "b:1" : "b:0";
            else
                text = type + ":" + cell[0].toVariant().toString();
            // This has to come before the format is added to the text below.
            if (values)
                place((*values)[sheet.value("name").toString()], row, column, text);
            // The number 150 in a text-formatted cell becomes "@n:150"; a date with a format of
            // its own becomes "d:2021-11-30T00:00:00#yyyy/m/d".
            if (format == "@")
                text.prepend('@');
            else if (format != "General")
                text += "#" + format;
            place(grid, row, column, text);
        }
    }
    return sheets;
}

// Every sheet as our reader reads it back, in the notation of readXlsx without the formats,
// which our reader does not deliver.
QMap<QString, Grid> readOurs(const QString& path)
{
    const std::unique_ptr<WorkbookFile> file = openWorkbookFile(path);
    const std::vector<QString> names = file->worksheetNames();
    QMap<QString, Grid> sheets;
    // A sheet is read by its position in the list of names, so both have to use the same index.
    for (int s = 0; s < int(names.size()); ++s) {
        Grid& grid = sheets[names[size_t(s)]];
        for (const RawCell& cell : file->readSheet(s).cells) {
            const CellValue& v = cell.value;
            QString text = v.text;
            // These texts have to be spelled as readXlsx() spells them, with 15 digits for a
            // number. A date is a count of days from 1899-12-30, so 44530 becomes
            // "d:2021-11-30T00:00:00". UTC keeps daylight saving out of the sum, and rounding to
            // whole milliseconds absorbs the inexact fraction of a day.
            if (v.kind == ValueKind::Number)
                text = "n:" + QString::number(v.number, 'g', 15);
            else if (v.kind == ValueKind::Boolean)
                text = v.boolean() ? "b:1" : "b:0";
            else if (v.kind == ValueKind::DateTime)
                text = "d:" + QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)
                                  .addMSecs(qRound64(v.number * 86400000.0))
                                  .toString(Qt::ISODate)
                                  .chopped(1); // openpyxl's times carry no zone
            // Our reader counts rows and columns from 0, place() from 1.
            place(grid, int(cell.row) + 1, int(cell.column) + 1, text);
        }
    }
    return sheets;
}

const QString kWorkbook = QStringLiteral(QINGHE_TEST_DATA "/sample.xls");

// The six columns of 工资$ come first, then the four of 其他工资$. A record found in one sheet alone
// leaves the columns of the other empty, hence the six bars before 赵六, and an empty row stands
// before each of these groups.
const QStringList kComparison = {
    "姓名|工号|身份证号|入职日期|基本工资|奖金|姓名|补贴|扣款|备注",
    "@张三|@007|@110101199003071234|@2020/3/1|@5000|@1200.5|@张三|@200|@0|@",
    "@李四|@012|@32010219851201456X|@2018/7/15|@6200|@800|@李四|@300|@50|@交通",
    "",
    // A date keeps a date format so that it shows as a date.
    "@王五|@103|@440301199512310011|d:2021-11-30T00:00:00#yyyy/m/d|@n:4800.75|@n:0",
    "",
    "||||||@赵六|@n:150|@n:20.25|@新员工",
};
// Values are text here, unlike in the comparison: 4800.75 is "@4800.75" without "n:". The columns
// follow the order of the fields in the sheets, 表一 first, whatever order the ticks were given in.
const QStringList kMerged = {
    "姓名|基本工资|补贴",
    "@张三|@5000|@200",
    "@李四|@6200|@300",
    "以下是表一有而表二无的记录",
    "",
    "@王五|@4800.75|@",
    "以下是表二有而表一无的记录",
    "",
    "@赵六|@|@150",
};
// Given out of their sheets' order on purpose.
const QStringList kTicks = {"--tick",         "其他工资$:补贴", "--tick",
                            "工资$:基本工资", "--tick",         "工资$:姓名"};

} // namespace

class TestCliMerge : public QObject
{
    Q_OBJECT

private slots:
    void generate_data();
    void generate();
    void failures_data();
    void failures();
    void durationsKeepTheirFormats();
};

// Lengths of time: a matched row shows each as its elapsed format shows it, and a record of
// one table only keeps the number with the format it was read with.
void TestCliMerge::durationsKeepTheirFormats()
{
    QTemporaryDir dir;
    const QString input = dir.filePath("工时.xlsx");
    {
        OutputWorkbook source;
        const auto row = [&](int sheet, int r, const QString& name, const CellValue& a,
                             const CellValue& b) {
            source.setCellValue(sheet, r, 1, CellValue::fromText(name));
            source.setCellValue(sheet, r, 2, a);
            source.setCellValue(sheet, r, 3, b);
        };
        row(0, 1, "姓名", CellValue::fromText("时长"), CellValue::fromText("工时"));
        const quint8 minutes = ElapsedShapeOf("[mm]:ss"), seconds = ElapsedShapeOf("[h]:mm:ss");
        row(0, 2, "张三", CellValue::fromDuration(0.0625, minutes),
            CellValue::fromDuration(1.5, seconds));
        row(0, 3, "李四", CellValue::fromDuration(0.75, minutes),
            CellValue::fromDuration(0.25, seconds));
        source.setCellValue(1, 1, 1, CellValue::fromText("姓名"));
        source.setCellValue(1, 2, 1, CellValue::fromText("张三"));
        SaveWorkbookAsXlsx(source, input);
    }
    const QString output = dir.filePath("结果.xlsx");
    const CliRun run =
        runCli({"compare", input, "--first", "Sheet1$", "--second", "Sheet2$", "--output", output});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    COMPARE_GRID(readXlsx(output)["Sheet1"], gridOf({
                                                 "姓名|时长|工时|姓名",
                                                 "@张三|@90:00|@36:00:00|@张三",
                                                 "",
                                                 "@李四|d:0.75#[mm]:ss|d:0.25#[h]:mm:ss",
                                             }));
}

void TestCliMerge::generate_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("sheet1");
    QTest::addColumn<QStringList>("sheet2");
    const QStringList sheets = {"--first", "工资$", "--second", "其他工资$"};
    QTest::addRow("merge") << QStringList{"merge", kWorkbook} + sheets + kTicks << QStringList{}
                           << kMerged;
    QTest::addRow("merge without second-only records")
        << QStringList{"merge", kWorkbook, "--no-second-only"} + sheets + kTicks << QStringList{}
        << kMerged.mid(0, 7);
    QTest::addRow("compare") << QStringList{"compare", kWorkbook, "--key", "姓名"} + sheets
                             << kComparison << QStringList{};
    QTest::addRow("both") << QStringList{"both", kWorkbook} + sheets + kTicks << kComparison
                          << kMerged;
    // The merged table has no halves to name: its header is as before.
    QTest::addRow("both with side titles")
        << QStringList{"both", kWorkbook, "--side-titles"} + sheets + kTicks
        << QStringList{"表一：工资$||||||表二：其他工资$"} + kComparison << kMerged;
}

void TestCliMerge::generate()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, sheet1);
    QFETCH(QStringList, sheet2);
    QTemporaryDir dir;
    const QString output = dir.filePath("结果.xlsx");
    const CliRun run = runCli(args + QStringList{"--output", output});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err)); // no progress line off a terminal
    QMap<QString, Grid> values;
    const QMap<QString, Grid> sheets = readXlsx(output, &values);
    // All three sheets are there whichever command was run.
    QCOMPARE(sheets.keys(), (QStringList{"Sheet1", "Sheet2", "Sheet3"}));
    COMPARE_GRID(sheets["Sheet1"], gridOf(sheet1));
    COMPARE_GRID(sheets["Sheet2"], gridOf(sheet2));
    QVERIFY(sheets["Sheet3"].isEmpty());
    // Both readers read the same values and kinds.
    const QMap<QString, Grid> ours = readOurs(output);
    // The names are compared first, because looking up a missing sheet in the loop would yield an
    // empty grid instead of an error.
    QCOMPARE(ours.keys(), values.keys());
    for (const QString& name : ours.keys())
        COMPARE_GRID(ours[name], values[name]);
}

void TestCliMerge::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("outputName");
    const QStringList sheets = {"--first", "工资$", "--second", "其他工资$"};
    QTest::addRow("output folder missing")
        << QStringList{"compare", kWorkbook} + sheets << 1 << "无此目录"
        << "无此目录/out.xlsx";
    QTest::addRow("field ticked in both sheets")
        << QStringList{"both", kWorkbook, "--tick", "其他工资$:姓名", "--tick", "工资$:姓名"} +
               sheets
        << 1 << "系统分析出有以下字段(表头)同时被选,请重新处理后再试!\n\n【姓名】\n"
        << "out.xlsx";
    QTest::addRow("both without a ticked field names the option")
        << QStringList{"both", kWorkbook} + sheets << 1
        << "表一【工资$】和表二【其他工资$】都没有勾选字段，合并表没有可写的列。请用 --tick "
           "表一或表二$:字段 勾选要合并的字段后再试。"
        << "out.xlsx";
    QTest::addRow("unknown sheet")
        << QStringList{"compare", kWorkbook, "--first", "工资$", "--second", "奖金$"} << 1
        << "工作簿“" + QDir::toNativeSeparators(kWorkbook) + "”中没有工作表“奖金$”"
        << "out.xlsx";
    QTest::addRow("sheet without $")
        << QStringList{"compare", kWorkbook, "--first", "工资", "--second", "其他工资$"} << 1
        << "中没有工作表“工资”"
        << "out.xlsx";
    QTest::addRow("unknown ticked field")
        << QStringList{"merge", kWorkbook, "--tick", "工资$:津贴"} + sheets << 1
        << "工作表“工资$”中没有字段“津贴”"
        << "out.xlsx";
    QTest::addRow("unknown key field") << QStringList{"merge", kWorkbook, "--key", "工号"} + sheets
                                       << 1 << "工作表“其他工资$”中没有关联字段“工号”"
                                       << "out.xlsx";
    QTest::addRow("missing workbook")
        << QStringList{"compare", QStringLiteral(QINGHE_TEST_DATA "/无此文件.xls")} + sheets << 1
        << "无此文件.xls"
        << "out.xlsx";
    QTest::addRow("tick of a third sheet")
        << QStringList{"merge", kWorkbook, "--tick", "别的$:姓名"} + sheets << 2 << "“别的$”"
        << "out.xlsx";
    QTest::addRow("tick without colon")
        << QStringList{"merge", kWorkbook, "--tick", "姓名"} + sheets << 2 << "“姓名”"
        << "out.xlsx";
    QTest::addRow("compare takes no ticks")
        << QStringList{"compare", kWorkbook, "--tick", "工资$:姓名"} + sheets << 2 << "--tick"
        << "out.xlsx";
    QTest::addRow("merge takes no side titles")
        << QStringList{"merge", kWorkbook, "--side-titles"} + sheets << 2 << "--side-titles"
        << "out.xlsx";
    QTest::addRow("no second sheet")
        << QStringList{"compare", kWorkbook, "--first", "工资$"} << 2 << "--second"
        << "out.xlsx";
    QTest::addRow("same sheet twice")
        << QStringList{"compare", kWorkbook, "--first", "工资$", "--second", "工资$"} << 2
        << "同一个工作表"
        << "out.xlsx";
    QTest::addRow("option without value")
        << QStringList{"compare", kWorkbook} + sheets + QStringList{"--key"} << 2 << "--key"
        << "out.xlsx";
}

// Rows have to begin with the command and the workbook, since --output is inserted after the first
// two arguments.
void TestCliMerge::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QString, outputName);
    QTemporaryDir dir;
    const QString output = dir.filePath(outputName);
    // --output goes first so that a missing value of the last option stays missing.
    const CliRun run = runCli(args.mid(0, 2) + QStringList{"--output", output} + args.mid(2));
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFile::exists(output));
    // The empty listing also rules out a temporary file left behind and a folder “无此目录” made by
    // the tool.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

QTEST_GUILESS_MAIN(TestCliMerge)
#include "tst_cli_merge.moc"
