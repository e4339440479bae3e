#include "output/LibxlsxwriterSave.h"

#include "output/OutputWorkbook.h"
#include "source/EngineError.h"
#include "source/TextForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>
#include <xlsxwriter.h>
#if __has_include(<minizip/unzip.h>)
#include <minizip/unzip.h>
#define QINGHE_CHECK_ARCHIVE 1
#endif

namespace {

// An .xlsx cell holds at most this many UTF-16 units.
constexpr qsizetype MaxCellText = 32767;

QString reasonOf(lxw_error error)
{
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("内存不足");
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("无法创建文件");
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("无法使用临时文件");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("写入文件失败");
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        return QStringLiteral("文件太大，超出 xlsx 的容量");
    default:
        return QString::fromUtf8(lxw_strerror(error));
    }
}

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw EngineError::cannotSave(path, reason);
}

[[noreturn]] void fail(const QString& path, int error)
{
    throw EngineError::cannotSave(path, error);
}

// The temporary file beside the target; removed unless it was renamed into place.
class TemporaryFile
{
public:
    TemporaryFile(const QString& target, const QString& folder)
    {
        // Created exclusively, so that an unlucky name clash never overwrites a stranger's
        // file, and right away, so that a folder we cannot write to fails before the work.
        // Shortened, so that a target name near the file system's limit still gets one.
        const QString base = QFileInfo(target).fileName().left(64);
        for (int attempt = 0; attempt < 16; ++attempt) {
            m_path = QStringLiteral("%1/.~%2.%3.tmp")
                         .arg(folder, base)
                         .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            const int fd = ::open(QFile::encodeName(m_path).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            if (errno != EEXIST)
                break;
        }
        const int error = errno;
        m_path.clear();
        fail(target, error);
    }
    ~TemporaryFile()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const QString& path() const { return m_path; }
    void release() { m_path.clear(); }

private:
    QString m_path;
};

// Owns the libxlsxwriter workbook until it is closed, so that an error midway frees it.
class XlsxHandle
{
public:
    explicit XlsxHandle(lxw_workbook* workbook) : m_workbook(workbook) {}
    ~XlsxHandle()
    {
        if (m_workbook)
            lxw_workbook_free(m_workbook);
    }
    XlsxHandle(const XlsxHandle&) = delete;
    XlsxHandle& operator=(const XlsxHandle&) = delete;

    lxw_workbook* get() const { return m_workbook; }
    lxw_error close()
    {
        lxw_workbook* workbook = m_workbook;
        m_workbook = nullptr;
        return workbook_close(workbook); // frees it whatever the outcome
    }

private:
    lxw_workbook* m_workbook;
};

lxw_format* numberFormat(lxw_workbook* workbook, const char* code)
{
    lxw_format* format = workbook_add_format(workbook);
    if (format)
        format_set_num_format(format, code);
    return format;
}

struct Formats
{
    lxw_workbook* workbook = nullptr;
    lxw_format* text = nullptr;     // "@"
    lxw_format* date = nullptr;     // a date without a time
    lxw_format* dateTime = nullptr; // a date with its time
    lxw_format* time = nullptr;     // a time of day (serial below 1)
    // "0", "0.0", "0.00"…: a number shown with the decimals of its text form, made at first
    // use so that a workbook without such cells keeps its styles as they were.
    std::map<int, lxw_format*> decimals;
    // A filled cell needs a format of its own that repeats its number format; made once per
    // number format and colour.
    std::map<std::pair<lxw_format*, quint32>, lxw_format*> filled;

    static QByteArray decimalsCode(int places)
    {
        return places == 0 ? QByteArray("0") : "0." + QByteArray(places, '0');
    }

