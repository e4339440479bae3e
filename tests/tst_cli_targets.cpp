// Where the command-line tool writes: never over its input, never renaming over anything but
// a regular file, through links to their end, never over a read-only file, standard output
// checked, and no temporary file left when it is stopped by a signal.

#include "clirunner.h"
#include "xlsbuilder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSample = QStringLiteral(QINGHE_TEST_DATA "/sample.xls");

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every entry under `root`: its kind, mode, link target or content digest; relative names.
QMap<QString, QString> snapshot(const QString& root)
{
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status
        {
        };
        lstat(QFile::encodeName(path).constData(), &status);
        QString entry = QString::number(status.st_mode, 8);
        if (S_ISLNK(status.st_mode))
            entry += " -> " + QFile::symLinkTarget(path);
        else if (S_ISREG(status.st_mode))
            entry +=
                " " + QCryptographicHash::hash(contents(path), QCryptographicHash::Sha1).toHex();
        entries[QDir(root).relativeFilePath(path)] = entry;
    }
    return entries;
}

// Two sheets "A" and "B" of 30,000 records and eight number fields, the first named 姓名.
void writeBigWorkbook(const QString& path)
{
    using namespace xls;
    QByteArray body = labelSst(0, 0, 0) + labelSst(0, 1, 1);
    for (quint16 r = 1; r <= 30000; ++r) {
        body += number(r, 0, r);
        for (quint16 c = 1; c < 8; ++c)
            body += number(r, c, r * 10.0 + c);
    }
    Container container;
    container.sectorShift = 12;
    writeFile(path,
              compoundFile(workbook(sst({"姓名", "额"}), {sheet8("A", body), sheet8("B", body)}),
                           container));
}

} // namespace

class TestCliTargets : public QObject
{
    Q_OBJECT
private slots:
    void targets_data();
    void targets();
    void reportIntoFifo();
    void unwritableStandardOutput_data();
    void unwritableStandardOutput();
    void signalDuringSave_data();
    void signalDuringSave();
    void memoryRunsOut();
    void moreAddressSpaceNeverFails();
    void namesThatAreNotUtf8_data();
    void namesThatAreNotUtf8();

private:
    // A folder with the input "in.xlsx" (an .xls workbook under that name: the reader goes by
    // content), links to it and around it, a read-only file and a loop of links.
    void makeFolder(const QTemporaryDir& dir);
};

