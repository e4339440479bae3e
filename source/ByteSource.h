#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// Where the bytes of a workbook come from: a file kept open for as long as the workbook is, or
// bytes already in memory. Readers take only the pieces they need, when they need them, so a
// large file is never held whole. The size is fixed when the source is opened: nothing beyond
// it is ever read, whatever the file grows to meanwhile.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // The size when the source was opened.
    qint64 size() const { return m_size; }
    // The file's name, for messages.
    const QString& path() const { return m_path; }

    // Exactly `count` bytes from `offset` into `into`. A range beyond size(), a failed read,
    // or a file that has become shorter or been rewritten since it was opened throws
    // EngineError. Safe to call from several threads at once.
    void read(qint64 offset, char* into, qint64 count) const;
    // The same into a new array of exactly that size.
    QByteArray read(qint64 offset, qint64 count) const;

protected:
    ByteSource(const QString& path, qint64 size) : m_path(path), m_size(size) {}

private:
    // `offset` and `count` are within size().
    virtual void readAt(qint64 offset, char* into, qint64 count) const = 0;

    QString m_path;
    qint64 m_size;
};

// Opens the file at `path` and keeps it open until the last holder lets go. A file replaced on
// disk by renaming a new one over it does not change what is read (the open file is still the
// old one); a file rewritten in place (its size or modification time changed) makes every
// later read throw EngineError rather than deliver new bytes through the old layout. Only a regular file is taken: a device such as
// /dev/zero never ends and a pipe may block forever, so both are refused before a byte is read.
// Throws EngineError (missing, a folder, not a regular file, no permission, ...).
std::shared_ptr<const ByteSource> openFileSource(const QString& path);

// `bytes` as a source (shared, not copied); `path` names them in messages.
std::shared_ptr<const ByteSource> memorySource(const QByteArray& bytes, const QString& path);
