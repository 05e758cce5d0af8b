/*
 * Drives the main window's download schedule end to end: a simulated logger on a serial port
 * supplies records, and a local HTTP server, MQTT broker, second folder-lock holder or damaged
 * database stands in for what a run meets. Each test writes its ini settings, starts a
 * WindowFixture whose commands get shortened waits and a 100 ms schedule minute, then attaches a
 * RunWatch that records every scheduled run from the schedule's runStarted and runFinished
 * signals. The tests wait with QTRY for enough finished runs and then check outcomes, row counts,
 * log lines and status-bar text, and that no message box appeared. Settings are written before
 * f.start; a change made afterwards takes effect only through schedule().reload().
 */
#include "DbEngines.h"
#include "FolderLockHolder.h"
#include "HttpTestServer.h"
#include "LoggerSimulator.h"
#include "MosquittoBroker.h"
#include "MqttSubscriber.h"
#include "WindowFixture.h"
#include "download/Download.h"
#include "link/SerialLink.h"
#include "run/FolderLock.h"
#include "run/RunContext.h"
#include "settings/ConfigFolder.h"
#include "settings/SecretCipher.h"
#include "settings/Settings.h"
#include "ui/DownloadSchedule.h"
#include "ui/LogView.h"
#include "ui/LongCommands.h"
#include "ui/StatusBar.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A schedule minute of the tests: "every 1 minute" comes round in a tenth of a second.
constexpr int TestMinuteMs = 100;

// The long fixed waits of the window's commands and the schedule's minute, shortened.
void shortenWaits(LongCommands &commands)
{
    // runDurations() hands back a reference, so these assignments change the durations the
    // commands themselves use. windowLockWait stays long here so that tests not about folder
    // locking never give up on the lock; the locking tests override it after calling this.
    FixedDurations &d = commands.runDurations();
    d.portOpenWait = 500;
    d.exceptionPause = 50;
    d.longRetryTimeout = 300;
    d.uploadPause = 0;
    d.windowLockWait = 60000;
    // With a 100 ms minute, downloadevery=2 puts 200 ms between one run's end and the next run's
    // start.
    commands.schedule().setMinuteMs(TestMinuteMs);
}

// What each scheduled run came to, as the window's schedule reports it.
struct RunRecord
{
    // Both times are milliseconds on the RunWatch clock. endMs stays 0 until runFinished fills it,
    // and finished() counts on that.
    qint64 startMs = 0;
    qint64 endMs = 0;
    Download::Outcome outcome = Download::Outcome::NotRun;
    int read = 0;
    int saved = 0;
    QString message; // the status bar's message panel when the run ended
};

// Keeps one RunRecord per scheduled run, in start order, and lets a test act between runs through
// afterRun.
class RunWatch
{
public:
    explicit RunWatch(TestWindow &w)
    {
        m_clock.start();
        DownloadSchedule &schedule = w.commands().schedule();
        // Each start appends a fresh record. The window is the connection context, so the handlers
        // are dropped together with the window.
        QObject::connect(&schedule, &DownloadSchedule::runStarted, &w, [this] {
            runs.append({m_clock.elapsed(), 0, {}, 0, 0, {}});
        });
        // A finish completes runs.last(), which pairs it with the latest start; this relies on the
        // schedule never running two downloads at once.
        QObject::connect(&schedule, &DownloadSchedule::runFinished, &w, [this, &w] {
            RunRecord &run = runs.last();
            run.endMs = m_clock.elapsed();
            run.outcome = w.commands().download().outcome();
            run.read = w.commands().download().readCount();
            run.saved = w.commands().download().savedCount();
            // This is taken at the moment the run ends, because a later run overwrites the panel.
            run.message = w.statusPanels->message();
            // Receives runs.size(). That equals the number of finished runs here because the
            // finished run is the last one started. The call happens inside the finish handler,
            // before the next run can come round.
            if (afterRun)
                afterRun(runs.size());
        });
    }
    qint64 now() const { return m_clock.elapsed(); }
    // Counts only the records that have an end time, so a run that has started but is still going
    // is left out.
    int finished() const
    {
        int n = 0;
        for (const RunRecord &run : runs)
            n += run.endMs > 0 ? 1 : 0;
        return n;
    }

    QList<RunRecord> runs;
    // Optional. Tests use it to stop or restart a logger, a broker or a lock holder between two
    // runs.
    std::function<void(int finishedRuns)> afterRun;

private:
    QElapsedTimer m_clock;
};

// Repoints a symbolic link, much like a device name moving to a new device. The old link is
// removed first because QFile::link does not replace an existing file.
void linkTo(const QString &link, const QString &target)
{
    QFile::remove(link);
    QVERIFY(QFile::link(target, link));
}

// QStringList::filter matches case-sensitive substrings, so text only needs to occur somewhere in
// a line.
int logLinesWith(TestWindow &w, const QString &text)
{
    return w.logView->lines().filter(text).size();
}

