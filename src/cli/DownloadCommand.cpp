/*
 * Downloads logger records into the database. It parses the options, takes the configuration
 * folder lock and starts the session, then runs either every listed logger through PlantDownload
 * or the one configured logger through Download. Counts go to standard output, while gaps, advice,
 * hints and unsaved counts go to standard error. The result maps to exit status 0, 1 or 3, with 2
 * for usage errors and refusalStatus() for a lock that was not taken. Nothing follows the
 * download, and the lock is held until the function returns.
 */
#include "cli/CliHost.h"
#include "cli/CommandLock.h"
#include "cli/CommandSession.h"
#include "cli/Commands.h"
#include "cli/PlantRun.h"
#include "cli/StopOnSignal.h"
#include "database/DataModule.h"
#include "download/Download.h"
#include "link/SerialLink.h"
#include "run/RunContext.h"
#include "settings/Settings.h"
#include "settings/StrictConvert.h"

#include <QTextStream>

#include <cstdio>

namespace {

// Printed for -h or --help, and after an unknown option.
const char *const DownloadUsage =
    "Usage: vr30-cli [--config-dir DIR] download [--logger N] [--full] [--wait SECONDS] [--detail]\n"
    "\n"
    "Downloads the logger's new records into the database, with the settings of\n"
    "the configuration folder (port, model, time-out). Log lines, record lines,\n"
    "status texts and progress go to standard output. Ctrl-C stops the download\n"
    "cleanly.\n"
    "\n"
    "The download ends on the newest record of the last complete download, as\n"
    "every older record was stored by then, and reads the whole memory whenever\n"
    "that cannot be relied on. When records may have been overwritten in the\n"
    "logger before they were read, the time span is printed to standard error\n"
    "(the exit status does not change).\n"
    "\n"
    "With the setting \"Don't receive data from device that sended to cloud\" on\n"
    "(the default), the logger skips the records it already sent to the cloud;\n"
    "a line after the counts says how many. When a download fails and the line\n"
    "showed why (no reply at all, another slave answering, garbled replies, a\n"
    "serial number the model's register does not hold), the likely cause follows\n"
    "the failure on standard error.\n"
    "\n"
    "Exit status:\n"
    "  0  the download reached its end (end of memory, capacity, the records of\n"
    "     the last download) or was stopped by Ctrl-C or SIGTERM, and every record\n"
    "     read was stored\n"
    "  1  the download failed (a read or write of the logger that failed for good,\n"
    "     no port, a tag row the database did not store, the database or a\n"
    "     setting that could not be used)\n"
    "  2  usage error\n"
    "  3  the download reached its end or was stopped, but at least one record\n"
    "     read could not be stored (the database refused it or did not answer); a\n"
    "     later download takes it while the logger still holds it\n"
    "  4  another run kept the configuration folder for the whole wait\n"
    "\n"
    "  --full          read the whole memory, as the setting \"Read the whole\n"
    "                  memory at every download\" does\n"
    "  --wait SECONDS  how long to wait for another run of the configuration\n"
    "                  folder (default 60; 0 = do not wait)\n"
    "  --detail        also print every request and reply frame (SEND / RECEIVE)\n"
    "  --logger N      only logger N of the list (vr30-cli loggers list)\n"
    "\n"
    "With a list of loggers (vr30-cli loggers add), every logger of the list is\n"
    "downloaded: the loggers of one port one after another, different ports at\n"
    "the same time. One line per logger tells its outcome; each failed logger is\n"
    "named on standard error by its port and address. A stopped logger's line\n"
    "says \"Stopped: read N, saved N\". The exit status is then 0 when every\n"
    "logger completed (or was stopped with every record read stored), 1 when\n"
    "none completed even in part, and 3 otherwise. An entry of the list that\n"
    "cannot be used (no port, an address outside 1..247, an unknown model,\n"
    "beyond the count) is named on standard error and left out, and the run\n"
    "then ends with 3 (1 when no logger was downloaded). A logger that reports\n"
    "the serial number of another logger of the list is named, with the other,\n"
    "on standard error and stores nothing; the run then ends with 3.\n";

} // namespace

