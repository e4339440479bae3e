// Linked into every window test: the program remembers folders in the user's settings, and a
// test must neither read what the user (or another test run) left there nor change it. So the
// settings go to a folder of this run's own, made before main() and removed at exit.
#include <QTemporaryDir>
#include <QtGlobal>

namespace {
struct IsolatedSettings
{
    QTemporaryDir folder;
    IsolatedSettings()
    {
        if (folder.isValid())
            qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
    }
};
const IsolatedSettings isolatedSettings;
} // namespace
