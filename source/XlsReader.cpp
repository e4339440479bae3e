// The .xls reader: a compound file holding a BIFF8 (Excel 97-2003) or BIFF5 (Excel 5.0/95)
// workbook stream. The workbook globals (sheet list, shared strings, formats, date system,
// code page) are parsed once when the file is opened; a worksheet substream is decoded when
// it is asked for. Every read is checked against the record it belongs to.

#include "source/CellBudget.h"
#include "source/CompoundFile.h"
#include "source/EngineError.h"
#include "source/NumberFormat.h"
#include "source/RawSheet.h"

#include "source/platform/Platform.h"

#include <QDir>
#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <optional>

namespace {

enum RecordType : quint16
{
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kWsBool = 0x0081,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kMergedCells = 0x00E5,
    kDimension = 0x0200,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kArray = 0x0221,
    kTable = 0x0236,
    kRk = 0x027E,
    kFormat = 0x041E,
    kShrFmla = 0x04BC,
    kBof = 0x0809,
};

// Version bytes of BOF: BIFF2 0x0009, BIFF3 0x0209, BIFF4 0x0409, BIFF5/8 0x0809.
bool isAnyBof(quint16 type)
{
    return type == 0x0009 || type == 0x0209 || type == 0x0409 || type == 0x0809;
}

// A read past the end of the record (and its CONTINUE records) it belongs to.
struct Truncated
{
};

QString errorText(quint8 code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    default:
        return QStringLiteral("#N/A");
    }
}

double rkValue(quint32 rk)
{
    double v;
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100 : v;
}

// 8-bit text of BIFF5 files, in the workbook's code page.
class CodePageDecoder
{
public:
    void setCodePage(int codePage) { m_decoder.setCodePage(meantCodePage(codePage)); }
    QString decode(const uchar* p, qsizetype n)
    {
        bool ascii = true;
        for (qsizetype i = 0; i < n && ascii; ++i)
            ascii = p[i] < 0x80;
        if (ascii)
            return QString::fromLatin1(reinterpret_cast<const char*>(p), n);
        return m_decoder.decode(QByteArrayView(p, n));
    }

private:
    // The code page a CODEPAGE record's value stands for; those not known to be read right
    // are read as 1252 on every system alike.
    static int meantCodePage(int cp)
    {
        switch (cp) {
        case 367:
        case 1200: // "UTF-16" in a BIFF5 file is a writer's mistake; bytes are 8-bit
        case 32769:
            return 1252;
        case 32768:
            return 10000;
        case 932:
        case 936:
        case 949:
        case 950:
        case 10000:
        case 10006:
        case 10007:
        case 10029:
        case 10081:
        case 874:
            return cp;
        default:
            if ((cp >= 1250 && cp <= 1258) || (cp >= 437 && cp <= 869))
                return cp;
            return 1252;
        }
    }
    platform::CodePageDecoder m_decoder;
};

// The bytes of one record, possibly followed by those of its CONTINUE records. `ends` holds
// where each piece ends; a BIFF8 string whose characters run into the next piece starts
// there again with an option byte of its own (the characters may switch between 8 and 16
// bits at that point).
class RecordReader
{
public:
    RecordReader(const uchar* data, qsizetype size, const std::vector<qsizetype>* ends = nullptr)
        : m_data(data), m_size(size), m_ends(ends)
    {
    }
    qsizetype remaining() const { return m_size - m_pos; }
    quint8 u8()
    {
        need(1);
        return m_data[m_pos++];
    }
    quint16 u16()
    {
        need(2);
        const quint16 v = qFromLittleEndian<quint16>(m_data + m_pos);
        m_pos += 2;
        return v;
    }
    quint32 u32()
    {
        need(4);
        const quint32 v = qFromLittleEndian<quint32>(m_data + m_pos);
        m_pos += 4;
        return v;
    }
    double f64()
    {
        need(8);
        double v;
        const quint64 bits = qFromLittleEndian<quint64>(m_data + m_pos);
        std::memcpy(&v, &bits, sizeof v);
        m_pos += 8;
        return v;
    }
    void skip(quint64 n)
    {
        if (n > quint64(remaining()))
            throw Truncated{};
        m_pos += qsizetype(n);
    }
    const uchar* take(qsizetype n)
    {
        need(n);
        const uchar* p = m_data + m_pos;
        m_pos += n;
        return p;
    }

