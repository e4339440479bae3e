#pragma once

#include "source/XlsxArchive.h"

#include <QString>
#include <QXmlStreamReader>
#include <memory>

// One XML part of a workbook, parsed as a stream straight out of the zip. Refuses document
// type definitions (the only way to declare entities, external or expanding ones), and turns
// every XML or zip error into an EngineError naming the file and the part.
class XlsxXmlPart
{
public:
    XlsxXmlPart(const XlsxArchive& archive, const QString& partName);

    // The next token; never DTD or Invalid (those throw).
    QXmlStreamReader::TokenType next();
    // The text of the current element, child elements skipped; the element is consumed.
    void readText(QString& into);
    QString readText()
    {
        QString text;
        readText(text);
        return text;
    }
    // Consumes the current element with everything inside it.
    void skip();
    // Inflates what is left of the part unparsed, so that a damaged or altered stream is
    // caught by its checksum even when the values were all found before its end.
    void finish();

    QXmlStreamReader& xml() { return m_xml; }
    [[noreturn]] void fail(const QString& reason) const;

private:
    [[noreturn]] void failXml() const;
    // Reads to the end of the current element, collecting its own text when `text` is set.
    void consumeElement(QString* text);

    const XlsxArchive& m_archive;
    QString m_partName;
    static constexpr qint64 kChunkBytes = 1 << 20;
    std::unique_ptr<QIODevice> m_device;
    QXmlStreamReader m_xml;
    QByteArray m_chunk;
    bool m_drained = false;
};

// Spreadsheet text escapes control characters as _xHHHH_ (with _x005F_ for a literal "_").
QString unescapeXlsxText(const QString& text);
