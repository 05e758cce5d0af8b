/*
 * Runs one unattended collection in up to three parts. First it downloads one logger (Download
 * over a SerialLink) or every listed logger (PlantDownload). Then it sends to the cloud the unsent
 * records of each logger the download identified, and finally forwards to MQTT when section MQTT
 * switches that on. Each part prints its summary line and returns a status that worse() folds into
 * the run's status. A signal caught during the download sets a flag that skips both later parts,
 * and the folder lock is held through download and send and let go only just before the forward.
 */
#include "cli/CliHost.h"
#include "cli/CommandLock.h"
#include "cli/CommandSession.h"
#include "cli/Commands.h"
#include "cli/ForwardRun.h"
#include "cli/PlantRun.h"
#include "cli/StopOnSignal.h"
#include "cloud/CloudUrl.h"
#include "cloud/DeviceSend.h"
#include "cloud/UnattendedSend.h"
#include "database/DataModule.h"
#include "download/Download.h"
#include "link/SerialLink.h"
#include "report/CloudSendTexts.h"
#include "run/RunContext.h"
#include "settings/MqttSettings.h"

#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

// Printed for -h or --help, and after an unknown option.
const char *const CollectUsage =
    "Usage: vr30-cli [--config-dir DIR] collect [--logger N] [--full] [--wait SECONDS] [--detail]\n"
    "\n"
    "One unattended collection, for a timer or cron: downloads the logger's new\n"
    "records (as download does), then sends the unsent records of that logger\n"
    "to the cloud without asking (as send --device ID --hide-sent --limit 0\n"
    "--yes does). The send runs whenever the download identified the logger,\n"
    "even when it failed later on: what it stored goes out. Each part ends with\n"
    "a one-line summary (\"Download: ...\", \"Send: ...\"). Ctrl-C or SIGTERM stops\n"
    "the running part cleanly; a stopped download is not followed by a send.\n"
    "The send is skipped, with a line that says why, while cxurl is still the\n"
    "shipped example (or empty) and when unattendedsend=0 in section SETTINGS;\n"
    "send sends either way. A send stops once 3 records in a row failed to\n"
    "reach the server the same way (refused, unreachable, no such host, TLS).\n"
    "\n"
    "  --full          read the whole memory of the logger, not only the records\n"
    "                  that are new since the last complete download\n"
    "  --wait SECONDS  how long to wait when another run uses the configuration\n"
    "                  folder (default 60; 0 = do not wait)\n"
    "  --detail        also print every request and reply frame (SEND / RECEIVE),\n"
    "                  and every request URL of the send (the password masked)\n"
    "                  with the reply's HTTP status and the reply\n"
    "  --logger N      only logger N of the list (vr30-cli loggers list)\n"
    "\n"
    "When section MQTT of vr30-collector.ini has enabled=1 and a url, a third\n"
    "part follows: the stored records the MQTT broker has not acknowledged yet\n"
    "are forwarded to it (as forward does), after a failed download too, since\n"
    "the records stored before go out. Its summary is \"Forward: ...\"; a\n"
    "stopped run skips it. The configuration folder is let go before it, so a\n"
    "download of another run need not wait for the broker; --wait also bounds\n"
    "the wait for another forward to the same broker from the same database.\n"
    "\n"
    "With a list of loggers (vr30-cli loggers add), every logger of the list is\n"
    "downloaded as download does, then the unsent records of each logger that\n"
    "was identified are sent. A logger that failed three runs in a row is then\n"
    "tried only every fourth run until it answers (the log says so once).\n"
    "\n"
    "Exit status (the worse of the parts):\n"
    "  0  every part clean (a stopped download counts as clean and skips the send)\n"
    "  1  the download failed, or the records to send could not be selected, or\n"
    "     the forward failed (no connection to the broker, or refused), or\n"
    "     forwarding is on (enabled=1) with no url, or the database or a\n"
    "     settings file could not be used\n"
    "  2  usage error\n"
    "  3  finished but incomplete: a record read and not stored, a record the\n"
    "     cloud did not accept, a send outcome that could not be stored,\n"
    "     records the forward left for a later run, an entry of the list of\n"
    "     loggers left out, or a logger refused for reporting another's serial\n"
    "     number\n"
    "  4  another run (the window, its schedule, another vr30-cli) kept the\n"
    "     configuration folder for the whole wait; nothing was done\n";

// The statuses this file returns by name; usage errors return a literal 2, and a busy folder gets
// its status from refusalStatus().
constexpr int ExitFailed = 1;
constexpr int ExitIncomplete = 3;

