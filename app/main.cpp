#include "app/MainWindow.h"
#include "app/StartOptions.h"
#include "output/TemporaryFiles.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (const std::optional<int> status = HandleStartOptions(argc, argv))
        return *status;
    EnterDisplayGuard();
    QApplication application(argc, argv);
    LeaveDisplayGuard();
    // Killed while saving, the window leaves no half-written temporary beside the workbook.
    RemoveTemporaryFilesOnSignals();
    initApplicationLook();
    MainWindow mainForm;
    mainForm.show();
    OpenStartWorkbook(mainForm, application.arguments());
    return application.exec();
}
