// A worksheet part large enough to be inflated on a thread of its own, ahead of the scan:
// every cell arrives as written, a checksum that does not match is still caught, and a read
// stopped early (past the cell budget) stops the inflating too.
#include "output/OutputWorkbook.h"
#include "output/XlsxWriter.h"
#include "source/CellBudget.h"
#include "source/EngineError.h"
#include "source/RawSheet.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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

// Changes the checksum the zip directory and the local header give for the first sheet.
void breakSheetChecksum(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const QByteArray name("xl/worksheets/sheet1.xml");
    int patched = 0;
    for (const auto& [signature, crcAt, nameAt] : {std::tuple{QByteArray("PK\x01\x02", 4), 16, 46},
                                                   std::tuple{QByteArray("PK\x03\x04", 4), 14, 30}})
        for (qsizetype at = bytes.indexOf(signature); at >= 0;
             at = bytes.indexOf(signature, at + 1))
            if (bytes.mid(at + nameAt, name.size()) == name) {
                bytes[at + crcAt] = char(bytes[at + crcAt] ^ 0x5A);
                ++patched;
            }
    QCOMPARE(patched, 2);
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestXlsxLargePart : public QObject
{
    Q_OBJECT

private slots:
    void everyCellAsWritten();
    void checksumMismatchRefused();
    void stoppedEarly();
};

void TestXlsxLargePart::everyCellAsWritten()
{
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

void TestXlsxLargePart::checksumMismatchRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = writeLargeWorkbook(dir);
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