// The serial settings of a run: the logger's port, its line speed, and a
// reply time-out short enough for a test.
void pointLinkAt(const QString &port, const char *baud, const char *timeoutMs)
{
    // The values are written as strings into section CONNECTION, where the run reads its serial
    // settings.
    WriteIni("CONNECTION", "comport", port);
    WriteIni("CONNECTION", "baudrate", baud);
    WriteIni("CONNECTION", "timeout", timeoutMs);
}

// Fails a test on every modal box that opens while it runs: a scheduled run
// has nobody to close one. The box is closed again at once, so that a run
// that opened one still ends and the test reports it instead of hanging.
class ModalBoxWatch
{
public:
    // Polls every 10 ms. A modal box runs its own event loop, and that loop keeps this timer
    // firing.
    ModalBoxWatch()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            const auto *box = qobject_cast<QMessageBox *>(modal);
            // A QMessageBox is recorded by its text. Any other modal widget is recorded by its
            // class name, so the failure message still shows what opened.
            opened << (box ? box->text() : QString::fromLatin1(modal->metaObject()->className()));
            // done() ends the dialog's exec loop, which lets the code that opened it carry on.
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->done(QDialog::Rejected);
            else
                modal->close();
        });
        m_timer.start();
    }
    QStringList opened;

private:
    QTimer m_timer;
};

