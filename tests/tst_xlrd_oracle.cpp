// Differential test: our .xls reader against xlrd (an independent reader) over the corpus.
// Sheet names, and every cell's position, kind and value must agree, apart from the cases
// listed in knownDifferences() where xlrd is the one that is wrong.

#include "source/EngineError.h"
#include "source/RawSheet.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <map>

namespace {

QString kindName(ValueKind k)
{
    switch (k) {
    case ValueKind::Text:
        return "text";
    case ValueKind::Number:
        return "number";
    case ValueKind::DateTime:
    case ValueKind::Duration: // xlrd has one kind for every date and time format
        return "date";
    case ValueKind::Boolean:
        return "boolean";
    case ValueKind::Error:
        return "error";
    case ValueKind::Absent:
        break;
    }
    return "absent";
}

// One cell rendered for comparison: kind and value.
QString render(const QString& kind, const QJsonValue& value)
{
    // Seventeen significant digits tell any two different doubles apart, so equal text means equal
    // values: 0.1 is rendered as 0.10000000000000001.
    if (kind == "number" || kind == "date")
        return kind + ":" + QString::number(value.toDouble(), 'g', 17);
    // toBool() gives false for a JSON value that is not a boolean, so the oracle has to send true
    // or false here, not 1 or 0.
    if (kind == "boolean")
        return kind + ":" + (value.toBool() ? "1" : "0");
    return kind + ":" + value.toString();
}

QString render(const CellValue& v)
{
    switch (v.kind) {
    case ValueKind::Number:
    case ValueKind::DateTime:
    case ValueKind::Duration:
        return kindName(v.kind) + ":" + QString::number(v.number, 'g', 17);
    case ValueKind::Boolean:
        return kindName(v.kind) + ":" + (v.boolean() ? "1" : "0");
    default:
        return kindName(v.kind) + ":" + v.text;
    }
}

using CellMap = std::map<std::pair<quint32, quint32>, QString>;

// An entry excuses a difference when the file's name is equal and the pattern covers the line from
// start to end.
struct Known
{
    QString file;
    QString difference; // a pattern that the whole difference line matches
    QString reason;
};

// Where xlrd is wrong (or differs by design), with the reason.
const QList<Known>& knownDifferences()
{
    // Brackets and bars that belong to the line are escaped because the entries are regular
    // expressions. One entry can cover many cells, as the last does by leaving sheet, row and
    // column open.
    static const QList<Known> list = {
        {"edr__as3xls_BIFF2.xls", "we refuse: .*",
         "Excel 2.x files are refused on purpose; xlrd reads them"},
        {"poi__testEXCEL_4.xls", "we refuse: .*",
         "Excel 4.0 files are refused on purpose; xlrd reads them"},
        {"sheetjs__BlankSheetTypes.xls",
         "sheet names: xlrd \\[Sheet1\\|Dialog1\\] ours \\[Sheet1\\]",
         "xlrd lists a dialog sheet as a worksheet; it holds controls, not a table"},
        {"biff5_cp936_badbyte.xls", "员工表: xlrd refuses: UnicodeDecodeError.*",
         "xlrd gives up on the sheet at an undecodable GBK byte; we read it with U+FFFD"},
        {"sheetjs__biff5_number_format_vietnamese.xls",
         "\\w+!R\\d+C\\d+: xlrd date:-[0-9.e+-]+ ours number:-[0-9.e+-]+",
         "a negative serial in a date format shows no date in Excel (the cell fills with #); "
         "xlrd calls it a date, we keep the number"},
    };
    return list;
}

// Returns full paths. A folder that does not exist lists no files, so without the shared corpus
// the result is just the fixtures.
QStringList corpusFiles()
{
    QStringList files;
    // Our own fixtures too, apart from the damaged ones kept from fuzzing.
    QDir fixtures(QStringLiteral(QINGHE_TEST_DATA));
    for (const QString& name : fixtures.entryList({"*.xls"}, QDir::Files, QDir::Name))
        if (!name.startsWith("crash-"))
            files << fixtures.filePath(name);
    for (const char* folder : {"xls", "xls-generated"}) {
        QDir dir(QStringLiteral(QINGHE_SHARED_CORPUS) + "/" + folder);
        for (const QString& name : dir.entryList({"*.xls"}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
    }
    return files;
}

} // namespace

class TestXlrdOracle : public QObject
{
    Q_OBJECT
private slots:
    // Qt runs this before the other slots, and a failure here stops the whole test, so the row for
    // the generated file does not run without it.
    void initTestCase()
    {
        // A workbook large enough that its FAT needs DIFAT sectors beyond the header's 109
        // (the benchmark's generator, 13,000 rows a sheet).
        QVERIFY(m_dir.isValid());
        QProcess python;
        python.start(QStringLiteral(QINGHE_PYTHON),
                     {QStringLiteral(QINGHE_SCRIPTS) + "/make_bench_xls.py", large(), "13000"});
        QVERIFY(python.waitForFinished(120000));
        QCOMPARE(python.exitCode(), 0);
    }

    void agreesWithXlrd_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("generated, with DIFAT") << large();
        const QStringList files = corpusFiles();
        if (!QDir(QStringLiteral(QINGHE_SHARED_CORPUS)).exists())
            qWarning("shared corpus not present: only the fixtures are compared");
        // Rows are tagged with the bare file name, the same name that agreesWithXlrd() looks up in
        // the known differences.
        for (const QString& f : files)
            QTest::newRow(qPrintable(QFileInfo(f).fileName())) << f;
    }

    void agreesWithXlrd()
    {
        QFETCH(QString, path);
        const QString fileName = QFileInfo(path).fileName();
        QProcess python;
        python.start(QStringLiteral(QINGHE_PYTHON),
                     {QStringLiteral(QINGHE_SCRIPTS) + "/xlrd_dump.py", path});
        QVERIFY(python.waitForFinished(120000));
        // Output that is not JSON gives an empty object. It has no "error" key and no sheets, so a
        // workbook in which we find worksheets then fails on the sheet names.
        const QJsonObject oracle = QJsonDocument::fromJson(python.readAllStandardOutput()).object();

        QStringList differences;
        std::unique_ptr<WorkbookFile> book;
        QString ourError;
        try {
            book = openWorkbookFile(path);
        } catch (const EngineError& e) {
            ourError = e.message();
        }
        // When both sides refuse there is nothing more to compare; the two messages are not
        // matched with one another.
        if (oracle.contains("error") || !book) {
            // Both must refuse the file, or both read it.
            if (!oracle.contains("error"))
                differences << "we refuse: " + ourError;
            else if (book)
                differences << "xlrd refuses: " + oracle["error"].toString();
        } else {
            const QJsonArray sheets = oracle["sheets"].toArray();
            const std::vector<QString> names = book->worksheetNames();
            QStringList theirNames, ourNames;
            for (const QJsonValue& s : sheets)
                theirNames << s["name"].toString();
            for (const QString& n : names)
                ourNames << n;
            // The order counts as well as the names. The comparison goes on to the cells even when
            // the lists differ.
            if (theirNames != ourNames)
                differences << "sheet names: xlrd [" + theirNames.join("|") + "] ours [" +
                                   ourNames.join("|") + "]";
            for (int i = 0; i < int(names.size()); ++i) {
                // Sheets are paired by name, because one extra sheet on a side shifts the indexes.
                // A name that xlrd lacks is already in the sheet names line.
                const int j = theirNames.indexOf(names[size_t(i)]);
                if (j < 0)
                    continue;
                const QJsonObject s = sheets[j].toObject();
                CellMap ours, theirs;
                QString sheetError;
                // A sheet that fails is noted and the loop goes on to the next, so one bad sheet
                // does not hide the others.
                try {
                    for (const RawCell& c : book->readSheet(i).cells)
                        ours[{c.row, c.column}] = render(c.value);
                } catch (const EngineError& e) {
                    sheetError = e.message();
                }
                if (s.contains("error") || !sheetError.isEmpty()) {
                    if (!s.contains("error"))
                        differences << names[size_t(i)] + ": we refuse: " + sheetError;
                    else if (sheetError.isEmpty())
                        differences
                            << names[size_t(i)] + ": xlrd refuses: " + s["error"].toString();
                    continue;
                }
                // A cell comes as an array of row, column, kind and value.
                for (const QJsonValue& cell : s["cells"].toArray()) {
                    const QJsonArray a = cell.toArray();
                    theirs[{quint32(a[0].toInt()), quint32(a[1].toInt())}] =
                        render(a[2].toString(), a[3]);
                }
                // Shared by the two loops below: a sheet adds at most five lines, however many
                // cells differ. The counter moves only on a difference, because the test before &&
                // comes first.
                int shown = 0;
                for (const auto& [pos, text] : theirs) {
                    const auto it = ours.find(pos);
                    const QString mine = it == ours.end() ? QString("absent") : it->second;
                    if (mine != text && shown++ < 5)
                        differences << QString("%1!R%2C%3: xlrd %4 ours %5")
                                           .arg(names[size_t(i)])
                                           .arg(pos.first)
                                           .arg(pos.second)
                                           .arg(text, mine);
                }
                // The first loop has seen each position xlrd reports; this one adds those that
                // only we report.
                for (const auto& [pos, text] : ours)
                    if (!theirs.count(pos) && shown++ < 5)
                        differences << QString("%1!R%2C%3: xlrd absent ours %4")
                                           .arg(names[size_t(i)])
                                           .arg(pos.first)
                                           .arg(pos.second)
                                           .arg(text);
            }
        }

        QStringList unexpected;
        for (const QString& d : differences) {
            bool known = false;
            // The non-capturing group keeps a pattern with alternatives inside both anchors, so
            // that a match on part of a line excuses nothing.
            for (const Known& k : knownDifferences())
                known =
                    known || (k.file == fileName &&
                              QRegularExpression("^(?:" + k.difference + ")$").match(d).hasMatch());
            if (!known)
                unexpected << d;
        }
        if (!unexpected.isEmpty())
            QFAIL(qPrintable(unexpected.join("\n")));
    }

private:
    QString large() const { return m_dir.filePath("large.xls"); }
    // Holds the generated workbook until the last row has run; the folder is deleted with the test
    // object.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestXlrdOracle)
#include "tst_xlrd_oracle.moc"
