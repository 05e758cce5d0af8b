/*
 * The send command takes --wait first, then the filter options through ParseFilterOptions, then
 * its own flags from what is left. It locks the configuration folder and starts a session whose
 * log is shown on the terminal. It then runs CloudSender::sendAfterAsking under a Ctrl-C handler.
 * Afterwards it reads the sender's state to print the outcome and choose the exit status.
 */
#include "cli/CliHost.h"
#include "cli/CommandLock.h"
#include "cli/CommandSession.h"
#include "cli/Commands.h"
#include "cli/FilterOptions.h"
#include "cli/StopOnSignal.h"
#include "cloud/CloudSender.h"
#include "cloud/CloudUrl.h"
#include "database/DataModule.h"
#include "database/DataView.h"
#include "report/CloudSendTexts.h"
#include "run/RunContext.h"

#include <QSqlError>
#include <QTextStream>

#include <cstdio>

namespace {

const char *const SendUsage =
    "Usage: vr30-cli [--config-dir DIR] send [--device ID] [--tag ID] [--from DATE]\n"
    "                [--to DATE] [--hide-sent] [--limit N] [--yes] [--wait SECONDS]\n"
    "                [--detail]\n"
    "\n"
    "Sends the unsent records of the data view, as the filters select them\n"
    "(the last stored, highest ID, first; a limit takes the highest IDs), to\n"
    "the cloud service of the settings (cxurl, cxfirma, cxtype, cxsifre), one\n"
    "request per record, and prints the status text after every record. Asks\n"
    "for confirmation on the terminal unless --yes is given. Ctrl-C cancels\n"
    "after the current record. A reply without the service's\n"
    "success marker is logged with its first characters. When 3 records in a\n"
    "row fail to reach the server the same way (connection refused, host\n"
    "unreachable, no such host, TLS handshake or certificate), the send stops\n"
    "and says so; the records after them keep their try counts.\n"
    "\n"
    "Exit status:\n"
    "  0  every record sent was accepted, or there was nothing to send, or the\n"
    "     confirmation was declined, or the run was cancelled with no failed try\n"
    "  1  the database or the view could not be opened, or the configuration\n"
    "     folder could not be locked\n"
    "  2  wrong arguments\n"
    "  3  at least one record was not accepted (kept for a later try, or given\n"
    "     up after its sixth failed try), or its outcome could not be stored\n"
    "  4  another run kept the configuration folder for the whole wait\n"
    "\n";

// A cron job must be able to tell a run with failed tries from a clean one.
constexpr int ExitFailedTries = 3;

// Printed after SendUsage and FilterOptionsHelp in both the help text and the error output.
const char *const YesHelp = "  --yes         answer the confirmation with Yes\n"
                            "  --wait SECONDS  how long to wait for another run of the configuration\n"
                            "                  folder (default 60; 0 = do not wait)\n"
                            "  --detail      also print every request URL (the password masked), the\n"
                            "                reply's HTTP status and the reply\n";

} // namespace

int runSend(const QStringList &options)
{
    QTextStream err(stderr);
    QStringList args = options;
    int waitSeconds = DefaultLockWaitSeconds;
    if (!TakeWaitOption(QStringLiteral("send"), &args, &waitSeconds))
        return 2;
    DataViewFilter filter;
    QStringList rest;
    // Filter options are parsed first, and everything they do not recognise is left in rest for
    // the loop below.
    const QString filterError = ParseFilterOptions(args, &filter, &rest);
    if (!filterError.isEmpty()) {
        err << "vr30-cli send: " << filterError << "\n\n" << SendUsage << FilterOptionsHelp << YesHelp;
        return 2;
    }
    bool assumeYes = false;
    bool detail = false;
    // Any leftover argument, including a bare value, is unknown. Help is printed only when no
    // unknown argument comes before it.
    for (const QString &arg : rest) {
        if (arg == QLatin1String("--yes")) {
            assumeYes = true;
        } else if (arg == QLatin1String("--detail")) {
            detail = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            QTextStream(stdout) << SendUsage << FilterOptionsHelp << YesHelp;
            return 0;
        } else {
            err << "vr30-cli send: unknown argument " << arg << "\n\n"
                << SendUsage << FilterOptionsHelp << YesHelp;
            return 2;
        }
    }

    RunContext run;
    CommandLock lock(QStringLiteral("send"));
    // The lock comes before the session, so the database is not opened while another run holds the
    // folder.
    if (!lock.acquire(run, waitSeconds))
        return lock.refusalStatus();
    CommandSession session;
    if (!session.startSession(CommandSession::LogView::OnTerminal))
        return 1;
    // The host is given the --yes answer before the sender is built on it.
    session.host.setAssumeYes(assumeYes);
    // --detail turns on the event log's system lines, which the usage text says carry the request
    // URLs and replies.
    if (detail)
        session.host.eventLog().setShowSystem(true);

    CloudSender sender(session.host, session.dataModule, ReadCloudSettings(SenderDefaultUrl()));
    {
        // The handler lives only while sending, so Ctrl-C is back to its usual behaviour while the
        // report is printed.
        StopOnSignal cancel(run, true);
        sender.sendAfterAsking(run, filter);
    }
    // Cancelled while the rows were read: nothing was sent.
    if (session.sayIfAbandoned(QStringLiteral("send")) && !sender.viewOpened())
        return 0;
    // Any other failure to open the view prints the statement and the SQL error text.
    if (!sender.viewOpened()) {
        err << "vr30-cli send: " << sender.viewStatement() << '\n' << sender.viewError().text() << '\n';
        return 1;
    }
    // The window shows nothing for an empty view; on the terminal a word helps.
    if (sender.viewRecords() == 0)
        QTextStream(stdout) << "No records in the view: nothing to send.\n";
    if (sender.unsavedOutcomes() > 0)
        err << "vr30-cli send: the outcome of " << sender.unsavedOutcomes()
            << " records could not be stored; they go out again at the next send\n";
    const QString notReached = CloudSendEndSentence(sender.end());
    if (!notReached.isEmpty())
        err << "vr30-cli send: " << notReached << '\n';
    // 3 means a failed try or an unstored outcome. Everything else, including a declined
    // confirmation or a clean cancel, gives 0.
    return sender.failedTries() > 0 || sender.unsavedOutcomes() > 0 ? ExitFailedTries : 0;
}
