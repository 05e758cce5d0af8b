#include "TempConfig.h"
#include "WithoutRoot.h"

#include "run/FolderLock.h"
#include "run/RunContext.h"

#include <QFile>
#include <QLockFile>
#include <QtTest>

#include <unistd.h>

// The configuration folder's lock within one process: two holders of one
// folder (flock counts each open of the folder as a holder of its own), a
// holder of the lock file alone, a folder that cannot be written, and one
// that cannot be locked at all.
class TestFolderLock : public QObject
{
    Q_OBJECT

private slots:
    void secondHolderIsTurnedAway();
    void lockFileAloneStillKeepsOut();
    void readOnlyFolderLocksWithoutAFile();
    void missingFolderRefuses();
};

void TestFolderLock::secondHolderIsTurnedAway()
{
    TempConfig config;
    const RunContext run;
    FolderLock first(QStringLiteral("the window's download"));
    QVERIFY(first.acquire(run, 0));
    FolderLock second(QStringLiteral("vr30-cli send"));
    QString told;
    QVERIFY(!second.acquire(run, 150, [&](const QString &holder) { told = holder; }));
    QVERIFY2(told.startsWith(
                 QStringLiteral("the window's download (pid %1 on ").arg(QCoreApplication::applicationPid())),
             qPrintable(told));
    QCOMPARE(second.failure(), QString());
    first.release();
    QVERIFY(second.acquire(run, 0));
    QVERIFY(QFile::exists(FolderLock::lockPath()));
    second.release();
    QVERIFY(!QFile::exists(FolderLock::lockPath()));
    QCOMPARE(FolderLock(QStringLiteral("probe")).holder(), QString());
}

// A run of a build that knows only the lock file.
void TestFolderLock::lockFileAloneStillKeepsOut()
{
    TempConfig config;
    const RunContext run;
    QLockFile older(FolderLock::lockPath());
    QVERIFY(older.tryLock(0));
    FolderLock lock(QStringLiteral("vr30-cli send"));
    QVERIFY(!lock.acquire(run, 0));
    QCOMPARE(lock.failure(), QString());
    older.unlock();
    QVERIFY(lock.acquire(run, 0));
}

// In a folder its user cannot write, the folder's own lock decides, and its
// holder is still named by process. Run as "nobody": root writes anywhere.
void TestFolderLock::readOnlyFolderLocksWithoutAFile()
{
    TempConfig config;
    QVERIFY(WithoutRoot::handOver(config.path()));
    QVERIFY(QFile::setPermissions(config.path(), QFile::ReadOwner | QFile::ExeOwner));
    const int found = WithoutRoot::inChild([] {
        const RunContext run;
        FolderLock first(QStringLiteral("one"));
        if (!first.acquire(run, 0) || QFile::exists(FolderLock::lockPath()))
            return 1;
        FolderLock second(QStringLiteral("two"));
        if (second.acquire(run, 0) || !second.failure().isEmpty())
            return 2;
        if (second.holder() != QStringLiteral("another run (pid %1)").arg(::getpid()))
            return 3;
        first.release();
        return second.acquire(run, 0) ? 0 : 4;
    });
    QFile::setPermissions(config.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(found, 0);
}

// Without the folder there is nothing to lock: the command must not run unguarded.
void TestFolderLock::missingFolderRefuses()
{
    TempConfig config;
    const QString missing = config.file(QStringLiteral("missing"));
    ConfigFolder::setOverride(missing);
    const RunContext run;
    FolderLock lock(QStringLiteral("vr30-cli send"));
    QVERIFY(!lock.acquire(run, 1000));
    QVERIFY2(lock.failure().contains(missing) &&
                 lock.failure().contains(QStringLiteral("No such file or directory")),
             qPrintable(lock.failure()));
    QVERIFY(!lock.isHeld());
}

QTEST_GUILESS_MAIN(TestFolderLock)
#include "test_folder_lock.moc"
