#include "output/WriteTarget.h"

#include "source/EngineError.h"

#include <QDir>
#include <cerrno>

namespace {

[[noreturn]] void refuse(const QString& what, const QString& path, const QString& reason)
{
    throw EngineError(
        ErrorKind::BadTarget,
        QStringLiteral("无法写入%1“%2”：%3。").arg(what, QDir::toNativeSeparators(path), reason));
}

QString inputReason(const QString& input)
{
    return QStringLiteral("它就是输入的工作簿“%1”，写入会覆盖原始数据，请换一个文件名")
        .arg(QDir::toNativeSeparators(input));
}

// The end of the chain of links, or an empty name when the chain loops.
QString finalName(const QString& path)
{
    QString resolved;
    return platform::resolveLinks(path, resolved) == 0 ? resolved : QString();
}

} // namespace

QString WriteTarget::folderPath() const
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString WriteTarget::fileName() const
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool IsSameFile(const QString& a, const QString& b)
{
    const QString first = finalName(a), second = finalName(b);
    if (!first.isEmpty() && first == second)
        return true;
    platform::FileStatus one, other;
    return platform::status(a, one) == 0 && platform::status(b, other) == 0 &&
           one.identity == other.identity;
}

WriteTarget ResolveWriteTarget(const QString& path, const QString& what, const QStringList& inputs,
                               bool streams)
{
    if (path.isEmpty())
        throw EngineError(ErrorKind::BadTarget,
                          QStringLiteral("无法写入%1：没有给出文件名。").arg(what));
    WriteTarget target;
    target.given = path;
    target.what = what;
    target.inputs = inputs;
    target.path = finalName(path);
    if (target.path.isEmpty())
        refuse(what, path, QStringLiteral("符号链接形成了循环"));
    for (const QString& input : inputs) {
        if (IsSameFile(target.path, input))
            refuse(what, path, inputReason(input));
        platform::FileStatus status;
        if (platform::status(input, status) == 0)
            target.inputIdentities.push_back(status.identity);
    }

    const QString folder = target.folderPath();
    platform::FileStatus folderStatus;
    const platform::Error folderError = platform::status(folder, folderStatus);
    target.folder = folderStatus.identity;
    platform::FileStatus& status = target.found;
    if (const platform::Error error = platform::status(target.path, status)) {
        if (folderError != 0)
            refuse(what, path,
                   QStringLiteral("文件夹“%1”不存在").arg(QDir::toNativeSeparators(folder)));
        if (folderStatus.kind != platform::FileKind::Folder)
            refuse(what, path,
                   QStringLiteral("“%1”不是文件夹").arg(QDir::toNativeSeparators(folder)));
        if (error != ENOENT)
            refuse(what, path, EngineError::reasonOfErrno(error));
        target.kind = WriteTarget::Kind::NewFile;
        return target;
    }
    switch (status.kind) {
    case platform::FileKind::Folder:
        refuse(what, path, QStringLiteral("同名的文件夹已存在"));
    case platform::FileKind::Stream:
        if (!streams)
            refuse(what, path, QStringLiteral("它不是普通文件（而是设备或管道）"));
        target.kind = WriteTarget::Kind::Stream;
        return target;
    case platform::FileKind::Regular:
        break;
    default:
        refuse(what, path, QStringLiteral("它不是普通文件"));
    }
    if (!status.writable)
        refuse(what, path, QStringLiteral("文件是只读的"));
    target.kind = WriteTarget::Kind::RegularFile;
    return target;
}

void CheckWriteTargetUnchanged(const WriteTarget& target, const platform::Folder& folder)
{
    const QString changed =
        QStringLiteral("生成期间它或它所在的文件夹被换成了别的文件，为免写错文件，没有写入；"
                       "请检查后重新保存");
    // The name as given may have been made to lead elsewhere (a link re-pointed).
    const QString now = finalName(target.given);
    if (now != target.path) {
        for (const QString& input : target.inputs)
            if (!now.isEmpty() && IsSameFile(now, input))
                refuse(target.what, target.given, inputReason(input));
        refuse(target.what, target.given, changed);
    }
    // The folder of that name is still the one the temporary file was made in.
    platform::Folder byName;
    if (folder.identity() != target.folder || byName.open(target.folderPath()) != 0 ||
        byName.identity() != target.folder)
        refuse(target.what, target.given, changed);
    // And in it the file is the one that was there, or still none.
    platform::FileStatus entry;
    const platform::Error error = folder.status(target.fileName(), entry);
    if (error == 0)
        for (const platform::FileIdentity& input : target.inputIdentities)
            if (entry.identity == input)
                refuse(target.what, target.given, changed);
    const bool same = target.kind == WriteTarget::Kind::NewFile
                          ? error == ENOENT
                          : error == 0 && entry.identity == target.found.identity;
    if (!same)
        refuse(target.what, target.given, changed);
}
