#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// The compound-file (OLE2) container that holds the streams of an .xls file. Only what a
// reader needs: the root storage's streams by name, read through the FAT or the mini stream.
// Every sector number is checked against the file; a broken chain throws EngineError.
class CompoundFile
{
public:
    // Parses header, FAT, mini-FAT and directory of `file`; `path` names the file in messages.
    CompoundFile(const QByteArray& file, const QString& path);

    // True when the root storage holds a stream of that name (letter case ignored).
    bool hasStream(const QString& name) const;
    // The whole stream; throws EngineError when it is missing or its chain is broken. The
    // result may point into the file's buffer: keep the QByteArray given to the constructor
    // (or a copy of it) alive as long as the stream is used.
    QByteArray stream(const QString& name) const;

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
    QByteArray readSectors(const std::vector<quint32>& sectors, quint64 size) const;
    const Entry* findRootChild(const QString& name) const;

    const QByteArray m_file;
    QString m_path;
    quint32 m_sectorSize = 512;
    quint32 m_miniSectorSize = 64;
    quint32 m_miniCutoff = 4096;
    quint32 m_sectorCount = 0; // sectors present in the file, the last one possibly short
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    std::vector<Entry> m_entries;
    QByteArray m_miniStream;
};
