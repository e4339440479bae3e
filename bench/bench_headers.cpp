// Header benchmark: opens sheet tables whose header row repeats one name in every column
// (4,096 to 16,384 columns, the widest an .xlsx sheet gets), and a table of 100,000 records
// with and without a merged title above its header. Prints wall times per table.
//
// Usage: bench_headers

#include "source/RawSheet.h"
#include "source/SheetTable.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace {

RawSheet repeatedNames(quint32 columns)
{
    RawSheet sheet;
    for (quint32 c = 0; c < columns; ++c) {
        sheet.cells.push_back({0, c, CellValue::fromText(QStringLiteral("金额"))});
        sheet.cells.push_back({1, c, CellValue::fromNumber(c)});
    }
    return sheet;
}

// `titled`: with a title and the line under it; without, the same table and nothing above.
RawSheet titledSheet(quint32 records, bool titled)
{
    RawSheet sheet;
    if (titled) {
        sheet.cells.push_back({0, 0, CellValue::fromText(QStringLiteral("工资表"))});
        sheet.merges.push_back({0, 0, 0, 3});
        sheet.cells.push_back({1, 0, CellValue::fromText(QStringLiteral("编制单位：财务科"))});
    }
    const char* names[] = {"姓名", "部门", "工资", "奖金"};
    for (quint32 c = 0; c < 4; ++c)
        sheet.cells.push_back({2, c, CellValue::fromText(QString::fromUtf8(names[c]))});
    for (quint32 r = 3; r < 3 + records; ++r) {
        sheet.cells.push_back({r, 0, CellValue::fromText(QStringLiteral("张%1").arg(r))});
        sheet.cells.push_back({r, 1, CellValue::fromText(QStringLiteral("办公室"))});
        sheet.cells.push_back({r, 2, CellValue::fromNumber(r)});
        sheet.cells.push_back({r, 3, CellValue::fromNumber(r % 100)});
    }
    return sheet;
}

double openMs(RawSheet sheet, SheetTable& table)
{
    QElapsedTimer clock;
    clock.start();
    table.OpenRaw(QStringLiteral("表$"), std::move(sheet));
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main()
{
    for (quint32 columns : {4096u, 8192u, 16384u}) {
        SheetTable table;
        const double ms = openMs(repeatedNames(columns), table);
        std::printf("%5u equal header names: %8.1f ms (last field %s)\n", columns, ms,
                    table.FieldName(table.FieldCount() - 1).toUtf8().constData());
    }
    // Best of three, so that the first run's page faults do not count against one variant.
    for (bool titled : {false, true}) {
        double best = 1e300;
        int headerRow = 0;
        for (int run = 0; run < 3; ++run) {
            RawSheet sheet = titledSheet(100000, titled);
            SheetTable table;
            best = std::min(best, openMs(std::move(sheet), table));
            headerRow = table.HeaderRow();
        }
        std::printf("100000 records, %s: %8.1f ms (header row %d)\n",
                    titled ? "under a title" : "no title     ", best, headerRow);
    }
    return 0;
}
