#include "app/UiSeams.h"
#include <atomic>
#include <mutex>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QPointer>
#include <QPushButton>
#include <QQueue>

namespace {
QQueue<QString> nextFileNames;
QQueue<QMessageBox::StandardButton> nextAnswers;
QQueue<QString> nextChoices;
QString lastText;
QString lastDialogStart;
QPointer<QWidget> lastOwner;
int shownCount = 0;

// The title at the title bar's font (the window font, a little larger) and room for the
// window manager's buttons and margins.
int minimumBoxWidth(const QMessageBox& box)
{
    QFont titleFont = box.font();
    titleFont.setPixelSize(std::max(13, titleFont.pixelSize() + 2));
    return QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 140;
}

QMessageBox::StandardButton showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons)
{
    lastText = text;
    lastOwner = parent;
    ++shownCount;
    if (!nextAnswers.isEmpty())
        return nextAnswers.dequeue();
    QMessageBox box(icon, UiSeams::applicationTitle(), text, buttons, parent);
    // Our own captions, with their mnemonics, whether or not the toolkit's translation is
    // there: its "丢弃" says less than "不保存".
    static const QList<QPair<QMessageBox::StandardButton, const char16_t*>> captions{
        {QMessageBox::Ok, u"确定"},
        {QMessageBox::Save, u"保存(&S)"},
        {QMessageBox::Discard, u"不保存(&D)"},
        {QMessageBox::Cancel, u"取消"},
        {QMessageBox::Yes, u"是(&Y)"},
        {QMessageBox::No, u"否(&N)"}};
    for (const auto& [button, caption] : captions)
        if (QAbstractButton* shown = box.button(button))
            shown->setText(QString::fromUtf16(caption));
    // A short text would make the box too narrow for its title: the window manager cuts it.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(minimumBoxWidth(box), 0), grid->rowCount(), 0, 1,
                      grid->columnCount());
    return QMessageBox::StandardButton(UiSeams::execOver(box));
}
} // namespace

QString UiSeams::applicationTitle()
{
    return QStringLiteral("青禾电子表格合并工具");
}

QString UiSeams::getOpenFileName(QWidget* parent, const QString& title, const QString& filter,
                                 const QString& start)
{
    lastDialogStart = start;
    lastOwner = parent;
    if (!nextFileNames.isEmpty())
        return nextFileNames.dequeue();
    return QFileDialog::getOpenFileName(parent, title, start, filter);
}

QString UiSeams::getSaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                 const QString& start)
{
    lastDialogStart = start;
    lastOwner = parent;
    if (!nextFileNames.isEmpty())
        return nextFileNames.dequeue();
    return QFileDialog::getSaveFileName(parent, title, start, filter);
}

QString UiSeams::lastFileDialogStart()
{
    return lastDialogStart;
}

void UiSeams::setNextFileName(const QString& fileName)
{
    nextFileNames.enqueue(fileName);
}

int UiSeams::execOver(QDialog& dialog)
{
    const int result = dialog.exec();
    if (QWidget* opener = dialog.parentWidget()) {
        QWidget* window = opener->window();
        const QWidget* modal = QApplication::activeModalWidget();
        if (window->isVisible() && (!modal || modal == window))
            window->activateWindow();
    }
    return result;
}

void UiSeams::information(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Information, text, QMessageBox::Ok);
}

void UiSeams::error(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Critical, errorText(text), QMessageBox::Ok);
}

QMessageBox::StandardButton UiSeams::question(QWidget* parent, const QString& text,
                                              QMessageBox::StandardButtons buttons)
{
    return showBox(parent, QMessageBox::Question, text, buttons);
}

void UiSeams::setNextAnswer(QMessageBox::StandardButton button)
{
    nextAnswers.enqueue(button);
}

int UiSeams::choose(QWidget* parent, const QString& text, const QStringList& buttons,
                    int defaultButton)
{
    lastText = text;
    lastOwner = parent;
    ++shownCount;
    if (!nextChoices.isEmpty()) {
        const QString answer = nextChoices.dequeue();
        const qsizetype chosen = buttons.indexOf(answer);
        if (chosen < 0)
            qWarning("UiSeams::choose: the queued answer is none of the buttons");
        return chosen < 0 ? int(buttons.size()) - 1 : int(chosen);
    }
    QMessageBox box(QMessageBox::Question, applicationTitle(), text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> shown;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // The last button backs out; the toolkit places and answers Esc by the role.
        const QMessageBox::ButtonRole role = i + 1 == buttons.size() && buttons.size() > 1
                                                 ? QMessageBox::RejectRole
                                                 : QMessageBox::AcceptRole;
        shown << box.addButton(buttons[i], role);
    }
    if (defaultButton >= 0 && defaultButton < shown.size())
        box.setDefaultButton(qobject_cast<QPushButton*>(shown[defaultButton]));
    if (!shown.isEmpty())
        box.setEscapeButton(shown.last());
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(minimumBoxWidth(box), 0), grid->rowCount(), 0, 1,
                      grid->columnCount());
    execOver(box);
    // Closed without a button (the title bar's close box): as backing out.
    const qsizetype chosen = shown.indexOf(box.clickedButton());
    return chosen < 0 ? int(shown.size()) - 1 : int(chosen);
}

void UiSeams::setNextChoice(const QString& caption)
{
    nextChoices.enqueue(caption);
}

QString UiSeams::lastMessage()
{
    return lastText;
}

QWidget* UiSeams::lastParent()
{
    return lastOwner;
}

int UiSeams::messageCount()
{
    return shownCount;
}

void UiSeams::reset()
{
    nextFileNames.clear();
    nextAnswers.clear();
    nextChoices.clear();
    lastText.clear();
    lastDialogStart.clear();
    lastOwner = nullptr;
    shownCount = 0;
}

QString UiSeams::errorText(const QString& message)
{
    // The toolkit's rule: a full stop goes after a last character that sorts after ".". Our
    // own messages are Chinese sentences that already end in their full stop; "。." would only
    // look broken, so sentence-final punctuation counts as an ending too.
    static const QString sentenceEnds = QStringLiteral("。！？!?…");
    if (!message.isEmpty() && message.back() > QLatin1Char('.') &&
        !sentenceEnds.contains(message.back()))
        return message + QLatin1Char('.');
    return message;
}

namespace {
// Set from the GUI thread, called from a worker's: guarded, and not called under the lock,
// since a test's hook waits there.
std::mutex afterRowMutex;
std::function<void(int)> afterRowHook;
std::atomic<bool> hasAfterRowHook{false};
} // namespace

void UiSeams::setAfterGeneratedRow(std::function<void(int written)> hook)
{
    const std::lock_guard lock(afterRowMutex);
    hasAfterRowHook = bool(hook);
    afterRowHook = std::move(hook);
}

bool UiSeams::hasAfterGeneratedRow()
{
    return hasAfterRowHook.load(std::memory_order_relaxed);
}

void UiSeams::afterGeneratedRow(int written)
{
    if (!hasAfterRowHook.load(std::memory_order_relaxed))
        return;
    std::function<void(int)> hook;
    {
        const std::lock_guard lock(afterRowMutex);
        hook = afterRowHook;
    }
    if (hook)
        hook(written);
}
