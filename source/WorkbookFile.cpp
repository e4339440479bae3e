#include "source/ByteSource.h"
#include "source/EngineError.h"
#include "source/RawSheet.h"

#include <algorithm>

std::unique_ptr<WorkbookFile> openWorkbookFile(const QString& path, WorkbookUse use)
{
    std::shared_ptr<const ByteSource> source = openFileSource(path);
    // The content says what the file is, whatever its name: the first bytes are enough.
    const QByteArray bytes = source->read(0, std::min<qint64>(source->size(), 8));

    static const char cfbMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (bytes.startsWith(QByteArray::fromRawData(cfbMagic, 8)))
        return openXlsWorkbook(std::move(source), use);
    if (bytes.startsWith("PK\x03\x04"))
        return openXlsxWorkbook(std::move(source), use);
    // A bare BIFF2-4 worksheet stream starts with a BOF record of its own version.
    // (BOF is 0x0009, 0x0209, 0x0409 or 0x0809 little-endian; only 0x0809 lives in a
    // compound file.)
    if (bytes.size() >= 4) {
        const quint8 low = static_cast<quint8>(bytes[0]);
        const quint8 high = static_cast<quint8>(bytes[1]);
        if (low == 0x09 && (high == 0x00 || high == 0x02 || high == 0x04))
            throw EngineError::oldFormat(path);
    }
    throw EngineError::notWorkbook(path);
}
