// qinghe-merge-cli with the matching options and the match report, run as a process on a
// workbook built for it.
#include "limitedrun.h"
#include "xlsbuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A sheet of the workbook, one text per row, cells split at "|"; "n:" marks a number.
QByteArray sheetBody(const QStringList& rows, std::vector<QString>& strings)
{
    QByteArray body;
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells = rows[r].split('|');
        for (int c = 0; c < cells.size(); ++c) {
            const QString& cell = cells[c];
            // An empty cell writes no record, but it still counts as a column, so the cells after
            // it keep their places.
            if (cell.isEmpty())
                continue;
            if (cell.startsWith("n:")) {
                body += xls::number(quint16(r), quint16(c), cell.mid(2).toDouble());
                continue;
            }
            // A text cell stores only an index into the shared strings, so the text is added first
            // and its index is then size() - 1. The list runs on from sheet to sheet: 姓名, 工资, 张三,
            // 孙八 and 李 of the first sheet take 0 to 4, and the second sheet starts at 5. A
            // repeated text gets a new entry.
            strings.push_back(cell);
            body += xls::labelSst(quint16(r), quint16(c), quint32(strings.size() - 1));
        }
    }
    return body;
}

// 张三 in both; 孙八 with an ideographic space in the first; 李 a prefix of 李四.
QString writeWorkbook(const QString& path)
{
    // Both sheets index into this one list, so both bodies have to be built before sst() turns it
    // into a record.
    std::vector<QString> strings;
    const QByteArray first =
        sheetBody({"姓名|工资", "张三|n:100", "孙八\u3000|n:200", "李|n:300"}, strings);
    const QByteArray second = sheetBody({"姓名|奖金", "张三|n:1", "孙八|n:2", "李四|n:3"}, strings);
    const QByteArray file = xls::compoundFile(xls::workbook(
        xls::sst(strings), {xls::sheet8("工资", first), xls::sheet8("奖金", second)}));
    QFile out(path);
    // A short write counts as a failure too, and qFatal() ends the whole test program. On success
    // the file is closed as `out` goes out of scope, before the tool opens it.
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Every part of an .xlsx but its time stamps, read with Python's zipfile.
QByteArray xlsxParts(const QString& path)
{
    QProcess python;
    // Parts are taken in the order of their names, each with its name before its unpacked content,
    // so the order and compression inside the archive make no difference. If Python fails, the
    // result is empty.
    python.start(QStringLiteral(QINGHE_PYTHON),
                 {"-c",
                  "import sys, zipfile\n"
                  "z = zipfile.ZipFile(sys.argv[1])\n"
                  "for n in sorted(z.namelist()):\n"
                  "    if n != 'docProps/core.xml':\n"
                  "        sys.stdout.buffer.write(n.encode() + b'\\n' + z.read(n) + b'\\n')\n",
                  path});
    python.waitForFinished(60000);
    return python.readAllStandardOutput();
}

const QStringList kSheets = {"--first", "工资$", "--second", "奖金$"};

} // namespace

class TestCliReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void options_data();
    void options();
    void reportFiles();
    void jsonOnStandardOutput();
    void optionsWithoutEffectLeaveTheWorkbook();
    void failures_data();
    void failures();
    void unwritableReportLeavesNoWorkbook_data();
    void unwritableReportLeavesNoWorkbook();
    void help();

private:
    QTemporaryDir m_dir;
    QString m_workbook;
};

void TestCliReport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_workbook = writeWorkbook(m_dir.filePath("工资.xls"));
}

void TestCliReport::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("out"); // the whole standard output

    const QStringList mergeArgs =
        QStringList{"merge"} + kSheets + QStringList{"--tick", "奖金$:奖金"};
    // The matches are 张三 with itself and 李 with 李四, of which it is a prefix. 孙八 with its space is
    // left over in 表一. 李四 is listed as 表二's own although it was matched, which is the 1 at the
    // end.
    QTest::addRow("no options: prefix match, no normalizing")
        << mergeArgs << QStringList{"合并表（Sheet2）：匹配 2 行，表一独有 1 行，表二独有 1 行"};
    // Only 张三 is equal in both sheets, so 李 and 孙八 with its space stay in 表一, 李四 and 孙八 in 表二.
    QTest::addRow("exact") << mergeArgs + QStringList{"--exact"}
                           << QStringList{
                                  "合并表（Sheet2）：匹配 1 行，表一独有 2 行，表二独有 2 行"};
    // Ignoring the space adds 孙八 to the two matches above; 李四 is still listed separately.
    QTest::addRow("normalize") << mergeArgs + QStringList{"--normalize"}
                               << QStringList{
                                      "合并表（Sheet2）：匹配 3 行，表一独有 0 行，表二独有 1 行"};
    // 张三 and 孙八 match, 李 and 李四 do not. For 工资 that is 100 + 200 = 300 matched and 300 left over,
    // 600 in all; for 奖金 it is 1 + 2 = 3 and 3, 6 in all.
    QTest::addRow("compare, exact and normalize, report on standard output")
        << QStringList{"compare", "--exact", "--report", "-", "--normalize"} + kSheets
        << QStringList{"并列对比表（Sheet1）：匹配 2 行，表一独有 1 行，表二独有 1 行",
                       "并列对比表匹配报告（写入 Sheet1）",
                       "没有需要留意的关联字段。",
                       "表一：工资$（3 条记录）；表二：奖金$（3 条记录）；关联字段：姓名",
                       "匹配方式：精确匹配；忽略空格和全半角",
                       "匹配 2 条；表一独有 1 条；表二独有 1 条",
                       "表一“工资”：全表 600 = 匹配 300 + 表一独有 300 + 未写出 0；"
                       "输出列合计 600 = 匹配 + 重复写出 0 + 表一独有",
                       "表二“奖金”：全表 6 = 匹配 3 + 表二独有 3 + 未写出 0；"
                       "输出列合计 6 = 匹配 + 重复写出 0 + 表二独有"};
}

