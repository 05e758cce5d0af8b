#include "cli/CliHost.h"
#include "cli/Commands.h"
#include "database/Module.h"
#include "database/Startup.h"
#include "download/Download.h"
#include "link/SerialLink.h"
#include "settings/Settings.h"
#include "settings/StrictConvert.h"

#include <QSocketNotifier>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char *const DownloadUsage =
    "Usage: vr30-cli [--config-dir DIR] download [--detail]\n"
    "\n"
    "Downloads the logger's new records into the database, with the settings of\n"
    "the configuration folder (port, model, time-out). Log lines, record lines,\n"
    "status texts and progress go to standard output. Ctrl-C stops the download\n"
    "cleanly. Exit status 0 when the download reached its end (end of memory,\n"
    "capacity, or Ctrl-C), 1 after a failure.\n"
    "\n"
    "  --detail    also print every request and reply frame (SEND / RECEIVE)\n";

// Ctrl-C and SIGTERM only write a byte into this pipe; the event loop, which
// every wait of the download pumps, turns it into Stop.
int stopPipe[2] = {-1, -1};

extern "C" void onStopSignal(int)
{
    const char byte = 1;
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
    errno = saved;
}

class StopOnSignal
{
public:
    explicit StopOnSignal(Download &download)
    {
        if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, [&download] {
            char buffer[16];
            while (::read(stopPipe[0], buffer, sizeof buffer) > 0) {
            }
            download.mnStopClick();
        });
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &m_oldInt);
        sigaction(SIGTERM, &action, &m_oldTerm);
    }
    ~StopOnSignal()
    {
        if (!m_notifier)
            return;
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        delete m_notifier;
        ::close(stopPipe[0]);
        ::close(stopPipe[1]);
        stopPipe[0] = stopPipe[1] = -1;
    }
    StopOnSignal(const StopOnSignal &) = delete;
    StopOnSignal &operator=(const StopOnSignal &) = delete;

private:
    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
};

} // namespace

int runDownload(const QStringList &args)
{
    bool detail = false;
    for (const QString &arg : args) {
        if (arg == QLatin1String("--detail")) {
            detail = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            QTextStream(stdout) << DownloadUsage;
            return 0;
        } else {
            QTextStream(stderr) << "vr30-cli download: unknown option " << arg << "\n\n" << DownloadUsage;
            return 2;
        }
    }

    CliHost host;
    Tfm fm(host);
    StartDatabase(fm);
    if (fm.terminationRequested())
        return 1;
    // The terminal is the log view: lines are always shown; frame detail as
    // stored in the settings, or when asked for.
    host.eventLog().loadSwitches();
    host.eventLog().setShowLog(true);
    if (detail)
        host.eventLog().setShowSystem(true);

    SerialLink link(host);
    Download download(host, link, fm);
    {
        StopOnSignal stop(download);
        download.mnStartClick();
    }
    if (download.outcome() == Download::Outcome::Completed) {
        QTextStream(stdout) << "Read " << download.readCount() << " records, saved " << download.savedCount()
                            << ".\n";
        return 0;
    }
    QTextStream(stderr) << "vr30-cli download: " << download.failureText() << '\n';
    return 1;
}
