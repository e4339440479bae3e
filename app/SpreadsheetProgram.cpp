#include "app/SpreadsheetProgram.h"

#include "source/platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace {

using Group = QHash<QString, QString>;
using IniFile = QHash<QString, Group>;

// The desktop's key files (desktop entries, mimeapps.list): groups of key=value lines.
// Localised keys stay apart under their own names ("Name[zh_CN]").
IniFile readKeyFile(const QString& path)
{
    IniFile groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QString group;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || group.isEmpty())
            continue;
        Group& keys = groups[group];
        const QString key = line.left(equals).trimmed();
        // The first of a key twice in one group counts, as the desktop's own readers take it.
        if (!keys.contains(key))
            keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return groups;
}

QStringList listValue(const QString& value)
{
    return value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// The general escapes of a key file's string value (\s, \n, \t, \r, \\).
QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        default:
            // "\\" and the Exec line's own escapes ("\"" inside quotes) are left for the
            // splitting below, which needs to see them.
            out += QLatin1Char('\\');
            out += next;
        }
    }
    return out;
}

// An Exec line split into its arguments: blanks separate them, double quotes group them, and
// inside quotes a backslash takes the next of " ` $ \ literally. Nothing for an unclosed quote.
std::optional<QStringList> splitExec(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool inQuotes = false, started = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current += exec.at(++i);
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = started = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (started)
                arguments << current;
            current.clear();
            started = false;
        } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
            current += exec.at(++i);
            started = true;
        } else {
            current += c;
            started = true;
        }
    }
    if (inQuotes)
        return std::nullopt;
    if (started)
        arguments << current;
    return arguments;
}

QStringList baseDirs(const char* variable, const QString& fallback)
{
    QStringList dirs;
    const QString value = qEnvironmentVariable(variable);
    for (const QString& dir : (value.isEmpty() ? fallback : value).split(QLatin1Char(':')))
        if (QDir::isAbsolutePath(dir))
            dirs << QDir::cleanPath(dir);
    return dirs;
}

QString homeDir(const char* variable, const QString& underHome)
{
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value)
                                       : QDir::homePath() + QLatin1Char('/') + underHome;
}

// The applications folders, most important first.
QStringList applicationDirs()
{
    QStringList dirs{homeDir("XDG_DATA_HOME", QStringLiteral(".local/share"))};
    dirs << baseDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (QString& dir : dirs)
        dir += QStringLiteral("/applications");
    return dirs;
}

// The association lists, most important first: per folder the current desktop's own list
// before the common one; the configuration folders before the applications folders.
QStringList associationFiles()
{
    QStringList desktops;
    for (const QString& desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << desktop.toLower();
    QStringList folders{homeDir("XDG_CONFIG_HOME", QStringLiteral(".config"))};
    folders << baseDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    folders << applicationDirs();
    QStringList files;
    for (const QString& folder : folders) {
        for (const QString& desktop : desktops)
            files << folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        files << folder + QStringLiteral("/mimeapps.list");
    }
    // The older name of the defaults list, still shipped by some systems.
    for (const QString& folder : applicationDirs())
        files << folder + QStringLiteral("/defaults.list");
    return files;
}

// Every installed entry by its desktop id ("kde/calc.desktop" is "kde-calc.desktop"); the
// first folder holding an id wins, as it hides the others.
QList<QPair<QString, QString>> installedEntries()
{
    QList<QPair<QString, QString>> entries;
    QSet<QString> seen;
    for (const QString& folder : applicationDirs()) {
        QStringList found;
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext())
            found << it.next();
        found.sort();
        for (const QString& path : found) {
            QString id = QDir(folder).relativeFilePath(path);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (!seen.contains(id)) {
                seen.insert(id);
                entries.append({id, path});
            }
        }
    }
    return entries;
}

QString canonicalProgram(const QString& program)
{
    const QString found = QDir::isAbsolutePath(program)
                              ? (QFileInfo(program).isExecutable() ? program : QString())
                              : QStandardPaths::findExecutable(program);
    return found.isEmpty() ? QString() : QFileInfo(found).canonicalFilePath();
}