void TestCliReport::options()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, out);
    const QString output = m_dir.filePath("结果.xlsx");
    const CliRun run = runCli(args + QStringList{m_workbook, "--output", output});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The output is compared as a whole, so an additional line or a missing last line break fails
    // the row.
    QCOMPARE(run.out, out.join('\n') + '\n');
    QVERIFY(QFile::exists(output));
}

void TestCliReport::reportFiles()
{
    const QString text = m_dir.filePath("报告.txt"), json = m_dir.filePath("报告.json");
    const CliRun run = runCli(QStringList{"both", m_workbook} + kSheets +
                              QStringList{"--tick", "奖金$:奖金", "--report", text, "--report-json",
                                          json, "--output", m_dir.filePath("both.xlsx")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out.count('\n'), 2); // the reports went to their files only

    QFile textFile(text);
    QVERIFY(textFile.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(textFile.readAll()).split('\n');
    // The comparison first, then the merged table, one empty line apart.
    QCOMPARE(lines.first(), "并列对比表匹配报告（写入 Sheet1）");
    const qsizetype second = lines.indexOf("合并表匹配报告（写入 Sheet2）");
    QVERIFY(second > 0);
    QCOMPARE(lines[second - 1], QString());
    QVERIFY(lines.contains(
        "前缀匹配：“李”（表一第 4 行）→“李四”（表二第 4 行），“李四”另列为表二独有"));
    // The command line names its own option, not the window's check box.
    QVERIFY(lines.contains(
        "提示：“孙八\u3000”（表一第 3 行）与“孙八”（表二第 3 行）给出 --normalize 后会匹配"));
    QVERIFY(!lines.join('\n').contains("勾选"));

    QFile jsonFile(json);
    QVERIFY(jsonFile.open(QIODevice::ReadOnly));
    const QJsonArray reports = QJsonDocument::fromJson(jsonFile.readAll())["reports"].toArray();
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports[0]["table"].toString(), "comparison");
    QCOMPARE(reports[1]["table"].toString(), "merged");
    QCOMPARE(reports[1]["matched"].toInt(), 2);
    QCOMPARE(reports[1]["prefixMatches"][0]["secondKey"].toString(), "李四");
}

// JSON on standard output is all there is on it.
void TestCliReport::jsonOnStandardOutput()
{
    const CliRun run = runCli(QStringList{"compare", m_workbook, "--report-json", "-", "--output",
                                          m_dir.filePath("json.xlsx")} +
                              kSheets);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QJsonParseError error;
    // The parser rejects text before or after the document, so a summary line on standard output
    // would show up as an error here.
    const QJsonDocument json = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(json["reports"][0]["matched"].toInt(), 2);
    QCOMPARE(json["reports"][0]["firstSheet"].toString(), "工资$");
}

// Where no key differs by blanks, width or length, the options leave every part of the saved
// workbook as it is without them.
void TestCliReport::optionsWithoutEffectLeaveTheWorkbook()
{
    const QString workbook = QStringLiteral(QINGHE_TEST_DATA "/sample.xls");
    const QStringList args = {"both",      workbook, "--first",    "工资$",  "--second",
                              "其他工资$", "--tick", "工资$:姓名", "--tick", "其他工资$:补贴"};
    const QString plain = m_dir.filePath("plain.xlsx"), optioned = m_dir.filePath("optioned.xlsx");
    QCOMPARE(runCli(args + QStringList{"--output", plain}).exitCode, 0);
    // The JSON report goes to a file of its own, so that only the matching options could make the
    // two workbooks differ.
    QCOMPARE(runCli(args + QStringList{"--exact", "--normalize", "--report-json",
                                       m_dir.filePath("r.json"), "--output", optioned})
                 .exitCode,
             0);
    const QByteArray parts = xlsxParts(plain);
    // Makes sure that the parts were really read: two empty results would be equal as well.
    QVERIFY(parts.contains("xl/worksheets/sheet2.xml"));
    QCOMPARE(xlsxParts(optioned), parts);
}

void TestCliReport::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // failures() turns this name into the same path that it passes to --output.
    QTest::addRow("report file is the output")
        << QStringList{"compare", "--report", "out.xlsx"} << 2 << "与输出文件是同一个文件";
    QTest::addRow("both reports to one place")
        << QStringList{"compare", "--report", "-", "--report-json", "-"} << 2
        << "不能写到同一处“-”";
    QTest::addRow("option given twice")
        << QStringList{"merge", "--exact", "--exact"} << 2 << "选项 --exact 只能给出一次";
    QTest::addRow("report without a name")
        << QStringList{"both", "--report-json"} << 2 << "选项 --report-json 后缺少值";
    // The report is what cannot be written, yet the workbook may not be left behind either.
    QTest::addRow("report into a missing folder")
        << QStringList{"compare", "--report", "无此目录/r.txt"} << 1 << "无法写入匹配报告";
    // 姓名 is ticked in both sheets, which the merged table does not allow.
    QTest::addRow("refused merged table writes no report")
        << QStringList{"merge", "--tick", "工资$:姓名", "--tick", "奖金$:姓名", "--report", "r.txt"}
        << 1 << "同时被选";
}