// The explicit check is needed because 1 is numerically below 3: worse(3, 1) gives 1, while
// worse(0, 3) falls through to qMax and gives 3.
int worse(int a, int b)
{
    // A failure outranks an incomplete run, which outranks a clean one.
    if (a == ExitFailed || b == ExitFailed)
        return ExitFailed;
    return qMax(a, b);
}

// The send part for one device; the exit status it adds.
// `cloud` is read as the first send begins, once for the run.
int sendDevice(CommandSession &session, RunContext &run, std::optional<CloudSettings> &cloud,
               const QString &deviceId, QTextStream &out, QTextStream &err)
{
    // The settings are read only when a send actually happens. In the list path one optional is
    // passed for every logger, so the second and later devices reuse what was read here.
    if (!cloud)
        cloud = ReadCloudSettings(SenderDefaultUrl());
    DeviceSendResult sent;
    {
        // Ctrl-C or SIGTERM during this block stops the send; the guard is gone again before the
        // summary is printed.
        StopOnSignal cancel(run, true);
        // The device id travels as text from the download; toInt() turns text that is not a whole
        // number into 0.
        sent = SendUnsentOfDevice(session.host, session.dataModule, *cloud, run, deviceId.toInt());
    }
    // Checked before the failure branch, so a selection cut short by an abandoned statement counts
    // as a stop and returns 0, not the 1 of a selection that failed.
    if (session.dataModule.statementAbandoned() && !sent.viewOpened) {
        out << "Send: stopped while the unsent records of device " << deviceId << " were selected.\n";
        out.flush();
        session.sayIfAbandoned(QStringLiteral("collect"));
        return 0;
    }
    out << "Send: ";
    if (!sent.viewOpened) {
        out << "failed: the unsent records of device " << deviceId << " could not be selected.\n";
        out.flush();
        return ExitFailed;
    }
    // The line reads, for example, "Send: 40 unsent records of device 7, 2 not accepted."
    out << sent.records << " unsent records of device " << deviceId << ", " << sent.failedTries
        << " not accepted";
    if (sent.unsavedOutcomes > 0)
        out << ", " << sent.unsavedOutcomes << " outcomes not stored";
    out << ".\n";
    out.flush();
    // Unstored outcomes also go to standard error so that a cron mail shows them.
    if (sent.unsavedOutcomes > 0)
        err << "vr30-cli collect: the outcome of " << sent.unsavedOutcomes
            << " records could not be stored; they go out again at the next send\n";
    // An empty sentence adds nothing; otherwise the text about how the send ended goes to standard
    // error.
    const QString notReached = CloudSendEndSentence(sent.end);
    if (!notReached.isEmpty())
        err << "vr30-cli collect: " << notReached << '\n';
    err.flush();
    session.sayIfAbandoned(QStringLiteral("collect"));
    // Once the records could be selected, the send never adds 1: an outcome that is not clean adds
    // only ExitIncomplete.
    return sent.clean() ? 0 : ExitIncomplete;
}

// Whether the collection sends to the cloud at all; when not, one line says
// why. Neither the switch nor the example URL makes the run fail.
bool cloudSendSkipped(QTextStream &out)
{
    // An empty reason means the send goes ahead. Otherwise the skip line is printed here, and
    // callers treat the skip as clean.
    const QString reason = UnattendedSendSkipReason(UnattendedSendOf(ReadUnattendedSendSettings()));
    if (reason.isEmpty())
        return false;
    out << "Send: skipped, " << reason << ".\n";
    out.flush();
    return true;
}

// Forwarding follows a collection only when it is switched on; an explicit
// forward command needs the url alone.
bool forwardsAfterCollect(const MqttSettings &mqtt)
{
    // trimmed() makes a url of blanks count as missing, so enabled=1 with a url of spaces does not
    // forward.
    return mqtt.enabled && !mqtt.url.trimmed().isEmpty();
}

// Forwarding switched on with no broker forwards nothing, run after run: said
// once a run, and the run fails as a forward without a url does.
int sayIfForwardingHasNoBroker(const MqttSettings &mqtt, QTextStream &err)
{
    // Returns 1 only for enabled with a blank url; when forwarding is switched off or has a url,
    // it returns 0 without a word.
    if (!mqtt.enabled || !mqtt.url.trimmed().isEmpty())
        return 0;
    err << "vr30-cli collect: forwarding to MQTT is on (enabled=1 in section MQTT) but has no broker URL: "
           "give url=mqtt://host:port there, or set enabled=0\n";
    err.flush();
    return ExitFailed;
}

