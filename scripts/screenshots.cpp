// Grabs every window and dialog of the program, in the states a user meets them, to PNG files,
// so that the layout can be looked at without a display. Built and run by screenshots.sh.
#include "app/AboutDialog.h"
#include "app/MainWindow.h"
#include "app/MatchReportDialog.h"
#include "app/OutputSheetModel.h"
#include "app/OutputWindow.h"
#include "app/UiSeams.h"
#include "headers/HeaderReviewDialog.h"
#include "headers/SheetOrderDialog.h"
#include "output/OutputWorkbook.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {
QDir out;
QString prefix;
bool ok = true;

void save(QWidget& widget, const QString& name)
{
    const QString path = out.filePath(prefix + name + QStringLiteral(".png"));
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ok = false;
    }
}

// Runs `open`, which shows a modal window; the window is grabbed from inside its own event
// loop, then `close` is done to it (by default it is rejected). Nested modal windows are
// answered by further calls made from `close`.
void grabModal(const QString& name, const std::function<void()>& open,
               const std::function<void(QWidget*)>& close = {})
{
    bool grabbed = false;
    QWidget* before = QApplication::activeModalWidget();
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == before || grabbed)
            return;
        grabbed = true;
        poll->stop();
        QTest::qWait(60); // painted
        save(*modal, name);
        if (close)
            close(modal);
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    poll->start();
    open();
    delete poll;
    if (!grabbed) {
        std::fprintf(stderr, "no window for %s\n", qPrintable(name));
        ok = false;
    }
}

void settle()
{
    QTest::qWait(2 * OutputSheetModel::RefreshInterval);
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    initApplicationLook();
    if (argc < 3) {
        std::fprintf(stderr, "usage: screenshots OUTPUT_FOLDER WORKBOOK [NAME_PREFIX]\n");
        return 2;
    }
    out = QDir(QString::fromLocal8Bit(argv[1]));
    if (argc > 3)
        prefix = QString::fromLocal8Bit(argv[3]);

    MainWindow form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        ok = false;
    save(form, QStringLiteral("mainform-start"));
    // The file dialog itself, in Chinese; cancelled.
    grabModal(QStringLiteral("filedialog-open"), [&] { form.onChooseWorkbookClicked(); });

    UiSeams::setNextFileName(QString::fromLocal8Bit(argv[2]));
    form.onChooseWorkbookClicked();
    QListWidget* list = form.sheetList;
    if (list->count() < 2) {
        std::fprintf(stderr, "the workbook needs two sheets\n");
        return 1;
    }
    list->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
    form.onSheetListClicked();
    form.onTickAllClicked();
    QTest::qWait(50);
    save(form, QStringLiteral("mainform-workbook"));
    const QSize design = form.size();
    form.resize(form.minimumSize());
    QTest::qWait(50);
    save(form, QStringLiteral("mainform-minimum"));
    form.resize(1200, 800);
    QTest::qWait(50);
    save(form, QStringLiteral("mainform-large"));
    form.resize(design);
    QTest::qWait(50);

    grabModal(QStringLiteral("aboutbox"), [&] { form.onAboutButtonClicked(); });
    // A refusal: the review without a key field.
    const QString key = form.keyFieldEdit->text();
    form.keyFieldEdit->clear();
    grabModal(QStringLiteral("message-refusal"), [&] { form.onReviewHeadersClicked(); });
    form.keyFieldEdit->setText(key);

    // The second sheet's fields are all ticked; of the first sheet those the second lacks.
    QListWidget* firstFields = form.fieldCheckLists().first();
    QListWidget* secondFields = form.fieldCheckLists()[1];
    for (int row = 0; row < firstFields->count(); ++row)
        if (secondFields->findItems(firstFields->item(row)->text(), Qt::MatchExactly).isEmpty())
            firstFields->item(row)->setCheckState(Qt::Checked);
    grabModal(
        QStringLiteral("review"), [&] { form.onReviewHeadersClicked(); },
        [](QWidget* review) {
            grabModal(
                QStringLiteral("sheetorder"),
                [review] { qobject_cast<HeaderReviewDialog*>(review)->okButton->click(); },
                [](QWidget* order) { qobject_cast<QDialog*>(order)->accept(); });
        });

    form.onOpenOutputClicked();
    OutputWindow* output = form.OutputWorkbookWindow;
    if (!output || !QTest::qWaitForWindowExposed(output))
        return 1;
    save(form, QStringLiteral("mainform-output-open"));
    // A generation runs on its own thread: the window is put back once it has ended.
    form.onGenerateComparisonClicked();
    QTest::qWaitFor([&] { return !form.isGenerating(); }, 60000);
    settle();
    save(*output, QStringLiteral("output-comparison"));
    form.onGenerateMergedClicked();
    QTest::qWaitFor([&] { return !form.isGenerating(); }, 60000);
    settle();
    save(*output, QStringLiteral("output-merged"));
    save(form, QStringLiteral("mainform-generated"));
    grabModal(QStringLiteral("matchreport"), [&] { form.onMatchReportClicked(); });
    // The output window's own dialogs: the save dialog (cancelled) and the question when it
    // is closed unsaved (cancelled).
    grabModal(QStringLiteral("filedialog-save"), [&] { output->Save(); });
    grabModal(
        QStringLiteral("message-unsaved"), [&] { output->close(); },
        [](QWidget* box) { qobject_cast<QMessageBox*>(box)->reject(); });
    grabModal(QStringLiteral("message-short"),
              [&] { UiSeams::information(&form, QStringLiteral("已完成。")); });
    output->workbook().setModified(false);
    output->close();
    return ok ? 0 : 1;
}
