#include "app/StartOptions.h"
#include "app/Unit1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (const std::optional<int> status = HandleStartOptions(argc, argv))
        return *status;
    EnterDisplayGuard();
    QApplication application(argc, argv);
    LeaveDisplayGuard();
    initApplicationLook();
    TMainForm mainForm;
    mainForm.show();
    OpenStartWorkbook(mainForm, application.arguments());
    return application.exec();
}
