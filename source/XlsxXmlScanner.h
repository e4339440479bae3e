#pragma once

#include "source/XlsxArchive.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <string>
#include <vector>

// Equal bytes; inline because element names are compared several times for every cell.
inline bool sameBytes(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// A pull scanner for the large XML parts of a workbook (worksheets, shared strings), fed
// straight out of the zip. It handles what such a part may hold: elements with attributes,
// text with the five predefined entities and character references, CDATA sections, comments
// and processing instructions, line ends normalised as XML requires. Start and end tags must
// match. A document type definition is refused, so no entity can be declared, expanded or
// fetched. Texts and names are handed out as UTF-8 views into its buffer, valid until the
// next call; parts in another encoding are converted to UTF-8 first.
//
// It exists for speed: the sheet data of a full-height sheet is close to a gigabyte of XML,
// and this reads it several times faster than a general XML reader building strings.
class XlsxXmlScanner
{
public:
    enum class Token : quint8
    {
        StartElement,
        EndElement,
        Text,
        EndDocument
    };

    XlsxXmlScanner(const XlsxArchive& archive, const QString& partName);
    // Any sequential device; `path` and `partName` name the XML in messages.
    XlsxXmlScanner(std::unique_ptr<QIODevice> device, const QString& path, const QString& partName);

    // The next token. An empty element <x/> gives a StartElement and then an EndElement.
    Token next();
    // The local name (prefix dropped) of the current start or end tag.
    QByteArrayView name() const { return m_name; }
    // The decoded value of an attribute of the current start tag by local name; empty when
    // it is absent. Inline: it is asked for several times for every cell.
    QByteArrayView attribute(QByteArrayView localName) const
    {
        for (const Attribute& a : m_attributes)
            if (sameBytes(a.name, localName))
                return QByteArrayView(
                    (a.decoded ? m_attributeValues.constData() : m_buffer.constData()) + a.offset,
                    a.length);
        return {};
    }
    // The decoded text of the current Text token.
    QByteArrayView text() const { return m_text; }

    // The text of the current element (child elements skipped), decoded; the element is
    // consumed. Call right after its StartElement.
    void readText(std::string& into);
    // Consumes the current element with everything inside it.
    void skip();
    // Inflates what is left of the part unparsed, so that a damaged or altered stream is
    // caught by its checksum even when the values were all found before its end.
    void finish();

    // A quicker walk over the rows of a worksheet for what needs no values, with the markup
    // checked on the way as next() checks it (tags matched, attributes and references well
    // formed) but no text handed out. Called inside sheetData or a row of it.
    enum class Skimmed : quint8
    {
        Row,  // a row start tag: attribute() reads its attributes
        Cell, // a cell start tag: attribute() reads its attributes
        End   // the sheetData end tag, consumed
    };
    // Reads on to the next row or cell start tag of the sheet data; any other element is
    // consumed with what it holds. A cell's tag is read but not yet taken: takeCell() or
    // backUp() comes next. A row's tag is taken, its cells following, unless backUp() comes
    // next.
    Skimmed skimToRowOrCell();
    // Gives back the tag skimmed to, so that next() reads it.
    void backUp();
    // What a cell holds, as bits of one byte: it travels in a register.
    struct SkimmedCell
    {
        enum : quint8
        {
            Value = 1,      // a <v> child
            ValueBlank = 2, // the last <v>'s text holds blanks only
            Inline = 4      // an <is> child
        };
        quint8 bits = 0;
        bool hasValue() const { return bits & Value; }
        bool valueBlank() const { return bits & ValueBlank; }
        bool hasInline() const { return bits & Inline; }
    };
    // Consumes the cell skimmed to with everything inside it.
    SkimmedCell takeCell();

    // `utf8` as text; refuses bytes that are no UTF-8.
    QString toString(QByteArrayView utf8) const;
    [[noreturn]] void fail(const QString& reason) const;

private:
    static qint64 mostHeldAtOnce();
    [[noreturn]] void refuseTooLarge(qint64 bytes) const;
    struct Attribute
    {
        QByteArrayView qualified;
        QByteArrayView name; // local name
        qsizetype offset = 0;
        qsizetype length = 0;
        bool decoded = false; // in m_attributeValues, else in m_buffer
    };

    bool refill();
    // Reads to the end of the current element, collecting its own text when `text` is set.
    void consumeElement(std::string* text);
    [[noreturn]] void failAt(const char* where, const QString& reason) const;
    void prepare();
    bool scanStartTag();
    bool scanEndTag();
    // The bytes with references replaced and line ends normalised: a view of them where
    // nothing changes, else of `out`.
    QByteArrayView decode(const char* begin, const char* end, QByteArray& out, bool attribute);
    void pushName(QByteArrayView qualified);
    void popName();
    // Skimming: consumes the markup at m_pos that is no start or end tag (text, comment,
    // processing instruction, CDATA), checked as next() checks it; `blank` is cleared when it
    // holds text that is not blanks. False when the buffer ends inside it.
    bool skimOther(bool& blank);
    // Skimming: more of the part for markup that runs past the buffer; throws at its end.
    void readMore();
    // Skimming: consumes the content of the element just opened through its end tag;
    // whether its own text is blanks only.
    bool skimElement();
    enum class SkimStep : quint8
    {
        More,
        On,
        Stop
    };
    template <typename OnEnd, typename OnStart, typename OnOther>
    void skimWalk(const OnEnd& onEnd, const OnStart& onStart, const OnOther& onOther);
    // skimElement of the element just opened, or its end when it is empty (<x/>).
    bool skimOpened();
    bool skimPlainCell();
    const char* m_skimmedTag = nullptr; // the '<' of the tag skimToRowOrCell stopped at
    const char* m_skimmedEnd = nullptr; // the end of the cell skimPlainCell took whole
    SkimmedCell m_skimmedCell;

    QString m_path;
    QString m_partName;
    std::unique_ptr<QIODevice> m_device;
    QByteArray m_buffer;
    const char* m_pos = nullptr;
    const char* m_end = nullptr;
    bool m_drained = false;
    bool m_started = false;
    bool m_rootSeen = false;
    bool m_pendingEnd = false;
    // Where the buffer starts in the part, for the line and column of an error.
    qint64 m_line = 1;
    qint64 m_columnBase = 0;

    std::string m_open; // qualified names of the open elements, each followed by '\0'
    std::vector<qsizetype> m_openStarts;
    QByteArrayView m_name;
    QByteArrayView m_text;
    QByteArray m_textDecoded;
    QByteArray m_endName;
    std::vector<Attribute> m_attributes;
    QByteArray m_attributeValues;
};
