#pragma once

// Saved workbooks read back: through our own reader (every value and its kind) and through
// openpyxl, an independent reader (kind, number format, fill, column widths, and the value
// where openpyxl does not leave a _xHHHH_ escape as it stands).
#include "output/OutputWorkbook.h"
#include "output/XlsxWriter.h"
#include "source/EngineError.h"
#include "source/NumberFormat.h"
#include "source/RawSheet.h"
#include "source/TextForm.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

// What a cell of the workbook must read back as, or nullopt for one the file leaves out.
struct Expected
{
    CellValue value; // as our reader gives it
    QString type;    // openpyxl's data type
    QString format;  // its number format
    quint32 fill = OutputWorkbook::NoFill;
    bool checkText = true; // whether openpyxl shows the text as it is
};

inline QString dateFormatOf(double serial)
{
    const double seconds = std::round(serial * 86400.0);
    if (serial >= 0 && seconds < 86400.0)
        return QStringLiteral("h:mm:ss");
    return std::fmod(seconds, 86400.0) == 0 ? QStringLiteral("yyyy/m/d")
                                            : QStringLiteral("yyyy/m/d h:mm:ss");
}

// The number format that shows the number as its text form does.
inline QString numberFormOf(double number)
{
    const QString shown = numberText(number);
    if (shown.contains(QLatin1Char('E')))
        return QStringLiteral("General");
    const qsizetype point = shown.indexOf(QLatin1Char('.'));
    return point < 0 ? QStringLiteral("0")
                     : QStringLiteral("0.") + QString(shown.size() - point - 1, QLatin1Char('0'));
}

inline std::optional<Expected> expectedCell(const OutputWorkbook& wb, int sheet, int row,
                                            int column)
{
    const auto cell = wb.cell(sheet, row, column); // empty for an untouched cell
    if (!cell)
        return std::nullopt;
    Expected e;
    e.fill = wb.cellFill(sheet, row, column);
    e.format = cell->textFormat ? QStringLiteral("@") : QStringLiteral("General");
    const CellValue& v = cell->value;
    const bool formatted = cell->textFormat || e.fill != OutputWorkbook::NoFill;
    const auto asText = [&](const QString& text) {
        if (text.isEmpty()) {
            if (!formatted)
                return false;
            e.type = QStringLiteral("n"); // a blank cell that keeps its format
            return true;
        }
        e.value = CellValue::fromText(text);
        e.type = QStringLiteral("s");
        e.checkText = std::none_of(text.begin(), text.end(),
                                   [](QChar c) {
                                       return (c.unicode() < 0x20 && c != u'\t' && c != u'\n') ||
                                              c.unicode() >= 0xFFFE || c.isSurrogate();
                                   }) &&
                      !text.contains(QLatin1String("_x"));
        return true;
    };
    switch (v.kind) {
    case ValueKind::Absent:
        if (!formatted)
            return std::nullopt;
        e.type = QStringLiteral("n");
        break;
    case ValueKind::Text:
    case ValueKind::Error:
        if (!asText(v.text))
            return std::nullopt;
        break;
    case ValueKind::Number:
    case ValueKind::DateTime:
    case ValueKind::Duration:
        if (!std::isfinite(v.number)) {
            asText(QStringLiteral("#NUM!"));
            break;
        }
        e.value = v;
        if (v.kind == ValueKind::DateTime) {
            e.type = QStringLiteral("d");
            e.format = dateFormatOf(v.number);
        } else if (v.kind == ValueKind::Duration) {
            // Its own elapsed format, or hours for one whose format is not known; it reads
            // back with the shape of what was written.
            e.type = QStringLiteral("d");
            e.format = v.shape != ElapsedShape::None ? ElapsedShapeCode(v.shape)
                       : std::fmod(std::round(v.number * 86400.0), 60.0) == 0
                           ? QStringLiteral("[h]:mm")
                           : QStringLiteral("[h]:mm:ss");
            e.value.shape = ElapsedShapeOf(e.format);
        } else {
            e.type = QStringLiteral("n");
            if (cell->numberForm)
                e.format = numberFormOf(v.number);
        }
        break;
    case ValueKind::Boolean:
        e.value = v;
        e.type = QStringLiteral("b");
        break;
    }
    return e;
}

inline QString cellName(int row, int column)
{
    QString letters;
    for (; column > 0; column = (column - 1) / 26)
        letters.prepend(QChar(u'A' + (column - 1) % 26));
    return letters + QString::number(row);
}

