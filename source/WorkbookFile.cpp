#include "source/EngineError.h"
#include "source/RawSheet.h"

#include <QFile>
#include <QFileInfo>

std::unique_ptr<WorkbookFile> openWorkbookFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path))
            throw EngineError::fileMissing(path);
        throw EngineError::fileUnreadable(path, file.errorString());
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EngineError::fileUnreadable(path, file.errorString());

    static const char cfbMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (bytes.startsWith(QByteArray::fromRawData(cfbMagic, 8)))
        return openXlsWorkbook(bytes, path);
    if (bytes.startsWith("PK\x03\x04"))
        return openXlsxWorkbook(bytes, path);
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
