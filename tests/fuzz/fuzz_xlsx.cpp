// libFuzzer target: any bytes as an .xlsx workbook. Every sheet is read and built into a
// table; a broken file must end in EngineError, never in a crash, a hang or a sanitizer report.
#include "source/CellBudget.h"
#include "source/EngineError.h"
#include "source/RawSheet.h"
#include "source/SheetTable.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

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
            try {
                SheetTable table;
                table.OpenRaw(names[size_t(i)], workbook->readSheet(i));
                for (int f = 0; f < table.FieldCount(); ++f)
                    (void)table.FieldName(f);
            } catch (const EngineError&) {
                // one damaged sheet does not stop the others from being tried
            }
        }
    } catch (const EngineError&) {
    }
    return 0;
}
