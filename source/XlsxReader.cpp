#include "source/CellBudget.h"
#include "source/EngineError.h"
#include "source/NumberFormat.h"
#include "source/RawSheet.h"
#include "source/XlsxArchive.h"
#include "source/XlsxXml.h"
#include "source/XlsxXmlScanner.h"

#include <QDate>
#include <QHash>
#include <QUrl>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace {

// Both limits are counts, while rows and columns are kept zero-based: the last valid ones are
// 1048575 and 16383, the cell XFD1048576.
constexpr qint64 kMaxRows = 1048576;
constexpr qint64 kMaxColumns = 16384;

// Relationship types are full URIs whose front part differs between the transitional and strict
// forms of the format, so only the ending is compared. The leading slash makes the whole last
// segment match.
const QLatin1String kWorksheetRelation("/worksheet");
const QLatin1String kSharedStringsRelation("/sharedStrings");
const QLatin1String kStylesRelation("/styles");
const QLatin1String kOfficeDocumentRelation("/officeDocument");

struct Relationship
{
    QString type;
    QString target; // part name inside the package, resolved
};

// "xl/" + "worksheets/sheet1.xml", "/xl/x.xml", "../x.xml" → a normalised part name.
QString resolvePart(const QString& baseDirectory, const QString& target)
{
    // A target is a URI reference, so escapes such as %20 are undone before it is compared with
    // zip entry names. A leading slash means the package root, and the base directory is then
    // ignored.
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    const QString joined =
        decoded.startsWith(QLatin1Char('/')) ? decoded.mid(1) : baseDirectory + decoded;
    // A ".." with nothing left to remove is dropped, so a target cannot climb above the package
    // root: "xl/" with "../../a.xml" gives "a.xml". Empty segments vanish, so doubled slashes do
    // no harm.
    QStringList parts;
    for (const QString& segment : joined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (segment != QLatin1String("."))
            parts << segment;
    }
    return parts.join(QLatin1Char('/'));
}

QString directoryOf(const QString& partName)
{
    // The trailing slash is kept so that callers can append a name directly: "xl/workbook.xml"
    // gives "xl/", and a part at the root gives an empty string.
    const qsizetype slash = partName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : partName.left(slash + 1);
}

QString relationshipsPartOf(const QString& partName)
{
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". With no slash the index is -1, so
    // left(0) is empty and mid(0) is the whole name; an empty name therefore gives "_rels/.rels",
    // the package's own relationships.
    const qsizetype slash = partName.lastIndexOf(QLatin1Char('/'));
    return partName.left(slash + 1) + QLatin1String("_rels/") + partName.mid(slash + 1) +
           QLatin1String(".rels");
}

QHash<QString, Relationship> readRelationships(const XlsxArchive& archive, const QString& partName)
{
    QHash<QString, Relationship> relationships;
    const QString relsName = relationshipsPartOf(partName);
    // A part without relationships is legal and gives an empty table; the constructor then falls
    // back on the usual part names.
    if (!archive.contains(relsName))
        return relationships;
    XlsxXmlPart part(archive, relsName);
    const QString base = directoryOf(partName);
    for (;;) {
        const auto token = part.next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        if (token != QXmlStreamReader::StartElement ||
            part.xml().name() != QLatin1String("Relationship"))
            continue;
        const auto attributes = part.xml().attributes();
        // External targets are addresses outside the package, and resolving one as a part name
        // would give a meaningless entry.
        if (attributes.value(QLatin1String("TargetMode")) == QLatin1String("External"))
            continue;
        const QString id = attributes.value(QLatin1String("Id")).toString();
        relationships.insert(
            id, {attributes.value(QLatin1String("Type")).toString(),
                 resolvePart(base, attributes.value(QLatin1String("Target")).toString())});
    }
    part.finish();
    return relationships;
}

std::optional<Relationship> firstOfType(const QHash<QString, Relationship>& relationships,
                                        QLatin1String typeSuffix)
{
    // A QHash has no order to rely on, so with several relationships of one type any of them may
    // be returned. Use this only for types expected once per source part.
    for (const Relationship& r : relationships)
        if (r.type.endsWith(typeSuffix))
            return r;
    return std::nullopt;
}

QString columnName(qint64 column)
{
    QString name;
    // Column letters are a base 26 without a zero digit, hence the c - 1 at each step. Column 27
    // starts as c = 28: 27 % 26 = 1 gives B, then c = 27 / 26 = 1 gives A, so the name is "AB".
    for (qint64 c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(char16_t('A' + (c - 1) % 26)));
    return name;
}

bool isTrue(QStringView value)
{
    return value == QLatin1String("1") || value == QLatin1String("true");
}

