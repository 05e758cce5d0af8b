#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLockFile;
class RunContext;

// What became of taking the folder lock, for whoever words it (report/LockTexts.h).
struct LockOutcome
{
    enum class Code {
        Waiting,   // another run holds it; the wait goes on
        CannotRun, // the folder can be locked in neither way (failure says why)
        InUse      // the wait ended with the folder still in use
    };
    Code code = Code::Waiting;
    QString holder;  // who holds it, as holder() says; empty when nobody says
    QString failure; // CannotRun
};

// One long command at a time per configuration folder: a download, a send or
// a collect run of the window, its schedule or vr30-cli takes this lock for
// its run, so that two runs never share the port and the database at once.
//
// Two locks make it. The one that decides is an advisory lock (flock) on the
// folder itself: it needs no file to be written, so it holds in a read-only
// folder too, and the system lets it go with the process however that ends.
// Beside it a lock file in the folder (QLockFile) names the holder for the
// "in use by" messages and keeps out a run of an older build that knows
// only the file; a killed holder leaves a stale one, which the next run takes
// over. Where the folder cannot be flocked (some network file systems) the
// lock file alone decides; where neither can be had, nothing runs.
class FolderLock
{
public:
    // `what` says who would hold it, e.g. "vr30-cli collect" or "the window's download".
    explicit FolderLock(const QString &what);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Takes the lock, waiting up to waitMs for another holder to let it go.
    // The wait pumps the event loop and ends early on the run's Stop. While it waits,
    // `waiting` (when given) is called once with the holder's description (empty when nobody says).
    // False when the wait ended with the folder still in use, or at once when
    // the folder can be locked in neither way (failure() then says why).
    bool acquire(const RunContext &run, int waitMs,
                 const std::function<void(const QString &holder)> &waiting = {});
    void release();
    bool isHeld() const;

    // Who holds the lock now, e.g. "vr30-cli collect (pid 4242 on box) since
    // 2026-12-13 10:15:00"; "another run (pid 4242)" when the folder is
    // read-only and only the folder's own lock tells; empty when nobody does.
    QString holder() const;

    // Why the last acquire() could not lock the folder at all; empty when it
    // took the lock or found it in use.
    QString failure() const { return m_failure; }
    // Why the last acquire() did not take the lock: CannotRun or InUse.
    LockOutcome refusal() const;

    // The lock file of the folder in use.
    static QString lockPath();

private:
    enum class Take { Taken, Busy, Impossible };
    Take tryOnce();
    void writeDescription();

    QString m_what;
    QString m_failure;
    int m_folderFd = -1; // the folder opened and flocked while held
    std::unique_ptr<QLockFile> m_lock;
};
