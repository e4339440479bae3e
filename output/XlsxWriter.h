#pragma once

#include <QString>
#include <functional>

class OutputWorkbook;
struct WriteTarget;

// Saves the workbook as an .xlsx file: every sheet in order, texts as strings, numbers and
// truth values with their kinds, dates as date-formatted serials, the text format "@" on the
// cells that carry it, and the autofit column widths.
//
// The file is written beside the target under a temporary name and renamed over it only when
// complete, so a failed save (missing folder, no permission, disk full) throws EngineError
// naming the path and the reason, and leaves neither a partial file nor a temporary behind;
// an existing target then stays as it was. The workbook itself is not changed: clearing its
// modified flag after a successful save is the caller's business.
void SaveWorkbookAsXlsx(const OutputWorkbook& workbook, const QString& path);
// The same into a target resolved earlier (ResolveWriteTarget, with the inputs it must not
// replace): the save checks, right before its rename, that the target is still what was
// resolved, and refuses it otherwise (a link re-pointed meanwhile). `beforeReplace` runs
// after the file is complete, right before that check; what it throws leaves the target
// untouched.
void SaveWorkbookAsXlsx(const OutputWorkbook& workbook, const WriteTarget& target,
                        const std::function<void()>& beforeReplace = {});

// The worker threads a save of the workbook makes its sheet XML on; 0 when it is made on the
// saving thread, as a small workbook is.
int XlsxWriterThreads(const OutputWorkbook& workbook);
// Makes every worker of the saves that follow run short of memory at its first block, until
// called with false (tests): the save must go on without them.
void SetXlsxWriterWorkersShortOfMemoryForTests(bool shortOfMemory);