    // A BIFF8 string: a character count of `countBytes` bytes, option byte, optional rich-text
    // run count and phonetic block size, the characters, then the runs and the block.
    QString unicodeString(int countBytes)
    {
        QString text;
        unicodeString(countBytes, text);
        return text;
    }
    // The same into `text`, whose room is reused: for reading many strings in a row.
    void unicodeString(int countBytes, QString& text)
    {
        const quint32 count = countBytes == 1 ? u8() : u16();
        quint8 options = u8();
        const quint16 runs = (options & 0x08) ? u16() : 0;
        const quint32 extSize = (options & 0x04) ? u32() : 0;
        text.resize(qsizetype(count));
        QChar* out = text.data();
        quint32 left = count;
        while (left > 0) {
            const qsizetype pieceEnd = currentPieceEnd();
            const bool wide = options & 0x01;
            const qsizetype fit = wide ? (pieceEnd - m_pos) / 2 : pieceEnd - m_pos;
            const quint32 n = quint32(std::min<qsizetype>(fit, left));
            if (wide) {
                for (quint32 i = 0; i < n; ++i)
                    out[i] = QChar(qFromLittleEndian<quint16>(m_data + m_pos + 2 * i));
                m_pos += 2 * qsizetype(n);
            } else {
                for (quint32 i = 0; i < n; ++i)
                    out[i] = QChar(m_data[m_pos + i]);
                m_pos += n;
            }
            out += n;
            left -= n;
            if (left > 0) {
                if (pieceEnd >= m_size)
                    throw Truncated{};
                m_pos = pieceEnd; // an odd byte left over in a 16-bit run is dropped
                options = m_data[m_pos++];
            }
        }
        skip(4 * quint64(runs));
        skip(extSize);
    }

private:
    void need(qsizetype n) const
    {
        if (n > m_size - m_pos)
            throw Truncated{};
    }
    // End of the piece that holds the last byte read: a string that has read its header up
    // to a piece's very end continues its characters in the next piece, after an option byte.
    qsizetype currentPieceEnd()
    {
        if (!m_ends)
            return m_size;
        while (m_piece + 1 < m_ends->size() && (*m_ends)[m_piece] < m_pos)
            ++m_piece;
        return std::min((*m_ends)[m_piece], m_size);
    }

    const uchar* m_data;
    qsizetype m_size;
    const std::vector<qsizetype>* m_ends;
    qsizetype m_pos = 0;
    size_t m_piece = 0;
};

struct Record
{
    quint16 type = 0;
    quint16 size = 0;
    const uchar* data = nullptr;
    qsizetype offset = 0; // of its header in the stream
};

