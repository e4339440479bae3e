// Key benchmark: what a key of two fields costs against a key of one field, on the benchmark
// workbook. The second sheet's 工号 is first made to agree with the first sheet's for every
// name the two share (in the workbook it is drawn at random per row), so that 姓名 + 工号
// matches exactly the records that 姓名 matches and both keys write the same rows.
//
// For each key it times the matching alone (both search indexes built, every record of each
// sheet looked up in the other) and the whole comparison table into an output workbook. The
// tables are opened afresh before every run, untimed, so each run builds its indexes. Best of
// N runs.
//
// Usage: bench_keys WORKBOOK [--runs N]

#include "merge/ComparisonTable.h"
#include "merge/MergeInput.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"
#include "source/TextForm.h"
#include "source/WorkbookConnection.h"

#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

const QString kFirst = QStringLiteral("工资$");
const QString kSecond = QStringLiteral("其他工资$");

// Column positions in the benchmark workbook (row 0 names the fields).
constexpr quint32 kNameColumn = 0;
constexpr quint32 kNumberColumn = 1;

// The second sheet with the 工号 of the first sheet's record of the same name.
RawSheet alignedSecond(const RawSheet& first, const RawSheet& second)
{
    QHash<QString, QString> numberOfName;
    QHash<quint32, QString> nameOfRow, numberOfRow;
    for (const RawCell& cell : first.cells)
        if (cell.row > 0 && cell.column == kNameColumn)
            nameOfRow.insert(cell.row, textForm(cell.value));
        else if (cell.row > 0 && cell.column == kNumberColumn)
            numberOfRow.insert(cell.row, textForm(cell.value));
    for (auto it = nameOfRow.begin(); it != nameOfRow.end(); ++it)
        numberOfName.insert(*it, numberOfRow.value(it.key()));
    QHash<quint32, QString> secondName;
    for (const RawCell& cell : second.cells)
        if (cell.row > 0 && cell.column == kNameColumn)
            secondName.insert(cell.row, textForm(cell.value));
    RawSheet aligned;
    aligned.merges = second.merges;
    for (RawCell cell : second.cells) {
        if (cell.row > 0 && cell.column == kNumberColumn) {
            const auto it = numberOfName.constFind(secondName.value(cell.row));
            if (it != numberOfName.constEnd())
                cell.value = CellValue::fromText(*it);
        }
        aligned.cells.push_back(cell);
    }
    return aligned;
}

double seconds(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_keys WORKBOOK [--runs N]\n");
        return 2;
    }
    int runs = 3;
    for (int i = 2; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--runs")
            runs = std::max(1, atoi(argv[++i]));
    try {
        WorkbookConnection connection;
        connection.Connect(QString::fromLocal8Bit(argv[1]));
        const RawSheet first = connection.ReadSheet(kFirst);
        const RawSheet second = alignedSecond(first, connection.ReadSheet(kSecond));
        auto open = [](const QString& name, const RawSheet& cells) {
            SheetTable table;
            table.OpenRaw(name, RawSheet(cells));
            return table;
        };

        struct Case
        {
            const char* name;
            KeyFields key;
            MatchOptions options;
        };
        const Case cases[] = {
            {"姓名", KeyFields::Of({"姓名"}), {}},
            {"姓名, exact", KeyFields::Of({"姓名"}), {true, false}},
            {"姓名 + 工号", KeyFields::Of({"姓名", "工号"}), {}},
            {"姓名, normalize", KeyFields::Of({"姓名"}), {false, true}},
            {"姓名 + 工号, normalize", KeyFields::Of({"姓名", "工号"}), {false, true}},
        };
        std::printf("%-24s %12s %14s %10s\n", "key", "matching (s)", "comparison (s)", "matched");
        for (const Case& c : cases) {
            double matching = std::numeric_limits<double>::max();
            double comparison = matching;
            int matched = 0;
            for (int run = 0; run < runs; ++run) {
                SheetTable a = open(kFirst, first), b = open(kSecond, second);
                QElapsedTimer clock;
                clock.start();
                const MatchOptions options = KeyMatchOptions(c.key, c.options);
                const MatchOutcome outcome =
                    MatchTables(TableKey(a, c.key.first), TableKey(b, c.key.second), options);
                matching = std::min(matching, seconds(clock));
                matched = int(std::count_if(outcome.locatedFor.begin(), outcome.locatedFor.end(),
                                            [](int s) { return s >= 0; }));

                MergeInput input;
                input.openTable = [&](const QString& name) {
                    return open(name, name == kFirst ? first : second);
                };
                input.mergeSheets = {kFirst, kSecond};
                input.key = c.key;
                input.matchOptions = c.options;
                OutputWorkbook output;
                OutputWorkbookLink link(output);
                ProgressObserver progress;
                // Opening the tables from cells is part of this time, the same for every key.
                clock.restart();
                GenerateComparisonTable(input, link, progress);
                comparison = std::min(comparison, seconds(clock));
            }
            std::printf("%-24s %12.3f %14.3f %10d\n", c.name, matching, comparison, matched);
        }
    } catch (const EngineError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
