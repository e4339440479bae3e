// libFuzzer target: arbitrary bytes through the .xls reader and into sheet tables. Any
// outcome but a clean result or an EngineError (a crash, a sanitizer report, a hang, a leak)
// is a fault.

#include "source/EngineError.h"
#include "source/RawSheet.h"
#include "source/SheetTable.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const auto book = openXlsWorkbook(bytes, QStringLiteral("fuzz.xls"));
        const std::vector<QString> names = book->worksheetNames();
        for (int i = 0; i < int(names.size()); ++i) {
            try {
                SheetTable table;
                table.OpenRaw(names[size_t(i)], book->readSheet(i));
                // A few records suffice: a cell far out makes a large, mostly empty table,
                // and reading all of it would only slow the search down.
                int shown = 0;
                for (table.First(); !table.AtEnd() && shown < 200; table.Next(), ++shown)
                    for (int f = 0; f < table.FieldCount() && f < 50; ++f)
                        (void)table.TextOf(table.CurrentRecord(), f);
                if (table.FieldCount() > 0)
                    (void)table.FindKey(table.FieldName(0), QStringLiteral("a"));
            } catch (const EngineError&) {
                // one damaged sheet; the others must still read
            }
        }
    } catch (const EngineError&) {
    }
    return 0;
}