// The forward part, once the downloads and sends are over; the exit status it adds.
// The folder is let go first: the next download need not wait for a broker
// that is slow or held back by its rate; the forward's own lock keeps two
// forwards to one broker apart.
int forwardPart(CommandSession &session, RunContext &run, const MqttSettings &mqtt, CommandLock &lock,
                int waitSeconds, QTextStream &out, QTextStream &err)
{
    // A stop skips the forward before the lock is let go, so a stopped run keeps the folder until
    // it returns.
    if (run.stopRequested()) {
        out << "Forward: skipped, the run was stopped.\n";
        out.flush();
        return 0;
    }
    // waitSeconds is passed on and bounds the forward's own wait for another forward.
    lock.release();
    return ForwardAndSummarize(session, run, mqtt, QStringLiteral("collect"), waitSeconds, out, err);
}

// Every logger of the list (the scheduled back-off applies), then the send
// of each logger the download identified, then the forward when it is on.
int collectList(CommandSession &session, RunContext &run, const LoggerSelection &selection, bool full,
                const MqttSettings &mqtt, CommandLock &lock, int waitSeconds)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Names the unusable list entries on standard error before any download and reports whether
    // there were any. That flag feeds the count line and ListExitStatus below.
    const bool leftOut = PrintLeftOut(QStringLiteral("collect"), selection, err);
    PlantDownload plant(session.host, session.dataModule, ReadDownloadSettings(DownloadTarget::LoggerList),
                        ReadLoggerRunStates(selection.list.loggers), WriteLoggerRunState);
    plant.setFullRead(full);
    // Back-off is switched on only here; the download command builds the same plant without
    // calling setBackOff.
    plant.setBackOff(true);
    // runAll gets only the selected loggers, while the whole list is handed over separately.
    plant.setWholeList(selection.list.loggers);
    bool stopped = false;
    QVector<LoggerOutcome> outcomes;
    {
        // The callback fires only for a signal caught during the downloads. The flag it sets
        // decides below whether the send and forward are skipped.
        StopOnSignal stop(run, false, [&stopped] { stopped = true; });
        outcomes = plant.runAll(run, selection.loggers, selection.numbers);
    }
    session.sayIfAbandoned(QStringLiteral("collect"));
    out << "Download:\n";
    PrintOutcomes(QStringLiteral("collect"), outcomes, out, err);
    if (leftOut)
        err << "vr30-cli collect: " << selection.list.leftOut.size()
            << (selection.list.leftOut.size() == 1 ? " entry" : " entries")
            << " of the list left out (see above)\n";
    err.flush();
    // Taken from the downloads alone; the send can only lift a clean 0 to 3 further down.
    int status = ListExitStatus(outcomes, leftOut);
    if (stopped) {
        out << "Send: skipped, the download was stopped.\n";
        if (forwardsAfterCollect(mqtt))
            out << "Forward: skipped, the download was stopped.\n";
        return status;
    }
    int sendStatus = 0;
    std::optional<CloudSettings> cloud;
    // Asked once for the whole list, so the skip line appears once and the loop breaks on its
    // first pass.
    const bool sendSkipped = cloudSendSkipped(out);
    for (const LoggerOutcome &outcome : std::as_const(outcomes)) {
        if (sendSkipped)
            break;
        // An empty id means the download did not identify that logger, so it gets no send and no
        // line.
        if (outcome.deviceId.isEmpty())
            continue;
        // The label prefixes the "Send: ..." line, since several send lines follow one download
        // block.
        out << outcome.logger.label() << ": ";
        sendStatus = worse(sendStatus, sendDevice(session, run, cloud, outcome.deviceId, out, err));
        // A stop during one send ends the loop and leaves the later loggers unsent. forwardPart
        // then sees the same stop and skips the forward.
        if (run.stopRequested())
            break;
    }
    // A send that failed after a clean download makes the run incomplete, not failed.
    if (sendStatus != 0 && status == 0)
        status = ExitIncomplete;
    // Without forwarding, the only extra failure is enabled=1 with no url.
    if (!forwardsAfterCollect(mqtt))
        return worse(status, sayIfForwardingHasNoBroker(mqtt, err));
    // Flushed so that the download and send lines come out before anything the forward prints.
    out.flush();
    return worse(status, forwardPart(session, run, mqtt, lock, waitSeconds, out, err));
}

} // namespace

