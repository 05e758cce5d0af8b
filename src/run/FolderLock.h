#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLockFile;

// One long command at a time per configuration folder: a download, a send or
// a collect run of the window, its schedule or vr30-cli takes this lock for
// its run, so that two runs never share the port and the database at once.
// The lock is a file in the folder (QLockFile): a holder that dies leaves a
// stale lock, which the next run takes over.
class FolderLock
{
public:
    // `what` says who would hold it, e.g. "vr30-cli collect" or "the window's download".
    explicit FolderLock(const QString &what);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Takes the lock, waiting up to waitMs for another holder to let it go.
    // The wait pumps the event loop and ends early on Stop. While it waits,
    // `waiting` (when given) is called once with the holder's description.
    bool acquire(int waitMs, const std::function<void(const QString &holder)> &waiting = {});
    void release();
    bool isHeld() const;

    // Who holds the lock now, e.g. "vr30-cli collect (pid 4242 on box) since
    // 2026-12-13 10:15:00"; empty when nobody does.
    QString holder() const;

    // The lock file of the folder in use.
    static QString lockPath();

private:
    QString m_what;
    std::unique_ptr<QLockFile> m_lock;
};
