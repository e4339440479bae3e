// qinghe-merge-cli: the command-line front end of the merge engine, for batch work.
#include "cli/Commands.h"

#include "source/EngineError.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    try {
        return runCommand(args);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s\n%s\n", e.message().toUtf8().constData(),
                     "用法见 qinghe-merge-cli --help");
        return 2;
    } catch (const EngineError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
}
