// Saving through the whole command-line path: a file size limit at many levels (as a nearly
// full disk) never leaves a damaged file behind, and texts holding NUL or other characters
// XML cannot carry come back whole.
#include "limitedrun.h"
#include "output/OutputWorkbook.h"
#include "output/XlsxWriter.h"
#include "source/RawSheet.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace {

// Every cell of every sheet as our reader reads it, in a fixed order.
struct SheetCells
{
    QString name;
    std::vector<std::tuple<quint32, quint32, CellValue>> cells;
    bool operator==(const SheetCells&) const = default;
};

std::vector<SheetCells> readBack(const QString& path)
{
    std::vector<SheetCells> sheets;
    const std::unique_ptr<WorkbookFile> file = openWorkbookFile(path);
    const std::vector<QString> names = file->worksheetNames();
    for (int i = 0; i < int(names.size()); ++i) {
        SheetCells sheet{names[size_t(i)], {}};
        for (const RawCell& c : file->readSheet(i).cells)
            sheet.cells.emplace_back(c.row, c.column, c.value);
        std::sort(sheet.cells.begin(), sheet.cells.end(), [](const auto& a, const auto& b) {
            return std::make_pair(std::get<0>(a), std::get<1>(a)) <
                   std::make_pair(std::get<0>(b), std::get<1>(b));
        });
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

// The input of the `both` job: Sheet1 and Sheet2 keyed by 姓名, sharing most names, enough
// rows that the output is written in several blocks.
void writeInput(const QString& path, int rows)
{
    OutputWorkbook wb;
    const QStringList header{"姓名", "工号", "部门", "金额", "入职", "备注"};
    for (int sheet = 0; sheet < 2; ++sheet) {
        for (int c = 0; c < header.size(); ++c)
            wb.setCellValue(sheet, 1, c + 1, T(header[c] + (c > 0 ? QString::number(sheet) : "")));
        for (int r = 2; r <= rows; ++r) {
            const int person = sheet == 0 ? r : rows + 2 - r + (r % 10 == 0 ? rows : 0);
            wb.setCellValue(sheet, r, 1, T(QStringLiteral("员工%1").arg(person)));
            wb.setCellValue(sheet, r, 2,
                            T(QStringLiteral("%1").arg(person * 7, 6, 10, QChar('0'))));
            wb.setCellValue(sheet, r, 3, T(QStringLiteral("部门%1").arg(person % 13)));
            wb.setCellValue(sheet, r, 4, N(person * 1.25 + sheet));
            wb.setCellValue(sheet, r, 5, D(40000 + person % 3000));
            wb.setCellValue(sheet, r, 6,
                            T(QStringLiteral("备注 %1 & <%2>").arg(person).arg(sheet)));
        }
    }
    SaveWorkbookAsXlsx(wb, path);
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

} // namespace

class TestXlsxSave : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sizeLimit_data();
    void sizeLimit();
    void textsComeBackWhole_data();
    void textsComeBackWhole();
    void nulInKeysAndValues();
    void longTextsInManyPieces();

private:
    QTemporaryDir m_folder;
    QString m_input;
    QStringList m_both;
    qint64 m_fullSize = 0;
    std::vector<SheetCells> m_expected;
};

void TestXlsxSave::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_input = m_folder.filePath(QStringLiteral("in.xlsx"));
    writeInput(m_input, 4000);
    m_both =
        QStringList{"both",   m_input,         "--first", "Sheet1$",       "--second", "Sheet2$",
                    "--tick", "Sheet1$:工号0", "--tick",  "Sheet2$:部门1", "--output"};
    const QString reference = m_folder.filePath(QStringLiteral("reference.xlsx"));
    const CliRun run = runCli(m_both + QStringList{reference});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    m_fullSize = QFileInfo(reference).size();
    m_expected = readBack(reference);
    QCOMPARE(m_expected.size(), size_t(3));
    QVERIFY(m_expected[0].cells.size() > 45000); // several blocks of rows
}

void TestXlsxSave::sizeLimit_data()
{
    QTest::addColumn<qint64>("limit");
    // Levels all through the file (its head, the worksheets, the directory at its end), and
    // the sizes around its own.
    for (int step = 0; step < 16; ++step) {
        const qint64 limit = m_fullSize * step / 16;
        QTest::addRow("%lld bytes (%d/16)", limit, step) << limit;
    }
    for (const qint64 delta : {-22, -1, 0, 1, 4096})
        QTest::addRow("full size %+lld", delta) << m_fullSize + delta;
}

void TestXlsxSave::sizeLimit()
{
    QFETCH(qint64, limit);
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("o.xlsx"));
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old output");
    }
    const CliRun run = runCliLimited(m_both + QStringList{target}, limit);
    QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("o.xlsx")});
    // The file's size varies by a byte or two with the time stamped into it.
    if (limit > m_fullSize + 1024) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    }
    if (run.exitCode == 0) {
        QVERIFY(readBack(target) == m_expected);
    } else {
        QCOMPARE(run.exitCode, 1);
        // One line, the reason in Chinese: nothing else of what went wrong reaches the user.
        QVERIFY2(run.err.contains(QStringLiteral("文件超出了系统允许的大小")), qPrintable(run.err));
        QCOMPARE(run.err.trimmed().count(QLatin1Char('\n')), 0);
        QCOMPARE(contents(target), QByteArray("the old output"));
    }
}