// Empty when both readers read the workbook back as it is; otherwise the first difference.
// Without openpyxl's dump (a file too large for it), our reader alone.
inline QString roundTripDifference(const OutputWorkbook& wb, const QString& path,
                                   const QJsonArray* dump)
{
    const std::unique_ptr<WorkbookFile> file = openWorkbookFile(path);
    if (int(file->worksheetNames().size()) != wb.sheetCount() ||
        (dump && dump->size() != wb.sheetCount()))
        return QStringLiteral("sheet count");
    for (int s = 0; s < wb.sheetCount(); ++s) {
        const QString name = wb.sheetName(s);
        const QJsonObject sheet = dump ? (*dump)[s].toObject() : QJsonObject();
        if (file->worksheetNames()[size_t(s)] != name ||
            (dump && sheet[u"name"].toString() != name))
            return QStringLiteral("sheet %1 is not named %2").arg(s).arg(name);
        // Ours: exactly the expected values, nothing more.
        std::map<std::pair<int, int>, CellValue> ours;
        const RawSheet read = file->readSheet(s);
        for (const RawCell& c : read.cells)
            ours[{int(c.row) + 1, int(c.column) + 1}] = c.value;
        const QJsonObject theirs = sheet[u"cells"].toObject();
        qsizetype expectedCount = 0, valueCount = 0;
        for (int row = 1; row <= wb.lastRow(s); ++row)
            for (int column = 1; column <= wb.lastColumn(s); ++column) {
                const std::optional<Expected> e = expectedCell(wb, s, row, column);
                if (!e)
                    continue;
                const QString at = name + QLatin1Char('!') + cellName(row, column);
                ++expectedCount;
                if (!e->value.isAbsent()) {
                    ++valueCount;
                    const auto found = ours.find({row, column});
                    if (found == ours.end() || !(found->second == e->value))
                        return at + QStringLiteral(": our reader differs");
                }
                if (!dump)
                    continue;
                const QJsonArray got = theirs[cellName(row, column)].toArray();
                if (got.size() < 3 || got[1].toString() != e->type ||
                    got[2].toString() != e->format)
                    return at + QStringLiteral(": openpyxl reads ") +
                           QString::fromUtf8(QJsonDocument(got).toJson(QJsonDocument::Compact));
                const bool filled = got.size() > 3;
                if (filled != (e->fill != OutputWorkbook::NoFill) ||
                    (filled &&
                     got[3].toArray()[1].toString() !=
                         QStringLiteral("FF%1").arg(e->fill, 6, 16, QLatin1Char('0')).toUpper()))
                    return at + QStringLiteral(": fill");
                const CellValue& v = e->value;
                const bool sameValue =
                    v.kind == ValueKind::Text      ? !e->checkText || got[0].toString() == v.text
                    : v.kind == ValueKind::Number  ? got[0].toDouble() == v.number
                    : v.kind == ValueKind::Boolean ? got[0].toBool() == v.boolean()
                    : v.kind == ValueKind::Absent  ? got[0].isNull()
                                                   : true; // dates: our reader checked the serial
                if (!sameValue)
                    return at + QStringLiteral(": openpyxl's value ") +
                           QString::fromUtf8(QJsonDocument(got).toJson(QJsonDocument::Compact));
            }
        if (qsizetype(ours.size()) != valueCount || (dump && theirs.size() != expectedCount))
            return QStringLiteral("%1: cells beyond the workbook's").arg(name);
        // Merged ranges: ours and openpyxl's read the ones the workbook declares.
        QStringList merged;
        for (const OutputMergedRange& range : wb.mergedRanges(s))
            merged << cellName(range.firstRow, range.firstColumn) + QLatin1Char(':') +
                          cellName(range.lastRow, range.lastColumn);
        QStringList ourMerged;
        for (const MergedRange& range : read.merges)
            ourMerged << cellName(int(range.firstRow) + 1, int(range.firstColumn) + 1) +
                             QLatin1Char(':') +
                             cellName(int(range.lastRow) + 1, int(range.lastColumn) + 1);
        std::sort(merged.begin(), merged.end());
        std::sort(ourMerged.begin(), ourMerged.end());
        if (ourMerged != merged)
            return QStringLiteral("%1: our reader's merged ranges %2")
                .arg(name, ourMerged.join(','));
        if (!dump)
            continue;
        QStringList theirMerged, theirBold, bold;
        for (const QJsonValue range : sheet[u"merged"].toArray())
            theirMerged << range.toString();
        std::sort(theirMerged.begin(), theirMerged.end());
        if (theirMerged != merged)
            return QStringLiteral("%1: openpyxl's merged ranges %2")
                .arg(name, theirMerged.join(','));
        for (const QJsonValue cell : sheet[u"bold"].toArray())
            theirBold << cell.toString();
        for (int row = 1; wb.hasBoldCells(s) && row <= wb.lastRow(s); ++row)
            for (int column = 1; column <= wb.lastColumn(s); ++column)
                if (wb.cellBold(s, row, column) && expectedCell(wb, s, row, column))
                    bold << cellName(row, column);
        std::sort(theirBold.begin(), theirBold.end());
        std::sort(bold.begin(), bold.end());
        if (theirBold != bold)
            return QStringLiteral("%1: openpyxl's bold cells %2").arg(name, theirBold.join(','));
        const QJsonObject widths = sheet[u"widths"].toObject();
        for (int column = 1; column <= wb.lastColumn(s); ++column) {
            const double want = wb.columnWidth(s, column);
            const QJsonValue got = widths[cellName(1, column).chopped(1)];
            // The file stores the width with the grid's cell padding added (under one unit).
            if (want > 0 ? !(got.toDouble() >= want && got.toDouble() < want + 1)
                         : !got.isUndefined())
                return QStringLiteral("%1: width of column %2").arg(name).arg(column);
        }
    }
    return {};
}

