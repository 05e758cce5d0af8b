#pragma once

#include "run/Durations.h"

#include <atomic>
#include <functional>
#include <list>
#include <mutex>

// One long command's own state: a download, a send, a collect run, a
// scheduled run. The command creates it and passes it down to the link, the
// download, the sender and every wait, so two runs (two ports at once) share
// nothing, and a test sets the durations on the context it creates.
// Touched only on the thread that runs the command, except the stop request,
// which the command that started the run may raise from its own thread (the
// downloads of several ports each run on a thread with a context of their own,
// a signal is seen on a watcher thread).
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
    // It may be raised from any thread (a signal's watcher, the thread that
    // started a port's run); the run's stop hooks run on that thread.
    bool stopRequested() const { return m_stopRequested.load(std::memory_order_relaxed); }
    void requestStop()
    {
        std::lock_guard<std::mutex> lock(m_hooksMutex);
        if (m_stopRequested.exchange(true, std::memory_order_relaxed))
            return;
        for (const auto &hook : m_hooks)
            hook();
    }

    // Work of the run that no wait's test reaches while it blocks (a database
    // statement waiting for a server that does not answer) is told of the
    // stop through a hook: for as long as a StopHook lives, its function runs
    // once when the stop is requested, on the requesting thread, or at once
    // when the stop was requested already. It must be thread-safe and quick.
    class StopHook
    {
    public:
        StopHook(RunContext &run, std::function<void()> onStop)
            : m_run(run)
        {
            std::lock_guard<std::mutex> lock(m_run.m_hooksMutex);
            m_at = m_run.m_hooks.insert(m_run.m_hooks.end(), std::move(onStop));
            if (m_run.stopRequested())
                (*m_at)();
        }
        ~StopHook()
        {
            std::lock_guard<std::mutex> lock(m_run.m_hooksMutex);
            m_run.m_hooks.erase(m_at);
        }
        StopHook(const StopHook &) = delete;
        StopHook &operator=(const StopHook &) = delete;

    private:
        RunContext &m_run;
        std::list<std::function<void()>>::iterator m_at;
    };

    const FixedDurations &durations() const { return m_durations; }
    FixedDurations &durations() { return m_durations; }

private:
    std::atomic<bool> m_stopRequested{false};
    std::mutex m_hooksMutex; // guards m_hooks, and orders a stop with a hook's registration
    std::list<std::function<void()>> m_hooks;
    FixedDurations m_durations;
};