// Walks the records of the workbook stream from a given offset. The stream is read from the
// file a window at a time, so that a sheet's records are never in memory all at once; a
// window reaches no further than `expectedEnd` (where the next substream starts) unless a
// record runs on past it.
class RecordStream
{
public:
    RecordStream(const CompoundStream& stream, qint64 offset, qint64 expectedEnd)
        : m_stream(stream), m_size(qint64(stream.size())), m_pos(offset), m_windowStart(offset),
          m_keepFrom(offset), m_expectedEnd(expectedEnd)
    {
    }
    // False at the end of the stream (a few stray bytes after the last record included);
    // a record that runs past the end throws Truncated.
    bool next(Record& r)
    {
        if (m_pos < 0 || m_size - m_pos < 4)
            return false;
        m_keepFrom = m_pos; // the record before is done with
        const uchar* header = at(m_pos, 4);
        r.offset = m_pos;
        r.type = qFromLittleEndian<quint16>(header);
        r.size = qFromLittleEndian<quint16>(header + 2);
        if (r.size > m_size - m_pos - 4)
            throw Truncated{};
        r.data = at(m_pos, 4 + qint64(r.size)) + 4;
        m_pos += 4 + r.size;
        return true;
    }
    // Looks at the next record's type; the record just read stays readable, though it may
    // have moved (find it again by its offset).
    bool continues()
    {
        return m_size - m_pos >= 4 && qFromLittleEndian<quint16>(at(m_pos, 4)) == kContinue;
    }
    // A reader over the record just read and the CONTINUE records after it, which are
    // consumed. `buffer` and `ends` are reused storage.
    RecordReader withContinues(const Record& first, std::vector<uchar>& buffer,
                               std::vector<qsizetype>& ends)
    {
        ends.clear();
        const bool more = continues();
        const uchar* data = at(first.offset + 4, first.size);
        if (!more)
            return RecordReader(data, first.size);
        buffer.assign(data, data + first.size);
        ends.push_back(qsizetype(buffer.size()));
        Record c;
        while (continues() && next(c)) {
            buffer.insert(buffer.end(), c.data, c.data + c.size);
            ends.push_back(qsizetype(buffer.size()));
        }
        return RecordReader(buffer.data(), qsizetype(buffer.size()), &ends);
    }

private:
    // What one read from the file asks for at least (unless the substream ends sooner).
    static constexpr qint64 kWindowBytes = 256 << 10;
    // The most a window keeps when it moves on: a whole record (4 + 65,535 bytes) and the
    // header of the next.
    static constexpr qint64 kMostKept = 4 + 65535 + 4;

    // [pos, pos + count) of the stream, which lies within it, in the window. Reading is
    // sequential: `pos` is never before m_keepFrom, which is never before the window.
    const uchar* at(qint64 pos, qint64 count)
    {
        if (pos + count > m_windowStart + m_windowSize)
            slide(pos + count);
        return m_window.get() + (pos - m_windowStart);
    }
    // Moves the window on to reach `until`, keeping what lies from m_keepFrom.
    void slide(qint64 until)
    {
        const qint64 windowEnd = m_windowStart + m_windowSize;
        const qint64 kept = windowEnd - m_keepFrom;
        const qint64 needed = until - windowEnd;
        const qint64 ahead = windowEnd < m_expectedEnd
                                 ? std::min(kWindowBytes, m_expectedEnd - windowEnd)
                                 : kWindowBytes;
        const qint64 count = std::min(std::max(needed, ahead), m_size - windowEnd);
        if (kept + count > m_capacity) {
            // Once, at the first read: the largest window this walk can need, or the rest of
            // the stream where that is less.
            const qint64 capacity =
                std::max(kept + count, std::min(kWindowBytes + kMostKept, m_size - m_keepFrom));
            std::unique_ptr<uchar[]> window(new uchar[size_t(capacity)]);
            if (kept > 0)
                std::memcpy(window.get(), m_window.get() + (m_keepFrom - m_windowStart),
                            size_t(kept));
            m_window = std::move(window);
            m_capacity = capacity;
        } else if (kept > 0) {
            std::memmove(m_window.get(), m_window.get() + (m_keepFrom - m_windowStart),
                         size_t(kept));
        }
        m_stream.read(quint64(windowEnd), reinterpret_cast<char*>(m_window.get() + kept), count);
        m_windowStart = m_keepFrom;
        m_windowSize = kept + count;
    }

    const CompoundStream& m_stream;
    qint64 m_size;
    qint64 m_pos;
    std::unique_ptr<uchar[]> m_window;
    qint64 m_capacity = 0;
    qint64 m_windowStart; // stream offset of the window's first byte
    qint64 m_windowSize = 0;
    qint64 m_keepFrom; // the start of the record still in use
    qint64 m_expectedEnd;
};

class XlsWorkbook final : public WorkbookFile
{
public:
    XlsWorkbook(CompoundStream stream, const QString& path, WorkbookUse use)
        : m_stream(std::move(stream)), m_path(QDir::toNativeSeparators(path)), m_use(use)
    {
        try {
            readGlobals();
        } catch (const Truncated&) {
            fail(QStringLiteral("工作簿的全局数据不完整（记录被截断）"));
        }
    }

