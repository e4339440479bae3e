// bench_report: what the matching options and the match report cost on a large workbook.
// For each option set it times the comparison table (its report is built at first use, so
// not in that time), the report alone over the same matches, and its text and JSON renderings.
//
//   bench_report WORKBOOK [--first SHEET] [--second SHEET] [--key FIELD] [--runs N]
#include "merge/ComparisonTable.h"
#include "merge/MatchReport.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"
#include "source/TextForm.h"
#include "source/WorkbookConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <map>

namespace {

// Holds the best time of each measured step for one option set. Generate and report are in
// seconds, text and json in milliseconds, matching the column headings.
struct Times
{
    // Every field starts far above a real measurement, so the first std::min in a run always takes
    // the measured value.
    double generate = 1e30, report = 1e30, text = 1e30, json = 1e30;
};

// Elapsed time as fractional seconds. The conversion to double comes before the division, so parts
// of a second survive; callers that want milliseconds multiply by 1000.
double seconds(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString workbook, first = QStringLiteral("工资$"), second = QStringLiteral("其他工资$"),
                      key = QStringLiteral("姓名");
    // A value given with --runs is raised to at least 1 below, so 0, or a text that toInt reads as
    // 0, still makes one pass and the 1e30 start values never reach the output.
    int runs = 3;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--first") && hasValue)
            first = args[++i];
        else if (arg == QLatin1String("--second") && hasValue)
            second = args[++i];
        else if (arg == QLatin1String("--key") && hasValue)
            key = args[++i];
        else if (arg == QLatin1String("--runs") && hasValue)
            runs = std::max(1, args[++i].toInt());
        else
            workbook = arg;
    }
    if (workbook.isEmpty()) {
        std::fprintf(stderr, "usage: bench_report WORKBOOK [--first SHEET] [--second SHEET] "
                             "[--key FIELD] [--runs N]\n");
        return 2;
    }

    try {
        // Declared outside the loops and before any table, because each SheetTable is built with a
        // pointer to it. Connecting happens once and is in none of the measured times.
        WorkbookConnection connection;
        connection.Connect(workbook);
        // Opens both sheets afresh, keyed by sheet name. It is called twice in each run, since the
        // comparison moves its tables out of the map and the separate report needs a complete pair
        // again.
        auto openBoth = [&] {
            std::map<QString, SheetTable> tables;
            for (const QString& name : {first, second}) {
                SheetTable table(&connection);
                table.Open(name);
                tables.emplace(name, std::move(table));
            }
            return tables;
        };

        std::printf("workbook: %s, best of %d runs\n\n", qPrintable(workbook), runs);
        std::printf("%-20s %12s %12s %10s %10s   %s\n", "options", "compare (s)", "report (s)",
                    "text (ms)", "json (ms)", "matched / prefix / shared / hints");
        // Each label names the switches that are set, in the order exact, normalize; the four sets
        // cover every combination of the two.
        const std::pair<const char*, MatchOptions> sets[] = {{"none", {false, false}},
                                                             {"exact", {true, false}},
                                                             {"normalize", {false, true}},
                                                             {"exact + normalize", {true, true}}};
        for (const auto& [name, options] : sets) {
            Times best;
            // Lives outside the run loop so that the counts printed afterwards can be read from
            // the last run. Only the times are the best of all runs.
            MatchReport report;
            for (int run = 0; run < runs; ++run) {
                std::map<QString, SheetTable> tables = openBoth();
                MergeInput input;
                input.connection = &connection;
                // Hands a table over by moving it out and erasing its entry, so opening is not
                // part of the measured comparison. A second request for the same sheet in one run
                // would make at() throw.
                input.openTable = [&](const QString& sheet) {
                    SheetTable table = std::move(tables.at(sheet));
                    tables.erase(sheet);
                    return table;
                };
                input.mergeSheets = {first, second};
                input.key = KeyFields::Of({key});
                input.matchOptions = options;
                OutputWorkbook output;
                OutputWorkbookLink link(output);
                ProgressObserver progress;
                QElapsedTimer clock;
                clock.start();
                GenerateComparisonTable(input, link, progress);
                best.generate = std::min(best.generate, seconds(clock));

                // The report alone, over the matches the comparison makes.
                tables = openBoth();
                const SheetTable& a = tables.at(first);
                const SheetTable& b = tables.at(second);
                // Matching is done before the clock restarts, so the report column covers
                // BuildMatchReport alone and not the search for matches.
                const MatchOutcome outcome =
                    MatchTables(TableKey(a, {key}), TableKey(b, {key}), options);
                clock.restart();
                report = BuildMatchReport(ReportedTable::Comparison, QStringLiteral("Sheet1"), a, b,
                                          KeyFields::Of({key}), options, outcome);
                best.report = std::min(best.report, seconds(clock));
                clock.restart();
                const QString text = MatchReportText(report);
                best.text = std::min(best.text, seconds(clock) * 1000);
                clock.restart();
                const QByteArray json = MatchReportsJson({report});
                best.json = std::min(best.json, seconds(clock) * 1000);
            }
            std::printf("%-20s %12.3f %12.3f %10.1f %10.1f   %d / %d / %d / %d\n", name,
                        best.generate, best.report, best.text, best.json, report.matched,
                        int(report.prefixMatches.size()), int(report.sharedKeys.size()),
                        int(report.normalizeHints.size()));
        }
    } catch (const EngineError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