void TestCliTargets::makeFolder(const QTemporaryDir& dir)
{
    QVERIFY(QFile::copy(kSample, dir.filePath("in.xlsx")));
    QVERIFY(QFile::setPermissions(dir.filePath("in.xlsx"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QVERIFY(QDir(dir.path()).mkpath("sub"));
    QVERIFY(QDir(dir.path()).mkpath("folder.xlsx"));
    QVERIFY(QDir(dir.path()).mkpath("mid"));
    QVERIFY(QDir(dir.path()).mkpath("real"));
    QVERIFY(QFile::link("in.xlsx", dir.filePath("link.xlsx")));
    QCOMPARE(::link(QFile::encodeName(dir.filePath("in.xlsx")).constData(),
                    QFile::encodeName(dir.filePath("hard.txt")).constData()),
             0);
    writeFile(dir.filePath("ro.xlsx"), "keep me");
    QVERIFY(QFile::setPermissions(dir.filePath("ro.xlsx"), QFile::ReadOwner | QFile::ReadGroup));
    QVERIFY(QFile::link("loop2.xlsx", dir.filePath("loop1.xlsx")));
    QVERIFY(QFile::link("loop1.xlsx", dir.filePath("loop2.xlsx")));
    // l1 -> mid/l2 -> ../real/r.xlsx: the file at the end is the one replaced.
    writeFile(dir.filePath("real/r.xlsx"), "old");
    QVERIFY(QFile::link("mid/l2.xlsx", dir.filePath("l1.xlsx")));
    QVERIFY(QFile::link("../real/r.xlsx", dir.filePath("mid/l2.xlsx")));
}

void TestCliTargets::targets_data()
{
    QTest::addColumn<QStringList>("options"); // names relative to the folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorHas");
    QTest::addColumn<QString>("changed"); // the one entry whose content may change, "" none

    QTest::addRow("output is the input")
        << QStringList{"--output", "in.xlsx"} << 1 << "输入的工作簿"
        << "";
    QTest::addRow("output through a link to the input")
        << QStringList{"--output", "link.xlsx"} << 1 << "输入的工作簿"
        << "";
    QTest::addRow("output through ..")
        << QStringList{"--output", "sub/../in.xlsx"} << 1 << "输入的工作簿"
        << "";
    QTest::addRow("report is the input")
        << QStringList{"--output", "o.xlsx", "--report", "in.xlsx"} << 1 << "输入的工作簿"
        << "";
    QTest::addRow("JSON report is a hard link to the input")
        << QStringList{"--output", "o.xlsx", "--report-json", "hard.txt"} << 1 << "输入的工作簿"
        << "";
    QTest::addRow("report through a link to the output")
        << QStringList{"--output", "in2.xlsx", "--report", "link2.txt"} << 2 << "同一个文件"
        << "";
    QTest::addRow("read-only output") << QStringList{"--output", "ro.xlsx"} << 1 << "只读"
                                      << "";
    QTest::addRow("read-only report")
        << QStringList{"--output", "o.xlsx", "--report", "ro.xlsx"} << 1 << "只读"
        << "";
    QTest::addRow("link loop") << QStringList{"--output", "loop1.xlsx"} << 1 << "循环"
                               << "";
    QTest::addRow("output is a folder")
        << QStringList{"--output", "folder.xlsx"} << 1 << "同名的文件夹已存在"
        << "";
    QTest::addRow("chain of links: the file at its end is replaced")
        << QStringList{"--output", "l1.xlsx"} << 0 << ""
        << "real/r.xlsx";
}

void TestCliTargets::targets()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, errorHas);
    QFETCH(QString, changed);
    QTemporaryDir dir;
    makeFolder(dir);
    QVERIFY(QFile::link("in2.xlsx", dir.filePath("link2.txt")));
    const QMap<QString, QString> before = snapshot(dir.path());
    for (int i = 1; i < options.size(); i += 2)
        options[i] = dir.filePath(options[i]);
    const CliRun run = runCli(QStringList{"compare", dir.filePath("in.xlsx"), "--first", "工资$",
                                          "--second", "其他工资$"} +
                              options);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(errorHas.isEmpty() ? run.err.isEmpty() : run.err.contains(errorHas),
             qPrintable(run.err));
    QMap<QString, QString> after = snapshot(dir.path());
    if (!changed.isEmpty()) {
        QVERIFY(contents(dir.filePath(changed)).startsWith("PK"));
        // Same kind and mode, new content.
        QCOMPARE(after[changed].section(' ', 0, 0), before[changed].section(' ', 0, 0));
        QVERIFY(after[changed] != before[changed]);
        after[changed] = before[changed];
    }
    QCOMPARE(after, before);
}

void TestCliTargets::reportIntoFifo()
{
    // A FIFO gets the report written into it and stays a FIFO.
    QTemporaryDir dir;
    const QString fifo = dir.filePath("report.fifo");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray received;
    QThread* reader = QThread::create([&] { received = contents(fifo); });
    reader->start();
    const CliRun run = runCli({"compare", kSample, "--first", "工资$", "--second", "其他工资$",
                               "--output", dir.filePath("o.xlsx"), "--report", fifo});
    QVERIFY(reader->wait(30000));
    delete reader;
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(QString::fromUtf8(received).contains("并列对比表"), received.constData());
    struct stat status
    {
    };
    QCOMPARE(lstat(QFile::encodeName(fifo).constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
}

void TestCliTargets::unwritableStandardOutput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addRow("sheets") << QStringList{"sheets", kSample};
    QTest::addRow("fields") << QStringList{"fields", kSample, "工资$"};
    QTest::addRow("JSON report on standard output")
        << QStringList{"compare",   kSample,         "--first", "工资$",   "--second",
                       "其他工资$", "--report-json", "-",       "--output"};
}

void TestCliTargets::unwritableStandardOutput()
{
    QFETCH(QStringList, args);
    if (!QFileInfo::exists("/dev/full"))
        QSKIP("no /dev/full on this system");
    QTemporaryDir dir;
    if (args.last() == "--output")
        args << dir.filePath("o.xlsx");
    QProcess process;
    process.setStandardOutputFile("/dev/full");
    process.start(QStringLiteral(QINGHE_CLI), args);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains("无法写入标准输出：磁盘空间不足"), qPrintable(err));
}

void TestCliTargets::signalDuringSave_data()
{
    QTest::addColumn<int>("signal");
    QTest::addRow("SIGTERM") << int(SIGTERM);
    QTest::addRow("SIGINT") << int(SIGINT);
}

void TestCliTargets::signalDuringSave()
{
    QFETCH(int, signal);
    // Large enough that the save takes a while; the signal is sent as soon as the temporary
    // file beside the output appears.
    QTemporaryDir dir;
    const QString input = dir.filePath("big.xls");
    writeBigWorkbook(input);
    const QString output = dir.filePath("out.xlsx");
    writeFile(output, "old output");

    QProcess process;
    process.start(QStringLiteral(QINGHE_CLI),
                  {"compare", input, "--first", "A$", "--second", "B$", "--output", output});
    QVERIFY(process.waitForStarted());
    bool sent = false;
    while (!sent && process.state() == QProcess::Running) {
        const QStringList temporaries =
            QDir(dir.path()).entryList({".~*"}, QDir::Files | QDir::Hidden);
        if (!temporaries.isEmpty()) {
            ::kill(pid_t(process.processId()), signal);
            sent = true;
        } else {
            process.waitForFinished(1);
        }
    }
    if (process.state() != QProcess::NotRunning)
        QVERIFY(process.waitForFinished(60000));
    QVERIFY2(sent, "the save ended before its temporary file was seen");
    QCOMPARE(process.exitStatus(), QProcess::CrashExit); // ended by the signal, as asked
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"big.xls", "out.xlsx"}));
    QCOMPARE(contents(output), QByteArray("old output"));
}

