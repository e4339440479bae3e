// The command-line tool with header rows and a second workbook: fields and the row it used,
// --header-row, --second-workbook, and their errors.
#include "clirunner.h"
#include "headerfixture.h"

#include <QtTest>

class TestCliHeaders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void run_data();
    void run();

private:
    QTemporaryDir m_dir;
    QString m_wages;
    QString m_allowances;
    QString m_lookalike; // a sheet named as the second workbook's sheets are listed
    QString m_odd;       // names that need escapes
};

void TestCliHeaders::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_wages = writeFile(m_dir, "工资.xls",
                        xlsOf({"工资表", "编制单位：财务科||单位：元", "姓名|部门|工资",
                               "张三|办公室|n:5000", "李四|财务|n:4000", "|后勤|n:1"},
                              {"A1:C1"}));
    m_allowances =
        writeXlsx(m_dir, "补贴.xlsx", {"五月补贴|", "姓名|补贴", "李四|n:300", "赵六|n:100"});
    m_lookalike = writeFile(m_dir, "像.xls",
                            xlsOfSheets({{"表", {"姓名|工资", "李四|n:4000"}},
                                         {"补贴.xlsx｜Sheet1", {"姓名|补贴", "张三|n:1"}}}));
    m_odd = writeFile(m_dir, "odd.xls",
                      xlsOfSheets({{"a\tb", {"标题", "姓名|工资", "张三|n:1"}},
                                   {"甲", {"编\n号|名称", "n:1|螺丝"}},
                                   {"乙", {"编\n号|单价", "n:1|n:0.5"}}}));
}