// --wait and --logger are taken out of the list first, together with their values. The loop then
// sees only flags, and anything it does not know is a usage error (2).
int runCollect(const QStringList &options)
{
    QStringList args = options;
    int waitSeconds = DefaultLockWaitSeconds;
    if (!TakeWaitOption(QStringLiteral("collect"), &args, &waitSeconds))
        return 2;
    LoggerSelection selection;
    if (!TakeLoggerOption(QStringLiteral("collect"), &args, &selection))
        return 2;
    bool full = false;
    bool detail = false;
    for (const QString &arg : std::as_const(args)) {
        if (arg == QLatin1String("--full")) {
            full = true;
        } else if (arg == QLatin1String("--detail")) {
            detail = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            // Help wins only over the options after it: an unknown option earlier in the list
            // returns 2 first.
            QTextStream(stdout) << CollectUsage;
            return 0;
        } else {
            QTextStream(stderr) << "vr30-cli collect: unknown option " << arg << "\n\n" << CollectUsage;
            return 2;
        }
    }

    // Created before the lock because acquire() ends its wait early on the run's stop.
    RunContext run;
    CommandLock lock(QStringLiteral("collect"));
    // Nothing has touched the port or the database yet. refusalStatus() gives 4 after a wait in
    // vain and 1 when the folder cannot be locked.
    if (!lock.acquire(run, waitSeconds))
        return lock.refusalStatus();

    CommandSession session;
    if (!session.startSession(CommandSession::LogView::OnTerminal))
        return ExitFailed;
    // --detail switches on the event log's system lines.
    if (detail)
        session.host.eventLog().setShowSystem(true);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Read once and used by both paths, for the decision to forward and for the forward itself.
    const MqttSettings mqtt = ReadMqttSettings();

    // The list path returns from collectList; the rest handles the single configured logger.
    if (selection.fromList)
        return collectList(session, run, selection, full, mqtt, lock, waitSeconds);

    int status = 0;
    bool stopped = false;
    QString deviceId;
    {
        // The link and the download live only in this block, so both are destroyed before the send
        // starts.
        SerialLink link(session.host);
        Download download(session.host, link, session.dataModule);
        if (full)
            download.setFullRead(true);
        {
            StopOnSignal stop(run, false, [&stopped] { stopped = true; });
            DownloadSettingsLogger(download, run);
        }
        session.sayIfAbandoned(QStringLiteral("collect"));
        // Taken whether or not the download succeeded: a logger identified before a later failure
        // still gets its send, so what it stored goes out.
        deviceId = download.deviceId();
        // The records read were stored: a possible gap is news, not a failure.
        if (!download.gapText().isEmpty())
            err << "vr30-cli collect: " << download.gapText() << '\n';
        if (!download.frequencyAdvice().isEmpty())
            err << "vr30-cli collect: " << download.frequencyAdvice() << '\n';
        err.flush();
        out << "Download: ";
        // A stopped download prints its counts like a completed one, and it stays at 0 unless a
        // record went unsaved, which makes it 3.
        if (download.outcome() == Download::Outcome::Completed ||
            download.outcome() == Download::Outcome::Stopped) {
            out << "read " << download.readCount() << " records, saved " << download.savedCount();
            if (download.unsavedCount() > 0) {
                out << ", " << download.unsavedCount() << " could not be saved";
                status = ExitIncomplete;
            }
            out << (download.stopped() ? " (stopped)" : "") << ".\n";
            if (!download.skippedSentText().isEmpty())
                out << download.skippedSentText() << ".\n";
        } else {
            // Any other outcome is a failure: its text completes the Download line and the status
            // becomes 1, but the send may still follow.
            out << "failed: " << download.failureText() << '\n';
            if (!download.failureHint().isEmpty())
                err << "vr30-cli collect: " << download.failureHint() << '\n';
            status = ExitFailed;
        }
        out.flush();
    }

    // Checked before the device id, so a stopped download skips the send even when the logger was
    // identified.
    if (stopped) {
        out << "Send: skipped, the download was stopped.\n";
        if (forwardsAfterCollect(mqtt))
            out << "Forward: skipped, the download was stopped.\n";
        return status;
    }
    if (deviceId.isEmpty())
        out << "Send: skipped, the download did not identify a logger.\n";
    else if (std::optional<CloudSettings> cloud; !cloudSendSkipped(out))
        status = worse(status, sendDevice(session, run, cloud, deviceId, out, err));
    if (!forwardsAfterCollect(mqtt))
        return worse(status, sayIfForwardingHasNoBroker(mqtt, err));
    out.flush();
    return worse(status, forwardPart(session, run, mqtt, lock, waitSeconds, out, err));
}
