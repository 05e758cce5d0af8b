#pragma once

#include "run/FolderLock.h"

#include <QString>
#include <QStringList>

class RunContext;

// The exit status of a command that found the configuration folder in use by
// another run and gave up waiting: a cron mail must tell it from a failure.
constexpr int ExitFolderBusy = 4;

// Seconds a command waits for another run of the folder by default: longer
// than a send of a few records, short enough that a timer's next run is not
// piled up behind this one.
constexpr int DefaultLockWaitSeconds = 60;

// Removes "--wait SECONDS" or "--wait=SECONDS" from args. False, with the
// reason on standard error, when the value is missing or not a whole number
// of seconds from 0 on.
[[nodiscard]] bool TakeWaitOption(const QString &command, QStringList *args, int *seconds);

// The folder lock of a command that uses the port or changes the database
// (download, send, collect), held until the object goes.
class CommandLock
{
public:
    explicit CommandLock(const QString &command);

    // Takes the lock, telling standard error who holds it while it waits.
    // False when the wait ended with the lock still held elsewhere, or when
    // the folder cannot be locked at all; the message is out and the command
    // ends with refusalStatus().
    // The wait ends early on the run's Stop.
    [[nodiscard]] bool acquire(const RunContext &run, int waitSeconds);
    // ExitFolderBusy after a wait in vain; 1 when the folder cannot be
    // locked (a run without the lock might share the port and the database).
    int refusalStatus() const { return m_lock.failure().isEmpty() ? ExitFolderBusy : 1; }
    // Lets the folder go before the run's end (the forward after a collect).
    void release() { m_lock.release(); }

private:
    QString m_command;
    FolderLock m_lock;
};
