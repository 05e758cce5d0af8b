/*
 * Runs the forward command. It checks its options and the broker url, opens a command session with
 * the log on the terminal, and hands over to ForwardAndSummarize. ForwardAndSummarize runs
 * ForwardToBroker while a signal stop is in place, then turns the result into a one-line summary
 * and an exit status. BrokerForDisplay names the broker in that line without user info, and
 * withoutSecret takes the configured password out of the end message before it reaches standard
 * error. No folder lock is taken; the only lock setting passed on is the wait in ForwardLimits.
 */
#include "cli/CommandLock.h"
#include "cli/CommandSession.h"
#include "cli/Commands.h"
#include "cli/ForwardRun.h"
#include "cli/StopOnSignal.h"
#include "cloud/MqttForward.h"
#include "report/ForwardTexts.h"
#include "run/RunContext.h"

#include <QTextStream>
#include <QUrl>

#include <cstdio>

namespace {

const char *const ForwardUsage =
    "Usage: vr30-cli [--config-dir DIR] forward [--wait SECONDS] [--detail]\n"
    "\n"
    "Publishes every stored record that the MQTT broker of the settings has not\n"
    "acknowledged yet, oldest first, one JSON message per record with QoS 1\n"
    "(section MQTT of vr30-collector.ini: url, cafile, topic, username,\n"
    "password, retain, rate). The database keeps, per broker, a mark of the\n"
    "last record acknowledged, and moves it only over acknowledged records: a\n"
    "run that stops (Ctrl-C, SIGTERM, the broker gone) is taken up from the\n"
    "mark by the next one, nothing lost, at most the messages in flight (500)\n"
    "published again. Records stored since, also by another collector on the\n"
    "same MariaDB database, go out with the next run. The run ends with a\n"
    "one-line summary (\"Forward: ...\"): the records forwarded, the records\n"
    "left and the broker.\n"
    "\n"
    "The section's enabled=0 only keeps collect and the window's schedule from\n"
    "forwarding after their downloads; this command forwards either way.\n"
    "\n"
    "A forward keeps no download out: it takes no lock of the configuration\n"
    "folder, only its own of the broker and the database, so one forward per\n"
    "broker and database runs at a time, from any configuration folder.\n"
    "\n"
    "  --wait SECONDS  how long to wait when another forward to the same broker\n"
    "                  from the same database runs (default 60; 0 = do not wait)\n"
    "  --detail        also print the log's system lines\n"
    "\n"
    "Exit status:\n"
    "  0  every stored record is acknowledged by the broker (or none was waiting)\n"
    "  1  the forward failed: no broker in the settings, the broker could not be\n"
    "     reached or refused the connection (user name or password, TLS) or a\n"
    "     record (MQTT 5: its access list, say), another forward to the broker\n"
    "     from the database ran for the whole wait, or the database could not be\n"
    "     used; the mark stays before what was not acknowledged\n"
    "  2  usage error\n"
    "  3  some records left for a later run: stopped, or the broker went away\n"
    "     after a part; the mark covers what was acknowledged\n";

// The statuses of the usage text for a failed forward and for records left; 0 and 2 are written as
// literals.
constexpr int ExitFailed = 1;
constexpr int ExitSomeLeft = 3;

// The message comes from the broker's side of the run; a password has no
// business in it, and a terminal or a cron mail is no place for one.
QString withoutSecret(QString text, const MqttSettings &settings)
{
    // Each occurrence of the configured password in the message becomes "***".
    if (!settings.password.isEmpty())
        text.replace(settings.password, QStringLiteral("***"));
    // Trailing periods go because the text is printed after "vr30-cli forward: " as a line of its
    // own: "Connection refused." comes out as "Connection refused".
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

QString BrokerForDisplay(const QString &url)
{
    const QUrl parsed(url.trimmed());
    // An url that does not parse or names no host is shown as Qt displays it, with any user name
    // and password removed.
    if (!parsed.isValid() || parsed.host().isEmpty())
        return parsed.toDisplayString(QUrl::RemoveUserInfo);
    QString shown = parsed.scheme().isEmpty() ? QString() : parsed.scheme() + QStringLiteral("://");
    shown += parsed.host();
    // The port the connection takes when the url names none.
    shown += QLatin1Char(':') +
             QString::number(parsed.port(parsed.scheme().toLower() == QLatin1String("mqtts") ? 8883 : 1883));
    return shown;
}

int ForwardAndSummarize(CommandSession &session, RunContext &run, const MqttSettings &settings,
                        const QString &command, int lockWaitSeconds, QTextStream &out, QTextStream &err)
{
    ForwardResult result;
    {
        // The stop exists only in this block, so Ctrl-C or SIGTERM ends the forward, and its scope
        // is over before the summary is printed.
        StopOnSignal stop(run, true);
        ForwardLimits limits;
        // Seconds become milliseconds; a wait of 0 passes as 0.
        limits.lockWaitMs = lockWaitSeconds * 1000;
        result = ForwardToBroker(session.host, session.dataModule, run, settings, limits);
    }
    // The stop ended the run, not a database that cannot be used: the
    // records not forwarded are left for a later run.
    if (session.sayIfAbandoned(command) && result.outcome == ForwardResult::Outcome::Failed)
        result.outcome = ForwardResult::Outcome::SomeLeft;
    const QString broker = BrokerForDisplay(settings.url);
    const QString message = withoutSecret(ForwardSentence(result.end), settings);
    out << "Forward: ";
    // The status stays 0 only for AllForwarded.
    int status = 0;
    switch (result.outcome) {
    case ForwardResult::Outcome::AllForwarded:
        out << result.forwarded << " records forwarded to " << broker << ", " << result.left << " left.\n";
        break;
    case ForwardResult::Outcome::SomeLeft:
        out << result.forwarded << " records forwarded to " << broker << ", " << result.left
            << " left for a later run.\n";
        status = ExitSomeLeft;
        break;
    case ForwardResult::Outcome::Failed:
        out << "failed: " << result.forwarded << " records forwarded to " << broker << ", " << result.left
            << " left.\n";
        status = ExitFailed;
        break;
    }
    // Standard output is flushed before standard error, so on a shared terminal the summary line
    // comes before the reason.
    out.flush();
    // The reason is printed only with a non-zero status; after a full forward the message is
    // dropped.
    if (status != 0 && !message.isEmpty())
        err << "vr30-cli " << command << ": " << message << '\n';
    err.flush();
    return status;
}

int runForward(const QStringList &options)
{
    QStringList args = options;
    QTextStream err(stderr);
    int waitSeconds = DefaultLockWaitSeconds;
    // The wait option is taken first, and the loop below checks whatever arguments remain.
    if (!TakeWaitOption(QStringLiteral("forward"), &args, &waitSeconds))
        return 2;
    bool detail = false;
    // Arguments are judged in order, so "forward --bogus -h" exits 2 before the help is reached.
    for (const QString &arg : std::as_const(args)) {
        if (arg == QLatin1String("--detail")) {
            detail = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            QTextStream(stdout) << ForwardUsage;
            return 0;
        } else {
            err << "vr30-cli forward: unknown option " << arg << "\n\n" << ForwardUsage;
            return 2;
        }
    }

    // Said before any wait for the folder: there is nothing to wait for.
    const MqttSettings settings = ReadMqttSettings();
    // A url of only spaces counts as no broker and fails before a session is opened.
    if (settings.url.trimmed().isEmpty()) {
        err << "vr30-cli forward: no MQTT broker is set: give its url (mqtt://host:port or "
               "mqtts://host:port) in section MQTT of vr30-collector.ini\n";
        return ExitFailed;
    }

    // No folder lock: a rate-limited or slow broker would keep every download
    // of the folder out for as long as the forward runs. The forward's own
    // lock of the broker and the database keeps two forwards apart, and the
    // database lets a download write meanwhile.
    RunContext run;
    CommandSession session;
    // With the log on the terminal, the forward's progress is shown as it runs.
    if (!session.startSession(CommandSession::LogView::OnTerminal))
        return ExitFailed;
    // --detail adds the log's system lines to what is shown.
    if (detail)
        session.host.eventLog().setShowSystem(true);
    QTextStream out(stdout);
    return ForwardAndSummarize(session, run, settings, QStringLiteral("forward"), waitSeconds, out, err);
}