    std::vector<QString> worksheetNames() const override
    {
        std::vector<QString> names;
        names.reserve(m_sheets.size());
        for (const Sheet& s : m_sheets)
            names.push_back(s.name);
        return names;
    }

    RawSheet readSheet(int index) const override
    {
        if (m_use == WorkbookUse::SheetNames)
            throw EngineError::sheetsNotRead(m_path);
        if (index < 0 || size_t(index) >= m_sheets.size())
            throw EngineError(
                ErrorKind::SheetMissing,
                QStringLiteral("工作簿“%1”中没有第 %2 个工作表。").arg(m_path).arg(index + 1));
        const Sheet& sheet = m_sheets[size_t(index)];
        try {
            WorkbookCellCount::Reading reading(m_cellCount, size_t(index));
            RawSheet cells = decodeSheet(sheet, reading);
            reading.finish();
            return cells;
        } catch (const Truncated&) {
            throw EngineError(
                ErrorKind::Damaged,
                QStringLiteral("文件“%1”已损坏：工作表“%2”的数据不完整（记录被截断）。")
                    .arg(m_path, sheet.name));
        }
    }

    // Every read keeps its own state: the workbook's is never changed once it is open, and
    // the cell count is shared safely.
    bool readsSheetsAtOnce() const override { return true; }

private:
    struct Sheet
    {
        QString name;
        qsizetype offset = 0;
        qsizetype end = 0; // where the next substream starts, for sizing
    };

    [[noreturn]] void fail(const QString& what) const { throw EngineError::damaged(m_path, what); }

    [[noreturn]] void refuseOldVersion() const { throw EngineError::oldFormat(m_path); }

    void readGlobals()
    {
        RecordStream records(m_stream, 0, qint64(m_stream.size()));
        Record rec;
        if (!records.next(rec) || !isAnyBof(rec.type))
            fail(QStringLiteral("工作簿数据流不是以 BOF 记录开头"));
        if (rec.type != kBof)
            refuseOldVersion();
        {
            RecordReader r(rec.data, rec.size);
            const quint16 version = r.u16();
            const quint16 kind = r.remaining() >= 2 ? r.u16() : 0x0005;
            m_biff8 = version >= 0x0600;
            if (kind != 0x0005)
                fail(QStringLiteral("数据流开头不是工作簿全局数据"));
        }
        struct PendingSheet
        {
            qsizetype offset;
            quint8 type;
            QByteArray rawName; // BIFF5: decoded once the code page is known
            QString name;
        };
        std::vector<PendingSheet> pending;
        QHash<int, CellFormat> formatKinds;
        std::vector<quint16> xfFormats;
        int codePage = 1252;
        std::vector<uchar> buffer;
        std::vector<qsizetype> ends;
        bool ended = false;
        while (!ended && records.next(rec)) {
            RecordReader r(rec.data, rec.size);
            switch (rec.type) {
            case kEof:
                ended = true;
                break;
            case kFilePass:
                throw EngineError::encrypted(m_path);
            case kCodePage:
                codePage = r.u16();
                break;
            case kDateMode:
                m_1904 = r.u16() == 1;
                break;
            case kFormat: {
                const quint16 id = r.u16();
                const QString code = m_biff8 ? r.unicodeString(2) : QString();
                if (m_biff8) {
                    formatKinds.insert(id, CodeCellFormat(code));
                } else {
                    // The letters that make a date are ASCII in every code page.
                    const quint8 n = r.u8();
                    formatKinds.insert(id, CodeCellFormat(QString::fromLatin1(
                                               reinterpret_cast<const char*>(r.take(n)), n)));
                }
                break;
            }
            case kXf:
                r.skip(2);
                xfFormats.push_back(r.u16());
                break;
            case kBoundSheet: {
                PendingSheet s;
                s.offset = r.u32();
                r.skip(1); // visibility: hidden sheets are listed too
                s.type = r.u8();
                if (m_biff8) {
                    s.name = r.unicodeString(1);
                } else {
                    const quint8 n = r.u8();
                    s.rawName = QByteArray(reinterpret_cast<const char*>(r.take(n)), n);
                }
                pending.push_back(std::move(s));
                break;
            }
            case kSst: {
                if (m_use == WorkbookUse::SheetNames)
                    break;
                RecordReader sst = records.withContinues(rec, buffer, ends);
                readSharedStrings(sst);
                break;
            }
            default:
                break;
            }
        }

        m_codePage = codePage;
        CodePageDecoder names;
        names.setCodePage(codePage);
        m_xfKinds.resize(xfFormats.size());
        for (size_t i = 0; i < xfFormats.size(); ++i) {
            const auto it = formatKinds.constFind(xfFormats[i]);
            m_xfKinds[i] = it != formatKinds.constEnd() ? *it : BuiltinCellFormat(xfFormats[i]);
        }

        std::vector<qsizetype> starts;
        for (const PendingSheet& p : pending)
            starts.push_back(p.offset);
        starts.push_back(qsizetype(m_stream.size()));
        std::sort(starts.begin(), starts.end());
        for (PendingSheet& p : pending) {
            if (p.type != 0) // 1 macro sheet, 2 chart, 6 VBA module
                continue;
            if (!m_biff8)
                p.name = names.decode(reinterpret_cast<const uchar*>(p.rawName.constData()),
                                      p.rawName.size());
            if (!isWorksheetSubstream(p.offset))
                continue;
            Sheet sheet;
            sheet.name = p.name;
            sheet.offset = p.offset;
            const auto next = std::upper_bound(starts.begin(), starts.end(), p.offset);
            sheet.end = next == starts.end() ? p.offset : *next;
            m_sheets.push_back(std::move(sheet));
        }
    }

