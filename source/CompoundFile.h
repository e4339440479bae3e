#pragma once

#include "source/ByteSource.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <memory>
#include <vector>

// One stream of a compound file: where its bytes lie in the file, read piece by piece when
// asked for. Small and cheap to copy; it keeps the file open.
class CompoundStream
{
public:
    quint64 size() const { return m_size; }
    // `count` bytes from `offset` of the stream, which must lie within size(), following the
    // stream's sectors wherever they are in the file; throws EngineError when the file
    // cannot be read.
    void read(quint64 offset, char* into, qsizetype count) const;

private:
    friend class CompoundFile;
    // A piece of the stream that lies in one run of the file. Pieces follow one another in
    // the stream; where a piece reaches past the end of the file (the last sector of a file
    // cut short), the missing bytes read as zeros.
    struct Piece
    {
        quint64 streamOffset = 0;
        quint64 fileOffset = 0;
        quint64 length = 0;
    };
    void append(quint64 fileOffset, quint64 length);
    // Calls visit(fileOffset, length) for each run of the file that holds [offset,
    // offset + count) of the stream, in order; the range lies within size().
    template <typename Visit> void forEachPiece(quint64 offset, quint64 count, Visit visit) const
    {
        if (count == 0)
            return;
        // The last piece that starts at or before `offset`; the first starts at 0.
        auto piece =
            std::upper_bound(m_pieces.begin(), m_pieces.end(), offset,
                             [](quint64 at, const Piece& p) { return at < p.streamOffset; }) -
            1;
        for (; count > 0; ++piece) {
            const quint64 within = offset - piece->streamOffset;
            const quint64 n = std::min(count, piece->length - within);
            visit(piece->fileOffset + within, n);
            offset += n;
            count -= n;
        }
    }

    std::shared_ptr<const ByteSource> m_file;
    std::vector<Piece> m_pieces;
    quint64 m_size = 0;
};

// The compound-file (OLE2) container that holds the streams of an .xls file. Only what a
// reader needs: the root storage's streams by name, through the FAT or the mini stream.
// Header, FAT, mini-FAT and directory are read when it is opened; a stream's data only when
// it is read. Every sector number is checked against the file; a broken chain throws
// EngineError.
class CompoundFile
{
public:
    explicit CompoundFile(std::shared_ptr<const ByteSource> file);

    // True when the root storage holds a stream of that name (letter case ignored).
    bool hasStream(const QString& name) const;
    // The stream's place in the file; throws EngineError when it is missing or its chain is
    // broken.
    CompoundStream stream(const QString& name) const;

private:
    struct Entry
    {
        QString name;
        quint8 type = 0;
        quint32 left = 0, right = 0, child = 0;
        quint32 start = 0;
        quint64 size = 0;
    };

    [[noreturn]] void fail(const QString& what) const;
    std::vector<quint32> chain(const std::vector<quint32>& table, quint32 start, quint64 limit,
                               const char* what) const;
    // The sectors' data in order, at most `size` bytes.
    CompoundStream sectorStream(const std::vector<quint32>& sectors, quint64 size) const;
    QByteArray readSectors(const std::vector<quint32>& sectors, quint64 size) const;
    const Entry* findRootChild(const QString& name) const;

    std::shared_ptr<const ByteSource> m_file;
    QString m_path;
    quint32 m_sectorSize = 512;
    quint32 m_miniSectorSize = 64;
    quint32 m_miniCutoff = 4096;
    quint32 m_sectorCount = 0; // sectors present in the file, the last one possibly short
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    std::vector<Entry> m_entries;
    CompoundStream m_miniStream; // the root entry's data, where the small streams live
};
