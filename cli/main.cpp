// qinghe-merge-cli: the command-line front end of the merge engine, for batch work.
#include "cli/Commands.h"
#include "cli/OutputFiles.h"
#include "output/TemporaryFiles.h"

#include "source/EngineError.h"

#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    // A closed pipe on standard output is reported like any other failed write, not a
    // silent death; an interrupted save leaves no temporary file behind.
    std::signal(SIGPIPE, SIG_IGN);
    RemoveTemporaryFilesOnSignals();
    try {
        const int status = runCommand(args);
        FinishStandardOutput();
        return status;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s\n%s\n", e.message().toUtf8().constData(),
                     "用法见 qinghe-merge-cli --help");
        return 2;
    } catch (const EngineError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    } catch (const std::bad_alloc&) {
        // What ran out is named where it is known; this is the last net.
        std::fprintf(stderr, "%s\n",
                     EngineError::outOfMemory(QStringLiteral("完成这项工作"))
                         .message()
                         .toUtf8()
                         .constData());
        return 1;
    }
}