// A statement the database refuses, the way a locked file refuses a write.
QString refuseUpdatesOf(DbEngines::Engine engine, const QString &table)
{
    // Builds a trigger named refuse_<table> that fails every UPDATE of that table with the text
    // "database is locked". For "device" on SQLite this gives "CREATE TRIGGER refuse_device BEFORE
    // UPDATE ON device BEGIN SELECT RAISE(ABORT, 'database is locked'); END". MariaDB gets a row
    // trigger that raises SQLSTATE 45000 with the same text, so tests look for one string
    // whichever engine runs.
    const QString trigger = QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE UPDATE ON %1 ").arg(table);
    return engine == DbEngines::Sqlite
               ? trigger + QStringLiteral("BEGIN SELECT RAISE(ABORT, 'database is locked'); END")
               : trigger + QStringLiteral("FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'database is locked'");
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows of the slot
// with the same name without that suffix.
class TestSchedule : public QObject
{
    Q_OBJECT

private slots:
    void runsComeRoundAndTheStatusBarShowsTheNext();
    void runWaitsForAManualDownload();
    void failedRunIsFollowedByOneAfterReplug();
    void stopEndsTheRunNotTheSchedule();
    void sendAfterDownloadMarksRecordsSent();
    void scheduledSendSkippedOrGivenUp_data();
    void scheduledSendSkippedOrGivenUp();
    void startWaitsForAnotherHolderOfTheFolder_data();
    void startWaitsForAnotherHolderOfTheFolder();
    void scheduledRunGivesUpOnAHeldFolderAndTriesAgain();
    void failureInAScheduledRunOpensNoBox_data();
    void failureInAScheduledRunOpensNoBox();
    void scheduledRunForwardsToTheBroker_data();
    void scheduledRunForwardsToTheBroker();
    void stopEndsTheForwardNotTheSchedule_data();
    void stopEndsTheForwardNotTheSchedule();
};

void TestSchedule::runsComeRoundAndTheStatusBarShowsTheNext()
{
    LoggerSimulator sim;
    QVERIFY(sim.start({"--records", "120"}));
    WindowFixture f;
    pointLinkAt(sim.portPath(), "115200", "500");
    // Two schedule minutes, which is 200 ms between runs under shortenWaits.
    WriteIni("SETTINGS", "downloadevery", "2");
    f.start(shortenWaits);
    TestWindow &w = *f.window;
    RunWatch watch(w);
    // The next-run panel is already filled before any run has started.
    QVERIFY2(w.statusPanels->nextRun().startsWith("Next download at "),
             qPrintable(w.statusPanels->nextRun()));

    QTRY_VERIFY_WITH_TIMEOUT(watch.finished() >= 3, 20000);
    for (const RunRecord &run : watch.runs.mid(0, 3))
        QCOMPARE(run.outcome, Download::Outcome::Completed);
    // Counted from the end of the previous run: two schedule minutes between a run's end and the next start.
    for (int i = 1; i < 3; ++i)
        QVERIFY2(watch.runs[i].startMs - watch.runs[i - 1].endMs >= 2 * TestMinuteMs - 20,
                 qPrintable(QString::number(watch.runs[i].startMs - watch.runs[i - 1].endMs)));
    // The download's own text stays in the message panel beside the schedule's panel.
    QVERIFY2(watch.runs[0].message.startsWith("Read Count: "), qPrintable(watch.runs[0].message));
    QVERIFY(w.statusPanels->nextRun().startsWith("Next download at "));
    QVERIFY(w.messages.isEmpty());
    // All 120 records are stored after three completed runs, so the second and third runs added no
    // duplicate rows.
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data"), 120);

    // Saves a screenshot only when the environment variable names a folder.
    if (const QString shots = qEnvironmentVariable("VR30_SHOTS_DIR"); !shots.isEmpty()) {
        w.resize(900, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.grab().save(QDir(shots).filePath("window-schedule.png")));
    }

    // Off again: no next time shown, no further run.
    WriteIni("SETTINGS", "downloadevery", "0");
    // reload() rereads the settings, and downloadevery=0 turns the schedule off.
    w.commands().schedule().reload();
    QCOMPARE(w.statusPanels->nextRun(), QString());
    const int finished = watch.finished();
    // Half a second would have been room for two runs at the old interval of 200 ms.
    QTest::qWait(5 * TestMinuteMs);
    QCOMPARE(watch.finished(), finished);
}

void TestSchedule::runWaitsForAManualDownload()
{
    LoggerSimulator sim;
    // A line slow enough that the manual download outlasts a schedule minute many times.
    QVERIFY(sim.start({"--records", "60", "--pace-baud", "9600"}));
    WindowFixture f;
    pointLinkAt(sim.portPath(), "9600", "1000");
    WriteIni("SETTINGS", "downloadevery", "1");
    f.start(shortenWaits);
    TestWindow &w = *f.window;
    RunWatch watch(w);

    // Returns only once the manual download has ended; the elapsed time read next depends on that.
    w.mnStartClick();
    const qint64 manualEnd = watch.now();
    QVERIFY(manualEnd > 3 * TestMinuteMs);
    // More than three one-minute intervals went by during the manual download, yet no scheduled
    // run started.
    QVERIFY(watch.runs.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(watch.finished() >= 1, 20000);
    // The first scheduled run starts only after the manual one has ended.
    QVERIFY(watch.runs[0].startMs >= manualEnd);
    QCOMPARE(watch.runs[0].outcome, Download::Outcome::Completed);
    QVERIFY(w.messages.isEmpty());
}

void TestSchedule::failedRunIsFollowedByOneAfterReplug()
{
    // The adapter's stable name is a link, as under /dev/serial/by-id; it is
    // pulled (the logger goes away), then comes back as another device.
    QTemporaryDir byId;
    // A link inside a temporary directory stands for the adapter's stable device name. The
    // settings point at the link, never at a simulator port.
    const QString stableName = byId.filePath("usb-SIM_Logger_Adapter_S1-if00-port0");
    LoggerSimulator first, second;
    QVERIFY(first.start({"--records", "20"}));
    linkTo(stableName, first.portPath());
    WindowFixture f;
    pointLinkAt(stableName, "115200", "500");
    WriteIni("SETTINGS", "downloadevery", "1");
    f.start(shortenWaits);
    TestWindow &w = *f.window;
    RunWatch watch(w);
    bool replugged = false;
    // After run 1 the first logger is stopped, so run 2 finds no device behind the link. After run
    // 2 a second logger with 25 records is started and the link is repointed to it, ready for run
    // 3.
    watch.afterRun = [&](int finished) {
        if (finished == 1)
            first.stop();
        if (finished == 2) {
            replugged = second.start({"--records", "25"});
            linkTo(stableName, second.portPath());
        }
    };

    QTRY_VERIFY_WITH_TIMEOUT(watch.finished() >= 3, 20000);
    QVERIFY(replugged);
    QCOMPARE(watch.runs[0].outcome, Download::Outcome::Completed);
    QCOMPARE(watch.runs[1].outcome, Download::Outcome::Failed);
    QCOMPARE(watch.runs[2].outcome, Download::Outcome::Completed);
    // 25 records on the second logger minus the 20 already stored gives 5 new ones.
    QCOMPARE(watch.runs[2].saved, 5); // the five records the first logger did not have
    // Nobody is there to close a box: the failure went to the log.
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    // The port is closed again after the run, including after the run that failed.
    QVERIFY(!w.commands().link().PortOpen());
    // 20 rows from run 1 plus 5 from run 3.
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data"), 25);
}

void TestSchedule::stopEndsTheRunNotTheSchedule()
{
    LoggerSimulator sim;
    // 300 records at 19200 baud last long enough for a Stop to land partway through.
    QVERIFY(sim.start({"--records", "300", "--pace-baud", "19200"}));
    WindowFixture f;
    pointLinkAt(sim.portPath(), "19200", "1000");
    WriteIni("SETTINGS", "downloadevery", "1");
    WriteIni("SETTINGS", "chlog", "-1");
    f.start(shortenWaits);
    TestWindow &w = *f.window;
    RunWatch watch(w);
    // Stop once a few records of the running scheduled download are in.
    const QRegularExpression recordLine(QStringLiteral("^\\d+: PID:"), QRegularExpression::MultilineOption);
    int stoppedRun = 0;
    QObject::connect(w.logView, &QPlainTextEdit::textChanged, &w, [&] {
        const int current = watch.runs.size();
        // Stops at most once per run, and only during the first two runs. The stoppedRun check
        // keeps repeated textChanged signals from queueing a second Stop for the same run.
        if (!w.commands().schedule().isRunning() || stoppedRun == current || current > 2)
            return;
        int records = 0;
        for (auto it = recordLine.globalMatch(w.logView->toPlainText()); it.hasNext(); it.next())
            ++records;
        if (records >= 5) {
            stoppedRun = current;
            // Queued, so the Stop runs after the log view's signal has returned rather than inside
            // the download's own logging call.
            QMetaObject::invokeMethod(
                &w, [&] { w.mnStopClick(); }, Qt::QueuedConnection);
        }
    });

    QTRY_VERIFY_WITH_TIMEOUT(watch.finished() >= 2, 30000);
    for (int i = 0; i < 2; ++i) {
        // Both runs were cut short: fewer than 100 of the 300 records read, but at least the 5
        // seen before Stop.
        QVERIFY2(watch.runs[i].read < 100, qPrintable(QString::number(watch.runs[i].read)));
        QVERIFY(watch.runs[i].read >= 5);
    }
    // Stop ended only the run; the schedule is still on and a next time is shown.
    QVERIFY(w.commands().schedule().isScheduled());
    QVERIFY(w.statusPanels->nextRun().startsWith("Next download at "));
    QVERIFY(w.mnStart->isVisible() && !w.mnStop->isVisible());
}

void TestSchedule::sendAfterDownloadMarksRecordsSent()
{
    HttpTestServer::ignoreProxyEnvironment();
    HttpTestServer server;
    QVERIFY(server.isRunning());
    LoggerSimulator sim;
    QVERIFY(sim.start({"--records", "15"}));
    WindowFixture f;
    pointLinkAt(sim.portPath(), "115200", "500");
    WriteIni("SETTINGS", "cxurl", server.url("/ok1/api"));
    WriteIni("SETTINGS", "cxfirma", "F");
    WriteIni("SETTINGS", "cxtype", "V1");
    WriteIni("SETTINGS", "sendafterdownload", "1");
    WriteIni("SETTINGS", "downloadevery", "1");
    f.start(shortenWaits);
    TestWindow &w = *f.window;
    RunWatch watch(w);

    QTRY_VERIFY_WITH_TIMEOUT(watch.finished() >= 1, 20000);
    QCOMPARE(watch.runs[0].outcome, Download::Outcome::Completed);
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data"), 15);
    // Every record is marked sent, and the server got one request per record.
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data WHERE status_cloud=1"), 15);
    QCOMPARE(server.requests().size(), 15);
    // The scheduled send asked no question and showed no message.
    QVERIFY(w.questions.isEmpty());
    QVERIFY(w.messages.isEmpty());
}

void TestSchedule::scheduledSendSkippedOrGivenUp_data()
{
    QTest::addColumn<QString>("cxurl"); // "closed": a port on which nothing listens
    QTest::addColumn<QString>("unattendedsend");
    QTest::addColumn<int>("tried");
    QTest::addColumn<QString>("logged");
    // The example URL row leaves unattendedsend unwritten, so the skip comes from the URL alone.
    QTest::newRow("example URL")
        << "http://vr30cloud.example.com/api/port.php"
        << "" << 0
        << "Send after download skipped: the cloud URL is still the shipped example (set "
           "cxurl in section SETTINGS of vr30-collector.ini)";
    QTest::newRow("switched off") << "closed"
                                  << "0" << 0
                                  << "Send after download skipped: the cloud send of unattended runs is off "
                                     "(unattendedsend=0 in section SETTINGS of vr30-collector.ini)";
    // A closed port: three records are refused in a row, and 15 − 3 = 12 are never tried.
    QTest::newRow("a cloud that is not there")
        << "closed"
        << "1" << 3
        << "Sending to cloud stopped: cloud server 127.0.0.1:%1 could not be "
           "reached (connection refused) on 3 records in a row; 12 records "
           "were not tried.";
}

// The schedule is a run nobody watches: it sends nothing to the shipped
// example or with the switch off, and gives up on a cloud that is not there
// after three tries, in the log and the status bar.
void TestSchedule::scheduledSendSkippedOrGivenUp()
{
    QFETCH(QString, cxurl);
    QFETCH(QString, unattendedsend);
    QFETCH(int, tried);
    QFETCH(QString, logged);
    // One closed port serves both the URL of the "closed" rows and the %1 in the expected log
    // text.
    const int port = HttpTestServer::closedPort();
    if (logged.contains("%1"))
        logged = logged.arg(port);
    LoggerSimulator sim;
    QVERIFY(sim.start({"--records", "15"}));
    WindowFixture f;
    pointLinkAt(sim.portPath(), "115200", "500");
    WriteIni("SETTINGS", "cxurl",
             cxurl == "closed" ? QStringLiteral("http://127.0.0.1:%1/api").arg(port) : cxurl);
    WriteIni("SETTINGS", "sendafterdownload", "1");
    WriteIni("SETTINGS", "downloadevery", "1");
    WriteIni("SETTINGS", "chlog", "-1");
    if (!unattendedsend.isEmpty())
        WriteIni("SETTINGS", "unattendedsend", unattendedsend);
    f.start(shortenWaits);
    TestWindow &w = *f.window;
    RunWatch watch(w);

    QTRY_VERIFY_WITH_TIMEOUT(watch.finished() >= 1, 20000);
    // Exactly one log line gives the reason. The line can arrive after the run's end, which is why
    // this waits.
    QTRY_COMPARE_WITH_TIMEOUT(logLinesWith(w, logged), 1, 10000);
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data"), 15);
    // Only records that were tried have cloud_trycount=1: none when skipped, three when given up.
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data WHERE cloud_trycount=1"), tried);
    // Only the give-up row is also expected among the status texts.
    if (tried > 0)
        QVERIFY(w.statusTexts.contains(logged));
    QVERIFY(w.questions.isEmpty());
    QVERIFY(w.messages.isEmpty());
}

void TestSchedule::startWaitsForAnotherHolderOfTheFolder_data()
{
    QTest::addColumn<int>("lockWaitMs");
    QTest::addColumn<bool>("stopWhileWaiting");
    // The first row gives up after 1.5 s. The second row's wait would last a minute, so only Stop
    // can end it within the test's limit.
    QTest::newRow("gives up after the wait") << 1500 << false;
    QTest::newRow("Stop ends the wait") << 60000 << true;
}

void TestSchedule::startWaitsForAnotherHolderOfTheFolder()
{
    QFETCH(int, lockWaitMs);
    QFETCH(bool, stopWhileWaiting);
    LoggerSimulator sim;
    QVERIFY(sim.start({"--records", "10"}));
    WindowFixture f;
    pointLinkAt(sim.portPath(), "115200", "500");
    WriteIni("SETTINGS", "chlog", "-1");
    FolderLockHolder other;
    // Another process holds the lock on the configuration folder and identifies itself as
    // "vr30-cli collect".
    QVERIFY(other.start(f.config.path(), "vr30-cli collect"));
    // Applies the row's lock wait after the shortened defaults, which would otherwise set it to a
    // minute.
    f.start([lockWaitMs](LongCommands &commands) {
        shortenWaits(commands);
        commands.runDurations().windowLockWait = lockWaitMs;
    });
    TestWindow &w = *f.window;

    QString shownWhileWaiting;
    bool stopShown = false;
    QTimer probe;
    probe.setInterval(20);
    // mnStartClick blocks while it waits for the lock, and this timer still fires during that
    // wait. It keeps the first message shown and notes whether Stop became visible, pressing Stop
    // for the second row.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (shownWhileWaiting.isEmpty())
            shownWhileWaiting = w.statusPanels->message();
        stopShown |= w.mnStop->isVisible();
        if (stopWhileWaiting && stopShown)
            w.mnStopClick();
    });
    probe.start();
    QElapsedTimer timer;
    timer.start();
    w.mnStartClick();
    const qint64 waited = timer.elapsed();
    probe.stop();

    // The text the waiting run uses to name the other holder, including its pid.
    const QString who = QStringLiteral("vr30-cli collect (pid %1 on ").arg(other.pid());
    QVERIFY2(shownWhileWaiting.startsWith("Waiting for " + who), qPrintable(shownWhileWaiting));
    QCOMPARE(logLinesWith(w, "Waiting for " + who), 1);
    QVERIFY(stopShown);
    QVERIFY(w.mnStart->isVisible() && !w.mnStop->isVisible());
    // Neither row lasts anywhere near the 60 s wait: the second row returns once Stop is pressed.
    QVERIFY2(waited < 10000, qPrintable(QString::number(waited)));
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data"), 0);
    if (stopWhileWaiting) {
        QVERIFY(w.messages.isEmpty());
    } else {
        // The give-up row must have waited out its full 1500 ms, then reported the holder in one
        // message.
        QVERIFY(waited >= lockWaitMs);
        QCOMPARE(w.messages.size(), 1);
        QVERIFY2(w.messages[0].contains(who), qPrintable(w.messages[0]));
    }

    // Once the other run lets go, Start runs at once.
    other.release();
    w.messages.clear();
    w.mnStartClick();
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data"), 10);
}

