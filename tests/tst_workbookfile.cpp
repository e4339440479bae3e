// The workbook's file kept open while its sheets are read: only what is needed is read, when
// it is needed, from the file as it was opened. A file replaced meanwhile changes nothing; a
// file cut short or rewritten in place under us is an error naming it, never a crash or cells
// read through a layout that no longer holds.

#include "output/OutputWorkbook.h"
#include "output/XlsxWriter.h"
#include "source/ByteSource.h"
#include "source/EngineError.h"
#include "source/RawSheet.h"
#include "source/platform/Platform.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <map>

namespace {

QString data(const QString& name)
{
    return QStringLiteral(QINGHE_TEST_DATA "/") + name;
}

// Every cell as "row,column=value", in position order.
QString render(const RawSheet& sheet)
{
    std::map<std::pair<quint32, quint32>, QString> cells;
    for (const RawCell& c : sheet.cells)
        cells[{c.row, c.column}] = c.value.kind == ValueKind::Text
                                       ? c.value.text
                                       : QString::number(c.value.number, 'g', 17);
    QStringList out;
    for (const auto& [at, value] : cells)
        out << QStringLiteral("%1,%2=%3").arg(at.first).arg(at.second).arg(value);
    return out.join(u' ');
}

// A value that deflate cannot squeeze much, so that the sheet's part is large in the file.
double valueAt(int row, int column)
{
    const quint32 h = quint32(row) * 2654435761u ^ quint32(column) * 40503u;
    return double(h % 1000003u) / 7.0;
}

void copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    QVERIFY2(QFile::copy(from, to), qPrintable(from));
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

// Reading the first sheet of `book` (opened from `path`) fails with `kind`, the message
// naming the file and saying `why`.
template <typename Book>
void checkReadFails(const Book& book, ErrorKind kind, const QString& path, const QString& why)
{
    try {
        book.readSheet(0);
        QFAIL("the sheet was read");
    } catch (const EngineError& e) {
        QCOMPARE(e.kind(), kind);
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)) && e.message().contains(why),
                 qPrintable(e.message()));
    }
}

} // namespace

class TestWorkbookFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsLargePartsPieceByPiece();
    void replacedWhileOpen_data();
    void replacedWhileOpen();
    void cutShortWhileOpen_data();
    void cutShortWhileOpen();
    void rewrittenWhileOpen_data();
    void rewrittenWhileOpen();
    void eachReadReportsItsOwnFailure();
    void refusesMoreSectorsThanCanBeNumbered();
    void sourceRefusesReadsBeyondItsSize();

private:
    // A copy of `source` in the test's folder, named `stem` with the source's suffix.
    QString copyInto(const QString& source, const QString& stem) const;

    QTemporaryDir m_dir;
    QString m_largeXlsx; // one sheet of 30,000 × 4 numbers, its part well over a megabyte
};

void TestWorkbookFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    OutputWorkbook workbook;
    for (int r = 1; r <= 30000; ++r)
        for (int c = 1; c <= 4; ++c)
            workbook.setCellValue(0, r, c, N(valueAt(r, c)));
    m_largeXlsx = m_dir.filePath(QStringLiteral("大.xlsx"));
    SaveWorkbookAsXlsx(workbook, m_largeXlsx);
    QVERIFY(QFileInfo(m_largeXlsx).size() > 1 << 20);
}

QString TestWorkbookFile::copyInto(const QString& source, const QString& stem) const
{
    const QString path = m_dir.filePath(stem + u'.' + QFileInfo(source).suffix());
    copyFile(source, path);
    return path;
}

void TestWorkbookFile::readsLargePartsPieceByPiece()
{
    const RawSheet sheet = openWorkbookFile(m_largeXlsx)->readSheet(0);
    QCOMPARE(sheet.cells.size(), size_t(120000));
    for (const RawCell& cell : sheet.cells)
        if (cell.value.number != valueAt(int(cell.row) + 1, int(cell.column) + 1))
            QFAIL(qPrintable(QStringLiteral("cell %1,%2").arg(cell.row).arg(cell.column)));
}

void TestWorkbookFile::replacedWhileOpen_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("replacement");
    QTest::addRow(".xls") << data("sample.xls") << data("kinds.xls");
    QTest::addRow(".xlsx") << QString() << data("xlsx/types.xlsx"); // the large workbook
}

void TestWorkbookFile::replacedWhileOpen()
{
    // A program that saves by writing a new file and renaming it over the old one: what was
    // opened is still what is read.
    QFETCH(QString, original);
    QFETCH(QString, replacement);
    const QString path = m_dir.filePath(QStringLiteral("换.") + QFileInfo(replacement).suffix());
    copyFile(original.isEmpty() ? m_largeXlsx : original, path);
    const auto book = openWorkbookFile(path);
    const QString before = render(book->readSheet(0));
    const QString next = path + QStringLiteral(".new");
    copyFile(replacement, next);
    platform::Folder folder;
    QCOMPARE(folder.open(m_dir.path()), 0);
    QCOMPARE(folder.replace(QFileInfo(next).fileName(), QFileInfo(path).fileName()), 0);
    QCOMPARE(render(book->readSheet(0)), before);
    QVERIFY(render(openWorkbookFile(path)->readSheet(0)) != before);
}

