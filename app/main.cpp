#include "app/MainWindow.h"
#include "app/StartOptions.h"
#include "source/platform/Platform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (const std::optional<int> status = HandleStartOptions(argc, argv))
        return *status;
    EnterDisplayGuard();
    QApplication application(argc, argv);
    LeaveDisplayGuard();
    // Killed while saving, the window leaves no half-written temporary beside the workbook;
    // a save past the file-size limit fails with a message instead of ending the program.
    platform::ignoreWriteSignals();
    platform::removeFilesOnTermination();
    initApplicationLook();
    MainWindow mainForm;
    mainForm.show();
    // The names as the system gives them (what the application has left of argv after taking
    // its own options), so that a workbook named in bytes that are not UTF-8 opens too.
    OpenStartWorkbook(mainForm, platform::arguments(argc, argv));
    return application.exec();
}
