#include "source/EngineError.h"

#include <QDir>
#include <cerrno>
#include <cstring>

namespace {

// Shows a path with the platform's own separators: backslashes on Windows, unchanged elsewhere. It
// is for display only; callers pass the path unconverted.
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

EngineError EngineError::fileMissing(const QString& path)
{
    return {ErrorKind::FileMissing,
            QStringLiteral("文件“%1”不存在，请检查文件名和所在的文件夹。").arg(native(path))};
}

EngineError EngineError::fileUnreadable(const QString& path, const QString& reason)
{
    // Both values go in through one arg() call, which substitutes in a single pass. With chained
    // calls, a file named "a%2.xls" would get the reason inserted into its name as well.
    return {ErrorKind::FileUnreadable,
            QStringLiteral("无法读取文件“%1”：%2").arg(native(path), reason)};
}

EngineError EngineError::notWorkbook(const QString& path)
{
    return {ErrorKind::NotWorkbook,
            QStringLiteral("文件“%1”不是 Excel 工作簿（.xls 或 .xlsx）。").arg(native(path))};
}

EngineError EngineError::oldFormat(const QString& path)
{
    return {ErrorKind::OldFormat,
            QStringLiteral("文件“%1”是 Excel 2.x–4.x 的旧格式工作表，本程序只读取 Excel 5.0/95 "
                           "及以后的 .xls 工作簿。请在 Excel 中另存为新格式后再试。")
                .arg(native(path))};
}

EngineError EngineError::sheetsNotRead(const QString& path)
{
    return {ErrorKind::Other,
            QStringLiteral("工作簿“%1”只为列出工作表名而打开，不能读取工作表。").arg(native(path))};
}

EngineError EngineError::encrypted(const QString& path)
{
    return {ErrorKind::Encrypted,
            QStringLiteral("工作簿“%1”已加密（设有打开密码），本程序不能读取加密的工作簿。"
                           "请在 Excel 中取消密码并另存后再试。")
                .arg(native(path))};
}

EngineError EngineError::damaged(const QString& path, const QString& what)
{
    return {ErrorKind::Damaged,
            QStringLiteral("文件“%1”已损坏，无法读取：%2。").arg(native(path), what)};
}

EngineError EngineError::changedWhileOpen(const QString& path)
{
    // Shares its kind with cannotOpen and cannotRead, so only the wording tells this case apart.
    return {ErrorKind::FileUnreadable,
            QStringLiteral("文件“%1”在打开之后被别的程序改写了，请重新打开。").arg(native(path))};
}

EngineError EngineError::cannotOpen(const QString& path, int errorNumber)
{
    // Read must be passed explicitly because reasonOfErrno defaults to Write; without it EACCES
    // would be reported as a lack of write permission.
    return {ErrorKind::FileUnreadable,
            QStringLiteral("无法打开文件“%1”：%2。")
                .arg(native(path), reasonOfErrno(errorNumber, FileAccess::Read))};
}

EngineError EngineError::cannotRead(const QString& path, int errorNumber)
{
    return {ErrorKind::FileUnreadable,
            QStringLiteral("读取文件“%1”失败：%2。")
                .arg(native(path), reasonOfErrno(errorNumber, FileAccess::Read))};
}

EngineError EngineError::sheetMissing(const QString& workbook, const QString& sheet,
                                      const QStringList& available)
{
    QString text = QStringLiteral("工作簿“%1”中没有工作表“%2”。").arg(native(workbook), sheet);
    // With no names to offer, the message ends after the first sentence.
    if (!available.isEmpty())
        text += QStringLiteral("它的工作表有：%1").arg(available.join(QStringLiteral("、")));
    return {ErrorKind::SheetMissing, text};
}

EngineError EngineError::fieldNotFound(const QString& field)
{
    return {ErrorKind::FieldMissing, QStringLiteral("Field '%1' not found").arg(field)};
}

EngineError EngineError::keyFieldMissing(const QString& sheet, const QString& field,
                                         const QString& headerNote)
{
    // The note sits directly between the closing quote and the comma, so an empty one leaves no
    // gap and a given one must bring its own brackets.
    return {ErrorKind::FieldMissing,
            QStringLiteral("工作表“%1”中没有关联字段“%2”%3，请检查关联字段名。")
                .arg(sheet, field, headerNote)};
}

EngineError EngineError::fieldMissing(const QString& sheet, const QString& field,
                                      const QString& headerNote)
{
    return {
        ErrorKind::FieldMissing,
        QStringLiteral("工作表“%1”中没有字段“%2”%3，请检查字段名。").arg(sheet, field, headerNote)};
}

EngineError EngineError::tableTooTall(const QString& table, qint64 lastRow, qint64 maxRows)
{
    // Expects lastRow above maxRows, as the excess is their plain difference: row 70000 against
    // 65536 gives 4464 rows too many.
    return {ErrorKind::ResultTooLarge,
            QStringLiteral("%1需要写到第 %2 行，比工作表最多的 %3 行多出 %4 行，无法生成。"
                           "请把工作表拆小后再试。")
                .arg(table)
                .arg(lastRow)
                .arg(maxRows)
                .arg(lastRow - maxRows)};
}

EngineError EngineError::tableTooWide(const QString& table, qint64 columns, qint64 maxColumns)
{
    return {ErrorKind::ResultTooLarge,
            QStringLiteral("%1需要 %2 列，比工作表最多的 %3 列多出 %4 列，无法生成。"
                           "请检查工作表中远处是否有多余的单元格，或减少字段后再试。")
                .arg(table)
                .arg(columns)
                .arg(maxColumns)
                .arg(columns - maxColumns)};
}

EngineError EngineError::cellTooLong(const QString& sheet, int row, const QString& field,
                                     qint64 length, qint64 maxLength)
{
    return {ErrorKind::ResultTooLarge,
            QStringLiteral("工作表“%1”第 %2 行字段“%3”的内容有 %4 个字符，超过一个单元格最多的 "
                           "%5 个字符，无法写入输出工作簿。请缩短该单元格后再试。")
                .arg(sheet)
                .arg(row)
                .arg(field)
                .arg(length)
                .arg(maxLength)};
}

EngineError EngineError::outOfMemory(const QString& activity)
{
    // The activity follows "无法" directly, so it has to be a verb phrase without a final stop.
    return {
        ErrorKind::OutOfMemory,
        QStringLiteral("内存不足：无法%1。请关闭其他程序，或把工作簿拆小后再试。").arg(activity)};
}

EngineError EngineError::outOfMemoryReading(const QString& path)
{
    return outOfMemory(QStringLiteral("读取文件“%1”").arg(native(path)));
}

EngineError EngineError::cannotSave(const QString& path, const QString& reason, ErrorKind kind)
{
    // Nothing follows the reason here, so it ends the message and supplies any closing punctuation
    // itself.
    return {kind, QStringLiteral("无法保存“%1”：%2").arg(native(path), reason)};
}

EngineError EngineError::cannotSave(const QString& path, int errorNumber)
{
    return cannotSave(path, reasonOfErrno(errorNumber), kindOfErrno(errorNumber));
}

EngineError EngineError::cannotWriteReport(const QString& path, const QString& reason,
                                           ErrorKind kind)
{
    return {kind, QStringLiteral("无法写入匹配报告“%1”：%2").arg(native(path), reason)};
}

EngineError EngineError::cannotWriteStandardOutput(int errorNumber)
{
    return {kindOfErrno(errorNumber),
            QStringLiteral("无法写入标准输出：%1").arg(reasonOfErrno(errorNumber))};
}

// Returns a phrase without a final stop, since some callers' templates add one.
QString EngineError::reasonOfErrno(int errorNumber, FileAccess access)
{
    const bool reading = access == FileAccess::Read;
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return reading ? QStringLiteral("没有读取它的权限") : QStringLiteral("没有写入权限");
    case ENOSPC:
    // An exhausted disk quota reads like a full disk; kindOfErrno pairs the two in the same way.
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EFBIG:
        return QStringLiteral("文件超出了系统允许的大小");
    case EROFS:
        return QStringLiteral("文件系统只读");
    case ENOENT:
        return reading ? QStringLiteral("文件不存在") : QStringLiteral("路径不存在");
    case ENOTDIR:
        // When reading, a path that runs through something other than a folder simply means that
        // the file does not exist.
        return reading ? QStringLiteral("文件不存在") : QStringLiteral("路径中有一部分不是文件夹");
    case EISDIR:
        return reading ? QStringLiteral("这是一个文件夹，不是文件")
                       : QStringLiteral("同名的文件夹已存在");
    case ENAMETOOLONG:
        return reading ? QStringLiteral("路径太长") : QStringLiteral("文件名太长");
    case ELOOP:
        return reading ? QStringLiteral("符号链接层数过多（可能成环）")
                       : QStringLiteral("符号链接形成了循环");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("同时打开的文件太多");
    case EPIPE:
        return QStringLiteral("读取的一方已经关闭");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case ENOMEM:
        return QStringLiteral("内存不足");
    default:
        // An unlisted number is shown bare when reading; when writing, the system's own text is
        // decoded from the local 8-bit encoding.
        return reading ? QStringLiteral("系统错误 %1").arg(errorNumber)
                       : QString::fromLocal8Bit(std::strerror(errorNumber));
    }
}

ErrorKind EngineError::kindOfErrno(int errorNumber)
{
    // Used for write failures only: ENOSPC gives DiskFull, while EACCES falls through to
    // WriteFailed.
    return errorNumber == ENOSPC || errorNumber == EDQUOT ? ErrorKind::DiskFull
           : errorNumber == ENOMEM                        ? ErrorKind::OutOfMemory
                                                          : ErrorKind::WriteFailed;
}