// openpyxl kept running for the whole test program and asked one file at a time: its start,
// the slow part of a small file's reading, is paid once however many workbooks a test saves.
class OpenpyxlSession
{
public:
    static OpenpyxlSession& instance()
    {
        static OpenpyxlSession* session = nullptr;
        if (!session) {
            session = new OpenpyxlSession;
            // Ended with the application, while the event machinery QProcess needs is there.
            qAddPostRoutine([] {
                delete session;
                session = nullptr;
            });
        }
        return *session;
    }

    // The sheets of the file as openpyxl reads them; `error` says why there are none.
    QJsonArray sheetsOf(const QString& path, QString& error)
    {
        if (m_process.state() == QProcess::NotRunning) {
            m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_process.start(QStringLiteral(QINGHE_PYTHON),
                            {QStringLiteral(QINGHE_SCRIPTS "/xlsx_dump.py"), QStringLiteral("-")});
            if (!m_process.waitForStarted()) {
                error = QStringLiteral("openpyxl does not start");
                return {};
            }
        }
        m_process.write(path.toUtf8() + '\n');
        while (!m_process.canReadLine())
            // Minutes for a workbook of millions of cells.
            if (!m_process.waitForReadyRead(900000)) {
                error = QStringLiteral("openpyxl gave no answer");
                m_process.kill();
                m_process.waitForFinished();
                return {};
            }
        const QJsonObject answer = QJsonDocument::fromJson(m_process.readLine()).object();
        error = answer.contains(u"error")    ? answer[u"error"].toString()
                : answer.contains(u"sheets") ? QString()
                                             : QStringLiteral("openpyxl's answer is not a dump");
        return answer[u"sheets"].toArray();
    }

    ~OpenpyxlSession()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

// Empty when the file at `path` reads back through both readers as the workbook holds it;
// otherwise the first difference.
inline QString fileDifference(const OutputWorkbook& workbook, const QString& path)
{
    QString error;
    const QJsonArray dump = OpenpyxlSession::instance().sheetsOf(path, error);
    if (!error.isEmpty())
        return QStringLiteral("openpyxl cannot read it: ") + error;
    try {
        return roundTripDifference(workbook, path, &dump);
    } catch (const EngineError& e) {
        return QStringLiteral("our reader cannot read it: ") + e.message();
    }
}

// Saves the workbook with the writer, then as fileDifference; `savedAs` names the file when the
// caller saved it already. A file saved before in the same program, byte for byte, is not read
// again: tests look at the same output many times.
inline QString savedWorkbookDifference(const OutputWorkbook& workbook, QString savedAs = {})
{
    static QTemporaryDir folder;
    static QSet<QByteArray> checked;
    if (savedAs.isEmpty()) {
        if (!folder.isValid())
            return QStringLiteral("no temporary folder");
        savedAs = folder.filePath(QStringLiteral("saved.xlsx"));
        try {
            SaveWorkbookAsXlsx(workbook, savedAs);
        } catch (const EngineError& e) {
            return QStringLiteral("not saved: ") + e.message();
        }
    }
    QFile file(savedAs);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the saved file cannot be opened");
    const QByteArray digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    file.close();
    if (checked.contains(digest))
        return {};
    const QString difference = fileDifference(workbook, savedAs);
    if (difference.isEmpty())
        checked.insert(digest);
    return difference;
}

// Called where the generator tests look at their output (renderSheet, or right after a test's
// own save), so that every output a test looks at is also saved and read back.
inline void verifySavedWorkbook(const OutputWorkbook& workbook, const QString& savedAs = {})
{
    // No oracle to read it with (a Windows build under Wine): the tests check the model, and
    // the saved files are compared across systems by scripts/windows.sh --test.
    if (QStringLiteral(QINGHE_PYTHON).isEmpty())
        return;
    const QString difference = savedWorkbookDifference(workbook, savedAs);
    if (!difference.isEmpty())
        QTest::qFail(
            qPrintable(QStringLiteral("the saved output does not read back: ") + difference),
            __FILE__, __LINE__);
}
