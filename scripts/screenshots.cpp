// Grabs the main window (with a workbook loaded when one is given) and the about box to PNG
// files, so that the layout can be looked at without a display. Built by screenshots.sh.
#include "app/UiSeams.h"
#include "app/Unit1.h"
#include "app/uAbout.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTest>
#include <cstdio>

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
    return ok ? 0 : 1;
}
