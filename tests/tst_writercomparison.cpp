// The .xlsx writer against the libxlsxwriter-based writer it replaces: the same workbooks saved
// by both must read back alike through openpyxl, cell by cell (value, kind, number format),
// with the same sheets and column widths.
#include "merge/ComparisonTable.h"
#include "merge/MergedTable.h"
#include "output/LibxlsxwriterSave.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"
#include "output/XlsxWriter.h"
#include "source/RawSheet.h"
#include "source/WorkbookConnection.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {

// The sheets of each file as openpyxl reads them, in one run of the reader for all.
QList<QJsonArray> dumpSheets(const QStringList& paths)
{
    QProcess reader;
    reader.start(QStringLiteral(QINGHE_PYTHON),
                 QStringList{QStringLiteral(QINGHE_SCRIPTS "/xlsx_dump.py")} + paths);
    if (!reader.waitForFinished(900000) || reader.exitCode() != 0) {
        qWarning("%s", reader.readAllStandardError().constData());
        return {};
    }
    QList<QJsonArray> dumps;
    for (const QByteArray& line : reader.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            dumps << QJsonDocument::fromJson(line).object()[u"sheets"].toArray();
    return dumps;
}

// The known ways in which the old writer's cell differs from the new one's, both as openpyxl
// reads them: the old one kept 16 significant digits of a number, and cut a text at its first
// NUL (it handed texts on as C strings).
bool knownDifference(const QJsonArray& oldCell, const QJsonArray& newCell)
{
    if (oldCell.isEmpty() || oldCell.size() != newCell.size())
        return false;
    for (qsizetype i = 1; i < oldCell.size(); ++i)
        if (oldCell[i] != newCell[i])
            return false;
    if (oldCell[0].isDouble() && newCell[0].isDouble()) {
        const QByteArray rounded = QByteArray::number(newCell[0].toDouble(), 'g', 16);
        return rounded.toDouble() == oldCell[0].toDouble();
    }
    const QString newText = newCell[0].toString();
    const qsizetype nul = newText.indexOf(QLatin1String("_x0000_"));
    return nul >= 0 && oldCell[0].toString() == newText.left(nul);
}

QString compareDumps(const QJsonArray& oldSheets, const QJsonArray& newSheets)
{
    if (oldSheets.isEmpty() || oldSheets.size() != newSheets.size())
        return QStringLiteral("sheets: %1 against %2").arg(oldSheets.size()).arg(newSheets.size());
    for (qsizetype s = 0; s < oldSheets.size(); ++s) {
        const QJsonObject o = oldSheets[s].toObject(), n = newSheets[s].toObject();
        const QString name = o[u"name"].toString();
        if (name != n[u"name"].toString())
            return QStringLiteral("sheet %1 named %2 against %3")
                .arg(s)
                .arg(name, n[u"name"].toString());
        if (o[u"widths"] != n[u"widths"])
            return QStringLiteral("%1: column widths differ").arg(name);
        const QJsonObject oc = o[u"cells"].toObject(), nc = n[u"cells"].toObject();
        QStringList keys = oc.keys() + nc.keys();
        keys.removeDuplicates();
        for (const QString& key : keys) {
            const QJsonArray a = oc[key].toArray(), b = nc[key].toArray();
            if (a != b && !knownDifference(a, b))
                return QStringLiteral("%1!%2: old %3, new %4")
                    .arg(name, key,
                         QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)),
                         QString::fromUtf8(QJsonDocument(b).toJson(QJsonDocument::Compact)));
        }
    }
    return {};
}

