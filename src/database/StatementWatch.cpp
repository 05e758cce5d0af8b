/*
 * Lets a stop abandon a MySQL statement that hangs. The session's thread brackets each statement
 * with begin and end, and any thread may call stop. A watcher thread, started lazily under the
 * mutex, sleeps on one condition variable until the grace runs out. Every change notifies that
 * variable, so the watcher checks its state again.
 */
#include "database/StatementWatch.h"

#include <algorithm>
#include <sys/socket.h>

StatementWatch::StatementWatch(std::chrono::milliseconds grace)
    : m_grace(grace)
{}

StatementWatch::~StatementWatch()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock and then notified, so the watcher cannot miss it between its check
        // and its wait; the join waits for its loop to end.
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void StatementWatch::startWatching()
{
    // From the first stop that finds a statement with a socket to shut.
    if (m_stopping && m_socket >= 0 && !m_thread.joinable())
        m_thread = std::thread([this] { watch(); });
}

void StatementWatch::begin(int socket)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inFlight = true;
        m_socket = socket;
        // The new count lets the watcher tell a following statement from the one whose deadline it
        // waits for, even when begin runs before it wakes.
        ++m_statement;
        m_began = std::chrono::steady_clock::now();
        startWatching();
    }
    m_changed.notify_all();
}

void StatementWatch::end()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inFlight = false;
        m_socket = -1;
    }
    m_changed.notify_all();
}

void StatementWatch::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A second stop keeps the first stop's time, so repeated stops do not push the deadline
        // out.
        if (m_stopping)
            return;
        m_stopping = true;
        m_stoppedAt = std::chrono::steady_clock::now();
        startWatching();
    }
    m_changed.notify_all();
}

void StatementWatch::reset()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = false;
        m_abandoned = false;
    }
    m_changed.notify_all();
}

bool StatementWatch::abandoned() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_abandoned;
}

void StatementWatch::watch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        // Sleeps until a stopped, unanswered statement with a socket is in flight and nothing has
        // been abandoned yet.
        if (!m_stopping || !m_inFlight || m_abandoned || m_socket < 0) {
            m_changed.wait(lock);
            continue;
        }
        const unsigned long statement = m_statement;
        // Example: grace 2 s, statement began at 10 s, stop at 11 s, so the socket is shut at 13
        // s; a statement begun after the stop gets its own full grace.
        const auto deadline = std::max(m_began, m_stoppedAt) + m_grace;
        const bool settled = m_changed.wait_until(
            lock, deadline, [&] { return m_quit || !m_stopping || !m_inFlight || m_statement != statement; });
        if (settled || m_socket < 0)
            continue; // looked at again: another statement, or none
        // The read blocked in the client library returns at once with an
        // error; the session's thread closes the connection.
        ::shutdown(m_socket, SHUT_RDWR);
        // Stays set until reset, so later statements of the same command are not watched.
        m_abandoned = true;
    }
}