void TestWorkbookFile::cutShortWhileOpen_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<qint64>("keep"); // bytes left of the file
    QTest::addRow(".xls, header only") << data("sample.xls") << qint64(512);
    QTest::addRow(".xls, into the sheet") << data("sample.xls") << qint64(4000);
    QTest::addRow(".xlsx, local headers only") << QString() << qint64(1024);
    QTest::addRow(".xlsx, into the sheet's part") << QString() << qint64(600000);
}

void TestWorkbookFile::cutShortWhileOpen()
{
    QFETCH(QString, original);
    QFETCH(qint64, keep);
    const QString source = original.isEmpty() ? m_largeXlsx : original;
    const QString path = copyInto(source, QStringLiteral("短"));
    const auto book = openWorkbookFile(path);
    QVERIFY(QFile::resize(path, keep));
    checkReadFails(*book, ErrorKind::Damaged, path, QStringLiteral("变短"));
}

void TestWorkbookFile::rewrittenWhileOpen_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<int>("growBy"); // bytes added to the end as the file is written again
    QTest::addRow(".xls, same size") << data("sample.xls") << 0;
    QTest::addRow(".xls, larger") << data("sample.xls") << 4096;
    QTest::addRow(".xlsx, same size") << QString() << 0;
    QTest::addRow(".xlsx, larger") << QString() << 4096;
}

void TestWorkbookFile::rewrittenWhileOpen()
{
    // A program that saves by truncating the file and writing it again: the same inode, new
    // bytes. Even bytes equal to the old ones are refused, since nothing tells them apart.
    QFETCH(QString, original);
    QFETCH(int, growBy);
    const QString source = original.isEmpty() ? m_largeXlsx : original;
    const QString path = copyInto(source, QStringLiteral("改"));
    const auto book = openWorkbookFile(path);
    const QDateTime opened = QFileInfo(path).lastModified();
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll() + QByteArray(growBy, '\0');
        QVERIFY(file.resize(0));
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        // The same size is told by the time, which is moved on: the clock may not have
        // ticked since the copy.
        if (growBy == 0)
            QVERIFY(file.setFileTime(opened.addSecs(1), QFileDevice::FileModificationTime));
    }
    checkReadFails(*book, ErrorKind::FileUnreadable, path, QStringLiteral("改写"));
    QCOMPARE(openWorkbookFile(path)->readSheet(0).cells.size(),
             openWorkbookFile(source)->readSheet(0).cells.size());
}

void TestWorkbookFile::eachReadReportsItsOwnFailure()
{
    // The sheet's part read once from a file cut short, then again once the file has been
    // written whole again: the second failure is the rewrite, not the shortness that ended
    // the first.
    const QString path = m_dir.filePath(QStringLiteral("再.xlsx"));
    copyFile(m_largeXlsx, path);
    const auto book = openWorkbookFile(path);
    const QDateTime opened = QFileInfo(path).lastModified();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    QVERIFY(file.resize(600000));
    QVERIFY_THROWS_EXCEPTION(EngineError, book->readSheet(0));
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    QVERIFY(file.setFileTime(opened.addSecs(1), QFileDevice::FileModificationTime));
    try {
        book->readSheet(0);
        QFAIL("the sheet read from a file rewritten in place");
    } catch (const EngineError& e) {
        QVERIFY2(e.message().contains("改写") && !e.message().contains("变短"),
                 qPrintable(e.message()));
    }
}

void TestWorkbookFile::refusesMoreSectorsThanCanBeNumbered()
{
    // A compound file grown sparsely past 2^32 sectors of 512 bytes: its sector count must
    // not wrap round to a small one that the rest of the file then seems to fit.
    const QString path = m_dir.filePath(QStringLiteral("稀疏.xls"));
    copyFile(data("sample.xls"), path);
    if (!QFile::resize(path, (qint64(1) << 41) + 1024))
        QSKIP("this file system does not hold a sparse file of 2 TiB");
    try {
        openWorkbookFile(path)->readSheet(0);
        QFAIL("a sheet read from a file of more sectors than can be numbered");
    } catch (const EngineError& e) {
        QFile::remove(path);
        QCOMPARE(e.kind(), ErrorKind::Damaged);
        QVERIFY2(e.message().contains("编号"), qPrintable(e.message()));
    }
}

void TestWorkbookFile::sourceRefusesReadsBeyondItsSize()
{
    const auto source = memorySource(QByteArray("0123456789"), QStringLiteral("内存.xls"));
    QCOMPARE(source->read(2, 3), QByteArray("234"));
    QCOMPARE(source->read(10, 0), QByteArray());
    for (const auto& [offset, count] : {std::pair<qint64, qint64>{8, 3}, {11, 0}, {-1, 2}}) {
        try {
            source->read(offset, count);
            QFAIL(qPrintable(QStringLiteral("read %1 at %2").arg(count).arg(offset)));
        } catch (const EngineError& e) {
            QCOMPARE(e.kind(), ErrorKind::Damaged);
            QVERIFY(e.message().contains("内存.xls"));
        }
    }
}

QTEST_GUILESS_MAIN(TestWorkbookFile)
#include "tst_workbookfile.moc"
