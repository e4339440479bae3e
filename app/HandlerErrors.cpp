#include "app/HandlerErrors.h"

#include "app/UiSeams.h"
#include "merge/MergeInput.h"
#include "source/EngineError.h"

#include <new>

QString failureText(const std::exception& failure)
{
    if (const auto* engineError = dynamic_cast<const EngineError*>(&failure))
        return engineError->message();
    // Memory ran out outside the engine's own guards: the handler cannot say what it was
    // building, only that this step could not be done.
    if (dynamic_cast<const std::bad_alloc*>(&failure))
        return EngineError::outOfMemory(QStringLiteral("完成这一步操作")).message();
    return QString::fromLocal8Bit(failure.what());
}

bool reportingErrors(QWidget* window, const std::function<void()>& work,
                     const std::function<void(const QString&)>& showFailure)
{
    try {
        work();
        return true;
    } catch (const MergeRefusal& refusal) {
        if (showFailure)
            showFailure(refusal.message());
        else
            UiSeams::information(window, refusal.message());
    } catch (const std::exception& failure) {
        if (showFailure)
            showFailure(failureText(failure));
        else
            UiSeams::error(window, failureText(failure));
    }
    return false;
}