    // The format that shows the number as its text form does; nullptr (General) for a text
    // form in scientific notation, which General shows alike but for the exponent's sign.
    lxw_format* textFormOf(double number, const QString& path)
    {
        const QString shown = numberText(number);
        if (shown.contains(QLatin1Char('E')))
            return nullptr;
        const qsizetype point = shown.indexOf(QLatin1Char('.'));
        const int places = point < 0 ? 0 : int(shown.size() - point - 1);
        lxw_format*& format = decimals[places];
        if (!format) {
            format = numberFormat(workbook, decimalsCode(places).constData());
            if (!format)
                fail(path, reasonOf(LXW_ERROR_MEMORY_MALLOC_FAILED));
        }
        return format;
    }

    lxw_format* withFill(lxw_format* base, quint32 rgb)
    {
        if (rgb == OutputWorkbook::NoFill)
            return base;
        lxw_format*& format = filled[{base, rgb}];
        if (!format) {
            format = workbook_add_format(workbook);
            if (!format)
                return base;
            if (base == text)
                format_set_num_format_index(format, 49);
            else if (base == date)
                format_set_num_format(format, "yyyy/m/d");
            else if (base == dateTime)
                format_set_num_format(format, "yyyy/m/d h:mm:ss");
            else if (base == time)
                format_set_num_format(format, "h:mm:ss");
            for (const auto& [places, shown] : decimals)
                if (base && base == shown)
                    format_set_num_format(format, decimalsCode(places).constData());
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, lxw_color_t(rgb));
        }
        return format;
    }
};

// Dates show as dates, also in a text-format cell: the two cannot be combined, and a serial
// number shown as text would hide the date the source sheet holds.
lxw_format* dateFormat(const Formats& formats, double serial)
{
    const double seconds = std::round(serial * 86400.0);
    if (serial >= 0 && seconds < 86400.0)
        return formats.time;
    return std::fmod(seconds, 86400.0) == 0 ? formats.date : formats.dateTime;
}

// Spreadsheets read _xHHHH_ in a cell text as the escaped character U+HHHH (libxlsxwriter
// writes control characters that way). A text that holds such a sequence literally would come
// back changed, so its underscore is escaped itself, as _x005F_. The non-characters U+FFFE
// and U+FFFF, which XML forbids and libxlsxwriter passes through, go in the same form.
QByteArray cellText(const QString& text)
{
    const auto nonCharacter = [](QChar c) { return c.unicode() >= 0xFFFE; };
    if (!text.contains(QLatin1String("_x")) && std::none_of(text.begin(), text.end(), nonCharacter))
        return text.toUtf8();
    const auto escapeAt = [&text](qsizetype i) {
        if (i + 6 >= text.size() || text.at(i + 1) != QLatin1Char('x') ||
            text.at(i + 6) != QLatin1Char('_'))
            return false;
        for (qsizetype k = i + 2; k < i + 6; ++k)
            if (!std::isxdigit(static_cast<unsigned char>(text.at(k).toLatin1())))
                return false;
        return true;
    };
    QString escaped;
    escaped.reserve(text.size() + 7);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('_') && escapeAt(i))
            escaped += QLatin1String("_x005F_");
        else if (nonCharacter(text.at(i)))
            escaped +=
                QStringLiteral("_x%1_").arg(QString::number(text.at(i).unicode(), 16).toUpper());
        else
            escaped += text.at(i);
    }
    return escaped.toUtf8();
}

