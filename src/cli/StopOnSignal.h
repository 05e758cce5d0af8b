#pragma once

#include <csignal>
#include <functional>
#include <thread>

class QObject;
class RunContext;

// Turns Ctrl-C, SIGTERM and SIGHUP (the terminal closed) into the long
// command's own Stop or Cancel, so that the run ends the ordinary way: its
// outcome stored, its folder lock let go. The handler only writes a byte into
// a pipe. A watcher thread reads it and requests the run's stop at once, on
// its own thread: the run's stop hooks (a database statement left waiting for
// a frozen server is abandoned) do not wait for the event loop, which may be
// blocked in that very statement. `onSignal`, when given, then runs on the
// event loop of the thread that created this object; every wait of the
// command pumps it. With `secondSignalEnds`, a second signal ends the program
// the ordinary way (the handler resets itself).
class StopOnSignal
{
public:
    StopOnSignal(RunContext &run, bool secondSignalEnds, std::function<void()> onSignal = {});
    ~StopOnSignal();
    StopOnSignal(const StopOnSignal &) = delete;
    StopOnSignal &operator=(const StopOnSignal &) = delete;

private:
    void watch(RunContext &run, std::function<void()> onSignal);

    QObject *m_receiver = nullptr; // lives on the creating thread: where onSignal runs
    std::thread m_watcher;
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
    struct sigaction m_oldHup = {};
};