void TestCliTargets::memoryRunsOut()
{
    // At every limit of address space, from about what the tool needs to start up to plenty,
    // a run either completes or says that memory ran out and what it was doing; it never
    // aborts. At least one limit must be tight enough to be felt.
    QTemporaryDir dir;
    const QString input = dir.filePath("big.xls");
    writeBigWorkbook(input);
    const QString output = dir.filePath("out.xlsx");
    int outOfMemory = 0, completed = 0;
    for (const int megabytes : {40, 60, 100, 140, 200, 260, 320, 400, 500, 700, 1000}) {
        QProcess process;
        process.start("/bin/sh",
                      {"-c",
                       QStringLiteral("ulimit -v %1 && exec \"$0\" \"$@\"").arg(megabytes * 1024),
                       QStringLiteral(QINGHE_CLI), "compare", input, "--first", "A$", "--second",
                       "B$", "--output", output});
        QVERIFY(process.waitForFinished(60000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(err));
        // Too little even to load the libraries: nothing of ours ran.
        if (err.contains("error while loading shared libraries"))
            continue;
        if (process.exitCode() == 0) {
            ++completed;
            continue;
        }
        QCOMPARE(process.exitCode(), 1);
        // Either memory ran out, or the reader saw beforehand that the cells would not fit.
        const bool saidSo =
            err.startsWith("内存不足：无法") || err.contains("超出了本机可用内存能够处理的范围");
        QVERIFY2(saidSo || err.contains("无法保存"), qPrintable(err));
        outOfMemory += saidSo;
    }
    QVERIFY(outOfMemory > 0);
    QVERIFY(completed > 0);
}

void TestCliTargets::moreAddressSpaceNeverFails()
{
    // The save's workers take no more memory than the job leaves them, and one short of it
    // leaves its work to the others: once a job fits under an address-space limit, it fits
    // under every larger one. Limits in steps of 10 MB, fine enough to meet the sizes where
    // threads that reserve more than the job needs made it fail.
    QTemporaryDir dir;
    const QString input = dir.filePath("bench.xls");
    QProcess make;
    make.start(QStringLiteral(QINGHE_PYTHON),
               {QStringLiteral(QINGHE_SCRIPTS "/make_bench_xls.py"), input, "10000"});
    QVERIFY(make.waitForFinished(60000) && make.exitCode() == 0);
    QString firstFit;
    for (int megabytes = 150; megabytes <= 600; megabytes += 10) {
        QProcess process;
        process.start("/bin/sh",
                      {"-c",
                       QStringLiteral("ulimit -v %1 && exec \"$0\" \"$@\"").arg(megabytes * 1024),
                       QStringLiteral(QINGHE_CLI), "both", input, "--first", "工资$", "--second",
                       "其他工资$", "--tick", "工资$:姓名", "--tick", "其他工资$:补贴", "--output",
                       dir.filePath("out.xlsx")});
        QVERIFY(process.waitForFinished(60000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(err));
        if (process.exitCode() == 0 && firstFit.isEmpty())
            firstFit = QString::number(megabytes);
        if (!firstFit.isEmpty())
            QVERIFY2(process.exitCode() == 0,
                     qPrintable(QStringLiteral("fits under %1 MB, fails under %2 MB: %3")
                                    .arg(firstFit)
                                    .arg(megabytes)
                                    .arg(err)));
    }
    QVERIFY(!firstFit.isEmpty());
}

void TestCliTargets::namesThatAreNotUtf8_data()
{
    // File names given to the shell as octal escapes: "\271\244" is 工 in GBK, bytes that
    // are not UTF-8, as an archive made on Windows unpacks.
    QTest::addColumn<QString>("command"); // run by sh in a folder holding the GBK-named input
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");     // part of standard output
    QTest::addColumn<QString>("err");     // part of standard error
    QTest::addColumn<QByteArray>("made"); // the file it leaves, by its bytes
    const QString tool = QStringLiteral("\"$0\" ");
    const QString both = QStringLiteral("both \"$(printf '\\271\\244.xls')\" --first 工资$ "
                                        "--second 其他工资$ --tick 工资$:姓名 --output ");
    QTest::addRow("sheets of a workbook so named")
        << tool + "sheets \"$(printf '\\271\\244.xls')\"" << 0 << "其他工资$"
        << "" << QByteArray();
    QTest::addRow("input and output so named")
        << tool + both + "\"$(printf '\\271\\244-out.xlsx')\"" << 0 << "合并表"
        << "" << QByteArray("\xb9\xa4-out.xlsx");
    QTest::addRow("a missing one is named with its bytes escaped")
        << tool + "sheets \"$(printf '\\271\\245.xls')\"" << 1 << ""
        << "“\\xB9\\xA5.xls”不存在" << QByteArray();
    QTest::addRow("the output refused is named with its bytes escaped")
        << tool + both + "\"$(printf '\\271\\244.xls')\"" << 2 << ""
        << "\\xB9\\xA4.xls" << QByteArray();
}

void TestCliTargets::namesThatAreNotUtf8()
{
    QFETCH(QString, command);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QByteArray, made);
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    QVERIFY(QFile::copy(kSample, dir.filePath("sample.xls")));
    QCOMPARE(::rename((folder + "sample.xls").constData(), (folder + "\xb9\xa4.xls").constData()),
             0);
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    shell.start(QStringLiteral("/bin/sh"), {"-c", command, QStringLiteral(QINGHE_CLI)});
    QVERIFY(shell.waitForFinished(60000));
    const QString stdOut = QString::fromUtf8(shell.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(shell.readAllStandardError());
    QVERIFY2(shell.exitCode() == exitCode, qPrintable(stdErr));
    QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
    QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
    if (!made.isEmpty()) {
        struct stat status
        {
        };
        QCOMPARE(::stat((folder + made).constData(), &status), 0);
        QVERIFY(status.st_size > 1000);
        QCOMPARE(::unlink((folder + made).constData()), 0);
    }
    // Neither the input nor anything else was written (and QTemporaryDir can remove what is left).
    QCOMPARE(::unlink((folder + "\xb9\xa4.xls").constData()), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

QTEST_GUILESS_MAIN(TestCliTargets)
#include "tst_cli_targets.moc"
