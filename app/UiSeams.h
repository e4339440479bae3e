#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

// Every dialog the windows raise goes through here, so that tests can answer file dialogs
// and message boxes without a nested event loop. Without a queued answer the real dialog
// is shown.
namespace UiSeams {
// The caption of every message box the program shows.
QString applicationTitle();

// `start`: the folder the dialog opens in; for saving, the proposed file in its folder.
QString getOpenFileName(QWidget* parent, const QString& title, const QString& filter,
                        const QString& start = QString());
QString getSaveFileName(QWidget* parent, const QString& title, const QString& filter,
                        const QString& start = QString());
// Where the last file dialog started (also when answered from the queue).
QString lastFileDialogStart();
// Queues the answer of the next file dialog; an empty text answers "cancelled".
void setNextFileName(const QString& fileName);

// Runs a dialog modally over its parent, then hands the keyboard back to the parent's
// window: when two dialogs close at once (the review and its sheet order) a window manager may
// leave no window active, and a keyboard user stranded.
int execOver(QDialog& dialog);

// Plain message with an OK button.
void information(QWidget* parent, const QString& text);
// The error box for an error that ended a handler: a full stop is appended when the
// text's last character sorts after ".".
void error(QWidget* parent, const QString& text);
QMessageBox::StandardButton question(QWidget* parent, const QString& text,
                                     QMessageBox::StandardButtons buttons);
// Queues the answer of the next message box; information and error boxes take any answer.
void setNextAnswer(QMessageBox::StandardButton button);
// A question with buttons of its own captions ("替换", "写在下面", "取消"), `defaultButton`
// pressed by Enter and the last one by Esc; the index of the button chosen.
int choose(QWidget* parent, const QString& text, const QStringList& buttons, int defaultButton = 0);
// Queues the answer of the next choose() by the caption of its button.
void setNextChoice(const QString& caption);

// The text of the last message box (shown or answered from the queue), and how many
// there were since the last reset.
QString lastMessage();
int messageCount();
// The window that the last file dialog or message box was shown over (null when none).
QWidget* lastParent();
// Drops queued answers and the message record.
void reset();

// The text the error box shows for an error's message.
QString errorText(const QString& message);

// Called on a generation's worker thread after every data row with the rows written so far,
// so that a test can hold a generation at a row of its choice while it clicks. Empty by
// default; reset() does not clear it.
void setAfterGeneratedRow(std::function<void(int written)> hook);
bool hasAfterGeneratedRow();
void afterGeneratedRow(int written);
} // namespace UiSeams
