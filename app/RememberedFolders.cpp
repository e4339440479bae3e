/*
 * Keeps one folder per dialog kind under its own QSettings key, storing the chosen file's absolute
 * folder rather than the file. Reads accept a stored folder only while it still exists and
 * otherwise fall back, in the end to the home folder.
 */
#include "app/RememberedFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
const QString OpenKey = QStringLiteral("folders/open");
const QString SaveKey = QStringLiteral("folders/save");

QSettings settings()
{
    return QSettings(QStringLiteral("qinghe"), QStringLiteral("qinghe-merge"));
}

// A remembered folder that has gone since is no place to start from.
QString existingFolder(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void remember(const QString& key, const QString& file)
{
    // An empty name leaves the folder remembered earlier untouched.
    if (!file.isEmpty())
        settings().setValue(key, QFileInfo(file).absolutePath());
}
} // namespace

QString RememberedFolders::openFolder()
{
    const QString folder = existingFolder(settings().value(OpenKey).toString());
    return folder.isEmpty() ? QDir::homePath() : folder;
}

void RememberedFolders::rememberOpenFolder(const QString& chosenFile)
{
    remember(OpenKey, chosenFile);
}

QString RememberedFolders::saveFolder(const QString& inputWorkbook)
{
    QString folder = existingFolder(settings().value(SaveKey).toString());
    // With no usable saved folder, an input of /data/in/a.xlsx gives /data/in, provided that
    // folder exists.
    if (folder.isEmpty() && !inputWorkbook.isEmpty())
        folder = existingFolder(QFileInfo(inputWorkbook).absolutePath());
    return folder.isEmpty() ? QDir::homePath() : folder;
}

void RememberedFolders::rememberSaveFolder(const QString& savedFile)
{
    remember(SaveKey, savedFile);
}
