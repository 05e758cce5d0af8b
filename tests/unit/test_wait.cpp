// The waits of a long command: they must end, end no sooner than asked, and
// not turn into a busy loop on the way.
#include "run/RunContext.h"
#include "run/Wait.h"

#include <QTimer>
#include <QtTest>

class TestWait : public QObject
{
    Q_OBJECT

private slots:
    void fineDeadlineEndsOnTime_data();
    void fineDeadlineEndsOnTime();
    void staleDeadlineDoesNotEndTheNextWait();
    void pastDeadlineDoesNotBlock();
    void pauseEndsOnStop();
    void innerPauseLeavesTheOuterWaitAlone();
};

namespace {

struct WaitOutcome
{
    qint64 lateNs = 0; // after the deadline; negative means before it
    int passes = 0;
};

WaitOutcome waitUntil(qint64 deadlineNs)
{
    WaitOutcome outcome;
    while (SteadyNs() < deadlineNs && outcome.passes < 100000) {
        PumpEventsUntil(deadlineNs);
        ++outcome.passes;
    }
    outcome.lateNs = SteadyNs() - deadlineNs;
    return outcome;
}

// The passes of a wait on the millisecond timer, as the reply wait does.
int passesOfPlainWait(int ms)
{
    QElapsedTimer clock;
    clock.start();
    int passes = 0;
    while (clock.elapsed() < ms && passes < 100000) {
        PumpEventsOnce(int(ms - clock.elapsed()));
        ++passes;
    }
    return passes;
}

} // namespace

void TestWait::fineDeadlineEndsOnTime_data()
{
    QTest::addColumn<qint64>("waitNs");
    QTest::newRow("a quarter of a millisecond") << qint64(250000);
    QTest::newRow("the silence between frames") << qint64(1750000);
    QTest::newRow("just over a millisecond") << qint64(1000001);
    QTest::newRow("twenty milliseconds") << qint64(20000000);
}

// A wait that nothing else interrupts takes one pass: the kernel's timer
// wakes the loop once, and its expiry is read, so that it does not wake the
// wait that follows (the reply wait) again and again.
void TestWait::fineDeadlineEndsOnTime()
{
    QFETCH(qint64, waitNs);
    for (int round = 0; round < 5; ++round) {
        const WaitOutcome outcome = waitUntil(SteadyNs() + waitNs);
        QVERIFY(outcome.lateNs >= 0);
        QVERIFY2(outcome.passes <= 3, qPrintable(QStringLiteral("%1 passes").arg(outcome.passes)));
        const int passes = passesOfPlainWait(10);
        QVERIFY2(passes <= 5, qPrintable(QStringLiteral("%1 passes of the wait after it").arg(passes)));
    }
}

// A wait ended early by another event leaves its timer armed; the next,
// later deadline must still hold.
void TestWait::staleDeadlineDoesNotEndTheNextWait()
{
    bool ticked = false;
    QTimer::singleShot(0, this, [&] { ticked = true; });
    PumpEventsUntil(SteadyNs() + 500000);
    QVERIFY(ticked);
    QTest::qSleep(2); // the first deadline expires unread
    const WaitOutcome outcome = waitUntil(SteadyNs() + 3000000);
    QVERIFY(outcome.lateNs >= 0);
    QVERIFY2(outcome.passes <= 4, qPrintable(QStringLiteral("%1 passes").arg(outcome.passes)));
    const int passes = passesOfPlainWait(10);
    QVERIFY2(passes <= 5, qPrintable(QStringLiteral("%1 passes of the wait after it").arg(passes)));
}

void TestWait::pastDeadlineDoesNotBlock()
{
    // A pass that blocked would sit here until some unrelated event came,
    // and none comes.
    for (int i = 0; i < 100; ++i)
        PumpEventsUntil(SteadyNs() - 1000);
    PumpEventsUntil(0);
}

void TestWait::pauseEndsOnStop()
{
    RunContext run;
    RunContext other;
    QTimer::singleShot(20, this, [&run] { run.requestStop(); });
    QElapsedTimer clock;
    clock.start();
    PauseWithEvents(run, 60000);
    QVERIFY(run.stopRequested());
    QVERIFY(!other.stopRequested());  // another run's Stop is its own
    QVERIFY(clock.elapsed() < 60000); // ended by Stop, not by its length
}

// A pause that runs inside another wait (an event handled while the outer
// one pumps, as a pause of another part of the program inside a reply wait)
// must not restart the outer wait's time: late in the outer wait, a shared
// start would make it wait its whole length again after the inner pause.
void TestWait::innerPauseLeavesTheOuterWaitAlone()
{
    const RunContext run;
    constexpr int OuterMs = 1000;
    constexpr int InnerStartsAtMs = 900;
    constexpr int InnerMs = 50;
    bool innerRan = false;
    QTimer::singleShot(InnerStartsAtMs, this, [&] {
        PauseWithEvents(run, InnerMs);
        innerRan = true;
    });
    QElapsedTimer clock;
    clock.start();
    PauseWithEvents(run, OuterMs);
    const qint64 ms = clock.elapsed();
    qInfo("the outer wait of %d ms took %lld ms", OuterMs, ms);
    QVERIFY(innerRan);
    // The pause counts whole milliseconds on a clock of its own; this timer,
    // started a moment later, may read one less.
    QVERIFY2(ms >= OuterMs - 1, qPrintable(QString::number(ms)));
    // A restarted clock ends it at InnerStartsAtMs + OuterMs.
    QVERIFY2(ms < InnerStartsAtMs + OuterMs - 300, qPrintable(QString::number(ms)));
}

QTEST_GUILESS_MAIN(TestWait)
#include "test_wait.moc"
