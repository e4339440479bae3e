#include "app/HandlerErrors.h"

#include "app/UiSeams.h"
#include "merge/MergeInput.h"
#include "source/EngineError.h"

#include <new>

QString failureText(const std::exception& failure)
{
    if (const auto* engineError = dynamic_cast<const EngineError*>(&failure))
        return engineError->message();
    if (dynamic_cast<const std::bad_alloc*>(&failure))
        return QStringLiteral("内存不足：这一步所需的内存超出了本机可用的内存。请关闭其他程序，"
                              "或换用较小的工作簿后再试。");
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