void TestXlsxSave::textsComeBackWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("NUL inside") << QStringLiteral("前") + QChar(0) + QStringLiteral("后");
    QTest::addRow("NUL alone") << QString(QChar(0));
    QTest::addRow("control characters") << QString::fromUtf16(u"\x01\x08\x0B\x0C\x1F|\x7F");
    QTest::addRow("line breaks") << QString::fromUtf16(u"a\nb\r\nc\rd");
    QTest::addRow("spaces at both ends") << QStringLiteral("  两端有空格\t");
    QTest::addRow("markup characters") << QStringLiteral("a&b<c>d\"e'f]]>");
    QTest::addRow("escape-like text") << QStringLiteral("_x0041_ _X0041_ _x004_ _x00411_");
    QTest::addRow("escape-like at the end") << QStringLiteral("ab_x000D_");
    QTest::addRow("non-characters") << QString::fromUtf16(u"\uFFFE\uFFFF");
    QTest::addRow("pair and lone surrogates")
        << QString::fromUtf16(u"\U0001F600") + QChar(0xD800) + QStringLiteral("x") + QChar(0xDC01);
    QTest::addRow("longest cell") << QString(32767, QChar(0x4E00));
}

void TestXlsxSave::textsComeBackWhole()
{
    QFETCH(QString, text);
    OutputWorkbook wb;
    wb.setCellValue(1, 1, 1, T(text));
    wb.setCellTextFormat(1, 2, 3);
    wb.setCellValue(1, 2, 3, T(text));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("t.xlsx"));
    SaveWorkbookAsXlsx(wb, path);
    const std::vector<SheetCells> sheets = readBack(path);
    QCOMPARE(sheets.size(), size_t(3));
    QCOMPARE(sheets[1].cells.size(), size_t(2));
    for (const auto& [row, column, value] : sheets[1].cells)
        QCOMPARE(value, T(text));
}

void TestXlsxSave::nulInKeysAndValues()
{
    // A key and a value holding NUL go through the reader, both generators and the save whole.
    const QString key = QStringLiteral("李") + QChar(0) + QStringLiteral("四");
    const QString value = QStringLiteral("前") + QChar(0) + QStringLiteral("后");
    OutputWorkbook in;
    for (int sheet = 0; sheet < 2; ++sheet) {
        in.setCellValue(sheet, 1, 1, T(QStringLiteral("姓名")));
        in.setCellValue(sheet, 1, 2, T(QStringLiteral("备注%1").arg(sheet)));
        in.setCellValue(sheet, 2, 1, T(key));
        in.setCellValue(sheet, 2, 2, T(value));
        in.setCellValue(sheet, 3, 1, T(QStringLiteral("李")));
    }
    const QString input = m_folder.filePath(QStringLiteral("nul.xlsx"));
    const QString output = m_folder.filePath(QStringLiteral("nul-out.xlsx"));
    SaveWorkbookAsXlsx(in, input);
    const CliRun run =
        runCli({"both", input, "--first", "Sheet1$", "--second", "Sheet2$", "--exact", "--tick",
                "Sheet1$:姓名", "--tick", "Sheet1$:备注0", "--output", output});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const std::vector<SheetCells> sheets = readBack(output);
    QCOMPARE(sheets.size(), size_t(3));
    for (int s = 0; s < 2; ++s) {
        QStringList texts;
        for (const auto& [row, column, v] : sheets[size_t(s)].cells)
            texts << v.text;
        QVERIFY2(texts.count(key) >= 1, qPrintable(sheets[size_t(s)].name));
        QVERIFY2(texts.count(value) >= 1, qPrintable(sheets[size_t(s)].name));
        QVERIFY(!texts.contains(QStringLiteral("前")));
    }
    // Matched as the same key: one matched row, not two single-sided ones.
    QVERIFY2(run.out.contains(QStringLiteral("匹配 2 行")), qPrintable(run.out));
}

void TestXlsxSave::longTextsInManyPieces()
{
    // Long texts end the blocks of rows by their size, and each block is compressed in many
    // pieces as it is made; every text still comes back whole and in its place.
    OutputWorkbook wb;
    std::vector<std::tuple<quint32, quint32, CellValue>> expected;
    for (int r = 1; r <= 400; ++r)
        for (int c = 1; c <= 5; ++c) {
            // Varied characters: a text that compresses too well reads as a zip bomb.
            QString text(3000 + r, Qt::Uninitialized);
            for (qsizetype i = 0; i < text.size(); ++i)
                text[i] = QChar(char16_t(0x4E00 + (i * 7919 + r * 31 + c) % 20000));
            const CellValue value = T(text);
            wb.setCellValue(0, r, c, value);
            expected.emplace_back(r - 1, c - 1, value);
        }
    const QString path = m_folder.filePath(QStringLiteral("long-texts.xlsx"));
    SaveWorkbookAsXlsx(wb, path);
    const std::vector<SheetCells> sheets = readBack(path);
    QCOMPARE(sheets.size(), size_t(3));
    QCOMPARE(sheets[0].cells.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        if (sheets[0].cells[i] != expected[i])
            QFAIL(qPrintable(QStringLiteral("row %1, column %2 differs")
                                 .arg(std::get<0>(expected[i]) + 1)
                                 .arg(std::get<1>(expected[i]) + 1)));
}

QTEST_GUILESS_MAIN(TestXlsxSave)
#include "tst_xlsxsave.moc"
