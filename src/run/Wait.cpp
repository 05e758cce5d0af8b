#include "run/Wait.h"

#include "run/Durations.h"
#include "run/RunState.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

RunState Run;
FixedDurations Durations;

quint32 TickCount()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<quint32>(clock.elapsed());
}

quint32 ElapsedSinceWaitStart()
{
    return TickCount() - Run.WaitStart;
}

void PumpEventsOnce(int timeoutMs)
{
    if (!QCoreApplication::instance())
        return;
    // processEvents(WaitForMoreEvents) returns after handling what is pending,
    // or blocks until an event comes. The armed timer is the event that ends
    // the block at the deadline. One timer serves every pass: it is re-armed
    // only when its deadline is not the one asked for, so a pass that ends on
    // a reply costs no timer registration.
    static QPointer<QTimer> deadline;
    if (!deadline) {
        deadline = new QTimer(QCoreApplication::instance());
        deadline->setSingleShot(true);
        deadline->setTimerType(Qt::PreciseTimer);
    }
    const int wanted = qMax(0, timeoutMs);
    if (!deadline->isActive() || qAbs(deadline->remainingTime() - wanted) > 1)
        deadline->start(wanted);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void PauseWithEvents(int ms, const std::function<bool()> &endsEarly)
{
    Run.WaitStart = TickCount();
    for (;;) {
        const quint32 elapsed = ElapsedSinceWaitStart();
        if (elapsed >= quint32(qMax(0, ms)) || Run.StopRequested() || (endsEarly && endsEarly()))
            return;
        PumpEventsOnce(int(quint32(ms) - elapsed));
    }
}
