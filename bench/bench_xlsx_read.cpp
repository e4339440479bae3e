// Reading a full-height .xlsx sheet: the reader alone, then the table built from its cells.
//
//   bench_xlsx_read --generate FOLDER   writes FOLDER/rows-1048576.xlsx and rows-65535.xlsx
//                                       (20 columns, made with libxlsxwriter) unless present
//   bench_xlsx_read FILE                reads the first sheet of FILE and reports the times,
//                                       the cell count and the process's peak RSS
//
// scripts/bench_xlsx.sh runs both and the same read with openpyxl; see bench/README.md.
#include "source/EngineError.h"
#include "source/RawSheet.h"
#include "source/SheetTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <xlsxwriter.h>

#include <cstdio>

namespace {

constexpr int kColumns = 20;

long peakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// A payroll-like sheet: a header, then names, departments and ids as text, amounts as
// numbers, a date, a boolean, with values that vary from row to row as real data does.
bool generate(const QString& path, int rows)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook* workbook = workbook_new_opt(name.constData(), &options);
    if (!workbook)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "工资");
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "yyyy-mm-dd");
    static const char* const departments[] = {"财务部", "人事部", "销售部", "技术部", "后勤部"};
    for (int c = 0; c < kColumns; ++c)
        worksheet_write_string(
            sheet, 0, lxw_col_t(c),
            c == 0 ? "姓名" : QByteArray("字段" + QByteArray::number(c)).constData(), nullptr);
    char text[64];
    for (int r = 1; r < rows; ++r) {
        std::snprintf(text, sizeof text, "员工%07d", r);
        worksheet_write_string(sheet, lxw_row_t(r), 0, text, nullptr);
        worksheet_write_string(sheet, lxw_row_t(r), 1, departments[r % 5], nullptr);
        std::snprintf(text, sizeof text, "ID-%08d", r * 7);
        worksheet_write_string(sheet, lxw_row_t(r), 2, text, nullptr);
        for (int c = 3; c < 17; ++c)
            worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c),
                                   (r * 31 + c * 17) % 100000 / 100.0, nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 17, 40000 + r % 9000, date);
        worksheet_write_boolean(sheet, lxw_row_t(r), 18, r % 2, nullptr);
        std::snprintf(text, sizeof text, "备注 %d", r % 1000);
        worksheet_write_string(sheet, lxw_row_t(r), 19, text, nullptr);
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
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
        RawSheet sheet = workbook->readSheet(0);
        const qint64 readMs = timer.elapsed();
        const size_t cells = sheet.cells.size();
        const long readPeak = peakRssKiB();

        timer.restart();
        SheetTable table;
        table.OpenRaw(workbook->worksheetNames().front(), sheet);
        const qint64 tableMs = timer.elapsed();
        sheet = {};

        out << QFileInfo(path).fileName() << ": " << cells << " cells, " << table.RecordCount()
            << " records x " << table.FieldCount() << " fields\n"
            << "  read " << readMs << " ms (" << (readMs ? qint64(cells) * 1000 / readMs : 0)
            << " cells/s), peak RSS after reading " << readPeak / 1024 << " MiB\n"
            << "  table " << tableMs << " ms, peak RSS " << peakRssKiB() / 1024 << " MiB"
            << Qt::endl;
    } catch (const EngineError& e) {
        out << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
