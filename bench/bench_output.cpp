// Output workbook benchmark: a full-height table (65,535 rows x 40 columns of text-formatted
// texts) written cell by cell through the output seam, fitted, then saved as .xlsx.
//   bench_output [FOLDER]   (the file goes to FOLDER, by default a temporary folder)
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"
#include "output/XlsxWriter.h"
#include "source/EngineError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

// Row 1 takes the field names, which leaves 65,534 rows of values. The product, 2,621,400 cells,
// fits an int.
constexpr int Rows = 65535;
constexpr int Columns = 40;

// The kernel's high-water mark for the whole process: it does not fall when memory is freed, so it
// has to be read after the work it should cover.
double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Resident set now, from the second field of statm, which counts pages, taken here as 4,096 bytes
// each: 25,600 pages give 100 MiB. Returns 0 when the file can't be opened or parsed.
double currentMiB()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * 4096.0 / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();

    // The values a source table would hold: distinct texts, as the reader hands them over.
    std::vector<QString> source;
    source.reserve(size_t(Rows) * Columns);
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c)
            source.push_back(c % 4 == 0   ? QStringLiteral("员工%1").arg(r)
                             : c % 4 == 1 ? QStringLiteral("1101011990%1").arg(r, 8, 10, QChar('0'))
                             : c % 4 == 2 ? QStringLiteral("%1.%2").arg(r * 7).arg(c)
                                          : QStringLiteral("部门%1-%2").arg(r % 97).arg(c));
    const double baseline = currentMiB();
    std::printf("source texts ready: %.0f MiB resident\n", baseline);

    OutputWorkbook workbook;
    int emissions = 0;
    QObject::connect(&workbook, &OutputWorkbook::sheetChanged, [&] { ++emissions; });
    OutputWorkbookLink link(workbook);
    try {
        QElapsedTimer timer;
        timer.start();
        link.SelectTargetSheet(QStringLiteral("Sheet2"));
        for (int c = 1; c <= Columns; ++c)
            link.WriteCell(1, c, QStringLiteral("字段%1").arg(c));
        size_t i = 0;
        for (int r = 2; r <= Rows; ++r) {
            for (int c = 1; c <= Columns; ++c) {
                link.SetCellTextFormat(r, c);
                link.WriteCell(r, c, source[i++]);
            }
        }
        const qint64 writeMs = timer.restart();
        QCoreApplication::processEvents();
        link.AutoFitColumns();
        const qint64 fitMs = timer.restart();
        const double modelMiB = currentMiB() - baseline;

        const QString path = folder + QStringLiteral("/bench_output.xlsx");
        SaveWorkbookAsXlsx(workbook, path);
        const qint64 saveMs = timer.elapsed();

        std::printf("cells written:     %d x %d = %d (last used row %d)\n", Rows, Columns,
                    Rows * Columns, link.LastUsedRow());
        std::printf("write (format+value per cell): %lld ms  (%.0f ns per cell, %d change "
                    "signal(s))\n",
                    static_cast<long long>(writeMs), writeMs * 1e6 / (double(Rows) * Columns),
                    emissions);
        std::printf("autofit:           %lld ms\n", static_cast<long long>(fitMs));
        std::printf("save as .xlsx:     %lld ms  (%.1f MiB file)\n", static_cast<long long>(saveMs),
                    QFileInfo(path).size() / (1024.0 * 1024.0));
        std::printf("model in memory:   %.0f MiB\n", modelMiB);
        std::printf("peak RSS:          %.0f MiB (source texts included)\n", peakMiB());
    } catch (const EngineError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