    // SST: total and unique counts, then the strings, running on through CONTINUE records.
    void readSharedStrings(RecordReader& r)
    {
        r.skip(4);
        const quint32 unique = r.u32();
        auto strings = std::make_shared<TextList>();
        // The declared count is not trusted for sizing: each string takes at least 3 bytes.
        strings->reserve(std::min<quint64>(unique, quint64(r.remaining()) / 3 + 1));
        const qint64 budget = WorkbookMemoryBudget();
        QString text; // one room for every string on its way into the list
        try {
            while (strings->size() < unique && r.remaining() > 0) {
                r.unicodeString(2, text);
                strings->add(text);
                if (WorkbookCellCount::cost(0, strings->unitCount()) > budget)
                    WorkbookCellCount::refuseSharedTexts(m_path);
            }
        } catch (const Truncated&) {
            // Strings read so far stay usable; a cell that refers to a lost one is reported.
        }
        m_cellCount.deliveredShared(strings->unitCount());
        strings->shrinkToFit();
        m_sst = std::move(strings);
    }

    // A BOUNDSHEET of type 0 is a worksheet or a dialog sheet; only the substream tells.
    bool isWorksheetSubstream(qsizetype offset) const
    {
        // Only the first records are looked at: read no more than those, if they are short.
        RecordStream records(m_stream, offset, offset + 8192);
        Record rec;
        try {
            if (!records.next(rec) || !isAnyBof(rec.type))
                return true; // reported when the sheet is read
            if (rec.size >= 4) {
                const quint16 kind = qFromLittleEndian<quint16>(rec.data + 2);
                if (kind == 0x0020 || kind == 0x0040 || kind == 0x0100)
                    return false;
            }
            // WSBOOL comes among the first records; a sheet without one is a worksheet.
            for (int n = 0; n < 200 && records.next(rec); ++n) {
                if (rec.type == kWsBool)
                    return !(rec.size >= 1 && (rec.data[0] & 0x10));
                if (rec.type == kDimension || rec.type == kEof || isAnyBof(rec.type))
                    return true;
            }
        } catch (const Truncated&) {
        }
        return true;
    }

