#include "TempConfig.h"
#include "settings/Settings.h"
#include "ui/DownloadSchedule.h"

#include <QtTest>

namespace {

// A schedule minute of a tenth of a second, so "every 10 minutes" is one second.
constexpr int TestMinuteMs = 100;
constexpr int EveryMinutes = 10;
constexpr qint64 IntervalMs = qint64(EveryMinutes) * TestMinuteMs;
// Long enough that a timer left to run out its whole interval is told apart from one that looks at the clock.
constexpr int LongEveryMinutes = 100;

// The schedule with a wall clock the test moves, and runs that only count.
struct ScheduleFixture
{
    TempConfig config;
    qint64 clockOffsetMs = 0;
    bool busy = false;
    int runs = 0;
    qint64 runTakesMs = 0;
    QDateTime lastRunEnd;
    DownloadSchedule schedule{[this] { return busy; },
                              [this] {
                                  ++runs;
                                  clockOffsetMs += runTakesMs; // the run's own length
                                  lastRunEnd = now();
                              }};

    explicit ScheduleFixture(int everyMinutes = EveryMinutes)
    {
        schedule.setMinuteMs(TestMinuteMs);
        WriteIni("SETTINGS", "downloadevery", QString::number(everyMinutes));
        schedule.setClock([this] { return now(); });
        schedule.reload();
    }
    QDateTime now() const { return QDateTime::currentDateTime().addMSecs(clockOffsetMs); }
    // How far the planned run lies from a whole interval after the last run's
    // end. The schedule reads the clock once the run has returned, which may
    // be a millisecond after the run noted its end.
    qint64 plannedAfterEndMissesBy(qint64 intervalMs) const
    {
        return qAbs(lastRunEnd.msecsTo(schedule.nextRun()) - intervalMs);
    }
};

// Clock reads a run apart, on a loaded machine.
constexpr qint64 ClockReadSlackMs = 10;

} // namespace

class TestDownloadSchedule : public QObject
{
    Q_OBJECT

private slots:
    void oneLateRunAfterTheComputerSlept();
    void nextRunCountsFromTheEndOfTheLast();
    void dueRunWaitsForTheCommandThatRuns();
    void offOrNotANumberPlansNothing_data();
    void offOrNotANumberPlansNothing();
};

void TestDownloadSchedule::oneLateRunAfterTheComputerSlept()
{
    ScheduleFixture f(LongEveryMinutes);
    const qint64 interval = qint64(LongEveryMinutes) * TestMinuteMs;
    QVERIFY(f.schedule.nextRun().isValid());
    // A hundred planned times pass while the computer sleeps; the wake-up
    // run comes within a schedule minute, long before the interval is out.
    f.clockOffsetMs += 100 * interval;
    QTRY_COMPARE_WITH_TIMEOUT(f.runs, 1, int(interval / 2));
    // The next comes a whole interval after that one, not at once for every missed time.
    QTest::qWait(3 * TestMinuteMs);
    QCOMPARE(f.runs, 1);
    QVERIFY2(f.plannedAfterEndMissesBy(interval) <= ClockReadSlackMs,
             qPrintable(QString::number(f.lastRunEnd.msecsTo(f.schedule.nextRun()))));
}

void TestDownloadSchedule::nextRunCountsFromTheEndOfTheLast()
{
    ScheduleFixture f;
    f.runTakesMs = 3 * IntervalMs; // a run longer than the interval
    f.clockOffsetMs += IntervalMs;
    QTRY_COMPARE_WITH_TIMEOUT(f.runs, 1, 5000);
    QVERIFY2(f.plannedAfterEndMissesBy(IntervalMs) <= ClockReadSlackMs,
             qPrintable(QString::number(f.lastRunEnd.msecsTo(f.schedule.nextRun()))));
    QTest::qWait(3 * TestMinuteMs);
    QCOMPARE(f.runs, 1);
    QVERIFY(f.schedule.nextRunText().startsWith("Next download at "));
}

void TestDownloadSchedule::dueRunWaitsForTheCommandThatRuns()
{
    ScheduleFixture f;
    f.busy = true;
    f.clockOffsetMs += IntervalMs;
    QTest::qWait(5 * TestMinuteMs);
    QCOMPARE(f.runs, 0);
    f.busy = false;
    f.schedule.commandEnded();
    QTRY_COMPARE_WITH_TIMEOUT(f.runs, 1, 5000);
    // A command that ends with nothing due starts nothing.
    f.schedule.commandEnded();
    QTest::qWait(2 * TestMinuteMs);
    QCOMPARE(f.runs, 1);
}

void TestDownloadSchedule::offOrNotANumberPlansNothing_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("0") << "0";
    QTest::newRow("negative") << "-5";
    QTest::newRow("not a number") << "often";
}

void TestDownloadSchedule::offOrNotANumberPlansNothing()
{
    QFETCH(QString, stored);
    ScheduleFixture f;
    WriteIni("SETTINGS", "downloadevery", stored);
    f.schedule.reload();
    QVERIFY(!f.schedule.isScheduled());
    QVERIFY(!f.schedule.nextRun().isValid());
    QCOMPARE(f.schedule.nextRunText(), QString());
    f.clockOffsetMs += 100 * IntervalMs;
    QTest::qWait(3 * TestMinuteMs);
    QCOMPARE(f.runs, 0);
}

QTEST_MAIN(TestDownloadSchedule)
#include "test_download_schedule.moc"