// The entry as a handler, or nothing when it cannot open files for us.
std::optional<SpreadsheetProgram::Handler> usableHandler(const QString& id, const QString& path,
                                                         const QString& ownId)
{
    if (id == ownId)
        return std::nullopt;
    const Group entry = readKeyFile(path).value(QStringLiteral("Desktop Entry"));
    if (entry.value(QStringLiteral("Type")) != QLatin1String("Application") ||
        entry.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return std::nullopt;
    SpreadsheetProgram::Handler handler{id, path, entry.value(QStringLiteral("Name")),
                                        entry.value(QStringLiteral("Exec"))};
    const QString tryExec = unescapeValue(entry.value(QStringLiteral("TryExec")));
    if (!tryExec.isEmpty() && canonicalProgram(tryExec).isEmpty())
        return std::nullopt;
    const QStringList command = SpreadsheetProgram::CommandLine(handler, QStringLiteral("x"));
    if (command.isEmpty())
        return std::nullopt;
    const QString program = canonicalProgram(command.first());
    // A copy of our own entry under another name still starts us.
    if (program.isEmpty() ||
        program == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        return std::nullopt;
    return handler;
}

} // namespace

QString SpreadsheetProgram::xlsxType()
{
    return QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
}

QString SpreadsheetProgram::ownDesktopId()
{
    return QStringLiteral("qinghe-merge.desktop");
}

std::optional<SpreadsheetProgram::Handler> SpreadsheetProgram::Find(const QString& type,
                                                                    const QString& ownId)
{
    if (platform::systemOpensFiles())
        return std::nullopt;
    const QList<QPair<QString, QString>> installed = installedEntries();
    const auto pathOf = [&installed](const QString& id) {
        for (const auto& [entryId, path] : installed)
            if (entryId == id)
                return path;
        return QString();
    };
    // Defaults in the order of their lists, then the added associations; an association
    // removed by a list holds for that list and every less important one.
    QStringList defaults, added;
    QSet<QString> removed;
    for (const QString& file : associationFiles()) {
        const IniFile lists = readKeyFile(file);
        for (const QString& id :
             listValue(lists.value(QStringLiteral("Removed Associations")).value(type)))
            removed.insert(id);
        defaults << listValue(lists.value(QStringLiteral("Default Applications")).value(type));
        for (const QString& id :
             listValue(lists.value(QStringLiteral("Added Associations")).value(type)))
            if (!removed.contains(id))
                added << id;
    }
    QSet<QString> tried;
    for (const QString& id : defaults + added) {
        if (tried.contains(id))
            continue;
        tried.insert(id);
        const QString path = pathOf(id);
        if (path.isEmpty())
            continue;
        if (std::optional<Handler> handler = usableHandler(id, path, ownId))
            return handler;
    }
    // Every installed entry is read only when no list names a usable one.
    for (const auto& [id, path] : installed) {
        if (removed.contains(id) || tried.contains(id))
            continue;
        tried.insert(id);
        if (!listValue(readKeyFile(path)
                           .value(QStringLiteral("Desktop Entry"))
                           .value(QStringLiteral("MimeType")))
                 .contains(type))
            continue;
        if (std::optional<Handler> handler = usableHandler(id, path, ownId))
            return handler;
    }
    return std::nullopt;
}

QStringList SpreadsheetProgram::CommandLine(const Handler& handler, const QString& file)
{
    const std::optional<QStringList> split = splitExec(unescapeValue(handler.exec));
    if (!split || split->isEmpty())
        return {};
    QStringList command;
    bool fileGiven = false;
    for (const QString& argument : *split) {
        // Codes are replaced in place; an argument that was codes alone and expands to
        // nothing (the icon's %i, say) is left out rather than passed empty.
        QString expanded;
        bool codeOnly = true;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            const QChar c = argument.at(i);
            if (c != QLatin1Char('%') || i + 1 == argument.size()) {
                expanded += c;
                codeOnly = false;
                continue;
            }
            switch (argument.at(++i).unicode()) {
            case '%':
                expanded += QLatin1Char('%');
                codeOnly = false;
                break;
            case 'f':
            case 'F':
                expanded += file;
                fileGiven = true;
                break;
            case 'u':
            case 'U':
                expanded += QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
                fileGiven = true;
                break;
            case 'c':
                expanded += handler.name;
                break;
            case 'k':
                expanded += handler.file;
                break;
            default:
                break; // deprecated and unknown codes are dropped
            }
        }
        if (!expanded.isEmpty() || !codeOnly)
            command << expanded;
    }
    if (command.isEmpty())
        return {};
    // An entry without a file code is still given the file, as the desktop's launchers do.
    if (!fileGiven)
        command << file;
    return command;
}

bool SpreadsheetProgram::Launch(const Handler& handler, const QString& file)
{
    QStringList command = CommandLine(handler, file);
    if (command.isEmpty())
        return false;
    const QString program = command.takeFirst();
    return QProcess::startDetached(program, command, QFileInfo(file).absolutePath());
}
