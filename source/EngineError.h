#pragma once

#include "source/platform/Platform.h"

#include <QString>
#include <QStringList>
#include <stdexcept>

// Whether a file-system error number came from reading a file or from writing one: the same
// number reads differently to the user ("no permission to read it" / "to write").
enum class FileAccess
{
    Read,
    Write,
};

// What went wrong, for callers that act on the kind rather than on the wording (the command
// line's exit status, tests, a window that offers a different next step).
enum class ErrorKind
{
    Other,          // an engine rule broken by its caller (no workbook open, no sheet chosen)
    FileMissing,    // the input file does not exist
    FileUnreadable, // it exists but cannot be opened or read
    NotWorkbook,    // neither an .xls nor an .xlsx workbook
    OldFormat,      // an Excel 2.x–4.x sheet
    Encrypted,      // protected by an opening password
    Damaged,        // a workbook whose structure is broken
    TooLarge,       // an input beyond what is read safely (decompression bombs, cell budgets)
    OutOfMemory,
    SheetMissing,
    FieldMissing,
    Refused,        // a request the tool turns down (fields ticked in both sheets)
    ResultTooLarge, // a result that does not fit a worksheet or a cell
    BadTarget,      // an output or report path that must not be written (the input, a folder)
    DiskFull,
    WriteFailed, // any other failure to write a file or standard output
    Cancelled,   // the user stopped a generation
    Usage,       // a command line the tool cannot understand (the CLI's exit status 2)
};

// The one exception type of the engine. Its message is meant for the user as it stands
// (Chinese, naming the file, sheet or field concerned, and what to do), the same text for
// the command line and the windows. Apart from the few texts built inline where they occur
// once, every message is built by one of the named constructors below, so that one wording
// lives in one place; the table's "Field '%s' not found" keeps its fixed English wording.
class EngineError : public std::runtime_error
{
public:
    // A file name in the message whose bytes are not UTF-8 shows them as escapes.
    EngineError(ErrorKind kind, const QString& message)
        : std::runtime_error(message.toStdString()), m_kind(kind),
          m_message(platform::displayName(message))
    {
    }
    ErrorKind kind() const noexcept { return m_kind; }
    const QString& message() const noexcept { return m_message; }

    // Input files.
    static EngineError fileMissing(const QString& path);
    static EngineError fileUnreadable(const QString& path, const QString& reason);
    static EngineError notWorkbook(const QString& path);
    static EngineError oldFormat(const QString& path);
    static EngineError encrypted(const QString& path);
    // A broken workbook; `what` says what is broken, without a final stop.
    static EngineError damaged(const QString& path, const QString& what);
    // An input file whose size or modification time changed after it was opened: another
    // program rewrote it in place, so what was learnt of its layout no longer holds.
    static EngineError changedWhileOpen(const QString& path);
    // A sheet asked of a workbook opened for its sheet names alone (WorkbookUse).
    static EngineError sheetsNotRead(const QString& path);
    // Opening or reading an input file failed with `errorNumber`.
    static EngineError cannotOpen(const QString& path, int errorNumber);
    static EngineError cannotRead(const QString& path, int errorNumber);

    // Sheets and fields. `available`, when given, is listed so that the user can pick one.
    static EngineError sheetMissing(const QString& workbook, const QString& sheet,
                                    const QStringList& available = {});
    // A table read by a field name it lacks: exactly "Field '<name>' not found".
    static EngineError fieldNotFound(const QString& field);
    // A key field checked before a generation: names the sheet and what to do. `headerNote`
    // says where the sheet's header stands when it does not head the sheet ("（表头在第6行）").
    static EngineError keyFieldMissing(const QString& sheet, const QString& field,
                                       const QString& headerNote = QString());
    // A field asked for by name (a tick on the command line) that the sheet lacks.
    static EngineError fieldMissing(const QString& sheet, const QString& field,
                                    const QString& headerNote = QString());

    // A generated table that does not fit a worksheet: `table` names it ("合并表"), the
    // others say what it needs and what a worksheet holds.
    static EngineError tableTooTall(const QString& table, qint64 lastRow, qint64 maxRows);
    static EngineError tableTooWide(const QString& table, qint64 columns, qint64 maxColumns);
    // A cell text longer than an output cell holds, found before anything is written.
    static EngineError cellTooLong(const QString& sheet, int row, const QString& field,
                                   qint64 length, qint64 maxLength);

    // `activity` says what was being read or built, e.g. "读取文件“a.xls”的工作表“工资$”".
    static EngineError outOfMemory(const QString& activity);
    // outOfMemory while reading the input file at `path`.
    static EngineError outOfMemoryReading(const QString& path);
    // Runs `work`, turning an exhausted memory into outOfMemory(activity).
    template <typename Work> static auto guardMemory(const QString& activity, Work&& work)
    {
        try {
            return work();
        } catch (const std::bad_alloc&) {
            throw outOfMemory(activity);
        }
    }

    // Writing files. The reason is the system's, in words (see reasonOfErrno); a full disk
    // gets its own kind.
    static EngineError cannotSave(const QString& path, const QString& reason,
                                  ErrorKind kind = ErrorKind::WriteFailed);
    static EngineError cannotSave(const QString& path, int errorNumber);
    static EngineError cannotWriteReport(const QString& path, const QString& reason,
                                         ErrorKind kind = ErrorKind::WriteFailed);
    static EngineError cannotWriteStandardOutput(int errorNumber);

    // The user's words for a file-system error number met while reading or writing a file.
    static QString reasonOfErrno(int errorNumber, FileAccess access = FileAccess::Write);
    static ErrorKind kindOfErrno(int errorNumber);

private:
    ErrorKind m_kind;
    QString m_message;
};