// --wait and --logger are removed first, together with their values. The loop then accepts only
// --detail, --full and help, and any other argument is a usage error (2).
int runDownload(const QStringList &options)
{
    QStringList args = options;
    int waitSeconds = DefaultLockWaitSeconds;
    if (!TakeWaitOption(QStringLiteral("download"), &args, &waitSeconds))
        return 2;
    LoggerSelection selection;
    if (!TakeLoggerOption(QStringLiteral("download"), &args, &selection))
        return 2;
    bool detail = false;
    bool full = false;
    for (const QString &arg : args) {
        if (arg == QLatin1String("--detail")) {
            detail = true;
        } else if (arg == QLatin1String("--full")) {
            full = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            QTextStream(stdout) << DownloadUsage;
            return 0;
        } else {
            QTextStream(stderr) << "vr30-cli download: unknown option " << arg << "\n\n" << DownloadUsage;
            return 2;
        }
    }

    // Created before the lock because acquire() ends its wait early when the run is stopped.
    RunContext run;
    CommandLock lock(QStringLiteral("download"));
    // refusalStatus() is 4 after a wait in vain and 1 when the folder cannot be locked at all.
    if (!lock.acquire(run, waitSeconds))
        return lock.refusalStatus();
    CommandSession session;
    // False means DB.ini names an undefined database type; the message is already out.
    if (!session.startSession(CommandSession::LogView::OnTerminal))
        return 1;
    // --detail switches on the event log's system lines.
    if (detail)
        session.host.eventLog().setShowSystem(true);

    if (selection.fromList) {
        QTextStream leftOutErr(stderr);
        // Unusable entries are named before any logger runs; the flag feeds the count line and
        // ListExitStatus.
        const bool leftOut = PrintLeftOut(QStringLiteral("download"), selection, leftOutErr);
        PlantDownload plant(session.host, session.dataModule,
                            ReadDownloadSettings(DownloadTarget::LoggerList),
                            ReadLoggerRunStates(selection.list.loggers), WriteLoggerRunState);
        // No back-off is set here, unlike collect; the stored run states and WriteLoggerRunState
        // are still handed to the plant.
        plant.setFullRead(full);
        plant.setWholeList(selection.list.loggers);
        QVector<LoggerOutcome> outcomes;
        {
            // There is no callback here: whether a logger was stopped is read from the outcomes
            // afterwards through AnyStopped.
            StopOnSignal stop(run, false);
            outcomes = plant.runAll(run, selection.loggers, selection.numbers);
        }
        session.sayIfAbandoned(QStringLiteral("download"));
        QTextStream out(stdout);
        QTextStream err(stderr);
        PrintOutcomes(QStringLiteral("download"), outcomes, out, err);
        if (AnyStopped(outcomes))
            out << "Stopped before the end: the records not read stay in the loggers.\n";
        if (leftOut)
            err << "vr30-cli download: " << selection.list.leftOut.size()
                << (selection.list.leftOut.size() == 1 ? " entry" : " entries")
                << " of the list left out (see above)\n";
        return ListExitStatus(outcomes, leftOut);
    }

    SerialLink link(session.host);
    Download download(session.host, link, session.dataModule);
    if (full)
        download.setFullRead(true);
    {
        StopOnSignal stop(run, false);
        // Runs inside the guard so that Ctrl-C or SIGTERM stops the download cleanly; the guard
        // ends before the results are printed.
        DownloadSettingsLogger(download, run);
    }
    session.sayIfAbandoned(QStringLiteral("download"));
    // The records read were stored: a possible gap is news, not a failure.
    if (!download.gapText().isEmpty())
        QTextStream(stderr) << "vr30-cli download: " << download.gapText() << '\n';
    if (!download.frequencyAdvice().isEmpty())
        QTextStream(stderr) << "vr30-cli download: " << download.frequencyAdvice() << '\n';
    // A stopped download counts like a completed one: its counts are printed, and only unsaved
    // records change the status.
    if (download.outcome() == Download::Outcome::Completed ||
        download.outcome() == Download::Outcome::Stopped) {
        QTextStream(stdout) << "Read " << download.readCount() << " records, saved " << download.savedCount()
                            << ".\n";
        if (!download.skippedSentText().isEmpty())
            QTextStream(stdout) << download.skippedSentText() << ".\n";
        // reachedMarker() is asked first, so when it holds, the line about the last complete
        // download is shown instead of the stop line.
        if (download.reachedMarker())
            QTextStream(stdout) << "Stopped at the records of the last complete download.\n";
        else if (download.stopped())
            QTextStream(stdout) << "Stopped before the end: the records not read stay in the logger.\n";
        // For example, with unsavedCount 2 the counts line is followed by "2 records read could
        // not be saved" on standard error, and the status is 3.
        if (download.unsavedCount() == 0)
            return 0;
        // A job that runs unattended must be able to tell this from a full download.
        QTextStream(stderr) << "vr30-cli download: " << download.unsavedCount()
                            << " records read could not be saved\n";
        return 3;
    }
    // The failure text goes to standard error only when it differs from the host's last message,
    // so the same line does not appear twice.
    if (download.failureText() != session.host.lastMessage())
        QTextStream(stderr) << "vr30-cli download: " << download.failureText() << '\n';
    // The hint names the likely cause when there is one; the status is 1 either way.
    if (!download.failureHint().isEmpty())
        QTextStream(stderr) << "vr30-cli download: " << download.failureHint() << '\n';
    return 1;
}