void TestSchedule::scheduledRunGivesUpOnAHeldFolderAndTriesAgain()
{
    LoggerSimulator sim;
    QVERIFY(sim.start({"--records", "10"}));
    WindowFixture f;
    pointLinkAt(sim.portPath(), "115200", "500");
    WriteIni("SETTINGS", "downloadevery", "1");
    WriteIni("SETTINGS", "chlog", "-1");
    FolderLockHolder other;
    QVERIFY(other.start(f.config.path(), "vr30-cli download"));
    f.start([](LongCommands &commands) {
        shortenWaits(commands);
        // A short lock wait, so the first scheduled run gives up quickly and the second comes
        // round.
        commands.runDurations().windowLockWait = 300;
    });
    TestWindow &w = *f.window;
    RunWatch watch(w);
    QStringList logAfterFirst;
    // After the first run the log is saved, before the next run clears it, and the lock is
    // released so that run 2 can take it.
    watch.afterRun = [&](int finished) {
        if (finished == 1) {
            logAfterFirst = w.logView->lines();
            other.release();
        }
    };

    QTRY_VERIFY_WITH_TIMEOUT(watch.finished() >= 2, 20000);
    // NotRun means the first run gave up on the held folder without downloading anything.
    QCOMPARE(watch.runs[0].outcome, Download::Outcome::NotRun);
    QCOMPARE(watch.runs[1].outcome, Download::Outcome::Completed);
    QCOMPARE(
        logAfterFirst.filter("Another run uses the port and the database: vr30-cli download (pid ").size(),
        1);
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data"), 10);
}

