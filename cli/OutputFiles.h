#pragma once

#include "output/WriteTarget.h"

#include <QByteArray>
#include <QString>

// A report file written in two steps, so that it appears only once the workbook is saved:
// staged at construction (complete and on disk under a temporary name beside the target),
// then put in place by commit(). A device or FIFO is never renamed over: it gets the content
// written straight into it at commit(). Failures throw EngineError naming the file.
class ReportFile
{
public:
    ReportFile(const WriteTarget& target, const QString& givenName, const QByteArray& content);
    ~ReportFile(); // an uncommitted temporary is removed
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    void commit();

private:
    [[noreturn]] void fail(int error) const;

    WriteTarget m_target;
    QString m_givenName;
    QByteArray m_content; // kept for a stream only
    QString m_temporary;  // the staged file, empty once committed
};

// Writes to standard output, remembering the reason of the first failed write.
void WriteStandardOutput(const QByteArray& bytes);

// Flushes standard output and checks that everything written to it arrived; throws
// EngineError with the system's reason otherwise (a full disk, a closed pipe).
void FinishStandardOutput();
