#include "cli/StopOnSignal.h"

#include "run/RunContext.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What the signal handler needs: the write end of the pipe. The bytes say
// what happened: a signal, or (from the destructor) the end of the watch.
int signalPipe[2] = {-1, -1};
constexpr char SignalByte = 1;
constexpr char EndByte = 0;

extern "C" void onSignal(int)
{
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &SignalByte, 1);
    errno = saved;
}

} // namespace

StopOnSignal::StopOnSignal(RunContext &run, bool secondSignalEnds, std::function<void()> onSignalEvent)
{
    // Blocking reads for the watcher; the handler's write never blocks on a
    // pipe that holds a few bytes.
    if (::pipe2(signalPipe, O_CLOEXEC) != 0)
        return;
    m_receiver = new QObject;
    m_watcher = std::thread([this, &run, onSignalEvent] { watch(run, onSignalEvent); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | (secondSignalEnds ? SA_RESETHAND : 0);
    sigaction(SIGINT, &action, &m_oldInt);
    sigaction(SIGTERM, &action, &m_oldTerm);
    sigaction(SIGHUP, &action, &m_oldHup);
}

void StopOnSignal::watch(RunContext &run, std::function<void()> onSignalEvent)
{
    for (;;) {
        char byte = EndByte;
        const ssize_t n = ::read(signalPipe[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || byte == EndByte)
            return;
        run.requestStop();
        // Wakes the event loop, whose waits then see the stop, and runs the
        // rest of the command's reaction there.
        QMetaObject::invokeMethod(
            m_receiver,
            [onSignalEvent] {
                if (onSignalEvent)
                    onSignalEvent();
            },
            Qt::QueuedConnection);
    }
}

StopOnSignal::~StopOnSignal()
{
    if (!m_receiver)
        return;
    sigaction(SIGINT, &m_oldInt, nullptr);
    sigaction(SIGTERM, &m_oldTerm, nullptr);
    sigaction(SIGHUP, &m_oldHup, nullptr);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &EndByte, 1);
    m_watcher.join();
    // A reaction still queued runs now: the stop may have ended the run
    // before its event loop ran again (a statement abandoned), and the
    // command reads what the reaction noted once this object is gone.
    QCoreApplication::sendPostedEvents(m_receiver);
    delete m_receiver;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}
