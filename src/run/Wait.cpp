#include "run/Wait.h"

#include "run/Durations.h"
#include "run/RunContext.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>

#include <chrono>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

qint64 SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

quint32 TickCount()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<quint32>(clock.elapsed());
}

namespace {

// The wait objects belong to the thread that waits: the program's main
// thread, or a port's own during a download of several ports. On the main
// thread the application owns them; another thread deletes them itself
// (EndThreadWaits) before its event loop goes.
QObject *OwnerOnThisThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread() ? app : nullptr;
}

thread_local QPointer<QTimer> DeadlineTimer;

} // namespace

void PumpEventsOnce(int timeoutMs)
{
    if (!QCoreApplication::instance())
        return;
    // processEvents(WaitForMoreEvents) returns after handling what is pending,
    // or blocks until an event comes. The armed timer is the event that ends
    // the block at the deadline. One timer serves every pass: it is re-armed
    // only when its deadline is not the one asked for, so a pass that ends on
    // a reply costs no timer registration.
    QPointer<QTimer> &deadline = DeadlineTimer;
    if (!deadline) {
        deadline = new QTimer(OwnerOnThisThread());
        deadline->setSingleShot(true);
        deadline->setTimerType(Qt::PreciseTimer);
    }
    const int wanted = qMax(0, timeoutMs);
    if (!deadline->isActive() || qAbs(deadline->remainingTime() - wanted) > 1)
        deadline->start(wanted);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

namespace {

#ifdef Q_OS_LINUX
// A timer of the kernel's own, armed to the nanosecond on the clock of
// SteadyNs() and watched by the event loop like any other device. Qt's timers
// count whole milliseconds and the loop's poll rounds them up again, so a
// 1.75 ms wait on them took close to 3 ms.
class FineDeadline : public QObject
{
public:
    explicit FineDeadline(QObject *parent)
        : QObject(parent)
        , m_fd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
    {
        if (m_fd < 0)
            return;
        m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
        // Reading the expiry count is what makes the timer quiet again.
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            quint64 expiries = 0;
            while (::read(m_fd, &expiries, sizeof expiries) < 0 && errno == EINTR) {
            }
        });
    }
    ~FineDeadline() override
    {
        delete m_notifier;
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Arming again also clears an expiry that was never read.
    bool setDeadline(qint64 deadlineNs)
    {
        if (m_fd < 0 || deadlineNs <= 0)
            return false;
        itimerspec when{};
        when.it_value.tv_sec = time_t(deadlineNs / 1000000000);
        when.it_value.tv_nsec = long(deadlineNs % 1000000000);
        return timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &when, nullptr) == 0;
    }

private:
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};

thread_local QPointer<FineDeadline> FineDeadlineTimer;

bool ArmFineDeadline(qint64 deadlineNs)
{
    QPointer<FineDeadline> &deadline = FineDeadlineTimer;
    if (!deadline)
        deadline = new FineDeadline(OwnerOnThisThread());
    return deadline->setDeadline(deadlineNs);
}

void DeleteFineDeadline()
{
    delete FineDeadlineTimer.data();
}
#else
bool ArmFineDeadline(qint64)
{
    return false;
}

void DeleteFineDeadline() {}
#endif

} // namespace

void PumpEventsUntil(qint64 deadlineNs)
{
    if (!QCoreApplication::instance())
        return;
    const qint64 left = deadlineNs - SteadyNs();
    if (left > 0 && ArmFineDeadline(deadlineNs))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    else
        PumpEventsOnce(int((qMax<qint64>(0, left) + 999999) / 1000000));
}

void PauseWithEvents(const RunContext &run, int ms, const std::function<bool()> &endsEarly)
{
    const WaitClock clock;
    for (;;) {
        const quint32 elapsed = clock.elapsed();
        if (elapsed >= quint32(qMax(0, ms)) || run.stopRequested() || (endsEarly && endsEarly()))
            return;
        PumpEventsOnce(int(quint32(ms) - elapsed));
    }
}

void EndThreadWaits()
{
    if (OwnerOnThisThread())
        return;
    delete DeadlineTimer.data();
    DeleteFineDeadline();
}
