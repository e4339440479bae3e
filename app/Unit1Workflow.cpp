#include "app/Unit1.h"

void TMainForm::SpeedButton4Click()
{
    // wired by the workflow step
}

void TMainForm::Button1Click()
{
    // wired by the workflow step
}

void TMainForm::SpeedButton5Click()
{
    // wired by the workflow step
}

void TMainForm::SpeedButton7Click()
{
    // wired by the workflow step
}