void writeCell(lxw_worksheet* sheet, Formats& formats, int row, int column, const OutputCell& cell,
               quint32 fill, const QString& path)
{
    const lxw_row_t r = lxw_row_t(row - 1);
    const lxw_col_t c = lxw_col_t(column - 1);
    lxw_format* format = formats.withFill(cell.textFormat ? formats.text : nullptr, fill);
    const CellValue& v = cell.value;
    lxw_error error = LXW_NO_ERROR;
    switch (v.kind) {
    case ValueKind::Absent:
        if (format)
            error = worksheet_write_blank(sheet, r, c, format);
        break;
    case ValueKind::Text:
    case ValueKind::Error:
        // An error value keeps its display text; a cell written from a program cannot hold
        // the error itself without a formula. Control characters, which XML cannot carry,
        // libxlsxwriter writes in the _xHHHH_ form that spreadsheets decode.
        if (v.text.size() > MaxCellText)
            fail(path, QStringLiteral("第 %1 行第 %2 列的文字有 %3 个字符，超过单元格上限 %4")
                           .arg(row)
                           .arg(column)
                           .arg(v.text.size())
                           .arg(MaxCellText));
        error = worksheet_write_string(sheet, r, c, cellText(v.text).constData(), format);
        break;
    case ValueKind::Number:
        if (std::isfinite(v.number))
            error = worksheet_write_number(
                sheet, r, c, v.number,
                cell.numberForm ? formats.withFill(formats.textFormOf(v.number, path), fill)
                                : format);
        else
            error = worksheet_write_string(sheet, r, c, "#NUM!", format);
        break;
    case ValueKind::DateTime:
        if (std::isfinite(v.number))
            error = worksheet_write_number(sheet, r, c, v.number,
                                           formats.withFill(dateFormat(formats, v.number), fill));
        else
            error = worksheet_write_string(sheet, r, c, "#NUM!", format);
        break;
    case ValueKind::Boolean:
        error = worksheet_write_boolean(sheet, r, c, v.boolean() ? 1 : 0, format);
        break;
    }
    if (error != LXW_NO_ERROR)
        fail(path,
             QStringLiteral("第 %1 行第 %2 列：%3").arg(row).arg(column).arg(reasonOf(error)));
}

void writeSheet(lxw_workbook* workbook, Formats& formats, const OutputWorkbook& source, int sheet,
                const QString& path)
{
    lxw_worksheet* target =
        workbook_add_worksheet(workbook, source.sheetName(sheet).toUtf8().constData());
    if (!target)
        fail(path, QStringLiteral("无法建立工作表“%1”").arg(source.sheetName(sheet)));
    const int lastColumn = source.lastColumn(sheet);
    for (int column = 1; column <= lastColumn; ++column) {
        const double width = source.columnWidth(sheet, column);
        if (width > 0)
            worksheet_set_column(target, lxw_col_t(column - 1), lxw_col_t(column - 1), width,
                                 nullptr);
    }
    // Row after row, as the constant-memory mode requires.
    const int lastRow = source.lastRow(sheet);
    for (int row = source.firstRow(sheet); row >= 1 && row <= lastRow; ++row) {
        const std::span<const OutputCell> cells = source.rowCells(sheet, row);
        const bool fills = source.hasFills(sheet);
        for (size_t c = 0; c < cells.size(); ++c)
            if (cells[c].isUsed())
                writeCell(target, formats, row, int(c + 1), cells[c],
                          fills ? source.cellFill(sheet, row, int(c + 1)) : OutputWorkbook::NoFill,
                          path);
    }
}

#ifdef QINGHE_CHECK_ARCHIVE
// libxlsxwriter does not check its writes to the worksheet files it buffers in the folder: a
// full disk or a file size limit there truncates a worksheet and the save still reports
// success. So the finished file is read once, every part inflated (which checks its CRC), and
// each part must end where its XML ends.
bool archiveComplete(const QByteArray& file, int sheetCount)
{
    unzFile zip = unzOpen64(file.constData());
    if (!zip)
        return false;
    std::vector<char> buffer(1 << 18);
    int sheetsSeen = 0;
    bool complete = true;
    for (int rc = unzGoToFirstFile(zip); complete && rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK) {
            complete = false;
            break;
        }
        QByteArray tail;
        quint64 total = 0;
        int n;
        while ((n = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()))) > 0) {
            total += quint64(n);
            tail =
                (tail + QByteArray(buffer.data() + std::max(0, n - 32), std::min(n, 32))).right(32);
        }
        complete = unzCloseCurrentFile(zip) == UNZ_OK && n == 0 && total == info.uncompressed_size;
        const QByteArray part(name);
        tail = tail.trimmed();
        if (part.endsWith(".xml") || part.endsWith(".rels"))
            complete = complete && tail.endsWith('>');
        if (part.startsWith("xl/worksheets/sheet") && part.endsWith(".xml")) {
            ++sheetsSeen;
            complete = complete && tail.endsWith("</worksheet>");
        }
    }
    unzClose(zip);
    return complete && sheetsSeen == sheetCount;
}
#endif

} // namespace