void TestCliHeaders::run_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("outHas"); // lines standard output must hold
    QTest::addColumn<QString>("errorIs");    // standard error, or a part of it after "~"

    const QString out = m_dir.filePath("o.xlsx");
    const QStringList merge{"merge",
                            m_wages,
                            "--first",
                            "表$",
                            "--second",
                            "Sheet1$",
                            "--second-workbook",
                            m_allowances,
                            "--tick",
                            "表$:工资",
                            "--tick",
                            "Sheet1$:补贴",
                            "--output",
                            out};
    QTest::addRow("fields under a title, the row on standard error")
        << QStringList{"fields", m_wages, "表$"} << 0 << QStringList{"姓名", "部门", "工资"}
        << "表头在第3行\n";
    QTest::addRow("fields with a chosen header row")
        << QStringList{"fields", m_wages, "表$", "--header-row", "表$:2"} << 0
        << QStringList{"编制单位：财务科", "F2", "单位：元"} << "表头在第2行\n";
    QTest::addRow("fields with the header row the table starts with: nothing said")
        << QStringList{"fields", m_wages, "表$", "--header-row", "表$:1"} << 0
        << QStringList{"工资表", "F2", "F3"} << "";
    QTest::addRow("header row past the sheet")
        << QStringList{"fields", m_wages, "表$", "--header-row", "表$:7"} << 1 << QStringList{}
        << "~没有第 7 行";
    QTest::addRow("header row not a number")
        << QStringList{"fields", m_wages, "表$", "--header-row", "表$:x"} << 2 << QStringList{}
        << "~行号从 1 起";
    QTest::addRow("header row of another sheet")
        << QStringList{"fields", m_wages, "表$", "--header-row", "别的$:2"} << 2 << QStringList{}
        << "~别的$";
    QTest::addRow("second sheet from another workbook, its header chosen")
        << merge + QStringList{"--header-row", "Sheet1$:2", "--report", "-"} << 0
        << QStringList{"合并表（Sheet2）：匹配 1 行，表一独有 1 行，表二独有 1 行",
                       "表一的表头在第3行；表二的表头在第2行",
                       "表一：表$（3 条记录）；表二："
                       "补贴.xlsx｜Sheet1$（2 条记录）；"
                       "关联字段：姓名",
                       "表一关联字段为空、未参与匹配的记录 1 条：第 6 行"}
        << "";
    QTest::addRow("second workbook's sheet by its listed name")
        << QStringList{"compare",           m_wages,
                       "--first",           "表$",
                       "--second",          "Sheet1$",
                       "--second-workbook", m_allowances,
                       "--header-row",      "补贴.xlsx｜Sheet1$:2",
                       "--output",          out}
        << 0 << QStringList{"并列对比表（Sheet1）：匹配 1 行，表一独有 1 行，表二独有 1 行"} << "";
    QTest::addRow("without its header row the key is missing, and the row is said")
        << merge << 1 << QStringList{} << "~工作表“补贴.xlsx｜Sheet1$”中没有关联字段“姓名”";
    QTest::addRow("a sheet the second workbook lacks names that file")
        << QStringList{"compare",           m_wages,      "--first",  "表$", "--second", "工资$",
                       "--second-workbook", m_allowances, "--output", out}
        << 1 << QStringList{}
        << "~工作簿“" + m_allowances + "”中没有工作表“工资$”。它的工作表有：Sheet1$";
    QTest::addRow("a second workbook that cannot be read names that file")
        << QStringList{"compare",  m_wages,   "--first",           "表$",
                       "--second", "Sheet1$", "--second-workbook", m_dir.filePath("没有.xlsx"),
                       "--output", out}
        << 1 << QStringList{} << "~" + m_dir.filePath("没有.xlsx");
    QTest::addRow("the output may not replace the second workbook")
        << QStringList{"compare",      m_wages,     "--first",           "表$",
                       "--second",     "Sheet1$",   "--second-workbook", m_allowances,
                       "--header-row", "Sheet1$:2", "--output",          m_allowances}
        << 1 << QStringList{} << "~" + m_allowances;
    QTest::addRow("nor may a report")
        << QStringList{"compare",      m_wages,     "--first",           "表$",
                       "--second",     "Sheet1$",   "--second-workbook", m_allowances,
                       "--header-row", "Sheet1$:2", "--output",          out,
                       "--report",     m_allowances}
        << 1 << QStringList{} << "~" + m_allowances;
    QTest::addRow("the second sheet comes from the second workbook, whatever the first holds")
        << QStringList{"compare",           m_lookalike,  "--first",      "表$",
                       "--second",          "Sheet1$",    "--header-row", "Sheet1$:2",
                       "--second-workbook", m_allowances, "--output",     out,
                       "--report",          "-"}
        << 0
        << QStringList{"并列对比表（Sheet1）：匹配 1 行，表一独有 0 行，表二独有 1 行",
                       "表一：表$（1 条记录）；表二：补贴.xlsx（2）｜Sheet1$（2 "
                       "条记录）；关联字段：姓名"}
        << "";
    QTest::addRow("the first workbook's lookalike stays a sheet of the first")
        << QStringList{"compare",  m_lookalike,          "--first",  "表$",
                       "--second", "补贴.xlsx｜Sheet1$", "--output", out}
        << 0 << QStringList{"并列对比表（Sheet1）：匹配 0 行，表一独有 1 行，表二独有 1 行"} << "";
    QTest::addRow("fields of an escaped sheet name with its header row")
        << QStringList{"fields", m_odd, "a\\tb$", "--header-row", "a\\tb$:2"} << 0
        << QStringList{"姓名", "工资"} << "表头在第2行\n";
    QTest::addRow("a field name with a line break printed escaped")
        << QStringList{"fields", m_odd, "甲$"} << 0 << QStringList{"编\\n号", "名称"} << "";
    QTest::addRow("a key given in the escaped form")
        << QStringList{"compare", m_odd,   "--first", "甲$",      "--second",
                       "乙$",     "--key", "编\\n号", "--output", out}
        << 0 << QStringList{"并列对比表（Sheet1）：匹配 1 行，表一独有 0 行，表二独有 0 行"} << "";
    QTest::addRow("a tick given in the escaped form")
        << QStringList{"merge",    m_odd,  "--first",      "甲$",  "--second", "乙$",
                       "--key",    "名称", "--second-key", "单价", "--tick",   "甲$:编\\n号",
                       "--output", out}
        << 0 << QStringList{"合并表（Sheet2）：匹配 0 行，表一独有 1 行，表二独有 1 行"} << "";
    const QString edges = QStringLiteral(QINGHE_TEST_DATA "/xlsx/edges.xlsx");
    QTest::addRow("a key that begins with U+FEFF keeps it")
        << QStringList{"compare",
                       edges,
                       "--first",
                       "边界$",
                       "--second",
                       "边界$",
                       "--second-workbook",
                       QStringLiteral(QINGHE_TEST_DATA "/xlsx/edges-1904.xlsx"),
                       "--key",
                       QString(QChar(0xFEFF)) + "A",
                       "--output",
                       out}
        << 0 << QStringList{"并列对比表（Sheet1）：匹配 2 行，表一独有 0 行，表二独有 0 行"} << "";
    QTest::addRow("key missing under the chosen header: the row is said")
        << QStringList{"compare",      m_wages,   "--first",           "表$",
                       "--second",     "Sheet1$", "--second-workbook", m_allowances,
                       "--header-row", "表$:4",   "--header-row",      "Sheet1$:2",
                       "--output",     out}
        << 1 << QStringList{} << "~工作表“表$”中没有关联字段“姓名”（表头在第4行）";
}

void TestCliHeaders::run()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, outHas);
    QFETCH(QString, errorIs);
    const CliRun run = runCli(args);
    QCOMPARE(run.exitCode, exitCode);
    // Each expected text has to equal a whole line, so "F2" is not met by a longer line that
    // contains it. Order and further lines are not checked.
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    for (const QString& line : outHas)
        QVERIFY2(lines.contains(line), qPrintable(line + "\nnot in:\n" + run.out));
    if (errorIs.startsWith(QLatin1Char('~')))
        QVERIFY2(run.err.contains(errorIs.mid(1)), qPrintable(run.err));
    else
        QCOMPARE(run.err, errorIs);
}

QTEST_GUILESS_MAIN(TestCliHeaders)
#include "tst_cli_headers.moc"
