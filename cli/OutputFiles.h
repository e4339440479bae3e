#pragma once

#include "output/TemporaryFile.h"
#include "output/WriteTarget.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

// The report files of one run, written so that they appear only with the workbook: a file is
// staged at add() (complete and on disk under a temporary name beside it), a device or FIFO
// is written at writeStreams(), which runs right before the workbook takes its place, so that
// a report that cannot be written leaves no workbook; commit() then puts the staged files in
// place. Failures throw EngineError naming the report as the user named it.
class ReportFiles
{
public:
    void add(const WriteTarget& target, const QByteArray& content);
    void writeStreams();
    void commit();

private:
    std::vector<std::unique_ptr<TemporaryFile>> m_staged;
    std::vector<std::pair<WriteTarget, QByteArray>> m_streams;
};

// Writes to standard output, remembering the reason of the first failed write.
void WriteStandardOutput(const QByteArray& bytes);

// Flushes standard output and checks that everything written to it arrived; throws
// EngineError with the system's reason otherwise (a full disk, a closed pipe).
void FinishStandardOutput();
