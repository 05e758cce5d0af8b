#include "link/Wait.h"

#include "link/Durations.h"
#include "link/LinkState.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

LinkState Link;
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

quint32 ElapsedSinceWaitStart() { return TickCount() - Link.WaitStart; }

void PumpEventsOnce(int timeoutMs)
{
    if (!QCoreApplication::instance())
        return;
    // processEvents(WaitForMoreEvents) returns after handling what is pending,
    // or blocks until an event comes. The armed timer is the event that ends
    // the block at the deadline.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.start(qMax(0, timeoutMs));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void PauseWithEvents(int ms)
{
    Link.WaitStart = TickCount();
    for (;;) {
        const quint32 elapsed = ElapsedSinceWaitStart();
        if (elapsed >= quint32(qMax(0, ms)) || Link.StopRequested)
            return;
        PumpEventsOnce(int(quint32(ms) - elapsed));
    }
}
