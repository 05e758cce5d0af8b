#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The statement in flight on one MySQL session, and the stop that may
// abandon it. The client library blocks the calling thread in the socket's
// read until the server answers or the read time-out (querytimeout) runs
// out; a thread that waits there sees no Stop. Once a stop is requested, a
// statement the server has not answered within the grace (counted from the
// stop, or from the statement's start when later) has its socket shut down:
// the blocked read returns at once with an error, and the session is
// abandoned. A statement a healthy server answers in time is left alone.
//
// Thread-safe: the session's thread marks its statements, each with the
// session's socket as it begins, and any thread may request the stop. A
// thread of the watch's own, started by the first stop that finds a
// statement with a socket, waits for the grace. The socket is known only
// while its statement is in flight, and the watch shuts it holding the lock
// that the statement's end takes: a descriptor closed after the statement
// and reused by another file is never touched.
class StatementWatch
{
public:
    explicit StatementWatch(std::chrono::milliseconds grace);
    ~StatementWatch();
    StatementWatch(const StatementWatch &) = delete;
    StatementWatch &operator=(const StatementWatch &) = delete;

    // A statement goes to the server over the socket (-1: none to shut), and
    // its answer came (or it failed).
    void begin(int socket);
    void end();

    // A stop was requested: from now on a statement left unanswered for the
    // grace is abandoned. Any thread.
    void stop();
    // A new command begins: no stop, nothing abandoned.
    void reset();

    // Whether a statement was abandoned since the last reset.
    bool abandoned() const;

private:
    void startWatching(); // under the lock
    void watch();

    const std::chrono::milliseconds m_grace;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_socket = -1;
    bool m_inFlight = false;
    unsigned long m_statement = 0; // counts statements begun, so a new one is told from the last
    std::chrono::steady_clock::time_point m_began;
    bool m_stopping = false;
    std::chrono::steady_clock::time_point m_stoppedAt;
    bool m_abandoned = false;
    bool m_quit = false;
    std::thread m_thread;
};