// Every cell of every sheet of the fixture, stacked into the output's three sheets, with the
// text format on every other cell, then fitted: what the generators can write, from real files.
void fillFromWorkbook(OutputWorkbook& out, const QString& path)
{
    const std::unique_ptr<WorkbookFile> file = openWorkbookFile(path);
    const std::vector<QString> names = file->worksheetNames();
    std::vector<int> nextRow(size_t(out.sheetCount()), 1);
    for (size_t i = 0; i < names.size(); ++i) {
        const int target = int(i) % out.sheetCount();
        const RawSheet sheet = file->readSheet(int(i));
        int rows = 0;
        for (const RawCell& cell : sheet.cells) {
            if (cell.column >= 200 || cell.row >= 20000)
                continue; // a fixture's stray far cell says nothing more about the writer
            const int row = nextRow[size_t(target)] + int(cell.row);
            const int column = int(cell.column) + 1;
            if ((row + column) % 2 == 0)
                out.setCellTextFormat(target, row, column);
            out.setCellValue(target, row, column, cell.value);
            rows = std::max(rows, int(cell.row) + 1);
        }
        nextRow[size_t(target)] += rows + 1;
    }
    for (int s = 0; s < out.sheetCount(); ++s)
        out.autoFitColumns(s);
}

// The `both` job on the workbook's first two sheets, by 姓名, every field of the first ticked.
void fillFromBoth(OutputWorkbook& out, const QString& path)
{
    WorkbookConnection connection;
    connection.Connect(path);
    MergeInput input;
    input.connection = &connection;
    input.sheetList = connection.SheetNames();
    input.mergeSheets = {input.sheetList.value(0), input.sheetList.value(1)};
    for (const QString& sheet : input.sheetList) {
        SheetTable table(&connection);
        table.Open(sheet);
        QStringList fields;
        for (int f = 0; sheet == input.mergeSheets[0] && f < table.FieldCount(); ++f)
            fields << table.FieldName(f);
        input.tickedFields << fields;
    }
    input.key = KeyFields::Of({QStringLiteral("姓名")});
    OutputWorkbookLink link(out);
    ProgressObserver progress;
    GenerateComparisonTable(input, link, progress);
    GenerateMergedTable(input, link, progress);
}

// Values at the edges of what a cell holds.
void fillEdges(OutputWorkbook& out)
{
    const QList<CellValue> values{T(QStringLiteral("张三")),
                                  T(QStringLiteral("007")),
                                  T(QStringLiteral("1E5")),
                                  T(QString()),
                                  T(QStringLiteral(" lead")),
                                  T(QStringLiteral("trail\t")),
                                  T(QStringLiteral("a&b<c>d\"e'f")),
                                  T(QStringLiteral("line\nbreak\r\nend")),
                                  T(QString::fromUtf16(u"ctl\x01\x1F\x7F")),
                                  T(QString::fromUtf16(u"_x0041_ and _x12_")),
                                  T(QString::fromUtf16(u"\U0001F600 \uFFFF \uFFFE")),
                                  T(QStringLiteral("前") + QChar(0) + QStringLiteral("后")),
                                  T(QString(32767, QLatin1Char('w'))),
                                  N(0),
                                  N(-0.0),
                                  N(0.1 + 0.2),
                                  N(1e300),
                                  N(-5e-324),
                                  N(123456789012345678.0),
                                  N(std::nan("")),
                                  N(INFINITY),
                                  D(0.5),
                                  D(45123),
                                  D(45123.75),
                                  D(1),
                                  D(60),
                                  D(2958465.99999),
                                  D(-INFINITY),
                                  B(true),
                                  B(false),
                                  E(QStringLiteral("#N/A")),
                                  E(QStringLiteral("#DIV/0!")),
                                  X};
    for (int c = 0; c < values.size(); ++c) {
        for (int r = 1; r <= 2; ++r) {
            if (r == 2)
                out.setCellTextFormat(1, r, c + 1);
            out.setCellValue(1, r, c + 1, values[c]);
        }
        out.setCellValue(2, 5 + c, 3 + c % 5, values[c]);
    }
    // Number forms and fills, alone and together, as the comparison and --numbers write them.
    for (int c = 0; c < values.size(); ++c) {
        out.setCellNumberForm(0, 10, c + 1);
        out.setCellValue(0, 10, c + 1, values[c]);
        out.setCellNumberForm(0, 11, c + 1);
        out.setCellValue(0, 11, c + 1, values[c]);
        out.setCellFill(0, 11, c + 1, 0xFFC7CE);
        out.setCellFill(0, 12, c + 1, c % 2 ? 0x00FF00 : 0xFFC7CE);
        if (c % 3 == 0)
            out.setCellTextFormat(0, 12, c + 1);
        out.setCellValue(0, 12, c + 1, values[c]);
    }
    const QList<double> numbers{1470.75, 3, 0.5, -12.125, 1e-7, 1e20, 123456.789012345, 0.1 + 0.2};
    for (int c = 0; c < numbers.size(); ++c) {
        out.setCellNumberForm(0, 14, c + 1);
        out.setCellValue(0, 14, c + 1, N(numbers[c]));
    }
    out.setCellFill(0, 15, 1, 0x123456); // a fill alone does not make a cell
    out.setCellTextFormat(0, 3000, 60);
    out.autoFitColumns(1);
    out.autoFitColumns(2);
}

} // namespace

