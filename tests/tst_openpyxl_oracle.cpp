#include "source/EngineError.h"
#include "source/RawSheet.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <cmath>
#include <map>
#include <tuple>

// Differential test: every .xlsx fixture read by our reader and by openpyxl (Debian's
// python3-openpyxl, through scripts/openpyxl_dump.py) must give the same worksheet names and
// the same cells, value and kind.
namespace {

// One cell as either reader reports it. Text and errors use text, the other kinds number; formatId
// is filled from openpyxl's side and stays 0 on ours.
struct Seen
{
    QString kind;
    double number = 0;
    QString text;
    int formatId = 0;
};

using Cells = std::map<std::tuple<int, quint32, quint32>, Seen>;

QString kindName(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Text:
        return QStringLiteral("text");
    case ValueKind::Number:
        return QStringLiteral("number");
    case ValueKind::DateTime:
        return QStringLiteral("datetime");
    case ValueKind::Duration:
        return QStringLiteral("duration");
    case ValueKind::Boolean:
        return QStringLiteral("boolean");
    case ValueKind::Error:
        return QStringLiteral("error");
    case ValueKind::Absent:
        break;
    }
    return QStringLiteral("absent");
}

QString show(const Seen& s)
{
    // 17 significant digits tell any two doubles apart, so a failed comparison never prints two
    // equal-looking numbers.
    return s.kind + '(' +
           (s.kind == QLatin1String("text") || s.kind == QLatin1String("error")
                ? s.text
                : QString::number(s.number, 'g', 17)) +
           ')';
}

// The East Asian built-in date formats, which openpyxl 3.0 does not know and reads as numbers.
bool isCjkBuiltinDate(int id)
{
    return (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

} // namespace

class TestOpenpyxlOracle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsOpenpyxl_data();
    void sameAsOpenpyxl();

private:
    // Also the keys of m_dumps: the script has to return each path exactly as it was passed.
    QStringList m_paths;
    QHash<QString, QJsonObject> m_dumps; // by path
    // Empty while the comparison can run; otherwise the reason shown for each skipped row.
    QString m_unavailable;
};

void TestOpenpyxlOracle::initTestCase()
{
    // entryList does not descend into subfolders, so "xlsx/converted" is named on its own.
    for (const QString& folder : {QStringLiteral("xlsx"), QStringLiteral("xlsx/converted")}) {
        const QDir dir(QStringLiteral(QINGHE_TEST_DATA "/") + folder);
        for (const QString& name : dir.entryList({"*.xlsx", "*.xlsm"}, QDir::Files, QDir::Name))
            m_paths << dir.filePath(name);
    }
    // A wrong folder gives an empty list and no error; demanding at least four files keeps the
    // test from comparing nothing.
    QVERIFY(m_paths.size() > 3);
    if (!QFile::exists(QStringLiteral(QINGHE_PYTHON))) {
        m_unavailable = QStringLiteral("no " QINGHE_PYTHON);
        return;
    }
    // One interpreter for all files: starting Python and importing openpyxl is most of the
    // cost of a small workbook.
    QProcess dump;
    dump.start(QStringLiteral(QINGHE_PYTHON),
               QStringList{QStringLiteral(QINGHE_SCRIPTS "/openpyxl_dump.py")} + m_paths);
    // Five minutes for all files together. The wait also returns false when the process could not
    // start.
    QVERIFY(dump.waitForFinished(300000));
    const QByteArray errors = dump.readAllStandardError();
    // Comes before the exit code check, because a failed import also ends Python with an error,
    // and a machine without the module should skip.
    if (errors.contains("No module named 'openpyxl'")) {
        m_unavailable = QStringLiteral("python3-openpyxl is not installed");
        return;
    }
    QVERIFY2(dump.exitCode() == 0, errors.constData());
    // One JSON object per line; the final newline leaves an empty piece. A line that does not
    // parse is filed under an empty path, so its workbook later fails as unanswered.
    for (const QByteArray& line : dump.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            m_dumps.insert(object.value("path").toString(), object);
        }
}

void TestOpenpyxlOracle::sameAsOpenpyxl_data()
{
    QTest::addColumn<QString>("path");
    for (const QString& path : m_paths)
        QTest::addRow("%s",
                      qPrintable(QDir(QStringLiteral(QINGHE_TEST_DATA)).relativeFilePath(path)))
            << path;
}