void SaveWorkbookWithLibxlsxwriter(const OutputWorkbook& workbook, const QString& path)
{
    if (path.isEmpty())
        throw EngineError(ErrorKind::BadTarget, QStringLiteral("无法保存：没有给出文件名"));
    QString target = path;
    const QFileInfo given(path);
    // Saving through a link replaces the file it points to, not the link.
    if (given.isSymLink() && !given.symLinkTarget().isEmpty())
        target = given.symLinkTarget();
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.exists())
        fail(path, QStringLiteral("文件夹“%1”不存在").arg(QDir::toNativeSeparators(folder)));
    if (!folderInfo.isDir())
        fail(path, QStringLiteral("“%1”不是文件夹").arg(QDir::toNativeSeparators(folder)));
    if (info.isDir())
        fail(path, QStringLiteral("同名的文件夹已存在"));
    // The rename would replace a write-protected file as readily as any other; keep the
    // protection its owner gave it.
    if (info.exists() && ::access(QFile::encodeName(target).constData(), W_OK) != 0)
        fail(path, QStringLiteral("文件是只读的"));

    TemporaryFile temporary(path, folder);
    const QByteArray temporaryName = QFile::encodeName(temporary.path());
    QByteArray temporaryFolder = QFile::encodeName(folder);

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = temporaryFolder.data();
    XlsxHandle xlsx(workbook_new_opt(temporaryName.constData(), &options));
    if (!xlsx.get())
        fail(path, reasonOf(LXW_ERROR_MEMORY_MALLOC_FAILED));

    Formats formats;
    formats.workbook = xlsx.get();
    // The built-in text format (49, "@"), which spreadsheets list as "Text".
    formats.text = workbook_add_format(xlsx.get());
    if (formats.text)
        format_set_num_format_index(formats.text, 49);
    formats.date = numberFormat(xlsx.get(), "yyyy/m/d");
    formats.dateTime = numberFormat(xlsx.get(), "yyyy/m/d h:mm:ss");
    formats.time = numberFormat(xlsx.get(), "h:mm:ss");
    if (!formats.text || !formats.date || !formats.dateTime || !formats.time)
        fail(path, reasonOf(LXW_ERROR_MEMORY_MALLOC_FAILED));

    for (int sheet = 0; sheet < workbook.sheetCount(); ++sheet)
        writeSheet(xlsx.get(), formats, workbook, sheet, path);

    errno = 0;
    const lxw_error closed = xlsx.close();
    if (closed != LXW_NO_ERROR) {
        if (errno != 0)
            fail(path, errno);
        fail(path, reasonOf(closed));
    }

#ifdef QINGHE_CHECK_ARCHIVE
    if (!archiveComplete(temporaryName, workbook.sheetCount()))
        throw EngineError::cannotSave(path, QStringLiteral("写入的文件不完整，磁盘空间可能不足"),
                                      ErrorKind::DiskFull);
#endif

    // On disk before it takes the target's place: a crash right after the rename must not
    // leave an empty file where the old one was.
    const int fd = ::open(temporaryName.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        fail(path, error);
    }
    ::close(fd);
    if (info.exists())
        QFile::setPermissions(temporary.path(), QFile::permissions(target));
    if (std::rename(temporaryName.constData(), QFile::encodeName(target).constData()) != 0)
        fail(path, errno);
    temporary.release();
}