    // A number cell as the sheet shows it: a date or a length of time where its format is
    // one. `v` becomes the serial then.
    // `shape` becomes a length of time's format shape.
    ValueKind numberKind(quint16 xf, double& v, quint8& shape) const
    {
        const CellFormat format = xf < m_xfKinds.size() ? m_xfKinds[xf] : CellFormat();
        const ValueKind kind = ShownKind(format.kind, m_1904, v);
        shape = kind == ValueKind::Duration ? format.shape : ElapsedShape::None;
        return kind;
    }

    // The number of a shared string in a sheet's text pool: its position in the table.
    quint32 sharedString(quint32 index, const Sheet& sheet) const
    {
        const size_t count = m_sst ? m_sst->size() : 0;
        if (index >= count)
            throw EngineError(
                ErrorKind::Damaged,
                QStringLiteral("文件“%1”已损坏：工作表“%2”引用了共享字符串表中不存在的第 %3 项"
                               "（共 %4 项）。")
                    .arg(m_path, sheet.name)
                    .arg(index + 1)
                    .arg(count));
        return index;
    }

    // `decoder`: a BIFF5 sheet's own, as sheets may be read on several threads at once.
    QString cellText(RecordReader& r, std::optional<CodePageDecoder>& decoder) const
    {
        if (m_biff8)
            return r.unicodeString(2);
        if (!decoder)
            decoder.emplace().setCodePage(m_codePage);
        const quint16 n = r.u16();
        return decoder->decode(r.take(n), n);
    }