void TestCliReport::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir dir;
    for (QString& arg : args)
        if (arg.contains('.') && arg != "-")
            arg = dir.filePath(arg);
    // The options under test last, so that one missing its value is missing it.
    const QString command = args.takeFirst();
    const CliRun run = runCli(QStringList{command} + kSheets +
                              QStringList{m_workbook, "--output", dir.filePath("out.xlsx")} + args);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    // Neither the workbook nor a report may remain, whichever of them caused the refusal.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

void TestCliReport::unwritableReportLeavesNoWorkbook_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("standardOutput"); // a file standard output goes to, or none
    // What a file may grow to, 0 for no limit; negative: the size signal ignored as well.
    QTest::addColumn<qint64>("sizeLimit");
    QTest::addColumn<QString>("message");
    const QString full = QStringLiteral("/dev/full");
    const QString report = QStringLiteral("无法写入匹配报告");
    const QString standardOutput = QStringLiteral("无法写入标准输出");
    QTest::addRow("text report into a full device")
        << QStringList{"--report", full} << "" << qint64(0) << report;
    QTest::addRow("JSON report into a full device")
        << QStringList{"--report-json", full} << "" << qint64(0) << report;
    QTest::addRow("text report on a full standard output")
        << QStringList{"--report", "-"} << full << qint64(0) << standardOutput;
    QTest::addRow("JSON report on a full standard output")
        << QStringList{"--report-json", "-"} << full << qint64(0) << standardOutput;
    QTest::addRow("report file on a full disk")
        << QStringList{"--report", "r.txt"} << "" << qint64(64) << "文件超出了系统允许的大小";
    // Negative: the signal ignored already by whoever started the tool.
    QTest::addRow("report file on a full disk, signal ignored")
        << QStringList{"--report", "r.txt"} << "" << qint64(-64) << "文件超出了系统允许的大小";
}

// A report that cannot be written fails the run, and then no output workbook is left, nor a
// temporary file of either.
void TestCliReport::unwritableReportLeavesNoWorkbook()
{
    QFETCH(QStringList, args);
    QFETCH(QString, standardOutput);
    QFETCH(qint64, sizeLimit);
    QFETCH(QString, message);
    QTemporaryDir dir;
    for (QString& arg : args)
        if (arg.endsWith(".txt"))
            arg = dir.filePath(arg);
    const QStringList all = QStringList{"compare", m_workbook} + kSheets +
                            QStringList{"--output", dir.filePath("out.xlsx")} + args;
    CliRun run;
    if (sizeLimit != 0) {
        run = runCliLimited(all, std::abs(sizeLimit), sizeLimit < 0);
    } else {
        QProcess process;
        if (!standardOutput.isEmpty())
            process.setStandardOutputFile(standardOutput);
        process.start(QStringLiteral(QINGHE_CLI), all);
        QVERIFY(process.waitForFinished(60000));
        run = {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
               {},
               QString::fromUtf8(process.readAllStandardError())};
    }
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void TestCliReport::help()
{
    const CliRun run = runCli({"--help"});
    QCOMPARE(run.exitCode, 0);
    for (const char* option :
         {"--exact", "--normalize", "--numbers", "--report FILE", "--report-json FILE"})
        QVERIFY2(run.out.contains(QLatin1String(option)), option);
    // Under --normalize a key of blanks alone is empty: said where the option is explained.
    const QString normalize = run.out.section("\n  --normalize", 1).section("\n  --", 0, 0);
    QVERIFY2(normalize.contains("关联字段为空或只有空白的记录不与任何记录匹配"),
             qPrintable(normalize));
}

QTEST_GUILESS_MAIN(TestCliReport)
#include "tst_cli_report.moc"
