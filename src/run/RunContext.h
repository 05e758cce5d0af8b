#pragma once

#include "run/Durations.h"

#include <atomic>

// One long command's own state: a download, a send, a collect run, a
// scheduled run. The command creates it and passes it down to the link, the
// download, the sender and every wait, so two runs (two ports at once) share
// nothing, and a test sets the durations on the context it creates.
// Touched only on the thread that runs the command, except the stop request,
// which the command that started the run may raise from its own thread (the
// downloads of several ports each run on a thread with a context of their own).
class RunContext
{
public:
    RunContext() = default;
    explicit RunContext(const FixedDurations &durations)
        : m_durations(durations)
    {}
    RunContext(const RunContext &) = delete;
    RunContext &operator=(const RunContext &) = delete;

    // The stop request of this run: raised only from outside the run's own
    // work (Stop, Cancel, closing the window, a signal); every wait and record
    // loop of the run tests it. A run that ends by itself never raises it.
    bool stopRequested() const { return m_stopRequested.load(std::memory_order_relaxed); }
    void requestStop() { m_stopRequested.store(true, std::memory_order_relaxed); }

    const FixedDurations &durations() const { return m_durations; }
    FixedDurations &durations() { return m_durations; }

    // How far the run has come, as the progress bar shows it.
    struct Progress
    {
        int maximum = 0;
        int position = 0;
    };
    const Progress &progress() const { return m_progress; }
    void setProgressMaximum(int maximum) { m_progress.maximum = maximum; }
    void setProgressPosition(int position) { m_progress.position = position; }

private:
    std::atomic<bool> m_stopRequested{false};
    FixedDurations m_durations;
    Progress m_progress;
};
