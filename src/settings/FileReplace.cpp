#include "settings/FileReplace.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file that a write to path really changes: the end of a chain of
// symbolic links, or path itself.
QString finalTarget(const QString &path)
{
    QString target = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(target);
        if (!info.isSymLink())
            return target;
        target = info.symLinkTarget();
    }
    return target; // a loop: the rename below replaces the link itself
}

bool writeAll(int fd, const QByteArray &content)
{
    const char *p = content.constData();
    qint64 left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

bool syncToDisk(int fd)
{
    // EINVAL: the file system has no notion of syncing (some special ones).
    return ::fsync(fd) == 0 || errno == EINVAL;
}

// Best effort: makes the rename itself durable. A folder that cannot be
// synced does not undo a rename that has already happened.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

namespace FileReplace {

bool replaceContent(const QString &path, const QByteArray &content, NewFile newFile, QString *errorText)
{
    const auto fail = [errorText](int error) {
        if (errorText)
            *errorText = QString::fromLocal8Bit(std::strerror(error));
        return false;
    };
    const QString target = finalTarget(path);
    const QFileInfo targetInfo(target);
    const QString folder = targetInfo.absolutePath();
    const QByteArray targetName = QFile::encodeName(target);

    struct stat old;
    const bool replacing = ::stat(targetName.constData(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode))
        return fail(EISDIR);

    QByteArray tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = QFile::encodeName(
            folder + QLatin1Char('/') + QLatin1Char('.') + targetInfo.fileName() + QLatin1Char('.') +
            QString::number(QRandomGenerator::global()->generate(), 36) + QStringLiteral(".tmp"));
        fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    newFile == NewFile::Private ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(errno);
    }
    if (fd < 0)
        return fail(EEXIST);

    bool ok =
        (!replacing || ::fchmod(fd, old.st_mode & 07777) == 0) && writeAll(fd, content) && syncToDisk(fd);
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(tempName.constData(), targetName.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(tempName.constData());
        return fail(error);
    }
    syncFolder(folder);
    return true;
}

} // namespace FileReplace
