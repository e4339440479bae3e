// Reading a full-height .xlsx sheet: the reader alone, then the table built from its cells.
//
//   bench_xlsx_read --generate FOLDER   writes FOLDER/rows-1048576.xlsx and rows-65535.xlsx
//                                       (20 columns, made with our writer) unless present
//   bench_xlsx_read FILE                reads the first sheet of FILE and reports the times,
//                                       the cell count and the process's peak RSS; first its
//                                       outline for the field list, as `fields` reads it
//
// scripts/bench_xlsx.sh runs both and the same read with openpyxl; see bench/README.md.
#include "bench/ProcessMemory.h"
#include "output/OutputWorkbook.h"
#include "output/XlsxWriter.h"
#include "source/EngineError.h"
#include "source/HeaderRow.h"
#include "source/RawSheet.h"
#include "source/SheetTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

constexpr int kColumns = 20;

long peakRssKiB()
{
    return statusKiB("VmHWM");
}

// A payroll-like sheet: a header, then names, departments and ids as text, amounts as
// numbers, a date, a boolean, with values that vary from row to row as real data does.
bool generate(const QString& path, int rows)
{
    OutputWorkbook workbook;
    static const char* const departments[] = {"财务部", "人事部", "销售部", "技术部", "后勤部"};
    for (int c = 0; c < kColumns; ++c)
        workbook.setCellValue(
            0, 1, c + 1,
            CellValue::fromText(c == 0 ? QStringLiteral("姓名") : QStringLiteral("字段%1").arg(c)));
    char text[64];
    for (int r = 1; r < rows; ++r) {
        const auto put = [&](int c, CellValue value) {
            workbook.setCellValue(0, r + 1, c + 1, std::move(value));
        };
        std::snprintf(text, sizeof text, "员工%07d", r);
        put(0, CellValue::fromText(QString::fromUtf8(text)));
        put(1, CellValue::fromText(QString::fromUtf8(departments[r % 5])));
        std::snprintf(text, sizeof text, "ID-%08d", r * 7);
        put(2, CellValue::fromText(QString::fromUtf8(text)));
        for (int c = 3; c < 17; ++c)
            put(c, CellValue::fromNumber((r * 31 + c * 17) % 100000 / 100.0));
        put(17, CellValue::fromDateTime(40000 + r % 9000));
        put(18, CellValue::fromBoolean(r % 2));
        std::snprintf(text, sizeof text, "备注 %d", r % 1000);
        put(19, CellValue::fromText(QString::fromUtf8(text)));
    }
    try {
        SaveWorkbookAsXlsx(workbook, path);
    } catch (const EngineError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QTextStream out(stdout);
    if (argc == 3 && QByteArray(argv[1]) == "--generate") {
        const QDir folder(QString::fromLocal8Bit(argv[2]));
        if (!folder.exists() && !QDir().mkpath(folder.path()))
            return 1;
        for (int rows : {1048576, 65535}) {
            const QString path = folder.filePath(QStringLiteral("rows-%1.xlsx").arg(rows));
            if (QFileInfo::exists(path))
                continue;
            QElapsedTimer timer;
            timer.start();
            if (!generate(path, rows)) {
                out << "cannot write " << path << Qt::endl;
                return 1;
            }
            out << "wrote " << path << " (" << QFileInfo(path).size() / 1024 << " KiB) in "
                << timer.elapsed() << " ms" << Qt::endl;
        }
        return 0;
    }
    if (argc != 2) {
        out << "usage: bench_xlsx_read FILE | --generate FOLDER" << Qt::endl;
        return 2;
    }
    try {
        const QString path = QString::fromLocal8Bit(argv[1]);
        QElapsedTimer timer;
        timer.start();
        const auto workbook = openWorkbookFile(path);
        {
            const FullRows rows{RowsThatProposeAHeader()};
            SheetTable fields;
            fields.OpenRaw(workbook->worksheetNames().front(), workbook->readSheetOutline(0, rows));
            out << "  fields' outline " << timer.elapsed() << " ms, " << fields.FieldCount()
                << " fields, peak RSS " << peakRssKiB() / 1024 << " MiB" << Qt::endl;
        }
        timer.restart();
        const long before = statusKiB("VmRSS");
        RawSheet sheet = workbook->readSheet(0);
        const qint64 readMs = timer.elapsed();
        const size_t cells = sheet.cells.size();
        const long readPeak = peakRssKiB();

        timer.restart();
        SheetTable table;
        table.OpenRaw(workbook->worksheetNames().front(), std::move(sheet));
        const qint64 tableMs = timer.elapsed();
        // What the open table holds, the reader's cells freed: the memory a stored cell costs.
        const long tableKiB = statusKiB("VmRSS") - before;

        out << QFileInfo(path).fileName() << ": " << cells << " cells, " << table.RecordCount()
            << " records x " << table.FieldCount() << " fields\n"
            << "  read " << readMs << " ms (" << (readMs ? qint64(cells) * 1000 / readMs : 0)
            << " cells/s), peak RSS after reading " << readPeak / 1024 << " MiB\n"
            << "  table " << tableMs << " ms, peak RSS " << peakRssKiB() / 1024 << " MiB\n"
            << "  open table " << tableKiB / 1024 << " MiB, "
            << (cells ? qint64(tableKiB) * 1024 / qint64(cells) : 0) << " bytes per cell"
            << Qt::endl;
    } catch (const EngineError& e) {
        out << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