// Each case's workbook saved by both writers; both files read back at the start.
class TestWriterComparison : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sameCells_data();
    void sameCells();

private:
    QTemporaryDir m_folder;
    QStringList m_cases;
    QMap<QString, QString> m_differences;
};

void TestWriterComparison::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QStringList fixtures{QString()}; // "" for the edge values
    for (const QString& folder : {"", "xlsx", "xlsx/converted", "xlsx/lenient"}) {
        const QDir dir(QStringLiteral(QINGHE_TEST_DATA "/") + folder);
        for (const QString& name :
             dir.entryList({"*.xls", "*.xlsx", "*.xlsm"}, QDir::Files, QDir::Name))
            if (!name.startsWith(QLatin1String("crash-")))
                fixtures << dir.filePath(name);
    }
    // The benchmark workbook, when its path is given (a slow run: openpyxl reads 8 M cells).
    const QString bench = qEnvironmentVariable("QINGHE_COMPARE_WORKBOOK");
    const int benchCase = bench.isEmpty() ? -1 : int(fixtures.size());
    if (!bench.isEmpty())
        fixtures << bench;
    QStringList files;
    for (int i = 0; i < fixtures.size(); ++i) {
        OutputWorkbook workbook;
        if (fixtures[i].isEmpty())
            fillEdges(workbook);
        else if (i == benchCase)
            fillFromBoth(workbook, fixtures[i]);
        else
            fillFromWorkbook(workbook, fixtures[i]);
        const QString oldPath = m_folder.filePath(QStringLiteral("old%1.xlsx").arg(i));
        const QString newPath = m_folder.filePath(QStringLiteral("new%1.xlsx").arg(i));
        SaveWorkbookWithLibxlsxwriter(workbook, oldPath);
        SaveWorkbookAsXlsx(workbook, newPath);
        files << oldPath << newPath;
        m_cases << (fixtures[i].isEmpty()
                        ? QStringLiteral("edge values")
                        : QDir(QStringLiteral(QINGHE_TEST_DATA)).relativeFilePath(fixtures[i]));
    }
    const QList<QJsonArray> dumps = dumpSheets(files);
    QCOMPARE(dumps.size(), files.size());
    for (int i = 0; i < m_cases.size(); ++i)
        m_differences[m_cases[i]] = compareDumps(dumps[2 * i], dumps[2 * i + 1]);
}

void TestWriterComparison::sameCells_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : m_cases)
        QTest::addRow("%s", qPrintable(name)) << name;
}

void TestWriterComparison::sameCells()
{
    QFETCH(QString, name);
    QVERIFY(m_differences.contains(name));
    const QString difference = m_differences.value(name);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

QTEST_GUILESS_MAIN(TestWriterComparison)
#include "tst_writercomparison.moc"
