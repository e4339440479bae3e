#pragma once

#include <QString>

class OutputWorkbook;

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

// The worker threads a save of the workbook makes its sheet XML on; 0 when it is made on the
// saving thread, as a small workbook is.
int XlsxWriterThreads(const OutputWorkbook& workbook);