QByteArrayView trimmed(QByteArrayView bytes)
{
    // Only the view is narrowed and nothing is copied, so the result is valid no longer than the
    // bytes passed in.
    while (!bytes.isEmpty() && (bytes.front() == ' ' || bytes.front() == '\t' ||
                                bytes.front() == '\n' || bytes.front() == '\r'))
        bytes = bytes.sliced(1);
    while (!bytes.isEmpty() && (bytes.back() == ' ' || bytes.back() == '\t' ||
                                bytes.back() == '\n' || bytes.back() == '\r'))
        bytes.chop(1);
    return bytes;
}

// Parses an ASCII number the way the format writes it ("12", "-1.5E-3"); nothing else.
std::optional<double> parseNumber(QByteArrayView text)
{
    text = trimmed(text);
    if (text.isEmpty())
        return std::nullopt;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes a minus sign but no plus sign, so a leading plus is stepped over here.
    if (*begin == '+')
        ++begin;
    double value = 0;
    // from_chars ignores the locale, so the decimal point is a dot on every system. Stopping short
    // of the end refuses "12abc", and the finite check refuses "inf" and "nan", which from_chars
    // would accept.
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> parseNumber(QStringView text)
{
    const QByteArray bytes = text.toLatin1();
    // Text with anything beyond ASCII is refused before its bytes are parsed, so it does not
    // matter what toLatin1 put in place of such characters.
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return std::nullopt;
    return parseNumber(QByteArrayView(bytes));
}

// A non-negative decimal integer such as a style or shared-string index; -1 when it is none.
qint64 parseIndex(QByteArrayView text)
{
    text = trimmed(text);
    // Eighteen digits fit into qint64, so the loop below cannot overflow. Leading zeros count
    // towards the length.
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// ISO 8601 date, date-time or time ("2024-01-31", "2024-01-31T08:30:00.5Z", "08:30:00") as a
// 1900-system serial.
std::optional<double> parseIsoDateTime(QStringView text)
{
    text = text.trimmed();
    double serial = 0;
    QStringView time = text;
    // A hyphen at index 4 tells "2024-01-31" from a time, which has a digit there. A time alone
    // leaves serial at 0 and comes out as a fraction of a day.
    if (text.size() >= 10 && text[4] == QLatin1Char('-')) {
        const QDate date = QDate::fromString(text.left(10).toString(), Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        // Counted from 30 December 1899, 1 March 1900 is day 61, which is also its serial. 28
        // February is day 60 but has serial 59, and 1 January is day 2 with serial 1.
        const qint64 days = QDate(1899, 12, 30).daysTo(date);
        // Serials before 1 March 1900 are one less: the 1900 system counts a 29 February.
        serial = double(days <= 60 ? days - 1 : days);
        if (text.size() == 10)
            return serial;
        if (text[10] != QLatin1Char('T') && text[10] != QLatin1Char(' '))
            return std::nullopt;
        time = text.mid(11);
    }
    // Time zone designators are dropped: the sheet shows the wall-clock time written.
    qsizetype end = time.size();
    // "08:30:00-05:00" is cut to "08:30:00". A minus at the very start is no zone mark; it stays,
    // makes the hours negative and is refused below.
    for (qsizetype i = 0; i < time.size(); ++i)
        if (time[i] == QLatin1Char('Z') || time[i] == QLatin1Char('+') ||
            (time[i] == QLatin1Char('-') && i > 0)) {
            end = i;
            break;
        }
    const QList<QStringView> fields = time.left(end).split(QLatin1Char(':'));
    if (fields.size() < 2 || fields.size() > 3)
        return std::nullopt;
    bool ok = false;
    // Hour 24 is let through so that "24:00" means the midnight that ends the day and adds one
    // whole day to the serial.
    const int hours = fields[0].toInt(&ok);
    if (!ok || hours < 0 || hours > 24)
        return std::nullopt;
    const int minutes = fields[1].toInt(&ok);
    if (!ok || minutes < 0 || minutes > 59)
        return std::nullopt;
    double seconds = 0;
    if (fields.size() == 3) {
        const auto parsed = parseNumber(fields[2]);
        // Seconds may have a fraction and may reach into the 60s, which leaves room for a leap
        // second.
        if (!parsed || *parsed < 0 || *parsed >= 61)
            return std::nullopt;
        seconds = *parsed;
    }
    // "2024-01-31T08:30:00" has the day serial 45322 and 30600 seconds, so the result is 45322 +
    // 30600 / 86400, about 45322.354.
    return serial + (hours * 3600.0 + minutes * 60.0 + seconds) / 86400.0;
}

class XlsxWorkbook : public WorkbookFile
{
public:
    XlsxWorkbook(std::shared_ptr<const ByteSource> source, WorkbookUse use)
        : m_path(source->path()), m_archive(std::move(source)), m_use(use)
    {
        const QString workbookPart = findWorkbookPart();
        const auto relationships = readRelationships(m_archive, workbookPart);
        readWorkbook(workbookPart, relationships);
        if (use == WorkbookUse::SheetNames)
            return;
        // Some writers leave out the relationship; the part then sits beside the workbook.
        const auto partOf = [&](QLatin1String type, QLatin1String usualName) {
            const auto relation = firstOfType(relationships, type);
            const QString name =
                relation ? relation->target : directoryOf(workbookPart) + usualName;
            return m_archive.contains(name) ? name : QString();
        };
        if (const QString strings =
                partOf(kSharedStringsRelation, QLatin1String("sharedStrings.xml"));
            !strings.isEmpty())
            readSharedStrings(strings);
        if (const QString styles = partOf(kStylesRelation, QLatin1String("styles.xml"));
            !styles.isEmpty())
            readStyles(styles);
    }

    std::vector<QString> worksheetNames() const override { return m_names; }

    RawSheet readSheet(int index) const override
    {
        return readChecked(index, [&] {
            RawSheet sheet = readWorksheet(m_parts[size_t(index)], m_names[size_t(index)],
                                           m_cellCount.roomFor(size_t(index)));
            m_cellCount.delivered(size_t(index), qint64(sheet.cells.size()),
                                  sheet.cells.texts().ownUnits());
            return sheet;
        });
    }

    RawSheet readSheetOutline(int index, const FullRows& rows) const override
    {
        return readChecked(index, [&] {
            Outline outline;
            outline.rows = rows;
            RawSheet sheet = readWorksheet(m_parts[size_t(index)], m_names[size_t(index)],
                                           m_cellCount.roomFor(size_t(index)), &outline);
            outline.addStandIns(sheet);
            return sheet;
        });
    }

private:
    // Runs `read` of sheet `index` once it is known to be there; memory running out is told
    // as this sheet's.
    template <typename Read> RawSheet readChecked(int index, const Read& read) const
    {
        checkSheet(index);
        return EngineError::guardMemory(
            QStringLiteral("读取文件“%1”的工作表“%2”").arg(m_path, m_names[size_t(index)]), read);
    }

    void checkSheet(int index) const
    {
        if (m_use == WorkbookUse::SheetNames)
            throw EngineError::sheetsNotRead(m_path);
        if (index < 0 || size_t(index) >= m_names.size())
            throw EngineError(
                ErrorKind::SheetMissing,
                QStringLiteral("工作簿“%1”中没有第 %2 张工作表。").arg(m_path).arg(index + 1));
        if (m_parts[size_t(index)].isEmpty() || !m_archive.contains(m_parts[size_t(index)]))
            throw EngineError(ErrorKind::Damaged,
                              QStringLiteral("文件“%1”中工作表“%2”的数据缺失，工作簿已损坏。")
                                  .arg(m_path, m_names[size_t(index)]));
    }

    // What a reading of a sheet's outline keeps of the rows it skims rather than decodes: the
    // first and last column of each one's cells that a whole reading would deliver.
    struct Outline
    {
        FullRows rows;
        qint64 firstUsed = std::numeric_limits<qint64>::max(); // of the cells decoded
        std::vector<std::pair<quint16, quint16>> spans;        // per row; first > last: none

        bool decodes(qint64 row) const { return rows.contains(row, firstUsed); }
        void decoded(qint64 row) { firstUsed = std::min(firstUsed, row); }
        void skimmed(qint64 row, qint64 column)
        {
            if (size_t(row) >= spans.size())
                spans.resize(size_t(row) + 1, {quint16(kMaxColumns), 0});
            auto& [first, last] = spans[size_t(row)];
            first = std::min(first, quint16(column));
            last = std::max(last, quint16(column));
        }

        // A skimmed row's columns count only from a row of `rows` down (see FullRows): those
        // of the skimmed rows above the given ones and of those below them are told by two
        // stand-ins each, in the last row of each kind, one in the first column and one in
        // the last.
        void addStandIns(RawSheet& sheet) const
        {
            struct Block
            {
                qint64 row = -1;
                quint16 first = quint16(kMaxColumns), last = 0;
            } blocks[2];
            for (size_t r = 0; r < spans.size(); ++r) {
                if (spans[r].first > spans[r].second)
                    continue;
                Block& block = blocks[rows.from >= 0 && qint64(r) >= rows.from ? 1 : 0];
                block.row = qint64(r);
                block.first = std::min(block.first, spans[r].first);
                block.last = std::max(block.last, spans[r].second);
            }
            for (const Block& block : blocks)
                if (block.row >= 0) {
                    sheet.cells.addNumber(quint32(block.row), block.first, ValueKind::Number, 0);
                    sheet.cells.addNumber(quint32(block.row), block.last, ValueKind::Number, 0);
                }
        }
    };

    // Finds the main part by content type, with the package's own relationships as the second
    // choice. Signs of another Office format are only remembered along the way, so that the final
    // error can say what the file really is.
    QString findWorkbookPart() const
    {
        const QString contentTypes = QStringLiteral("[Content_Types].xml");
        if (!m_archive.contains(contentTypes))
            throw EngineError(
                ErrorKind::NotWorkbook,
                QStringLiteral("文件“%1”是 zip 压缩包，但不是 Excel 工作簿（.xlsx）。")
                    .arg(m_path));
        QString found, foreign;
        XlsxXmlPart part(m_archive, contentTypes);
        for (;;) {
            const auto token = part.next();
            if (token == QXmlStreamReader::EndDocument)
                break;
            if (token != QXmlStreamReader::StartElement ||
                part.xml().name() != QLatin1String("Override"))
                continue;
            const auto attributes = part.xml().attributes();
            const QString type = attributes.value(QLatin1String("ContentType")).toString();
            const QString name = attributes.value(QLatin1String("PartName")).toString();
            // The binary format has to be recognised by itself: it comes from Excel too, but its
            // main part is not XML and could not be parsed here.
            if (type.contains(QLatin1String("sheet.binary"))) {
                foreign = QStringLiteral(" Excel 二进制工作簿（.xlsb）");
            } else if (type.endsWith(QLatin1String(".main+xml")) &&
                       (type.contains(QLatin1String("spreadsheetml")) ||
                        type.contains(QLatin1String("ms-excel")))) {
                // The first match wins. Part names in the content types start with a slash, so the
                // empty base directory is right.
                if (found.isEmpty())
                    found = resolvePart(QString(), name);
            } else if (type.endsWith(QLatin1String(".main+xml"))) {
                foreign = type.contains(QLatin1String("wordprocessingml"))
                              ? QStringLiteral(" Word 文档")
                          : type.contains(QLatin1String("presentationml"))
                              ? QStringLiteral(" PowerPoint 演示文稿")
                              : QStringLiteral("其他 Office 文档");
            }
        }
        part.finish();
        if (found.isEmpty()) {
            // A package without the override still names its main part in _rels/.rels.
            const auto top = readRelationships(m_archive, QString()); // the package's own
            // Word and PowerPoint packages have an officeDocument relationship as well. Following
            // it for a package already known to be foreign would take the document for a workbook
            // and lose the precise message.
            if (foreign.isEmpty())
                if (const auto office = firstOfType(top, kOfficeDocumentRelation))
                    found = office->target;
        }
        if (found.isEmpty() || !m_archive.contains(found)) {
            if (!foreign.isEmpty())
                throw EngineError(
                    ErrorKind::NotWorkbook,
                    QStringLiteral("文件“%1”是%2，不是 Excel 工作簿。").arg(m_path, foreign));
            throw EngineError(
                ErrorKind::NotWorkbook,
                QStringLiteral("文件“%1”不是有效的 Excel 工作簿（.xlsx）：找不到工作簿内容。")
                    .arg(m_path));
        }
        return found;
    }

    void readWorkbook(const QString& workbookPart,
                      const QHash<QString, Relationship>& relationships)
    {
        XlsxXmlPart part(m_archive, workbookPart);
        for (;;) {
            const auto token = part.next();
            if (token == QXmlStreamReader::EndDocument)
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = part.xml().name();
            const auto attributes = part.xml().attributes();
            if (name == QLatin1String("workbookPr")) {
                // A missing attribute compares as false, so dates count from 1900 unless the file
                // says otherwise.
                m_date1904 = isTrue(attributes.value(QLatin1String("date1904")));
            } else if (name == QLatin1String("sheet")) {
                // r:id lives in the relationships namespace, whatever its prefix.
                QString id;
                for (const auto& attribute : attributes)
                    if (attribute.name() == QLatin1String("id") &&
                        !attribute.namespaceUri().isEmpty())
                        id = attribute.value().toString();
                const auto relation = relationships.constFind(id);
                // Chart, dialog and macro sheets are listed too, but they are not tables.
                if (relation != relationships.cend() &&
                    !relation->type.endsWith(kWorksheetRelation))
                    continue;
                // Names and parts grow together, so one index serves both. A sheet whose id has no
                // relationship is still listed, with an empty part name, and readSheet reports it
                // if it is asked for.
                m_names.push_back(attributes.value(QLatin1String("name")).toString());
                m_parts.push_back(relation == relationships.cend() ? QString() : relation->target);
            }
        }
        part.finish();
    }

    void readSharedStrings(const QString& partName)
    {
        XlsxXmlScanner part(m_archive, partName);
        auto strings = std::make_shared<TextList>();
        std::string text, piece;
        const qint64 budget = WorkbookMemoryBudget();
        for (;;) {
            const auto token = part.next();
            if (token == XlsxXmlScanner::Token::EndDocument)
                break;
            if (token != XlsxXmlScanner::Token::StartElement || !sameBytes(part.name(), "si"))
                continue;
            readInlineString(part, text, piece);
            strings->add(unescapeXlsxText(part.toString(text)));
            if (WorkbookCellCount::cost(0, strings->unitCount()) > budget)
                WorkbookCellCount::refuseSharedTexts(m_path);
        }
        m_cellCount.deliveredShared(strings->unitCount());
        part.finish();
        strings->shrinkToFit();
        m_sharedStrings = std::move(strings);
    }

    void readStyles(const QString& partName)
    {
        QHash<int, QString> customFormats;
        std::vector<int> formatOfStyle;
        XlsxXmlPart part(m_archive, partName);
        QStringList open; // element names from the root down
        for (;;) {
            const auto token = part.next();
            if (token == QXmlStreamReader::EndDocument)
                break;
            if (token == QXmlStreamReader::EndElement) {
                if (!open.isEmpty())
                    open.removeLast();
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QString name = part.xml().name().toString();
            const QString parent = open.isEmpty() ? QString() : open.last();
            const auto attributes = part.xml().attributes();
            const int formatId = attributes.value(QLatin1String("numFmtId")).toInt();
            // Only the top-level lists count: differential formats (dxfs) and the cell
            // style records carry numFmt and xf elements of their own.
            if (name == QLatin1String("numFmt") && parent == QLatin1String("numFmts") &&
                open.size() == 2)
                customFormats.insert(formatId,
                                     attributes.value(QLatin1String("formatCode")).toString());
            else if (name == QLatin1String("xf") && parent == QLatin1String("cellXfs") &&
                     open.size() == 2)
                formatOfStyle.push_back(formatId);
            open << name;
        }
        part.finish();
        m_styleFormats.reserve(formatOfStyle.size());
        for (int id : formatOfStyle) {
            const auto custom = customFormats.constFind(id);
            m_styleFormats.push_back(custom != customFormats.cend() ? CodeCellFormat(*custom)
                                                                    : BuiltinCellFormat(id));
        }
    }

    CellFormat styleFormat(QByteArrayView styleAttribute) const
    {
        const qint64 style = styleAttribute.isEmpty() ? 0 : parseIndex(styleAttribute);
        return style >= 0 && style < qint64(m_styleFormats.size()) ? m_styleFormats[size_t(style)]
                                                                   : CellFormat();
    }

    // Takes zero-based positions and shows them as the user sees them: (11, 1) becomes "B12".
    // Since it never returns, callers may use a value they have just checked without an else
    // branch.
    [[noreturn]] void cellFailure(const QString& sheet, qint64 row, qint64 column,
                                  const QString& reason) const
    {
        throw EngineError(
            ErrorKind::Damaged,
            QStringLiteral("文件“%1”的工作表“%2”中单元格 %3%4 %5。")
                .arg(m_path, sheet, columnName(column), QString::number(row + 1), reason));
    }

    // "B12" → (11, 1); false when it is no cell reference within the sheet's limits.
    static bool parseReference(QByteArrayView ref, qint64& row, qint64& column)
    {
        // Letters build a one-based column as in columnName's scheme: "AB12" gives c = 1 * 26 + 2
        // = 28 and r = 12, returned as column 27 and row 11. A "$" counts as neither letter nor
        // digit, so absolute references are refused.
        qsizetype i = 0;
        qint64 c = 0, r = 0;
        for (; i < ref.size(); ++i) {
            const char letter = ref[i];
            const int value = letter >= 'A' && letter <= 'Z'   ? letter - 'A' + 1
                              : letter >= 'a' && letter <= 'z' ? letter - 'a' + 1
                                                               : 0;
            if (value == 0)
                break;
            c = c * 26 + value;
            // Checked after each letter, as the row is after each digit, so a very long reference
            // is refused before the arithmetic can overflow.
            if (c > kMaxColumns)
                return false;
        }
        // Both halves are required: "12" has no letters and "B" has no digits.
        if (i == 0 || i == ref.size())
            return false;
        for (; i < ref.size(); ++i) {
            if (ref[i] < '0' || ref[i] > '9')
                return false;
            r = r * 10 + (ref[i] - '0');
            if (r > kMaxRows)
                return false;
        }
        if (r < 1)
            return false;
        // The outputs are written only on success; after a refusal the caller's values are as they
        // were.
        row = r - 1;
        column = c - 1;
        return true;
    }

    // "A1:D1" → the range; a reference that does not parse is left out, as a merge only
    // decorates cells and never carries a value.
    static void addMergedRange(RawSheet& sheet, QByteArrayView ref)
    {
        const qsizetype colon = ref.indexOf(':');
        if (colon <= 0)
            return;
        qint64 firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
        if (!parseReference(ref.first(colon), firstRow, firstColumn) ||
            !parseReference(ref.sliced(colon + 1), lastRow, lastColumn))
            return;
        // Every stored range thus has its first corner above and left of its last. The limits of
        // parseReference also make the casts below lossless.
        if (firstRow > lastRow || firstColumn > lastColumn)
            return;
        sheet.merges.push_back(
            {quint32(firstRow), quint32(lastRow), quint32(firstColumn), quint32(lastColumn)});
    }

    enum class CellType : quint8
    {
        Number,
        Shared,
        InlineOrString, // "inlineStr" and "str": the text as written
        Boolean,
        Error,
        Date
    };

    static CellType cellType(QByteArrayView t)
    {
        if (t.isEmpty() || t == "n")
            return CellType::Number;
        if (t == "s")
            return CellType::Shared;
        if (t == "str" || t == "inlineStr")
            return CellType::InlineOrString;
        if (t == "b")
            return CellType::Boolean;
        if (t == "e")
            return CellType::Error;
        if (t == "d")
            return CellType::Date;
        // An unknown type is handled as a number, so content that is not numeric is reported with
        // its cell and not silently dropped.
        return CellType::Number;
    }

    // `room`: the memory this sheet's cells and texts may still take within the workbook's
    // budget.
    // `outline`: rows it does not decode are skimmed, and their cells noted there.
    RawSheet readWorksheet(const QString& partName, const QString& sheetName, qint64 room,
                           Outline* outline = nullptr) const
    {
        using Token = XlsxXmlScanner::Token;
        XlsxXmlScanner part(m_archive, partName);
        RawSheet sheet{RawCells(TextPool(m_sharedStrings)), {}};
        TextPool& texts = sheet.cells.texts();
        const quint32 sharedCount = texts.sharedCount();
        const auto outOfRange = [&](QByteArrayView what) {
            part.fail(QStringLiteral("（工作表“%1”）中的位置“%2”超出 Excel 的范围"
                                     "（最多 1048576 行、16384 列）")
                          .arg(sheetName, part.toString(what)));
        };

        qint64 row = -1, column = -1;
        bool inSheetData = false;
        std::string value, inlineText, piece;
        for (;;) {
            if (outline && inSheetData && !skimRows(part, *outline, row, column, outOfRange)) {
                inSheetData = false;
                continue;
            }
            const Token token = part.next();
            if (token == Token::EndDocument)
                break;
            if (token == Token::EndElement) {
                if (inSheetData && sameBytes(part.name(), "sheetData"))
                    inSheetData = false; // merged cells follow; the rest holds no values
                continue;
            }
            if (token != Token::StartElement)
                continue;
            const QByteArrayView name = part.name();
            if (!inSheetData) {
                if (sameBytes(name, "sheetData"))
                    inSheetData = true;
                else if (sameBytes(name, "mergeCell"))
                    addMergedRange(sheet, part.attribute("ref"));
                else if (sameBytes(name, "dimension") && !outline)
                    reserveFor(
                        sheet, part.attribute("ref"),
                        std::min(m_archive.partSize(partName) / 16, room / kPeakBytesPerCell));
                continue;
            }
            if (sameBytes(name, "row")) {
                row = rowOf(part.attribute("r"), row, outOfRange);
                column = -1;
                continue;
            }
            if (!sameBytes(name, "c")) {
                part.skip();
                continue;
            }

            // The attributes are views into the scanner's buffer: take what they say before
            // reading on.
            const CellType type = cellType(part.attribute("t"));
            const CellFormat format = styleFormat(part.attribute("s"));
            const auto [cellRow, cellColumn] = cellAt(part.attribute("r"), row, column, outOfRange);
            column = cellColumn;

            bool hasValue = false, hasInline = false;
            for (;;) {
                const Token inner = part.next();
                if (inner == Token::EndElement)
                    break;
                if (inner != Token::StartElement)
                    continue;
                const QByteArrayView child = part.name();
                if (sameBytes(child, "v")) {
                    part.readText(value);
                    hasValue = true;
                } else if (sameBytes(child, "is")) {
                    readInlineString(part, inlineText, piece);
                    hasInline = true;
                } else {
                    part.skip(); // <f> and extensions: the cached <v> is what counts
                }
            }

            // Shared texts are named by their number; a text of the cell's own is added to
            // the sheet's pool once the cell is known to count.
            ValueKind cellKind = ValueKind::Text;
            double number = 0;
            quint32 text = 0;
            QString ownText;
            if (type == CellType::Shared) {
                if (!hasValue)
                    continue;
                const qint64 index = parseIndex(value);
                if (index < 0 || index >= qint64(sharedCount))
                    cellFailure(
                        sheetName, cellRow, column,
                        QStringLiteral("引用了不存在的共享字符串（%1）").arg(part.toString(value)));
                text = quint32(index);
            } else if (hasInline) {
                ownText = unescapeXlsxText(part.toString(inlineText));
            } else if (!hasValue) {
                continue; // a cell with only a style, or a formula never calculated
            } else if (type == CellType::InlineOrString) {
                ownText = unescapeXlsxText(part.toString(value));
            } else if (type == CellType::Boolean) {
                const QByteArrayView v = trimmed(value);
                if (v != "0" && v != "1" && v != "true" && v != "false")
                    cellFailure(sheetName, cellRow, column,
                                QStringLiteral("的逻辑值“%1”无效").arg(part.toString(value)));
                cellKind = ValueKind::Boolean;
                number = v == "1" || v == "true" ? 1 : 0;
            } else if (type == CellType::Error) {
                cellKind = ValueKind::Error;
                ownText = part.toString(trimmed(value));
            } else if (type == CellType::Date) {
                if (trimmed(value).isEmpty())
                    continue;
                const auto serial = parseIsoDateTime(part.toString(value));
                if (!serial)
                    cellFailure(sheetName, cellRow, column,
                                QStringLiteral("的日期“%1”无效").arg(part.toString(value)));
                cellKind = ValueKind::DateTime;
                number = *serial;
            } else {
                if (trimmed(value).isEmpty())
                    continue;
                const auto parsed = parseNumber(QByteArrayView(value));
                if (!parsed)
                    cellFailure(sheetName, cellRow, column,
                                QStringLiteral("的数值“%1”无效").arg(part.toString(value)));
                number = *parsed;
                cellKind = ShownKind(format.kind, m_date1904, number);
            }
            const bool isText = holdsText(cellKind);
            const qint64 ownUnits = texts.ownUnits() + (isText ? ownText.size() : 0);
            if (WorkbookCellCount::cost(qint64(sheet.cells.size()) + 1, ownUnits) > room)
                WorkbookCellCount::refuse(m_path, sheetName, qint64(sheet.cells.size()), ownUnits);
            if (isText && type != CellType::Shared)
                text = texts.add(ownText);
            if (isText)
                sheet.cells.addText(quint32(cellRow), quint32(column), cellKind, text);
            else
                sheet.cells.addNumber(quint32(cellRow), quint32(column), cellKind, number,
                                      cellKind == ValueKind::Duration ? format.shape : 0);
            if (outline)
                outline->decoded(cellRow);
        }
        part.finish();
        return sheet;
    }

    // Skims the sheet data from where `part` stands, keeping the reading's row and column, up
    // to a row or cell the outline decodes (left for next(); true) or the end of the sheet
    // data (false). A cell counts where the whole reading would deliver it, or refuse it.
    template <typename OutOfRange>
    static bool skimRows(XlsxXmlScanner& part, Outline& outline, qint64& row, qint64& column,
                         const OutOfRange& outOfRange)
    {
        using Skimmed = XlsxXmlScanner::Skimmed;
        // The delivered cells' span of the row they are in, handed to the outline when the
        // cells move to another row: once a row rather than once a cell.
        qint64 spanRow = -1, spanFirst = 0, spanLast = 0;
        const auto flush = [&] {
            if (spanRow >= 0) {
                outline.skimmed(spanRow, spanFirst);
                outline.skimmed(spanRow, spanLast);
            }
        };
        for (;;) {
            const Skimmed skimmed = part.skimToRowOrCell();
            if (skimmed == Skimmed::End) {
                flush();
                return false;
            }
            if (skimmed == Skimmed::Row) {
                const qint64 next = rowOf(part.attribute("r"), row, outOfRange);
                if (outline.decodes(next)) {
                    flush();
                    part.backUp();
                    return true;
                }
                row = next;
                column = -1;
                continue;
            }
            const CellType type = cellType(part.attribute("t"));
            const auto [cellRow, cellColumn] = cellAt(part.attribute("r"), row, column, outOfRange);
            if (outline.decodes(cellRow)) {
                flush();
                part.backUp();
                return true;
            }
            column = cellColumn;
            const XlsxXmlScanner::SkimmedCell cell = part.takeCell();
            const bool blankCounts = type == CellType::Number || type == CellType::Date;
            const bool delivered =
                type == CellType::Shared
                    ? cell.hasValue()
                    : cell.hasInline() || (cell.hasValue() && !(blankCounts && cell.valueBlank()));
            if (!delivered)
                continue;
            if (cellRow != spanRow) {
                flush();
                spanRow = cellRow;
                spanFirst = spanLast = cellColumn;
            } else {
                spanFirst = std::min(spanFirst, cellColumn);
                spanLast = std::max(spanLast, cellColumn);
            }
        }
    }

    // Where a <c> start tag puts its cell: its r, or the column after `column` in `row`.
    template <typename OutOfRange>
    static std::pair<qint64, qint64> cellAt(QByteArrayView ref, qint64 row, qint64 column,
                                            const OutOfRange& outOfRange)
    {
        qint64 cellRow = std::max<qint64>(row, 0);
        if (ref.isEmpty()) {
            ++column;
            if (column >= kMaxColumns)
                outOfRange((columnName(column) + QString::number(cellRow + 1)).toLatin1());
        } else if (!parseReference(ref, cellRow, column)) {
            outOfRange(ref);
        }
        return {cellRow, column};
    }

    // The row a <row> start tag begins: its r, or the one after `row` without it.
    template <typename OutOfRange>
    static qint64 rowOf(QByteArrayView r, qint64 row, const OutOfRange& outOfRange)
    {
        if (r.isEmpty()) {
            ++row;
        } else {
            const qint64 number = parseIndex(r);
            if (number < 1 || number > kMaxRows)
                outOfRange(r);
            row = number - 1;
        }
        if (row >= kMaxRows)
            outOfRange(QByteArray::number(row + 1));
        return row;
    }

    // An <si> or <is> element: one <t>, or rich-text runs <r><t/></r> that join into one
    // text; <rPh> runs are phonetic guides (furigana) and not part of the value.
    static void readInlineString(XlsxXmlScanner& part, std::string& text, std::string& piece)
    {
        using Token = XlsxXmlScanner::Token;
        // The caller has just read the opening tag, so one element is open. For two runs with "a"
        // and "b" the depth goes 1, 2, 1, 2, 1, 0 and the text becomes "ab". The <t> elements do
        // not change it, as readText takes their end tag too.
        text.clear();
        int depth = 1;
        while (depth > 0) {
            const Token token = part.next();
            if (token == Token::EndElement) {
                --depth;
            } else if (token == Token::StartElement) {
                const QByteArrayView name = part.name();
                if (sameBytes(name, "t")) {
                    // readText replaces what its buffer held, so each run goes through piece and
                    // is then appended.
                    part.readText(piece);
                    text += piece;
                } else if (sameBytes(name, "r")) {
                    ++depth;
                } else {
                    part.skip(); // run properties, phonetic runs
                }
            }
        }
    }

    // The <dimension> element is only a hint, and a hostile one could claim the whole grid:
    // never reserve more than `atMost`, the cells the part could hold at its smallest cell
    // ("<c><v>0</v></c>") and the budget allows.
    static void reserveFor(RawSheet& sheet, QByteArrayView ref, qint64 atMost)
    {
        const qsizetype colon = ref.indexOf(':');
        if (colon < 0)
            return;
        qint64 firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
        if (!parseReference(ref.first(colon), firstRow, firstColumn) ||
            !parseReference(ref.sliced(colon + 1), lastRow, lastColumn) || lastRow < firstRow ||
            lastColumn < firstColumn)
            return;
        // Even the whole grid is 17179869184 cells, which qint64 holds. For "A1:C10" the result is
        // 10 * 3 = 30.
        const qint64 cells = (lastRow - firstRow + 1) * (lastColumn - firstColumn + 1);
        // If a part of 1600000 bytes claims the whole grid, the caller's bound reserves at most
        // 100000 cells. The outer max keeps a negative bound from turning into a huge size_t.
        sheet.cells.reserve(size_t(std::max<qint64>(0, std::min(cells, atMost))));
    }

    QString m_path;
    XlsxArchive m_archive;
    std::vector<QString> m_names;
    std::vector<QString> m_parts; // worksheet part per name; empty when the link is missing
    TextPool::Shared m_sharedStrings;
    std::vector<CellFormat> m_styleFormats;
    bool m_date1904 = false;
    WorkbookUse m_use;
    // Mutable because readSheet is const but has to remember what each sheet delivered.
    mutable WorkbookCellCount m_cellCount;
};

} // namespace

std::unique_ptr<WorkbookFile> openXlsxWorkbook(std::shared_ptr<const ByteSource> source,
                                               WorkbookUse use)
{
    return std::make_unique<XlsxWorkbook>(std::move(source), use);
}

std::unique_ptr<WorkbookFile> openXlsxWorkbook(const QByteArray& bytes, const QString& path)
{
    // The bytes are wrapped as a source, so both entry points run through the same reader.
    return openXlsxWorkbook(memorySource(bytes, path));
}