void TestOpenpyxlOracle::sameAsOpenpyxl()
{
    QFETCH(QString, path);
    if (!m_unavailable.isEmpty())
        QSKIP(qPrintable(m_unavailable));
    QVERIFY2(m_dumps.contains(path), "openpyxl gave no answer");
    const QJsonObject oracle = m_dumps.value(path);
    QVERIFY2(!oracle.contains("error"), qPrintable(oracle.value("error").toString()));

    const auto workbook = openWorkbookFile(path);
    const auto names = workbook->worksheetNames();
    QStringList theirNames;
    for (const auto& n : oracle.value("sheets").toArray())
        theirNames << n.toString();
    QCOMPARE(QStringList(names.begin(), names.end()), theirNames);

    Cells ours, theirs;
    for (int s = 0; s < int(names.size()); ++s)
        for (const RawCell& cell : workbook->readSheet(s).cells)
            ours[{s, cell.row, cell.column}] = {kindName(cell.value.kind), cell.value.number,
                                                cell.value.text, 0};
    for (const auto& entry : oracle.value("cells").toArray()) {
        const QJsonArray c = entry.toArray();
        Seen seen{c[3].toString(), 0, {}, c[5].toInt()};
        if (c[4].isString())
            seen.text = c[4].toString();
        else if (c[4].isBool())
            seen.number = c[4].toBool() ? 1 : 0;
        else
            seen.number = c[4].toDouble();
        theirs[{c[0].toInt(), quint32(c[1].toInt()), quint32(c[2].toInt())}] = seen;
    }

    int compared = 0;
    for (const auto& [position, mine] : ours) {
        const auto [sheet, row, column] = position;
        const QString where = QStringLiteral("sheet %1 row %2 column %3: ours %4")
                                  .arg(sheet)
                                  .arg(row)
                                  .arg(column)
                                  .arg(show(mine));
        const auto other = theirs.find(position);
        if (other == theirs.end()) {
            // openpyxl drops a formula's cached empty string; it is a text all the same.
            QVERIFY2(mine.kind == QLatin1String("text") && mine.text.isEmpty(),
                     qPrintable(where + QStringLiteral(", openpyxl nothing")));
            continue;
        }
        const Seen& their = other->second;
        const QString both = where + QStringLiteral(", openpyxl ") + show(their);
        // A serial outside 0 .. 2,958,465 shows no date in the spreadsheet (the cell fills
        // with #): openpyxl calls it a date (counted in the 1900 system) or, past its own
        // last day, an error; we keep the number.
        const bool noCalendarDay = their.number < 0 || their.number >= 2958466;
        if (mine.kind == QLatin1String("number") &&
            ((their.kind == QLatin1String("datetime") && noCalendarDay) ||
             (their.kind == QLatin1String("error") && their.text == QLatin1String("#VALUE!")))) {
            QVERIFY2(their.kind == QLatin1String("error") || mine.number == their.number ||
                         mine.number + 1462 == their.number,
                     qPrintable(both));
        } else if (mine.kind == QLatin1String("datetime") &&
                   their.kind == QLatin1String("number") && isCjkBuiltinDate(their.formatId)) {
            QVERIFY2(mine.number == their.number || mine.number == their.number + 1462,
                     qPrintable(both));
        } else if (mine.kind == QLatin1String("datetime") ||
                   mine.kind == QLatin1String("duration")) {
            // openpyxl rounds dates to the millisecond, and has no 29 February 1900 (serial
            // 60): it reads that day as the 28th. A length of time it reads as a date/time
            // too (a timedelta).
            const bool phantomDay = mine.kind == QLatin1String("datetime") && mine.number >= 60 &&
                                    mine.number < 61 &&
                                    std::abs(mine.number - 1 - their.number) < 1e-7;
            QVERIFY2(their.kind == QLatin1String("datetime") &&
                         (std::abs(mine.number - their.number) < 1e-7 || phantomDay),
                     qPrintable(both));
        } else {
            QVERIFY2(their.kind == mine.kind && their.number == mine.number &&
                         their.text == mine.text,
                     qPrintable(both));
        }
        ++compared;
    }
    for (const auto& [position, their] : theirs)
        QVERIFY2(ours.count(position),
                 qPrintable(QStringLiteral("sheet %1 row %2 column %3: ours nothing, openpyxl %4")
                                .arg(std::get<0>(position))
                                .arg(std::get<1>(position))
                                .arg(std::get<2>(position))
                                .arg(show(their))));
    QCOMPARE(compared, int(theirs.size()));
}

QTEST_GUILESS_MAIN(TestOpenpyxlOracle)
#include "tst_openpyxl_oracle.moc"