    // `reading`: the room this sheet may take within the workbook's budget.
    RawSheet decodeSheet(const Sheet& sheet, WorkbookCellCount::Reading& reading) const
    {
        RawSheet out{RawCells(TextPool(m_sst)), {}};
        if (quint64(sheet.offset) >= m_stream.size())
            throw EngineError(
                ErrorKind::Damaged,
                QStringLiteral("文件“%1”已损坏：工作表“%2”的数据位置超出了工作簿数据流。")
                    .arg(m_path, sheet.name));
        RecordStream records(m_stream, sheet.offset, sheet.end);
        Record rec;
        if (!records.next(rec) || !isAnyBof(rec.type))
            throw EngineError(
                ErrorKind::Damaged,
                QStringLiteral("文件“%1”已损坏：工作表“%2”的数据不是以 BOF 记录开头。")
                    .arg(m_path, sheet.name));
        if (rec.type != kBof)
            refuseOldVersion();
        // A delivered cell takes 12 to 18 bytes of records (a MULRK cell 6): sized for the
        // common 14 and more until the DIMENSION record tells the used range.
        const qsizetype sheetBytes = std::max<qsizetype>(0, sheet.end - sheet.offset);
        bool sized = false;
        std::optional<CodePageDecoder> decoder;

        std::vector<uchar> buffer;
        std::vector<qsizetype> ends;
        int depth = 0; // inside an embedded chart or object substream
        bool stringPending = false;
        quint32 pendingRow = 0, pendingColumn = 0;
        // Error texts are few and always the same: each is kept once per sheet.
        QHash<quint8, quint32> errorTexts;
        // `textUnits`: the characters of a text of its own the cell is about to add.
        auto check = [&](quint32 row, quint32 column, qint64 textUnits = 0) {
            // A worksheet of Excel 97-2003 has 256 columns; a cell beyond them is damage, and
            // taking it would stretch the table over thousands of empty columns.
            if (column > 255)
                throw EngineError(ErrorKind::Damaged,
                                  QStringLiteral("文件“%1”已损坏：工作表“%2”第 %3 行有一个单元格"
                                                 "位于第 %4 列，超出了 .xls 工作表的 256 列。")
                                      .arg(m_path, sheet.name)
                                      .arg(row + 1)
                                      .arg(column + 1));
            if (!sized) {
                out.cells.reserve(size_t(sheetBytes / 15));
                sized = true;
            }
            const qint64 cells = qint64(out.cells.size()) + 1;
            const qint64 units = out.cells.texts().ownUnits() + textUnits;
            if (!reading.fits(WorkbookCellCount::cost(cells, units)))
                WorkbookCellCount::refuse(m_path, sheet.name, cells - 1, units);
        };
        auto pushNumber = [&](quint32 row, quint32 column, quint16 xf, double v) {
            check(row, column);
            quint8 shape = 0;
            const ValueKind kind = numberKind(xf, v, shape);
            out.cells.addNumber(row, column, kind, v, shape);
        };
        auto pushBoolean = [&](quint32 row, quint32 column, bool b) {
            check(row, column);
            out.cells.addNumber(row, column, ValueKind::Boolean, b ? 1.0 : 0.0);
        };
        auto pushError = [&](quint32 row, quint32 column, quint8 code) {
            auto it = errorTexts.find(code);
            check(row, column, it == errorTexts.end() ? errorText(code).size() : 0);
            if (it == errorTexts.end())
                it = errorTexts.insert(code, out.cells.texts().add(errorText(code)));
            out.cells.addText(row, column, ValueKind::Error, *it);
        };
        auto pushText = [&](quint32 row, quint32 column, const QString& text) {
            check(row, column, text.size());
            out.cells.addText(row, column, ValueKind::Text, out.cells.texts().add(text));
        };
        while (records.next(rec)) {
            if (isAnyBof(rec.type)) {
                ++depth;
                continue;
            }
            if (rec.type == kEof) {
                if (depth == 0)
                    break;
                --depth;
                continue;
            }
            if (depth > 0)
                continue;
            if (stringPending && rec.type != kString && rec.type != kShrFmla &&
                rec.type != kArray && rec.type != kTable && rec.type != kContinue) {
                // A string result without its STRING record: keep the cell, empty.
                pushText(pendingRow, pendingColumn, QString());
                stringPending = false;
            }
            RecordReader r(rec.data, rec.size);
            switch (rec.type) {
            case kNumber: {
                const quint16 row = r.u16(), col = r.u16(), xf = r.u16();
                pushNumber(row, col, xf, r.f64());
                break;
            }
            case kRk: {
                const quint16 row = r.u16(), col = r.u16(), xf = r.u16();
                pushNumber(row, col, xf, rkValue(r.u32()));
                break;
            }
            case kMulRk: {
                const quint16 row = r.u16(), first = r.u16();
                const qsizetype n = (r.remaining() - 2) / 6;
                for (qsizetype i = 0; i < n; ++i) {
                    const quint16 xf = r.u16();
                    pushNumber(row, quint32(first + i), xf, rkValue(r.u32()));
                }
                break;
            }
            case kLabelSst: {
                const quint16 row = r.u16(), col = r.u16();
                r.skip(2);
                const quint32 text = sharedString(r.u32(), sheet);
                check(row, col);
                out.cells.addText(row, col, ValueKind::Text, text);
                break;
            }
            case kLabel:
            case kRString: {
                RecordReader full = records.withContinues(rec, buffer, ends);
                const quint16 row = full.u16(), col = full.u16();
                full.skip(2);
                pushText(row, col, cellText(full, decoder));
                break;
            }
            case kBoolErr: {
                const quint16 row = r.u16(), col = r.u16();
                r.skip(2);
                const quint8 value = r.u8();
                if (r.u8())
                    pushError(row, col, value);
                else
                    pushBoolean(row, col, value != 0);
                break;
            }
            case kFormula: {
                const quint16 row = r.u16(), col = r.u16(), xf = r.u16();
                const uchar* result = r.take(8);
                if (result[6] != 0xFF || result[7] != 0xFF) {
                    double v;
                    const quint64 bits = qFromLittleEndian<quint64>(result);
                    std::memcpy(&v, &bits, sizeof v);
                    pushNumber(row, col, xf, v);
                    break;
                }
                switch (result[0]) {
                case 0: // the text follows in a STRING record
                    stringPending = true;
                    pendingRow = row;
                    pendingColumn = col;
                    break;
                case 1:
                    pushBoolean(row, col, result[2] != 0);
                    break;
                case 2:
                    pushError(row, col, result[2]);
                    break;
                case 3:
                    pushText(row, col, QString());
                    break;
                default:
                    break;
                }
                break;
            }
            case kString: {
                if (!stringPending)
                    break;
                RecordReader full = records.withContinues(rec, buffer, ends);
                pushText(pendingRow, pendingColumn, cellText(full, decoder));
                stringPending = false;
                break;
            }
            case kMergedCells: {
                // A count, then that many ranges of four 16-bit values; a range that does
                // not fit the record is left out rather than read past its end.
                const quint16 count = r.remaining() >= 2 ? r.u16() : 0;
                for (quint16 i = 0; i < count && r.remaining() >= 8; ++i) {
                    MergedRange range;
                    range.firstRow = r.u16();
                    range.lastRow = r.u16();
                    range.firstColumn = r.u16();
                    range.lastColumn = r.u16();
                    if (range.firstRow <= range.lastRow && range.firstColumn <= range.lastColumn)
                        out.merges.push_back(range);
                }
                break;
            }
            case kDimension: {
                // The used range: rows, then columns, each first and one past the last
                // (16-bit rows in BIFF5). A dense sheet fills it, so the cells are sized for
                // it, though never beyond what the sheet's records can hold.
                const bool wide = m_biff8 && r.remaining() >= 12;
                if (!wide && r.remaining() < 8)
                    break; // a record too short tells nothing
                const quint32 firstRow = wide ? r.u32() : r.u16();
                const quint32 endRow = wide ? r.u32() : r.u16();
                const quint16 firstColumn = r.u16(), endColumn = r.u16();
                const quint64 area = endRow > firstRow && endColumn > firstColumn
                                         ? quint64(endRow - firstRow) * (endColumn - firstColumn)
                                         : 0;
                // Nor beyond what the budget lets a workbook deliver: a damaged range must not
                // take the memory before the budget could refuse its cells.
                const quint64 most =
                    std::min(quint64(sheetBytes) / 6, quint64(WorkbookCellBudget()));
                out.cells.reserve(size_t(std::min(area, most)));
                sized = true;
                break;
            }
            default: // BLANK and MULBLANK carry formatting only; the rest is not cell data
                break;
            }
        }
        if (stringPending)
            pushText(pendingRow, pendingColumn, QString());
        return out;
    }