void TestSchedule::failureInAScheduledRunOpensNoBox_data()
{
    DbEngines::addColumn();
    QTest::addColumn<QString>("fault");
    // Three faults for each engine. The unreadable settings file only needs SQLite.
    for (const auto engine : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        // "UPDATE device SET caption=..." of every download.
        DbEngines::newRow(engine, "device update refused") << "device update";
        // Tag rows not stored, and the tag view rejected at the end of the download.
        DbEngines::newRow(engine, "tags table dropped") << "tags dropped";
        // The send after the download cannot mark its records sent.
        DbEngines::newRow(engine, "cloud status update refused") << "data update";
    }
    // Read after the download, outside it: an error that ends the run itself.
    DbEngines::newRow(DbEngines::Sqlite, "settings file unreadable") << "settings unreadable";
}

void TestSchedule::failureInAScheduledRunOpensNoBox()
{
    QFETCH(QString, fault);
    HttpTestServer::ignoreProxyEnvironment();
    HttpTestServer server;
    QVERIFY(server.isRunning());
    LoggerSimulator sim;
    QVERIFY(sim.start({"--records", "12"}));
    WindowFixture f;
    DbEngines::TestDatabase db(DbEngines::currentEngine());
    DBENGINES_REQUIRE(db);
    db.writeDbIni();
    pointLinkAt(sim.portPath(), "115200", "500");
    WriteIni("SETTINGS", "chlog", "-1");
    WriteIni("SETTINGS", "cxurl", server.url("/ok1/api"));
    WriteIni("SETTINGS", "cxtype", "V1");
    // Send after download is on only in the row where marking records sent is refused, so that the
    // refusal is actually reached.
    WriteIni("SETTINGS", "sendafterdownload", fault == "data update" ? "1" : "0");
    WriteIni("SETTINGS", "downloadevery", "1");
    f.start(shortenWaits);
    TestWindow &w = *f.window;
    w.realBoxes = true;
    ModalBoxWatch boxes;
    RunWatch watch(w);

    QSqlQuery sql(f.dataModule->database());
    // The text of the refusing triggers, used unless a row sets another.
    QString logged = QStringLiteral("database is locked");
    const QString ini = ConfigFolder::iniPath(QString());
    bool swapped = false;
    if (fault == "device update") {
        QVERIFY2(sql.exec(refuseUpdatesOf(db.engine(), "device")), qPrintable(sql.lastError().text()));
    } else if (fault == "data update") {
        QVERIFY2(sql.exec(refuseUpdatesOf(db.engine(), "data")), qPrintable(sql.lastError().text()));
    } else if (fault == "tags dropped") {
        QVERIFY(sql.exec("DROP TABLE tags"));
        // Each engine reports the missing table in its own words.
        logged = db.engine() == DbEngines::Sqlite ? QStringLiteral("no such table: tags")
                                                  : QStringLiteral("tags' doesn't exist");
    } else {
        // Once the download has shown its records, the settings file turns
        // into something that cannot be read; the first run's end puts it back.
        logged = QStringLiteral("Unable to read ") + ini;
        // Fires when the download's records reach the view. The ini file is renamed away and a
        // directory takes its name, so the later read fails; swapped makes this happen only once.
        QObject::connect(&w.qData, &QAbstractItemModel::modelReset, &w, [&] {
            if (swapped)
                return;
            swapped = QFile::rename(ini, ini + ".away") && QDir().mkdir(ini);
        });
    }
    // A download starts with an empty log view: what the failed run wrote is taken at its end.
    QStringList logOfFirst;
    // Puts the ini file back after run 1, so that run 2 can read its settings.
    watch.afterRun = [&](int finished) {
        if (finished != 1)
            return;
        logOfFirst = w.logView->lines();
        if (swapped)
            QVERIFY(QDir().rmdir(ini) && QFile::rename(ini + ".away", ini));
    };

    // The schedule goes on: a second run comes round after the failed one.
    QTRY_VERIFY_WITH_TIMEOUT(watch.finished() >= 2, 30000);
    // Turned off before the checks, so no further run starts while they run.
    w.commands().schedule().turnOff();
    QVERIFY2(boxes.opened.isEmpty(), qPrintable(boxes.opened.join("\n----\n")));
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QVERIFY2(!logOfFirst.filter(logged).isEmpty(), qPrintable(logOfFirst.join('\n')));
    // The port and the folder are free for the next run, vr30-cli's included.
    QVERIFY(!w.commands().busy());
    QVERIFY(!w.commands().link().PortOpen());
    // A timeout of 0 succeeds only if nothing holds the folder. On failure, holder() names whoever
    // does.
    FolderLock next(QStringLiteral("vr30-cli download"));
    QVERIFY2(next.acquire(RunContext(), 0), qPrintable(next.holder()));
}

