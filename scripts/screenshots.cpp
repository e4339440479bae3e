// Grabs the main window (with a workbook loaded when one is given) and the about box to PNG
// files, so that the layout can be looked at without a display. Built by screenshots.sh.
#include "app/OutputSheetModel.h"
#include "app/OutputWindow.h"
#include "app/UiSeams.h"
#include "app/Unit1.h"
#include "app/uAbout.h"
#include "headers/UnitShowFieldSet.h"
#include "headers/uOrder.h"
#include "output/OutputWorkbook.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

// Step ③ on the loaded workbook: the review with its report, the order dialog, and an output
// window holding a generated comparison table. The modal windows are grabbed from inside
// their own event loops.
template <typename Save> bool grabWorkflow(TMainForm& form, Save save)
{
    for (QListWidget* checkList : form.fieldCheckLists())
        for (int row = 0; row < checkList->count() && row < 3; ++row)
            checkList->item(row)->setCheckState(Qt::Checked);
    form.fieldCheckLists().first()->item(0)->setCheckState(Qt::Unchecked);
    int grabbed = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* review = qobject_cast<TfmFieldShow*>(modal); review && grabbed == 0) {
            ++grabbed;
            save(*review, "review.png");
            QTimer::singleShot(0, review->BitBtn1, &QPushButton::click);
        } else if (auto* order = qobject_cast<TfmSheetOrder*>(modal); order && grabbed == 1) {
            ++grabbed;
            order->RzListBox1->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
            save(*order, "sheetorder.png");
            QTimer::singleShot(0, order->BitBtn1, &QPushButton::click);
        }
    });
    poll.start();
    form.SpeedButton4Click();
    poll.stop();
    form.Button1Click();
    OutputWindow* output = form.OutputWorkbookWindow;
    form.SpeedButton5Click();
    if (!output || !QTest::qWaitForWindowExposed(output))
        return false;
    QTest::qWait(2 * OutputSheetModel::RefreshInterval);
    save(*output, "output-comparison.png");
    form.SpeedButton7Click();
    QTest::qWait(2 * OutputSheetModel::RefreshInterval);
    save(*output, "output-merged.png");
    output->workbook().setModified(false);
    save(form, "mainform-generated.png");
    return grabbed == 2;
}

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    initApplicationLook();
    if (argc < 2) {
        std::fprintf(stderr, "usage: screenshots OUTPUT_FOLDER [WORKBOOK]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = true;
    auto save = [&](QWidget& widget, const char* name) {
        const QString path = out.filePath(QString::fromLatin1(name));
        if (!widget.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ok = false;
        }
    };

    TMainForm form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        ok = false;
    save(form, "mainform-start.png");
    if (argc > 2) {
        UiSeams::setNextFileName(QString::fromLocal8Bit(argv[2]));
        form.SpeedButton1Click();
        if (auto* list = form.sheetList(); list->count() > 1) {
            list->item(1)->setSelected(true);
            list->setCurrentRow(1);
            form.RzListBox1Click();
        }
        if (!form.fieldCheckLists().isEmpty())
            form.SpeedButton2Click();
        QTest::qWait(50);
        save(form, "mainform-workbook.png");
        form.resize(1200, 800);
        QTest::qWait(50);
        save(form, "mainform-large.png");
    }
    TAboutBox about(&form);
    about.show();
    if (!QTest::qWaitForWindowExposed(&about))
        ok = false;
    save(about, "aboutbox.png");
    about.hide();
    if (argc > 2 && form.fieldCheckLists().size() > 1)
        ok = grabWorkflow(form, save) && ok;
    return ok ? 0 : 1;
}
