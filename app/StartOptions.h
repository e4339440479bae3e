#pragma once

#include <optional>

// What the program does before any window exists: --help and --version answer on standard
// output, and a machine without a display gets one clear line instead of Qt's abort. Returns
// the exit status when the program must end here, nothing when the window should open.
std::optional<int> HandleStartOptions(int argc, char* argv[]);

// Keeps Qt's fatal "cannot open the display" from aborting with its own English text while the
// application object is built: prints our line and exits with status 1. Call before building
// QApplication, and LeaveDisplayGuard() once it stands.
void EnterDisplayGuard();
void LeaveDisplayGuard();