void TestSchedule::scheduledRunForwardsToTheBroker_data()
{
    DbEngines::addColumn();
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<bool>("brokerAwayAtFirst");
    for (const auto engine : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        DbEngines::newRow(engine, "forwarded") << "1" << false;
        DbEngines::newRow(engine, "switched off") << "0" << false;
        // The first run cannot reach it; the next one, with the broker back, sends everything.
        DbEngines::newRow(engine, "broker away, then back") << "1" << true;
    }
}

void TestSchedule::scheduledRunForwardsToTheBroker()
{
    QFETCH(QString, enabled);
    QFETCH(bool, brokerAwayAtFirst);
    // Skips the test when no broker can be started.
    if (!MosquittoBroker::scriptKnown())
        QSKIP("no broker script");
    MosquittoBroker broker;
    QVERIFY(broker.start(MosquittoBroker::Plain, "collector", "pass-7"));
    MqttSubscriber::Options listen;
    listen.port = broker.port();
    listen.user = "collector";
    listen.password = "pass-7";
    MqttSubscriber subscriber(listen);
    QVERIFY(subscriber.waitSubscribed());
    if (brokerAwayAtFirst)
        QVERIFY(broker.kill()); // the subscriber's session stays with the broker's saved state

    LoggerSimulator sim;
    QVERIFY(sim.start({"--records", "15"}));
    WindowFixture f;
    DbEngines::TestDatabase db(DbEngines::currentEngine());
    DBENGINES_REQUIRE(db);
    db.writeDbIni();
    pointLinkAt(sim.portPath(), "115200", "500");
    WriteIni("SETTINGS", "downloadevery", "1");
    WriteIni("SETTINGS", "chlog", "-1");
    WriteIni("MQTT", "enabled", enabled);
    WriteIni("MQTT", "url", broker.url());
    WriteIni("MQTT", "username", "collector");
    WriteIni("MQTT", "password", EncryptSetting("pass-7", "mowza"));
    f.start([](LongCommands &commands) {
        shortenWaits(commands);
        // These timeouts limit how long run 1 spends on a broker that is not there.
        commands.forwardLimits().connectTimeoutMs = 3000;
        commands.forwardLimits().ackTimeoutMs = 5000;
    });
    TestWindow &w = *f.window;
    w.realBoxes = true;
    ModalBoxWatch boxes;
    RunWatch watch(w);
    QStringList logOfFirst;
    // Restarts the broker after run 1, so that run 2 can forward everything.
    watch.afterRun = [&](int finished) {
        if (finished == 1) {
            logOfFirst = w.logView->lines();
            if (brokerAwayAtFirst)
                QVERIFY(broker.restart());
        }
    };

    // The broker-away row needs a second run to forward the records.
    QTRY_VERIFY_WITH_TIMEOUT(watch.finished() >= (brokerAwayAtFirst ? 2 : 1), 30000);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(broker.port());
    if (brokerAwayAtFirst) {
        // The download stands; the forward's failure is in the status bar and the log, and no box waits.
        QCOMPARE(watch.runs[0].outcome, Download::Outcome::Completed);
        // The forward's failure names the broker address in the message panel, while the download
        // itself still completed.
        QVERIFY2(watch.runs[0].message.contains(address), qPrintable(watch.runs[0].message));
        QVERIFY2(!logOfFirst.filter(address).isEmpty(), qPrintable(logOfFirst.join('\n')));
    }
    if (enabled == "1") {
        QVERIFY2(subscriber.waitForCount(15), qPrintable(QString::number(subscriber.count())));
    } else {
        // Switched off, nothing should arrive. A second's wait gives any stray message the chance
        // to show up before the check below.
        QTest::qWait(1000);
    }
    w.commands().schedule().turnOff();
    QVERIFY2(boxes.opened.isEmpty(), qPrintable(boxes.opened.join("\n----\n")));
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data"), 15);

    // Each stored record once, with its value; nothing at all when switched off.
    QMap<qint64, double> stored;
    QSqlQuery rows(f.dataModule->database());
    QVERIFY(rows.exec("SELECT id, data FROM data"));
    while (rows.next())
        stored.insert(rows.value(0).toLongLong(), rows.value(1).toDouble());
    QMap<qint64, double> received;
    for (const MqttSubscriber::Message &message : subscriber.messages()) {
        const QJsonObject record = QJsonDocument::fromJson(message.payload).object();
        const qint64 id = record.value("id").toInteger(-1);
        // No record id is forwarded twice, not even by the run after a failed forward.
        QVERIFY2(!received.contains(id), message.payload.constData());
        received.insert(id, record.value("value").toDouble());
    }
    // Every stored id arrives with its stored value, or nothing at all arrives when forwarding is
    // off.
    const QMap<qint64, double> expected = enabled == "1" ? stored : QMap<qint64, double>();
    QCOMPARE(received, expected);
}

