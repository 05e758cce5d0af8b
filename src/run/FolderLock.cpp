#include "run/FolderLock.h"

#include "run/RunState.h"
#include "run/Wait.h"
#include "settings/ConfigFolder.h"

#include <QDateTime>
#include <QFile>
#include <QLockFile>

namespace {

// Beside the lock, what its holder is doing: QLockFile records only the
// process, and "vr30-cli" alone does not tell a collect from a download.
QString descriptionPath()
{
    return FolderLock::lockPath() + QStringLiteral(".what");
}

constexpr int RetryEveryMs = 100;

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

bool FolderLock::acquire(int waitMs, const std::function<void(const QString &)> &waiting)
{
    if (isHeld())
        return true;
    m_lock = std::make_unique<QLockFile>(lockPath());
    // A run may hold the lock for hours: only a holder that is gone makes it stale.
    m_lock->setStaleLockTime(0);
    bool told = false;
    const quint32 start = TickCount();
    for (;;) {
        if (m_lock->tryLock(0)) {
            QFile what(descriptionPath());
            if (what.open(QIODevice::WriteOnly | QIODevice::Truncate))
                what.write((m_what + QStringLiteral(" since ") +
                            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                               .toUtf8());
            return true;
        }
        if (m_lock->error() != QLockFile::LockFailedError) {
            // The folder cannot hold a lock file (read-only, say): running
            // unguarded is better than not running at all.
            m_lock.reset();
            return true;
        }
        if (waiting && !told) {
            told = true;
            waiting(holder());
        }
        const quint32 elapsed = TickCount() - start;
        if (elapsed >= quint32(qMax(0, waitMs)) || Run.StopRequested()) {
            m_lock.reset();
            return false;
        }
        PauseWithEvents(qMin<int>(RetryEveryMs, int(quint32(waitMs) - elapsed)));
    }
}

void FolderLock::release()
{
    if (!m_lock)
        return;
    if (m_lock->isLocked()) {
        QFile::remove(descriptionPath());
        m_lock->unlock();
    }
    m_lock.reset();
}

bool FolderLock::isHeld() const
{
    return m_lock && m_lock->isLocked();
}

QString FolderLock::holder() const
{
    QLockFile probe(lockPath());
    qint64 pid = 0;
    QString host, app;
    if (!probe.getLockInfo(&pid, &host, &app))
        return QString();
    QFile what(descriptionPath());
    QString text = what.open(QIODevice::ReadOnly) ? QString::fromUtf8(what.readAll()) : QString();
    if (text.isEmpty())
        text = app;
    const int since = text.indexOf(QStringLiteral(" since "));
    const QString pidText = QStringLiteral(" (pid ") + QString::number(pid) + QStringLiteral(" on ") + host +
                            QLatin1Char(')');
    return since < 0 ? text + pidText : text.left(since) + pidText + text.mid(since);
}
