#pragma once

#include "app/OutputWindow.h"
#include "app/UiSeams.h"
#include "merge/MergeInput.h"
#include "output/OutputWorkbook.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

// Answers the next modal window of type T: polls from inside the nested event loop that the
// window runs and calls action on it once it is the active modal widget. Give up after the
// timeout so that a test that never opens the window fails on its own checks, not by hanging.
// The watch ends at the latest with scope, so it never acts on a later test's window.
template <typename T>
void whenModal(QObject* scope, std::function<void(T*)> action, int timeoutMs = 10000)
{
    auto* timer = new QTimer(scope);
    timer->setInterval(5);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, action] {
        if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(window);
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Closes every output window a test left open, its results discarded unasked.
inline void closeOutputWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* output = qobject_cast<OutputWindow*>(window)) {
            output->workbook().setModified(false);
            output->close();
        }
}

// The windows use CJK text: render it with a font that has the glyphs.
inline void useCjkFont()
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    QApplication::setFont(font);
}

// The cells of one sheet of an .xlsx file as an independent reader sees them:
// "A1" -> [value, type, number format]. Empty when the file or the sheet cannot be read.
inline QJsonObject xlsxSheetCells(const QString& path, const QString& sheetName)
{
    QProcess reader;
    reader.start(QStringLiteral(QINGHE_PYTHON),
                 {QStringLiteral(QINGHE_SCRIPTS "/xlsx_dump.py"), path});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0)
        return {};
    const QJsonArray sheets =
        QJsonDocument::fromJson(reader.readAllStandardOutput()).object()[u"sheets"].toArray();
    for (const QJsonValue& sheet : sheets)
        if (sheet[u"name"].toString() == sheetName)
            return sheet[u"cells"].toObject();
    return {};
}

// The main window's merge set, ticks and options as the engine's input on its workbook, with
// `keyField` as the key: what a generation from its buttons runs with.
template <typename Window> MergeInput engineInputOf(Window& form, const QString& keyField)
{
    MergeInput input;
    input.connection = &form.workbook;
    input.mergeSheets = form.MergeSheets;
    for (int i = 0; i < form.sheetList->count(); ++i) {
        input.sheetList << form.sheetList->item(i)->text();
        QStringList ticked;
        const QListWidget* list = form.fieldCheckLists().value(i);
        for (int row = 0; list && row < list->count(); ++row)
            if (list->item(row)->checkState() == Qt::Checked)
                ticked << list->item(row)->text();
        input.tickedFields << ticked;
    }
    input.key = KeyFields::Of({keyField});
    input.generateSecondOnly = form.GenerateSecondOnly;
    input.markDifferences = form.markDifferencesBox->isChecked();
    input.matchOptions = form.matchOptions();
    input.numbersAsNumbers = form.numbersBox->isChecked();
    input.sideTitles = form.sideTitlesBox->isChecked();
    return input;
}

// Waits for the window's generation, which runs on a worker thread, to end and the window to
// be put back; false when it has not within the timeout.
template <typename Window> bool generationEnds(const Window& window, int timeoutMs = 60000)
{
    return QTest::qWaitFor([&] { return !window.isGenerating(); }, timeoutMs);
}

// Holds the next generation on its worker thread after its `rows`-th data row, until
// release() or the end of the scope, so that a test can click while it runs. The scope must
// outlast the generation.
class GenerationHold
{
public:
    explicit GenerationHold(int rows = 1)
    {
        UiSeams::setAfterGeneratedRow([this, rows](int) {
            if (++m_rows == rows) {
                m_reached.release();
                m_gate.acquire();
            }
        });
    }
    ~GenerationHold()
    {
        release();
        UiSeams::setAfterGeneratedRow({});
    }
    // Waits (on this thread, without events) until the generation is held.
    bool reached(int timeoutMs = 10000) { return m_reached.tryAcquire(1, timeoutMs); }
    void release()
    {
        if (!m_released.exchange(true))
            m_gate.release();
    }

private:
    std::atomic<int> m_rows{0};
    std::atomic<bool> m_released{false};
    QSemaphore m_reached, m_gate;
};
