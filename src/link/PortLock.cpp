/*
 * Finds who holds a serial port's lock. It looks for the port's LCK.. file in each lock folder in
 * turn, reads its pid and program through QLockFile, and checks that the pid is still a running
 * process. The first live holder found wins; stale or unreadable files are skipped. PortInUseText
 * turns the result into the user's message and names the process only when one was found.
 */
#include "link/PortLock.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <signal.h>

namespace {

// The lock folders the serial port layer tries, in its order.
const char *const LockFolders[] = {"/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
                                   "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};

// The lock file's name: the device path without "/dev/", every "/" made "_".
QString lockFileName(const QString &devicePath)
{
    // Example: "/dev/serial/by-id/usb-X" becomes "LCK..serial_by-id_usb-X"; a path outside /dev
    // keeps its whole text, "/tmp/p" giving "LCK.._tmp_p".
    QString name = devicePath.startsWith(QLatin1String("/dev/")) ? devicePath.mid(5) : devicePath;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

bool processIsAlive(qint64 pid)
{
    // Signal 0 only probes. It succeeds for a process this user may signal, and EPERM means the
    // process exists but belongs to another user.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

QString commandName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll().trimmed());
}

} // namespace

PortLockHolder FindPortLockHolder(const QString &devicePath)
{
    const QString name = lockFileName(devicePath);
    for (const char *folder : LockFolders) {
        const QString path = QLatin1String(folder) + QLatin1Char('/') + name;
        if (!QFileInfo::exists(path))
            continue;
        qint64 pid = 0;
        QString host, application;
        if (!QLockFile(path).getLockInfo(&pid, &host, &application) || !processIsAlive(pid))
            continue; // unreadable or stale: the next open takes such a lock over
        PortLockHolder holder;
        holder.pid = pid;
        // The kernel's current name of the live process is preferred; the name stored in the lock
        // file is the fallback.
        holder.program = commandName(pid);
        if (holder.program.isEmpty())
            holder.program = application;
        return holder;
    }
    return PortLockHolder();
}

QString PortInUseText(const QString &devicePath)
{
    QString text = devicePath + QStringLiteral(" is in use by another program");
    const PortLockHolder holder = FindPortLockHolder(devicePath);
    // Without a known pid the message says only that the port is in use, with no process part.
    if (holder.pid > 0) {
        text += QStringLiteral(" (process %1").arg(holder.pid);
        if (!holder.program.isEmpty())
            text += QStringLiteral(", ") + holder.program;
        text += QLatin1Char(')');
    }
    return text + QStringLiteral(". Close it, or end that download, and try again.");
}
