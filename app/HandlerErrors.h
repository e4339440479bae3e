#pragma once

#include <QString>
#include <exception>
#include <functional>

class QWidget;

// A handler's failure as the user is told it: the engine's own message, "内存不足：…" when memory
// ran out, or the text of any other standard exception.
QString failureText(const std::exception& failure);

// Runs a handler's work and shows what stopped it, if anything: a refusal in a plain message
// box, any other failure in the error box, both parented to `window`; or, when `showFailure`
// is given, every failure's text through it. True when the work ran to its end. Every window
// handler that can fail goes through here.
bool reportingErrors(QWidget* window, const std::function<void()>& work,
                     const std::function<void(const QString&)>& showFailure = {});
