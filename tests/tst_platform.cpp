// The system calls behind source/platform: file names that are not UTF-8 find their file
// again, a folder held open keeps acting on the same folder, and memory counts the
// address-space limit.
#include "source/platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The name the command line gives for these bytes.
QString nameOf(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    char* argv[] = {copy.data()};
    return platform::arguments(1, argv).first();
}

} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void namesFindTheirFile_data();
    void namesFindTheirFile();
    void displayNameEscapesKeptBytes();
    void folderActsOnTheFolderItOpened();
    void createNewNeverOverwrites();
    void linksResolveOrLoop();
    void memoryCountsTheAddressSpaceLimit();
};

void TestPlatform::namesFindTheirFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addRow("ascii") << QByteArray("book.xlsx");
    QTest::addRow("utf-8 chinese") << QByteArray("工资表.xlsx");
    QTest::addRow("gbk") << QByteArray("\xb9\xa4\xd7\xca\xb1\xed.xlsx"); // 工资表 in GBK
    QTest::addRow("encoded surrogate") << QByteArray("\xed\xb3\x84.xls");
    QTest::addRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                  "b");
    QTest::addRow("cut sequence at end") << QByteArray("x\xe5\xb7");
    QTest::addRow("emoji") << QByteArray("\xf0\x9f\x98\x80.xlsx");
}

void TestPlatform::namesFindTheirFile()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QByteArray native = QFile::encodeName(dir.path()) + '/' + bytes;
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "content", 7), ssize_t(7));
    ::close(fd);

    const QString path = dir.path() + QLatin1Char('/') + nameOf(bytes);
    platform::File file;
    QCOMPARE(platform::openForReading(path, file), 0);
    char buffer[16] = {};
    qint64 got = 0;
    QCOMPARE(platform::readAt(file, 0, buffer, sizeof buffer, got), 0);
    QCOMPARE(QByteArray(buffer, int(got)), QByteArray("content"));
    platform::FileStatus status;
    QCOMPARE(platform::status(path, status), 0);
    QCOMPARE(status.size, qint64(7));
    QVERIFY(status.writable);
    // QTemporaryDir cannot name it to remove it.
    QCOMPARE(::unlink(native.constData()), 0);
}

void TestPlatform::displayNameEscapesKeptBytes()
{
    QCOMPARE(platform::displayName(nameOf("\xb9\xa4"
                                          "a.xlsx")),
             QStringLiteral("\\xB9\\xA4a.xlsx"));
    QCOMPARE(platform::displayName(nameOf("工资.xlsx")), QStringLiteral("工资.xlsx"));
    // A character beyond the basic plane is two units, the second a low surrogate: kept whole.
    QCOMPARE(platform::displayName(nameOf("\xf0\x9f\x98\x80")),
             QString::fromUtf8("\xf0\x9f\x98\x80"));
}

void TestPlatform::folderActsOnTheFolderItOpened()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("a")));
    platform::Folder folder;
    QCOMPARE(folder.open(dir.filePath(QStringLiteral("a"))), 0);
    // The folder is moved away and another takes its name: the open one is still acted on.
    QVERIFY(QDir(dir.path()).rename(QStringLiteral("a"), QStringLiteral("moved")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("a")));
    platform::File file;
    QCOMPARE(folder.createNew(QStringLiteral("one"), file), 0);
    QCOMPARE(platform::writeAll(file, "1", 1), 0);
    QCOMPARE(platform::flushToDisk(file), 0);
    QCOMPARE(file.close(), 0);
    QCOMPARE(folder.replace(QStringLiteral("one"), QStringLiteral("two")), 0);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("moved/two"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("a/two"))));

    platform::FileStatus entry, byPath;
    QCOMPARE(folder.status(QStringLiteral("two"), entry), 0);
    QCOMPARE(platform::status(dir.filePath(QStringLiteral("moved/two")), byPath), 0);
    QVERIFY(entry.identity == byPath.identity);
    QCOMPARE(folder.status(QStringLiteral("one"), entry), ENOENT);
    QCOMPARE(folder.remove(QStringLiteral("two")), 0);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("moved/two"))));

    QVERIFY(QFile::link(QStringLiteral("elsewhere"), dir.filePath(QStringLiteral("moved/link"))));
    QCOMPARE(folder.status(QStringLiteral("link"), entry), 0);
    QCOMPARE(entry.kind, platform::FileKind::Link);
}

void TestPlatform::createNewNeverOverwrites()
{
    QTemporaryDir dir;
    QFile existing(dir.filePath(QStringLiteral("taken")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    platform::Folder folder;
    QCOMPARE(folder.open(dir.path()), 0);
    platform::File file;
    QCOMPARE(folder.createNew(QStringLiteral("taken"), file), EEXIST);
    QVERIFY(!file.isOpen());
    QCOMPARE(existing.open(QIODevice::ReadOnly), true);
    QCOMPARE(existing.readAll(), QByteArray("keep"));
}

void TestPlatform::linksResolveOrLoop()
{
    QTemporaryDir dir;
    const QString real = QDir(dir.path()).canonicalPath();
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(QFile::link(QStringLiteral("sub/target.xlsx"), dir.filePath(QStringLiteral("link"))));
    QVERIFY(QFile::link(QStringLiteral("loop2"), dir.filePath(QStringLiteral("loop1"))));
    QVERIFY(QFile::link(QStringLiteral("loop1"), dir.filePath(QStringLiteral("loop2"))));
    QString resolved;
    QCOMPARE(platform::resolveLinks(dir.filePath(QStringLiteral("link")), resolved), 0);
    QCOMPARE(resolved, real + QStringLiteral("/sub/target.xlsx"));
    QCOMPARE(platform::resolveLinks(dir.filePath(QStringLiteral("sub/../sub/new.xlsx")), resolved),
             0);
    QCOMPARE(resolved, real + QStringLiteral("/sub/new.xlsx"));
    QCOMPARE(platform::resolveLinks(dir.filePath(QStringLiteral("loop1")), resolved), ELOOP);
}

void TestPlatform::memoryCountsTheAddressSpaceLimit()
{
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_AS, &saved), 0);
    const qint64 before = platform::availableMemory();
    QVERIFY(before > 0);
    // Room for 64 MiB more than is mapped now.
    QFile statm(QStringLiteral("/proc/self/statm"));
    QVERIFY(statm.open(QIODevice::ReadOnly));
    const qint64 mapped = statm.readAll().split(' ').first().toLongLong() * sysconf(_SC_PAGESIZE);
    rlimit limited = saved;
    limited.rlim_cur = rlim_t(mapped + (qint64(64) << 20));
    QCOMPARE(setrlimit(RLIMIT_AS, &limited), 0);
    const qint64 under = platform::availableMemory();
    QCOMPARE(setrlimit(RLIMIT_AS, &saved), 0);
    QVERIFY2(under <= (qint64(64) << 20) && under > (qint64(32) << 20),
             qPrintable(QString::number(under)));
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