void TestSchedule::stopEndsTheForwardNotTheSchedule_data()
{
    DbEngines::addColumn();
    DbEngines::newRow(DbEngines::Sqlite);
    DbEngines::newRow(DbEngines::MariaDb);
}

void TestSchedule::stopEndsTheForwardNotTheSchedule()
{
    if (!MosquittoBroker::scriptKnown())
        QSKIP("no broker script");
    MosquittoBroker broker;
    QVERIFY(broker.start());
    MqttSubscriber::Options listen;
    listen.port = broker.port();
    MqttSubscriber subscriber(listen);
    QVERIFY(subscriber.waitSubscribed());
    LoggerSimulator sim;
    QVERIFY(sim.start({"--records", "15"}));
    WindowFixture f;
    DbEngines::TestDatabase db(DbEngines::currentEngine());
    DBENGINES_REQUIRE(db);
    db.writeDbIni();
    pointLinkAt(sim.portPath(), "115200", "500");
    WriteIni("SETTINGS", "downloadevery", "1");
    WriteIni("MQTT", "enabled", "1");
    WriteIni("MQTT", "url", broker.url());
    // 15 records at 5 per second take 3 s.
    WriteIni("MQTT", "rate", "5"); // three seconds for the fifteen records: time to press Stop
    f.start(shortenWaits);
    TestWindow &w = *f.window;
    RunWatch watch(w);

    // Stop as soon as the first run's forward shows its progress.
    bool stopShown = false;
    bool stopped = false;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Acts once only, during the first run, as soon as the message panel shows forward
        // progress.
        if (stopped || watch.runs.size() != 1 || !w.statusPanels->message().startsWith("Forwarding to MQTT"))
            return;
        // Stop is at hand during the forward: closing the window waits on the same sign.
        stopShown = w.mnStop->isVisible();
        stopped = true;
        w.mnStopClick();
    });
    probe.start();

    QTRY_VERIFY_WITH_TIMEOUT(watch.finished() >= 2, 30000);
    probe.stop();
    w.commands().schedule().turnOff();
    QVERIFY(stopped);
    QVERIFY(stopShown);
    QCOMPARE(watch.runs[0].outcome, Download::Outcome::Completed);
    // Stopping the forward left the download Completed; only the message panel says it was
    // stopped.
    QVERIFY2(watch.runs[0].message.contains("stopped"), qPrintable(watch.runs[0].message));
    QVERIFY(w.messages.isEmpty());
    QVERIFY(w.mnStart->isVisible() && !w.mnStop->isVisible());

    // The next run sent what the stopped one left: every stored record arrived.
    QVERIFY(subscriber.waitForCount(15));
    QSet<qint64> stored;
    QSqlQuery rows(f.dataModule->database());
    QVERIFY(rows.exec("SELECT id FROM data"));
    while (rows.next())
        stored.insert(rows.value(0).toLongLong());
    QSet<qint64> received;
    const QVector<MqttSubscriber::Message> messages = subscriber.messages();
    for (const MqttSubscriber::Message &message : messages)
        received.insert(QJsonDocument::fromJson(message.payload).object().value("id").toInteger(-1));
    QCOMPARE(received, stored);
    // Some records may arrive twice after the stop, but fewer than twice as many messages as
    // stored records.
    QVERIFY2(messages.size() < 2 * stored.size(), qPrintable(QString::number(messages.size())));
}

QTEST_MAIN(TestSchedule)
#include "test_schedule.moc"