    CompoundStream m_stream;
    QString m_path; // as messages show it, with the system's separators
    bool m_biff8 = true;
    bool m_1904 = false;
    TextPool::Shared m_sst;
    std::vector<CellFormat> m_xfKinds;
    std::vector<Sheet> m_sheets;
    int m_codePage = 1252;
    WorkbookUse m_use;
    mutable WorkbookCellCount m_cellCount;
};

} // namespace

std::unique_ptr<WorkbookFile> openXlsWorkbook(std::shared_ptr<const ByteSource> source,
                                              WorkbookUse use)
{
    const QString path = source->path();
    const CompoundFile container(std::move(source));
    QString name;
    if (container.hasStream(QStringLiteral("Workbook")))
        name = QStringLiteral("Workbook");
    else if (container.hasStream(QStringLiteral("Book")))
        name = QStringLiteral("Book");
    else if (container.hasStream(QStringLiteral("EncryptedPackage")))
        // A password-protected .xlsx is a compound file around the encrypted zip.
        throw EngineError(ErrorKind::Encrypted,
                          QStringLiteral("文件“%1”是加密的 .xlsx 工作簿（设有打开密码），本程序不能"
                                         "读取；请先在 Excel 中取消密码再打开。")
                              .arg(QDir::toNativeSeparators(path)));
    else
        throw EngineError(
            ErrorKind::NotWorkbook,
            QStringLiteral("文件“%1”中没有 Excel 工作簿数据（Workbook 或 Book 数据流），"
                           "它可能是别的程序的文档。")
                .arg(QDir::toNativeSeparators(path)));
    return std::make_unique<XlsWorkbook>(container.stream(name), path, use);
}

std::unique_ptr<WorkbookFile> openXlsWorkbook(const QByteArray& bytes, const QString& path)
{
    return openXlsWorkbook(memorySource(bytes, path));
}
