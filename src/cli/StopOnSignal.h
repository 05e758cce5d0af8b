#pragma once

#include <csignal>
#include <functional>

class QSocketNotifier;

// Turns Ctrl-C, SIGTERM and SIGHUP (the terminal closed) into the long
// command's own Stop or Cancel, so that the run ends the ordinary way: its
// outcome stored, its folder lock let go. The handler only writes a byte into
// a pipe; the event loop, which every wait of the command pumps, runs
// `onSignal`. With `secondSignalEnds`, a second signal ends the program the
// ordinary way (the handler resets itself).
class StopOnSignal
{
public:
    StopOnSignal(std::function<void()> onSignal, bool secondSignalEnds);
    ~StopOnSignal();
    StopOnSignal(const StopOnSignal &) = delete;
    StopOnSignal &operator=(const StopOnSignal &) = delete;

private:
    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
    struct sigaction m_oldHup = {};
};
