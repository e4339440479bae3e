// Reading benchmark: opens an .xls workbook, reads every cell of its first two worksheets as
// sheet tables, and looks up every key of the first sheet in the second with LocateKey.
// Prints wall times, the peak resident memory and the memory a stored cell of the open tables
// costs (their texts included), and the time to open both sheets as a merge does, one after
// the other and at once.
//
// Usage: bench_read WORKBOOK [KEY_FIELD]

#include "bench/ProcessMemory.h"
#include "merge/MergeInput.h"
#include "source/EngineError.h"
#include "source/RawSheet.h"
#include "source/SheetTable.h"
#include "source/WorkbookConnection.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <sys/resource.h>

namespace {

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_read WORKBOOK [KEY_FIELD]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString keyField = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("姓名");
    try {
        QElapsedTimer clock;
        clock.start();

        // The reader alone: every cell of every worksheet as delivered.
        size_t rawCells = 0;
        std::vector<QString> order;
        {
            const auto book = openWorkbookFile(path);
            order = book->worksheetNames();
            for (int i = 0; i < int(order.size()); ++i)
                rawCells += book->readSheet(i).cells.size();
        }
        const double rawMs = double(clock.nsecsElapsed()) / 1e6;
        const double rawPeakMb = peakRssMb();

        clock.restart();
        const long rssBefore = statusKiB("VmRSS");
        WorkbookConnection connection;
        connection.Connect(path);
        if (order.size() < 2)
            throw EngineError(ErrorKind::Other, QStringLiteral("需要至少两个工作表。"));
        // The first two sheets in the workbook's own order (SheetNames sorts them).
        const QString firstName = order[0] + '$';
        const QString secondName = order[1] + '$';
        SheetTable first(&connection), second(&connection);
        first.Open(firstName);
        second.Open(secondName);
        const double openMs = double(clock.nsecsElapsed()) / 1e6;
        // What the two open tables hold, with the workbook's texts (its shared strings) and
        // what the connection keeps, the readers' cells freed: the memory a stored cell costs.
        const long tablesKiB = statusKiB("VmRSS") - rssBefore;
        const qint64 storedCells = qint64(first.RecordCount() + 1) * first.FieldCount() +
                                   qint64(second.RecordCount() + 1) * second.FieldCount();
        // Every cell's typed value (what xlrd's cell.value gives), then every cell's text form
        // (what the generators write).
        clock.restart();
        qint64 present = 0;
        for (SheetTable* t : {&first, &second})
            for (t->First(); !t->AtEnd(); t->Next())
                for (int f = 0; f < t->FieldCount(); ++f)
                    present += t->ValueOf(t->CurrentRecord(), f).isAbsent() ? 0 : 1;
        const double valueMs = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        qint64 chars = 0;
        for (SheetTable* t : {&first, &second})
            for (t->First(); !t->AtEnd(); t->Next())
                for (int f = 0; f < t->FieldCount(); ++f)
                    chars += t->TextOf(t->CurrentRecord(), f).size();
        const double textMs = double(clock.nsecsElapsed()) / 1e6;
        const double readMs = openMs + textMs;

        clock.restart();
        int found = 0;
        for (first.First(); !first.AtEnd(); first.Next())
            found += second.LocateKey(keyField, first.TextOf(first.CurrentRecord(),
                                                             first.RequireField(keyField)))
                         ? 1
                         : 0;
        const double locateMs = double(clock.nsecsElapsed()) / 1e6;

        // Both sheets opened as a merge opens them, one after the other and at once (where
        // the processors and the memory allow), in turns, best of five each.
        double inTurnMs = 1e9, atOnceMs = 1e9;
        double connectMs = 1e9;
        for (int round = 0; round < 10; ++round) {
            const bool atOnce = round % 2 == 1;
            clock.restart();
            connection.Connect(path);
            connectMs = std::min(connectMs, double(clock.nsecsElapsed()) / 1e6);
            SetGenerationThreads(atOnce ? 0 : 1);
            clock.restart();
            {
                const std::vector<OpenedTable> both =
                    OpenSheetTables(connection, {firstName, secondName});
                for (const OpenedTable& opened : both)
                    if (opened.error)
                        std::rethrow_exception(opened.error);
            }
            double& best = atOnce ? atOnceMs : inTurnMs;
            best = std::min(best, double(clock.nsecsElapsed()) / 1e6);
        }
        SetGenerationThreads(0);

        std::printf("file_mb %.1f\n", double(QFileInfo(path).size()) / 1048576.0);
        std::printf("raw_cells %zu\n", rawCells);
        std::printf("raw_read_ms %.0f\n", rawMs);
        std::printf("raw_peak_rss_mb %.0f\n", rawPeakMb);
        std::printf("records %d %d fields %d\n", first.RecordCount(), second.RecordCount(),
                    first.FieldCount());
        std::printf("connect_open_ms %.0f\n", openMs);
        std::printf("open_tables_mb %.1f bytes_per_cell %.1f\n", double(tablesKiB) / 1024.0,
                    storedCells > 0 ? double(tablesKiB) * 1024.0 / double(storedCells) : 0.0);
        std::printf("value_all_ms %.0f present %lld\n", valueMs, static_cast<long long>(present));
        std::printf("connect_open_value_ms %.0f\n", openMs + valueMs);
        std::printf("connect_open_read_ms %.0f\n", readMs);
        std::printf("text_chars %lld\n", static_cast<long long>(chars));
        std::printf("locate_ms %.0f found %d of %d\n", locateMs, found, first.RecordCount());
        std::printf("connect_ms %.1f\n", connectMs);
        std::printf("open_both_in_turn_ms %.1f\n", inTurnMs);
        std::printf("open_both_at_once_ms %.1f\n", atOnceMs);
        std::printf("peak_rss_mb %.0f\n", peakRssMb());
    } catch (const EngineError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
