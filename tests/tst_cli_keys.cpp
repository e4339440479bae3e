// qinghe-merge-cli with keys of several fields and key fields named differently in 表二, run
// as a process on a workbook the test writes.
#include "clirunner.h"

#include "keysworkbook.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Checks keys made of several fields and keys whose fields have other names in 表二. initTestCase()
// writes one workbook that all rows read; generate() runs commands that have to succeed and looks
// for lines of the summary and the report, while failures() runs compare with key options that
// have to be refused and checks that nothing was written.
class TestCliKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void generate_data();
    void generate();
    void failures_data();
    void failures();
    void helpSaysExactIsImplied();

private:
    QTemporaryDir m_dir;
    QString m_workbook;
};

void TestCliKeys::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_workbook = m_dir.filePath("职工.xlsx");
    writeKeysWorkbook(m_workbook);
}

void TestCliKeys::generate_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("lines"); // what standard output holds, among other lines

    // Keys pair up by position: 姓名 with 职工姓名, then 工号 with 员工编号. Both lists therefore need the
    // same length and order.
    const QStringList both = {"--key",        "姓名",     "--key",        "工号",
                              "--second-key", "职工姓名", "--second-key", "员工编号"};
    // Two key fields make the match exact although --exact is not given; the row with a single
    // field below reports prefix matching.
    QTest::addRow("compare on two fields named differently")
        << QStringList{"compare"} + both
        << QStringList{"并列对比表（Sheet1）：匹配 2 行，表一独有 1 行，表二独有 1 行",
                       "表一：Sheet1$（3 条记录）；表二：Sheet2$（3 条记录）；"
                       "关联字段：姓名 + 工号（表二：职工姓名 + 员工编号）",
                       "匹配方式：精确匹配；不忽略空格和全半角", "没有需要留意的关联字段。"};
    QTest::addRow("merge on two fields named differently")
        << QStringList{"merge", "--tick", "Sheet1$:姓名", "--tick", "Sheet2$:奖金"} + both
        << QStringList{"合并表（Sheet2）：匹配 2 行，表一独有 1 行，表二独有 1 行"};
    // One field: both 张三 take the first 张三 of 表二, and the report says so.
    QTest::addRow("one field named differently")
        << QStringList{"compare", "--key", "姓名", "--second-key", "职工姓名"}
        << QStringList{"并列对比表（Sheet1）：匹配 2 行，表一独有 1 行，表二独有 1 行",
                       "匹配方式：前缀匹配；不忽略空格和全半角",
                       "表二第 2、3 行的关联字段都是“张三”，匹配只用了第 2 行"};
}

void TestCliKeys::generate()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, lines);
    const QString output = m_dir.filePath("结果.xlsx");
    // Each row starts with the command, which goes before the workbook; its other options follow
    // the fixed ones. "--report -" sends the report to standard output, where its lines are looked
    // for beside the summary.
    const CliRun run =
        runCli(QStringList{args.first(), m_workbook, "--first", "Sheet1$", "--second", "Sheet2$",
                           "--output", output, "--report", "-"} +
               args.mid(1));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QStringList got = run.out.split('\n');
    for (const QString& line : lines)
        QVERIFY2(got.contains(line), qPrintable(line + "\nnot in:\n" + run.out));
    QVERIFY(QFile::exists(output));
}

void TestCliKeys::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addRow("fewer second keys than keys")
        << QStringList{"--key", "姓名", "--key", "工号", "--second-key", "职工姓名"} << 2
        << "--second-key 给出了 1 个，--key 给出了 2 个";
    // Without --key there is still one key, the default, hence “1 个” in the message.
    QTest::addRow("second keys beside the default key")
        << QStringList{"--second-key", "职工姓名", "--second-key", "员工编号"} << 2
        << "--second-key 给出了 2 个，--key 给出了 1 个";
    // One second key stands against the one default key, so the counts agree and the empty name is
    // what is refused.
    QTest::addRow("empty second key")
        << QStringList{"--second-key", ""} << 2 << "表二关联字段（--second-key）不能为空";
    QTest::addRow("empty one of several keys")
        << QStringList{"--key", "姓名", "--key", ""} << 2 << "关联字段（--key）不能为空";
    // Without --second-key 表二 is looked up under 表一's names, and the missing one is named.
    QTest::addRow("second sheet lacks the key under its own name")
        << QStringList{"--key", "姓名", "--key", "工号"} << 1
        << "工作表“Sheet2$”中没有关联字段“姓名”";
    // 职工姓名 is found in 表二, so the message has to name 工号, the second field of the key. Exit code 1
    // goes with fields the sheet lacks, 2 with the arguments refused above.
    QTest::addRow("second sheet lacks the second key field")
        << QStringList{"--key",        "姓名",     "--key",        "工号",
                       "--second-key", "职工姓名", "--second-key", "工号"}
        << 1 << "工作表“Sheet2$”中没有关联字段“工号”";
}

void TestCliKeys::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // This name differs from the 结果.xlsx that generate() saves in the same folder, because the
    // last check needs a path no successful run has written.
    const QString output = m_dir.filePath("不应写出.xlsx");
    const CliRun run = runCli(QStringList{"compare", m_workbook, "--first", "Sheet1$", "--second",
                                          "Sheet2$", "--output", output} +
                              args);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFile::exists(output));
}

void TestCliKeys::helpSaysExactIsImplied()
{
    const CliRun run = runCli({"--help"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.contains("--second-key FIELD"));
    // The expected text includes the line break and the indentation of the help, so rewrapping
    // that paragraph means changing it here too.
    QVERIFY(run.out.contains(QStringLiteral("关联字段有几个时，不论是否\n"
                                            "                       给出，都是精确匹配。")));
}

QTEST_GUILESS_MAIN(TestCliKeys)
#include "tst_cli_keys.moc"
