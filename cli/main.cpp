// qinghe-merge-cli: the command-line front end of the merge engine, for batch work.
#include "cli/Commands.h"
#include "cli/OutputFiles.h"
#include "source/EngineError.h"
#include "source/platform/Platform.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

// An error on standard error: the window texts break lines with "\n\r", which a terminal
// shows as a stray carriage return; here a line break is "\n".
static void printError(const QString& message, const char* after = nullptr)
{
    QString text = platform::displayName(message);
    text.replace(QLatin1String("\n\r"), QLatin1String("\n"))
        .replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (after)
        text += QLatin1Char('\n') + QString::fromUtf8(after);
    platform::writeText(platform::Stream::Error, (text + QLatin1Char('\n')).toUtf8());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // File names as the system gives them, not as text: a name that is not UTF-8 still
    // finds its file.
    QStringList args = platform::arguments(argc, argv);
    args.removeFirst();
    // A closed pipe on standard output, or a file past the size limit, is reported like any
    // other failed write, not a silent death; an interrupted save leaves no temporary file
    // behind.
    platform::ignoreWriteSignals();
    platform::removeFilesOnTermination();
    try {
        const int status = runCommand(args);
        FinishStandardOutput();
        return status;
    } catch (const EngineError& e) {
        printError(e.message(),
                   e.kind() == ErrorKind::Usage ? "用法见 qinghe-merge-cli --help" : nullptr);
        return ExitStatusFor(e.kind());
    } catch (const std::bad_alloc&) {
        // What ran out is named where it is known; this is the last net.
        printError(EngineError::outOfMemory(QStringLiteral("完成这项工作")).message());
        return 1;
    } catch (const std::exception& e) {
        // Never an abort: whatever the system refused (a thread, say) is said and ends the run.
        printError(QStringLiteral("出错：%1").arg(QString::fromLocal8Bit(e.what())));
        return 1;
    }
}
