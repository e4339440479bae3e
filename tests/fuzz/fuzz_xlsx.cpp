// libFuzzer target: any bytes as an .xlsx workbook. Every sheet is read and built into a
// table; a broken file must end in EngineError, never in a crash, a hang or a sanitizer report.
#include "source/CellBudget.h"
#include "source/EngineError.h"
#include "source/HeaderRow.h"
#include "source/RawSheet.h"
#include "source/SheetTable.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>

// A small memory budget (48 MB), so that an input that would fill a large one (a part of
// 300 MB of blanks, held as one text) is refused in a moment instead of running for seconds
// under the sanitizers; what a large budget admits is what the reader's tests read.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetWorkbookCellBudget(1000000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const auto workbook = openXlsxWorkbook(bytes, QStringLiteral("fuzz.xlsx"));
        const auto names = workbook->worksheetNames();
        for (int i = 0; i < int(names.size()); ++i) {
            // The sheet whole, and its outline (with the header proposed, and given): where
            // the whole sheet opens, the outline must give the same field names and header
            // rows; where the outline fails, so must the whole sheet. A given header needs
            // only its own rows and the first used one, so nearly every row is skimmed.
            for (const int headerRow : {0, 1, 5}) {
                const auto open =
                    [&](auto read) -> std::optional<std::tuple<QStringList, int, int>> {
                    try {
                        SheetTable table;
                        table.OpenRaw(names[size_t(i)], read(), headerRow);
                        QStringList fields;
                        for (int f = 0; f < table.FieldCount(); ++f)
                            fields << table.FieldName(f);
                        return std::tuple{fields, table.HeaderRow(), table.HeaderRowCount()};
                    } catch (const EngineError&) {
                        return std::nullopt; // one damaged sheet does not stop the others
                    }
                };
                const auto whole = open([&] { return workbook->readSheet(i); });
                FullRows rows{headerRow > 0 ? 1 : RowsThatProposeAHeader()};
                if (headerRow > 0) {
                    rows.from = headerRow - 1;
                    rows.to = rows.from + RowsUnderAGroupHeader();
                }
                const auto outline = open([&] { return workbook->readSheetOutline(i, rows); });
                if (whole && outline != whole)
                    __builtin_trap();
            }
        }
    } catch (const EngineError&) {
    }
    return 0;
}
