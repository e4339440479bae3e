// bench_report_hints: the match report over keys that all normalize to one text and never
// match, the case that pairs every first-sheet key with every second-sheet key as a
// normalizing hint. Each key is "张三" after a short run of blanks that spells its row number
// (space, tab, no-break and zero-width space as the four digits); the second sheet's keys
// start with an ideographic space, so neither sheet's keys begin with the other's.
// Times BuildMatchReport alone and its text, for each row count given, and prints the hints
// counted and listed.
//
//   bench_report_hints [ROWS]...      (default: 1000 2000 4000 … 256000; at most 262143)
#include "merge/MatchReport.h"
#include "source/SheetTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

QString blanksOf(int number)
{
    static const QChar digits[] = {u' ', u'\t', u'\u00A0', u'\u200B'};
    QString blanks;
    for (int i = 0; i < 9; ++i, number /= 4)
        blanks += digits[number % 4];
    return blanks;
}

SheetTable keysTable(const QString& name, const QString& lead, int rows)
{
    RawSheet sheet;
    sheet.cells.push_back({0, 0, CellValue::fromText(QStringLiteral("姓名"))});
    sheet.cells.push_back({0, 1, CellValue::fromText(QStringLiteral("工资"))});
    for (int r = 1; r <= rows; ++r) {
        sheet.cells.push_back({quint32(r), 0, CellValue::fromText(lead + blanksOf(r) + "张三")});
        sheet.cells.push_back({quint32(r), 1, CellValue::fromNumber(r)});
    }
    SheetTable table;
    table.OpenRaw(name, std::move(sheet));
    return table;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> counts;
    for (const QString& arg : app.arguments().mid(1))
        counts << arg.toInt();
    if (counts.isEmpty())
        counts = {1000, 2000, 4000, 8000, 16000, 64000, 256000};

    std::printf("%8s %12s %10s %14s %8s\n", "rows", "report (s)", "text (ms)", "hints counted",
                "listed");
    for (int rows : counts) {
        const SheetTable first = keysTable(QStringLiteral("表一$"), QString(), rows);
        const SheetTable second =
            keysTable(QStringLiteral("表二$"), QStringLiteral("\u3000"), rows);
        // Nothing matches: every record is only in its own sheet.
        MatchOutcome outcome;
        outcome.locatedFor.assign(size_t(rows), -1);
        for (int r = 0; r < rows; ++r) {
            outcome.firstOnlyRecords.push_back(r);
            outcome.secondOnlyRecords.push_back(r);
        }
        QElapsedTimer clock;
        clock.start();
        const MatchReport report =
            BuildMatchReport(ReportedTable::Comparison, QStringLiteral("Sheet1"), first, second,
                             KeyFields::Of({QStringLiteral("姓名")}), MatchOptions{}, outcome);
        const double build = double(clock.nsecsElapsed()) / 1e9;
        clock.restart();
        const QString text = MatchReportText(report);
        const double render = double(clock.nsecsElapsed()) / 1e6;
        std::printf("%8d %12.3f %10.1f %14lld %8d\n", rows, build, render,
                    static_cast<long long>(report.normalizeHintCount),
                    int(report.normalizeHints.size()));
        std::fflush(stdout);
    }
    return 0;
}
