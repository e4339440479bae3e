// The command-line tool's sheets and fields commands, run as a process on the sample workbook.

#include "xlsbuilder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestCliSheets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // An encrypted workbook: a FILEPASS record in the globals.
        using namespace xls;
        QFile f(m_dir.filePath("加密.xls"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(compoundFile(
            workbook(rec(0x002F, u16(1) + QByteArray(52, '\0')), {sheet8("S", number(0, 0, 1))})));
        QVERIFY(QDir().mkdir(m_dir.filePath("文件夹.xls")));
        QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath("管道.xlsx")).constData(), 0600), 0);
        // Sheet names the command line must still address: a colon, a line break, a NUL; and
        // a damaged workbook with two sheets of one name.
        const QByteArray body =
            labelSst(0, 0, 0) + labelSst(0, 1, 1) + labelSst(1, 0, 2) + number(1, 1, 5);
        const QByteArray strings = sst({"姓名", "额", "张三"});
        QFile odd(m_dir.filePath("odd.xls"));
        QVERIFY(odd.open(QIODevice::WriteOnly));
        odd.write(compoundFile(
            workbook(strings, {sheet8("a:b", body), sheet8(QStringLiteral("行\n断"), body),
                               sheet8(QString::fromUtf16(u"零\0字", 3), body)})));
        QFile twice(m_dir.filePath("twice.xls"));
        QVERIFY(twice.open(QIODevice::WriteOnly));
        twice.write(compoundFile(workbook(strings, {sheet8("A", body), sheet8("A", body)})));
        // Shared texts cut short: only reading a sheet needs them.
        QFile cut(m_dir.filePath("短.xls"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(compoundFile(workbook(rec(0x00FC, u16(1)), {sheet8("S", body)})));
    }

    void run_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");      // exact standard output
        QTest::addColumn<QString>("errorHas"); // part of standard error; empty: none at all
        const QString sample = QStringLiteral(QINGHE_TEST_DATA) + "/sample.xls";
        const QString encrypted = m_dir.filePath("加密.xls");
        QTest::addRow("sheets sorted, with $")
            << QStringList{"sheets", sample} << 0 << "其他工资$\n工资$\n"
            << "";
        QTest::addRow("fields in column order")
            << QStringList{"fields", sample, "工资$"} << 0
            << "姓名\n工号\n身份证号\n入职日期\n基本工资\n奖金\n"
            << "";
        QTest::addRow("fields of a missing sheet")
            << QStringList{"fields", sample, "奖金$"} << 1 << ""
            << "奖金$";
        QTest::addRow("missing file")
            << QStringList{"sheets", m_dir.filePath("没有.xls")} << 1 << ""
            << "不存在";
        // A device never ends and a pipe may never be written: refused before reading.
        QTest::addRow("endless device") << QStringList{"sheets", "/dev/zero"} << 1 << ""
                                        << "不是普通文件";
        QTest::addRow("named pipe") << QStringList{"sheets", m_dir.filePath("管道.xlsx")} << 1 << ""
                                    << "不是普通文件";
        QTest::addRow("folder") << QStringList{"sheets", m_dir.filePath("文件夹.xls")} << 1 << ""
                                << "是一个文件夹";
        QTest::addRow("encrypted workbook") << QStringList{"sheets", encrypted} << 1 << ""
                                            << "已加密";
        QTest::addRow("not a workbook")
            << QStringList{"sheets", QStringLiteral(QINGHE_TEST_DATA) + "/sample.fods"} << 1 << ""
            << "不是 Excel 工作簿";
        QTest::addRow("missing argument") << QStringList{"sheets"} << 2 << ""
                                          << "用法";
        QTest::addRow("too many arguments")
            << QStringList{"fields", sample, "工资$", "x"} << 2 << ""
            << "用法";
        QTest::addRow("unknown command") << QStringList{"list", sample} << 2 << ""
                                         << "list";

        const QString odd = m_dir.filePath("odd.xls");
        QTest::addRow("line break and NUL in sheet names printed escaped")
            << QStringList{"sheets", odd} << 0 << "a:b$\n行\\n断$\n零\\0字$\n"
            << "";
        QTest::addRow("escaped sheet name accepted")
            << QStringList{"fields", odd, "零\\0字$"} << 0 << "姓名\n额\n"
            << "";
        QTest::addRow("ticks of sheets named with a colon and a line break")
            << QStringList{"merge",         odd,        "--first",
                           "a:b$",          "--second", "行\\n断$",
                           "--tick",        "a:b$:额",  "--tick",
                           "行\\n断$:姓名", "--output", m_dir.filePath("odd.xlsx")}
            << 0 << "合并表（Sheet2）：匹配 1 行，表一独有 0 行，表二独有 0 行\n"
            << "";
        // `sheets` reads what lists the sheets and nothing else.
        QTest::addRow("sheets without the shared texts, .xls")
            << QStringList{"sheets", m_dir.filePath("短.xls")} << 0 << "S$\n"
            << "";
        QTest::addRow("fields needs them, .xls")
            << QStringList{"fields", m_dir.filePath("短.xls"), "S$"} << 1 << ""
            << "全局数据不完整";
        const QString entity =
            QStringLiteral(QINGHE_TEST_DATA) + "/xlsx/hostile/external-entity.xlsx";
        QTest::addRow("sheets without the shared texts, .xlsx")
            << QStringList{"sheets", entity} << 0 << "数据$\n深藏$\n隐藏$\n"
            << "";
        QTest::addRow("fields needs them, .xlsx")
            << QStringList{"fields", entity, "数据$"} << 1 << ""
            << "sharedStrings.xml";
        QTest::addRow("two sheets of one name")
            << QStringList{"sheets", m_dir.filePath("twice.xls")} << 1 << ""
            << "有两个工作表同名，都叫“A”";
    }

    void run()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, errorHas);
        QProcess cli;
        // No shell is involved, so $ and backslashes in the arguments reach the tool unchanged.
        cli.start(QStringLiteral(QINGHE_CLI), args);
        // The limit turns a tool that hangs on a device or pipe into a failed row.
        QVERIFY(cli.waitForFinished(30000));
        const QString stdOut = QString::fromUtf8(cli.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(cli.readAllStandardError());
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), exitCode);
        QCOMPARE(stdOut, out);
        // A successful run must print nothing on standard error, not even a warning.
        if (errorHas.isEmpty())
            QCOMPARE(stdErr, QString());
        else
            QVERIFY2(stdErr.contains(errorHas), qPrintable(stdErr));
    }

    void help()
    {
        QProcess cli;
        cli.start(QStringLiteral(QINGHE_CLI), {"--help"});
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), 0);
        const QString text = QString::fromUtf8(cli.readAllStandardOutput());
        QVERIFY(text.contains("qinghe-merge-cli sheets WORKBOOK"));
        QVERIFY(text.contains("qinghe-merge-cli fields WORKBOOK SHEET"));
    }

private:
    // Removed with everything in it, including the merge output, when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestCliSheets)
#include "tst_cli_sheets.moc"
