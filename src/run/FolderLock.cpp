#include "run/FolderLock.h"

#include "run/RunContext.h"
#include "run/Wait.h"
#include "settings/ConfigFolder.h"

#include <QDateTime>
#include <QFile>
#include <QLockFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Beside the lock, what its holder is doing: QLockFile records only the
// process, and "vr30-cli" alone does not tell a collect from a download.
QString descriptionPath()
{
    return FolderLock::lockPath() + QStringLiteral(".what");
}

constexpr int RetryEveryMs = 100;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The process that holds the folder's own lock, from the kernel's list of
// locks (/proc/locks: "1: FLOCK  ADVISORY  WRITE 4242 fe:00:10953205 0 EOF");
// 0 when none is listed. The lock is never probed by taking it: that would
// turn away a run that tries at the same moment.
qint64 folderLockPid(const QString &folder)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return 0;
    const QByteArray id = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(quint64(st.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A lock that waits for another is listed with "->" before its kind.
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[3] == "WRITE" && fields[5] == id)
            return fields[4].toLongLong();
    }
    return 0;
}

} // namespace

FolderLock::FolderLock(const QString &what)
    : m_what(what)
{}

FolderLock::~FolderLock()
{
    release();
}

QString FolderLock::lockPath()
{
    return ConfigFolder::filePath(QStringLiteral("vr30-collector.lock"));
}

void FolderLock::writeDescription()
{
    QFile what(descriptionPath());
    if (what.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        what.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        what.write((m_what + QStringLiteral(" since ") +
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                       .toUtf8());
    }
}

FolderLock::Take FolderLock::tryOnce()
{
    const QString folder = ConfigFolder::path();
    // A directory opens read-only, and flock asks for no more.
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QString folderProblem;
    if (fd < 0) {
        folderProblem = systemError(errno);
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        fd = -1;
        if (error == EWOULDBLOCK)
            return Take::Busy;
        folderProblem = systemError(error);
    }

    auto file = std::make_unique<QLockFile>(lockPath());
    // A run may hold the lock for hours: only a holder that is gone makes it stale.
    file->setStaleLockTime(0);
    if (file->tryLock(0)) {
        QFile::setPermissions(lockPath(), QFile::ReadOwner | QFile::WriteOwner);
        m_lock = std::move(file);
        m_folderFd = fd;
        writeDescription();
        return Take::Taken;
    }
    if (file->error() == QLockFile::LockFailedError) {
        // A live holder of the file alone: a run of a build without the folder lock.
        if (fd >= 0)
            ::close(fd);
        return Take::Busy;
    }
    if (fd >= 0) {
        // No lock file in this folder (read-only, say): the folder's own lock decides.
        m_folderFd = fd;
        return Take::Taken;
    }
    m_failure = QStringLiteral("the configuration folder %1 cannot be locked: %2; no lock file can be made "
                               "there either")
                    .arg(folder, folderProblem);
    return Take::Impossible;
}

bool FolderLock::acquire(const RunContext &run, int waitMs,
                         const std::function<void(const QString &)> &waiting)
{
    if (isHeld())
        return true;
    m_failure.clear();
    bool told = false;
    const WaitClock clock;
    for (;;) {
        const Take take = tryOnce();
        if (take == Take::Taken)
            return true;
        if (take == Take::Impossible)
            return false;
        if (waiting && !told) {
            told = true;
            waiting(holder());
        }
        const quint32 elapsed = clock.elapsed();
        if (elapsed >= quint32(qMax(0, waitMs)) || run.stopRequested())
            return false;
        PauseWithEvents(run, qMin<int>(RetryEveryMs, int(quint32(waitMs) - elapsed)));
    }
}

void FolderLock::release()
{
    if (m_lock && m_lock->isLocked()) {
        QFile::remove(descriptionPath());
        m_lock->unlock();
    }
    m_lock.reset();
    // After the file: the next run must not find the folder free and the file still there.
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
        m_folderFd = -1;
    }
}

bool FolderLock::isHeld() const
{
    return m_folderFd >= 0 || (m_lock && m_lock->isLocked());
}

LockOutcome FolderLock::refusal() const
{
    if (!m_failure.isEmpty())
        return {LockOutcome::Code::CannotRun, QString(), m_failure};
    return {LockOutcome::Code::InUse, holder(), QString()};
}

QString FolderLock::holder() const
{
    QLockFile probe(lockPath());
    qint64 pid = 0;
    QString host, app;
    if (!probe.getLockInfo(&pid, &host, &app)) {
        // A read-only folder holds no lock file: the kernel still knows the holder.
        const qint64 folderPid = folderLockPid(ConfigFolder::path());
        return folderPid > 0 ? QStringLiteral("another run (pid %1)").arg(folderPid) : QString();
    }
    QFile what(descriptionPath());
    QString text = what.open(QIODevice::ReadOnly) ? QString::fromUtf8(what.readAll()) : QString();
    if (text.isEmpty())
        text = app;
    const int since = text.indexOf(QStringLiteral(" since "));
    const QString pidText =
        QStringLiteral(" (pid ") + QString::number(pid) + QStringLiteral(" on ") + host + QLatin1Char(')');
    return since < 0 ? text + pidText : text.left(since) + pidText + text.mid(since);
}
