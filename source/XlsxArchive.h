#pragma once

#include "source/ByteSource.h"
#include "source/EngineError.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <memory>

// What minizip reads an archive through, and the first failure to read it; defined where the
// archive is.
struct XlsxArchiveSource;

// The zip container of an .xlsx workbook. Its directory is read when it is opened, each part's
// data when the part is read. Part names are looked up without
// regard to letter case (the package format says they are case-insensitive). Every part is
// checked before it is inflated: known compression, not encrypted. Parts are inflated as they
// are read, never held whole, so neither their size nor how well they compress costs memory;
// what is kept of them (cells, texts) is held to the workbook's budget (CellBudget.h) by the
// reader. Errors are EngineError with a Chinese message naming the file and part.
class XlsxArchive
{
public:
    explicit XlsxArchive(std::shared_ptr<const ByteSource> file);
    ~XlsxArchive();
    XlsxArchive(const XlsxArchive&) = delete;
    XlsxArchive& operator=(const XlsxArchive&) = delete;

    bool contains(const QString& partName) const;
    // Declared uncompressed size of a part, -1 when there is no such part.
    qint64 partSize(const QString& partName) const;
    // A sequential device that inflates the part as it is read; only one part may be open
    // at a time. A read failure (the file unreadable or changed, a damaged stream, a CRC
    // mismatch) makes the device's read return -1; throwXlsxPartFailure then throws it.
    std::unique_ptr<QIODevice> open(const QString& partName) const;

    const QString& path() const { return m_path; }

private:
    struct Entry
    {
        quint64 position = 0; // minizip's unz64_file_pos, flattened
        quint64 directoryIndex = 0;
        qint64 size = 0;
        QString name;
    };
    const Entry& entry(const QString& partName) const;
    // Throws the failure to read the file, if reading failed, else `otherwise`.
    [[noreturn]] void fail(const EngineError& otherwise) const;

    QString m_path;
    std::unique_ptr<XlsxArchiveSource> m_source;
    void* m_zip = nullptr;
    QHash<QString, Entry> m_entries; // key: part name folded to lower case
};

// How deflated parts are inflated: by ISA-L where the build has it (XlsxHasFastInflater), else
// by zlib. Zlib can be chosen so that both ways are tried on the same parts.
enum class XlsxInflater
{
    Fastest,
    Zlib
};
void SetXlsxInflater(XlsxInflater inflater);
bool XlsxHasFastInflater();

// Throws the failure of a part device opened by XlsxArchive::open, if it failed.
void throwXlsxPartFailure(const QIODevice& device);
// Inflates what is left of a part device, so that a damaged or altered stream is caught by its
// checksum even when everything needed was found before its end; throws the failure.
void drainXlsxPart(QIODevice& device);
