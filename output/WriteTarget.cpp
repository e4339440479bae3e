#include "output/WriteTarget.h"

#include "source/EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the system itself follows before it calls the chain a loop.
constexpr int MaxLinkHops = 40;

[[noreturn]] void refuse(const QString& what, const QString& path, const QString& reason)
{
    throw EngineError(
        ErrorKind::BadTarget,
        QStringLiteral("无法写入%1“%2”：%3。").arg(what, QDir::toNativeSeparators(path), reason));
}

QString absolute(const QString& path)
{
    return QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
}

// The name at the end of the chain of links that starts at `path`; it may not exist yet.
// Its folder is given without links or "..", so that one file has one final name.
// An empty result: the chain loops.
QString finalName(const QString& path)
{
    QString current = absolute(path);
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        const QByteArray native = QFile::encodeName(current);
        struct stat status
        {
        };
        if (::lstat(native.constData(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            const QFileInfo info(current);
            const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
            return folder.isEmpty() ? current : folder + QLatin1Char('/') + info.fileName();
        }
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return current;
        target.truncate(qsizetype(length));
        const QString next = QFile::decodeName(target);
        current = QDir::isAbsolutePath(next)
                      ? next
                      : QFileInfo(current).absolutePath() + QLatin1Char('/') + next;
    }
    return QString();
}

bool statOf(const QString& path, struct stat& status)
{
    return ::stat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace

bool IsSameFile(const QString& a, const QString& b)
{
    const QString first = finalName(a), second = finalName(b);
    if (!first.isEmpty() && first == second)
        return true;
    struct stat one
    {
    }, other{};
    return statOf(a, one) && statOf(b, other) && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

WriteTarget ResolveWriteTarget(const QString& path, const QString& what, const QStringList& inputs,
                               bool streams)
{
    WriteTarget target;
    target.path = finalName(path);
    if (target.path.isEmpty())
        refuse(what, path, QStringLiteral("符号链接形成了循环"));
    for (const QString& input : inputs)
        if (IsSameFile(target.path, input))
            refuse(what, path,
                   QStringLiteral("它就是输入的工作簿“%1”，写入会覆盖原始数据，请换一个文件名")
                       .arg(QDir::toNativeSeparators(input)));

    struct stat status
    {
    };
    if (!statOf(target.path, status)) {
        const int error = errno;
        const QString folder = QFileInfo(target.path).absolutePath();
        struct stat folderStatus
        {
        };
        if (!statOf(folder, folderStatus))
            refuse(what, path,
                   QStringLiteral("文件夹“%1”不存在").arg(QDir::toNativeSeparators(folder)));
        if (!S_ISDIR(folderStatus.st_mode))
            refuse(what, path,
                   QStringLiteral("“%1”不是文件夹").arg(QDir::toNativeSeparators(folder)));
        if (error != ENOENT)
            refuse(what, path, EngineError::reasonOfErrno(error));
        target.kind = WriteTarget::Kind::NewFile;
        return target;
    }
    if (S_ISDIR(status.st_mode))
        refuse(what, path, QStringLiteral("同名的文件夹已存在"));
    if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)) {
        if (!streams)
            refuse(what, path, QStringLiteral("它不是普通文件（而是设备或管道）"));
        target.kind = WriteTarget::Kind::Stream;
        return target;
    }
    if (!S_ISREG(status.st_mode))
        refuse(what, path, QStringLiteral("它不是普通文件"));
    // A rename replaces a write-protected file as readily as any other, and root may write
    // anything: the protection its owner gave the file is what counts.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        ::access(QFile::encodeName(target.path).constData(), W_OK) != 0)
        refuse(what, path, QStringLiteral("文件是只读的"));
    target.kind = WriteTarget::Kind::RegularFile;
    return target;
}
