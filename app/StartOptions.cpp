#include "app/StartOptions.h"

#include "source/platform/Platform.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

const char kUsage[] = R"(qinghe-merge %1 — 青禾电子表格合并工具

用法:
  qinghe-merge [WORKBOOK]
      打开主窗口；给出 WORKBOOK（.xls、.xlsx 或 .xlsm 文件，或 file:// 形式的地址）时
      先打开这个工作簿。
  qinghe-merge --help
      显示本说明后退出。
  qinghe-merge --version
      显示版本后退出。

也接受 Qt 程序共有的选项，如 -platform、-style。其他选项不认识，退出码为 2。

窗口需要图形显示（X11 或 Wayland）。没有显示时，命令行工具 qinghe-merge-cli 做同样的
合并，见 qinghe-merge-cli --help。
)";

const char kNoDisplay[] =
    "qinghe-merge：没有可用的图形显示（DISPLAY 和 WAYLAND_DISPLAY 都未设置或无法连接），"
    "无法打开窗口；不需要显示的命令行工具 qinghe-merge-cli 可以完成同样的合并，"
    "见 qinghe-merge-cli --help。\n";

bool hasEnv(const char* name)
{
    return !qEnvironmentVariableIsEmpty(name);
}

// Only the platforms that talk to a display server need one; offscreen, minimal, vnc and the
// framebuffer ones run anywhere, and an explicit -platform is the user's own choice.
bool needsDisplay(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return false;
    }
    const QString platforms = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platforms.isEmpty())
        return true;
    for (const QString& platform : platforms.split(u';', Qt::SkipEmptyParts)) {
        const QString name = platform.section(u':', 0, 0);
        if (name != u"xcb" && !name.startsWith(u"wayland"))
            return false;
    }
    return true;
}

QtMessageHandler previousHandler = nullptr;
// What Qt says while the display is opened is held back: when the display cannot be opened its
// English warnings would only bury our line, and otherwise they are passed on unchanged.
QList<QPair<QtMsgType, QString>> heldMessages;

void displayGuard(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplay, stderr);
        std::_Exit(1);
    }
    heldMessages.append({type, message});
}

// Qt's own options, which QApplication takes out of the arguments itself; the first group
// takes the next argument as its value (or after "=").
const char* const kQtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "name",          "title",   "visual"};
const char* const kQtFlags[] = {"reverse", "widgetcount", "sync", "nograb", "dograb"};
const char* const kQtOptionsWithEquals[] = {"qmljsdebugger", "dialogs", "fontengine"};

template <std::size_t N> bool inList(std::string_view name, const char* const (&list)[N])
{
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// How many arguments a Qt option at argv[i] takes up (itself and its value), 0 when it is not
// one of Qt's.
int qtOptionLength(int argc, char* argv[], int i)
{
    std::string_view name(argv[i] + 1);
    if (name.starts_with('-'))
        name.remove_prefix(1);
    const std::size_t equals = name.find('=');
    const bool hasValue = equals != std::string_view::npos;
    name = name.substr(0, equals);
    if (inList(name, kQtOptionsWithValue))
        return hasValue || i + 1 >= argc ? 1 : 2;
    if (!hasValue && inList(name, kQtFlags))
        return 1;
    if (hasValue && inList(name, kQtOptionsWithEquals))
        return 1;
    return 0;
}

QString usage()
{
    return QString::fromUtf8(kUsage).arg(QStringLiteral(QINGHE_VERSION));
}

// What the program says before its window: into the console it was started from.
void say(platform::Stream stream, const QString& text)
{
    platform::attachToParentConsole();
    platform::writeText(stream, text.toUtf8());
}

} // namespace

std::optional<int> HandleStartOptions(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (argv[i][0] != '-' || argv[i][1] == '\0')
            continue;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            say(platform::Stream::Output, usage());
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            say(platform::Stream::Output, QStringLiteral("qinghe-merge " QINGHE_VERSION "\n"));
            return 0;
        }
        const int taken = qtOptionLength(argc, argv, i);
        if (taken == 0) {
            const QString option = platform::arguments(argc, argv).value(i);
            say(platform::Stream::Error,
                QStringLiteral("qinghe-merge：不认识的选项 %1\n\n").arg(option) + usage());
            return 2;
        }
        i += taken - 1;
    }
    if (platform::windowsNeedDisplayServer() && needsDisplay(argc, argv) && !hasEnv("DISPLAY") &&
        !hasEnv("WAYLAND_DISPLAY")) {
        std::fputs(kNoDisplay, stderr);
        return 1;
    }
    return std::nullopt;
}

void EnterDisplayGuard()
{
    previousHandler = qInstallMessageHandler(displayGuard);
}

void LeaveDisplayGuard()
{
    qInstallMessageHandler(previousHandler);
    const QMessageLogContext noContext;
    for (const auto& [type, message] : std::as_const(heldMessages)) {
        if (previousHandler)
            previousHandler(type, noContext, message);
    }
    heldMessages.clear();
}
