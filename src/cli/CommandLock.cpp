/*
 * Parses the --wait option and takes the configuration folder's lock through FolderLock. While it
 * waits, it tells standard error who holds the lock, and it explains why it gave up.
 */
#include "cli/CommandLock.h"

#include "report/LockTexts.h"
#include "settings/ConfigFolder.h"

#include <QDir>
#include <QTextStream>

#include <cstdio>

// Removes every --wait in args, so the last one wins. After each removal --i makes the loop look
// again at the index the next argument moved into: ["--wait", "30", "--full"] leaves ["--full"]
// with seconds 30.
bool TakeWaitOption(const QString &command, QStringList *args, int *seconds)
{
    for (int i = 0; i < args->size(); ++i) {
        const QString arg = args->at(i);
        QString value;
        if (arg == QLatin1String("--wait")) {
            if (i + 1 >= args->size()) {
                QTextStream(stderr) << "vr30-cli " << command << ": --wait needs a number of seconds\n";
                return false;
            }
            value = args->at(i + 1);
            args->remove(i, 2);
        } else if (arg.startsWith(QLatin1String("--wait="))) {
            // 7 is the length of "--wait=", so "--wait=15" gives "15".
            value = arg.mid(7);
            args->removeAt(i);
        } else {
            continue;
        }
        bool ok = false;
        const int parsed = value.toInt(&ok);
        // A day is far beyond any timer's period; the cap keeps the
        // milliseconds inside an int.
        if (!ok || parsed < 0 || parsed > 86400) {
            QTextStream(stderr) << "vr30-cli " << command
                                << ": --wait takes whole seconds from 0 to 86400, not " << value << '\n';
            return false;
        }
        *seconds = parsed;
        --i;
    }
    return true;
}

CommandLock::CommandLock(const QString &command)
    : m_command(command)
    , m_lock(QStringLiteral("vr30-cli ") + command)
{}

bool CommandLock::acquire(const RunContext &run, int waitSeconds)
{
    const QString folder = QDir::toNativeSeparators(ConfigFolder::path());
    QString lastHolder;
    // The callback runs whenever the wait finds a holder; the last holder it reported is kept for
    // the give-up message.
    const bool taken = m_lock.acquire(run, waitSeconds * 1000, [&](const QString &holder) {
        lastHolder = LockHolderText(holder);
        QTextStream(stderr) << "vr30-cli " << m_command << ": the configuration folder " << folder
                            << " is in use by " << lastHolder << ", waiting up to " << waitSeconds << " s\n";
    });
    if (taken)
        return true;
    // A failure text means the folder could not be locked at all, not that it was busy, and
    // refusalStatus() then gives 1.
    if (!m_lock.failure().isEmpty()) {
        QTextStream(stderr) << "vr30-cli " << m_command << ": " << m_lock.failure() << '\n';
        return false;
    }
    // When the lock names no holder any more, the holder last reported during the wait is named
    // instead.
    const QString now = m_lock.holder();
    QTextStream(stderr) << "vr30-cli " << m_command << ": gave up after " << waitSeconds
                        << " s; the configuration folder is still in use by "
                        << (now.isEmpty() ? lastHolder : now) << '\n';
    return false;
}
