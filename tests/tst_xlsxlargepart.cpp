// A worksheet part large enough to be inflated on a thread of its own, ahead of the scan:
// every cell arrives as written, a checksum that does not match and a stream cut short are
// still caught, with ISA-L as with zlib, and a read stopped early (past the cell budget) stops
// the inflating too.
#include "output/OutputWorkbook.h"
#include "output/XlsxWriter.h"
#include "source/CellBudget.h"
#include "source/EngineError.h"
#include "source/RawSheet.h"
#include "source/XlsxArchive.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <functional>

Q_DECLARE_METATYPE(XlsxInflater)

namespace {

constexpr int Rows = 120000;
constexpr int Columns = 4;

QString textAt(int row, int column)
{
    return QStringLiteral("第%1行第%2列").arg(row).arg(column);
}

// The sheet part's XML is about 25 MiB, well past the size from which parts are read ahead.
QString writeLargeWorkbook(const QTemporaryDir& dir)
{
    OutputWorkbook workbook;
    for (int row = 1; row <= Rows; ++row)
        for (int column = 1; column <= Columns; ++column)
            workbook.setCellValue(0, row, column,
                                  column == Columns ? CellValue::fromNumber(row + 0.25)
                                                    : CellValue::fromText(textAt(row, column)));
    const QString path = dir.filePath(QStringLiteral("large.xlsx"));
    SaveWorkbookAsXlsx(workbook, path);
    return path;
}

// Sets a 32-bit field of the first sheet's entry in the zip directory and in its local header
// (at the given offsets from each record's signature).
void patchSheetEntry(const QString& path, int directoryAt, int localAt,
                     const std::function<quint32(quint32)>& change)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const QByteArray name("xl/worksheets/sheet1.xml");
    int patched = 0;
    for (const auto& [signature, fieldAt, nameAt] :
         {std::tuple{QByteArray("PK\x01\x02", 4), directoryAt, 46},
          std::tuple{QByteArray("PK\x03\x04", 4), localAt, 30}})
        for (qsizetype at = bytes.indexOf(signature); at >= 0;
             at = bytes.indexOf(signature, at + 1))
            if (bytes.mid(at + nameAt, name.size()) == name) {
                quint32 value = qFromLittleEndian<quint32>(bytes.constData() + at + fieldAt);
                qToLittleEndian<quint32>(change(value), bytes.data() + at + fieldAt);
                ++patched;
            }
    QCOMPARE(patched, 2);
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Changes the checksum the zip directory and the local header give for the first sheet.
void breakSheetChecksum(const QString& path)
{
    patchSheetEntry(path, 16, 14, [](quint32 crc) { return crc ^ 0x5A; });
}

// Declares the first sheet's compressed data a third shorter, so that its deflate stream
// ends before its last block.
void cutSheetStream(const QString& path)
{
    patchSheetEntry(path, 20, 18, [](quint32 size) { return size / 3 * 2; });
}

void addInflaterColumn()
{
    QTest::addColumn<XlsxInflater>("inflater");
    if (XlsxHasFastInflater())
        QTest::newRow("ISA-L") << XlsxInflater::Fastest;
    QTest::newRow("zlib") << XlsxInflater::Zlib;
}

} // namespace

class TestXlsxLargePart : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { SetXlsxInflater(XlsxInflater::Fastest); }
    void everyCellAsWritten_data() { addInflaterColumn(); }
    void everyCellAsWritten();
    void damagedStreamRefused_data();
    void damagedStreamRefused();
    void stoppedEarly();
};

void TestXlsxLargePart::everyCellAsWritten()
{
    QFETCH(XlsxInflater, inflater);
    SetXlsxInflater(inflater);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto workbook = openWorkbookFile(writeLargeWorkbook(dir));
    const RawSheet sheet = workbook->readSheet(0);
    QCOMPARE(sheet.cells.size(), size_t(Rows * Columns));
    size_t i = 0;
    for (const RawCell& cell : sheet.cells) {
        const int row = int(cell.row) + 1, column = int(cell.column) + 1;
        QCOMPARE(int(cell.row), int(i / Columns));
        if (column == Columns)
            QCOMPARE(cell.value, CellValue::fromNumber(row + 0.25));
        else
            QCOMPARE(cell.value.text, textAt(row, column));
        ++i;
    }
}

void TestXlsxLargePart::damagedStreamRefused_data()
{
    QTest::addColumn<XlsxInflater>("inflater");
    QTest::addColumn<bool>("cut"); // else the checksum is wrong
    for (const auto& [name, inflater] :
         {std::pair{"ISA-L", XlsxInflater::Fastest}, std::pair{"zlib", XlsxInflater::Zlib}}) {
        if (inflater == XlsxInflater::Fastest && !XlsxHasFastInflater())
            continue;
        QTest::addRow("%s, checksum mismatch", name) << inflater << false;
        QTest::addRow("%s, stream cut short", name) << inflater << true;
    }
}

void TestXlsxLargePart::damagedStreamRefused()
{
    QFETCH(XlsxInflater, inflater);
    QFETCH(bool, cut);
    SetXlsxInflater(inflater);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = writeLargeWorkbook(dir);
    if (cut)
        cutSheetStream(path);
    else
        breakSheetChecksum(path);
    if (QTest::currentTestFailed())
        return;
    const auto workbook = openWorkbookFile(path);
    try {
        workbook->readSheet(0);
        QFAIL("read without an error");
    } catch (const EngineError& e) {
        QCOMPARE(e.kind(), ErrorKind::Damaged);
        QVERIFY2(e.message().contains(QStringLiteral("已损坏，无法解压")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("sheet1.xml")), qPrintable(e.message()));
    }
}

void TestXlsxLargePart::stoppedEarly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto workbook = openWorkbookFile(writeLargeWorkbook(dir));
    SetWorkbookCellBudget(1000);
    const auto restore = qScopeGuard([] { SetWorkbookCellBudget(0); });
    QVERIFY_THROWS_EXCEPTION(EngineError, workbook->readSheet(0));
    // The part was left while more of it was being inflated; the next read starts afresh.
    SetWorkbookCellBudget(0);
    QCOMPARE(workbook->readSheet(0).cells.size(), size_t(Rows * Columns));
}

QTEST_GUILESS_MAIN(TestXlsxLargePart)
#include "tst_xlsxlargepart.moc"
