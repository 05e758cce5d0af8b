#pragma once

#include <QtGlobal>
#include <functional>

class RunContext;

// The steady clock (std::chrono::steady_clock, CLOCK_MONOTONIC here) in ns.
qint64 SteadyNs();

// The millisecond tick count: a monotonic clock cut to 32 bits, so that
// "now - start" in unsigned arithmetic is right across its wrap.
quint32 TickCount();

// One pass of a wait: processes the pending events, or, when there are none,
// blocks in the event loop until the next event arrives or timeoutMs has
// passed. Costs no CPU while nothing happens and adds no latency when
// something does.
void PumpEventsOnce(int timeoutMs);

// One pass of a wait that ends at `deadlineNs` on SteadyNs(): as
// PumpEventsOnce, but a pass that no event ends returns at the deadline to
// within tens of microseconds rather than on the next whole millisecond. For
// waits of a millisecond or two, where that rounding would double the wait.
void PumpEventsUntil(qint64 deadlineNs);

// A thread other than the program's main one that waited (a port's download)
// calls this before it ends, while its event loop is still there: its wait
// timers go with it. Does nothing on the main thread.
void EndThreadWaits();

// The clock of one wait: each wait has its own, so a wait started inside
// another (the exception pause inside a reply wait) leaves the outer one's
// time alone.
class WaitClock
{
public:
    WaitClock()
        : m_start(TickCount())
    {}
    // Elapsed ms since the wait began, modulo 2^32.
    quint32 elapsed() const { return TickCount() - m_start; }

private:
    quint32 m_start;
};

// Pumps events until `ms` have elapsed on the pause's own clock, the run's
// stop was requested or `endsEarly`, when given, says so (tested before each
// pass, in that order).
void PauseWithEvents(const RunContext &run, int ms, const std::function<bool()> &endsEarly = {});
