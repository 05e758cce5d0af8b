/*
 * The scan command parses its options, then takes the configuration folder lock, then opens the
 * serial line with the configured line settings and the given port. It then passes that line to
 * ScanBus over the address range. The loggers that answer go to standard output as tab-separated
 * lines, and everything else goes to standard error. Usage errors return 2 before the lock is
 * taken, and a port that cannot be opened returns 1. After the scan the status depends only on
 * whether any logger answered, even when the scan was stopped or the device was lost.
 */
#include "cli/CliHost.h"
#include "cli/CommandLock.h"
#include "cli/Commands.h"
#include "cli/StopOnSignal.h"
#include "download/BusScan.h"
#include "link/LinkSettingRange.h"
#include "link/LinkSettings.h"
#include "link/SerialLink.h"
#include "log/EventLog.h"
#include "run/RunContext.h"
#include "settings/LoggerList.h"
#include "settings/Settings.h"

#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

const char *const ScanUsage =
    "Usage: vr30-cli [--config-dir DIR] scan PORT [--from A] [--to B] [--timeout MS] [--wait SECONDS]\n"
    "\n"
    "Asks each slave address from A to B (default 1 to 247) on PORT (ttyUSB0 or\n"
    "/dev/ttyUSB0) for its device name, once, with the line settings of the\n"
    "configuration, waiting MS milliseconds for each reply (default: scantimeout\n"
    "in section CONNECTION, else 100; not the download's time-out, which may\n"
    "be seconds), and prints one line per logger that\n"
    "answers, tab-separated: address, model, name, serial number (\"-\" for a\n"
    "value the logger did not give). Nothing else goes to standard output;\n"
    "progress goes to standard error when it is a terminal. A silent address\n"
    "costs one reply time-out. Ctrl-C stops the scan; the loggers found so far\n"
    "are printed.\n"
    "\n"
    "The scan takes the configuration folder, as a download does, waiting for\n"
    "another run up to --wait SECONDS (default 60; 0 = do not wait). A port that\n"
    "another program holds open cannot be scanned.\n"
    "\n"
    "Exit status:\n"
    "  0  at least one logger answered\n"
    "  1  none answered, or the port could not be opened (the reason is on\n"
    "     standard error)\n"
    "  2  usage error\n"
    "  4  another run kept the configuration folder for the whole wait\n";

// The link's log lines (a device gone, an exception pause) go to standard
// error: standard output holds only the loggers found.
class StandardErrorLog : public LogSink
{
public:
    // Each line uses a temporary QTextStream, which flushes when it is destroyed, so a log line is
    // not held back behind buffered output.
    void appendLine(const QString &line) override { QTextStream(stderr) << line << '\n'; }
};

bool takeTimeout(const QString &value, int *timeoutMs)
{
    bool ok = false;
    const int parsed = value.trimmed().toInt(&ok);
    // Surrounding spaces are trimmed before parsing, and an empty text from LinkSettingRangeError
    // is taken to mean the value is in range; the message quotes the value as it was typed.
    if (!ok || !LinkSettingRangeError(ScanTimeoutRange, parsed).isEmpty()) {
        QTextStream(stderr) << "vr30-cli scan: --timeout takes milliseconds from " << ScanTimeoutRange.minimum
                            << " to " << ScanTimeoutRange.maximum << ", not " << value << '\n';
        return false;
    }
    *timeoutMs = parsed;
    return true;
}

bool takeAddress(const QString &option, const QString &value, int *address)
{
    bool ok = false;
    const int parsed = value.trimmed().toInt(&ok);
    // The same address bounds apply to both --from and --to; the check that they are in order
    // comes after all options are read.
    if (!ok || parsed < FirstSlaveAddress || parsed > LastSlaveAddress) {
        QTextStream(stderr) << "vr30-cli scan: " << option << " takes an address from " << FirstSlaveAddress
                            << " to " << LastSlaveAddress << ", not " << value << '\n';
        return false;
    }
    *address = parsed;
    return true;
}

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

int runScan(const QStringList &options)
{
    QStringList args = options;
    QTextStream err(stderr);
    int waitSeconds = DefaultLockWaitSeconds;
    // --wait is removed first, so the loop below never sees it as an unknown option.
    if (!TakeWaitOption(QStringLiteral("scan"), &args, &waitSeconds))
        return 2;
    int from = FirstSlaveAddress;
    int to = LastSlaveAddress;
    // 0 marks that no --timeout was given; it is replaced from the configuration once the lock is
    // held.
    int timeoutMs = 0; // the setting's
    QString port;
    // Both "--from 5" and "--from=5" forms are accepted, and a repeated option overrides the
    // earlier value.
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            QTextStream(stdout) << ScanUsage;
            return 0;
        }
        if (arg == QLatin1String("--from") || arg == QLatin1String("--to")) {
            if (i + 1 >= args.size()) {
                err << "vr30-cli scan: " << arg << " needs an address\n";
                return 2;
            }
            if (!takeAddress(arg, args.at(i + 1), arg == QLatin1String("--from") ? &from : &to))
                return 2;
            ++i;
        } else if (arg == QLatin1String("--timeout")) {
            if (i + 1 >= args.size()) {
                err << "vr30-cli scan: --timeout needs milliseconds\n";
                return 2;
            }
            if (!takeTimeout(args.at(++i), &timeoutMs))
                return 2;
        } else if (arg.startsWith(QLatin1String("--timeout="))) {
            if (!takeTimeout(arg.section(QLatin1Char('='), 1), &timeoutMs))
                return 2;
        } else if (arg.startsWith(QLatin1String("--from=")) || arg.startsWith(QLatin1String("--to="))) {
            const QString option = arg.section(QLatin1Char('='), 0, 0);
            if (!takeAddress(option, arg.section(QLatin1Char('='), 1),
                             option == QLatin1String("--from") ? &from : &to))
                return 2;
        } else if (arg.startsWith(QLatin1String("--"))) {
            err << "vr30-cli scan: unknown option " << arg << "\n\n" << ScanUsage;
            return 2;
        } else if (port.isEmpty()) {
            // The first argument that is not an option is the port; a second one is rejected.
            port = arg.trimmed();
        } else {
            err << "vr30-cli scan: one port at a time, not " << port << " and " << arg << '\n';
            return 2;
        }
    }
    if (port.isEmpty()) {
        err << "vr30-cli scan: which port?\n\n" << ScanUsage;
        return 2;
    }
    // Checked only after parsing, so option order does not matter: "--to 10 --from 20" is rejected
    // here.
    if (from > to) {
        err << "vr30-cli scan: --from " << from << " lies beyond --to " << to << '\n';
        return 2;
    }

    RunContext run;
    CommandLock lock(QStringLiteral("scan"));
    // The lock is taken before the configuration is read or the port opened, and its own refusal
    // status becomes the exit status.
    if (!lock.acquire(run, waitSeconds))
        return lock.refusalStatus();

    CliHost host;
    StandardErrorLog log;
    // The sink is set before the SerialLink exists, so every line the link logs goes to standard
    // error.
    host.eventLog().setSink(&log);
    // Only the port name is replaced; speed and the other line settings come from the
    // configuration.
    LinkSettings settings = LinkSettingsOf(ReadLineSettings());
    settings.portName = port;
    if (timeoutMs == 0)
        timeoutMs = ScanTimeoutOfSetting(PeekIni(QStringLiteral("CONNECTION"), QStringLiteral("scantimeout"), QString()));
    SerialLink line(host);
    line.configure(settings);
    if (!line.openLine()) {
        // The error's blank-line breaks become ": " so the reason fits on one line.
        err << "vr30-cli scan: " << line.errorText().replace(QStringLiteral("\n\n"), QStringLiteral(": "))
            << '\n';
        return 1;
    }

    // Progress is drawn only on a terminal, so redirected standard error receives no
    // carriage-return lines.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    QVector<ScanHit> hits;
    {
        // The signal handler covers only the scan, and the hits it returns are still printed after
        // a stop.
        StopOnSignal stop(run, false);
        hits = ScanBus(line, run, from, to, timeoutMs, [&](int address) {
            if (terminal) {
                err << "\rScanning " << port << ": address " << address << " (" << from << " to " << to
                    << ")   ";
                err.flush();
            }
        });
    }
    const bool lost = line.deviceLost();
    line.closeLine();
    if (terminal) {
        // A carriage return followed by the ANSI erase-to-end-of-line code wipes the progress
        // line.
        err << "\r\033[K";
        err.flush();
    }

    QTextStream out(stdout);
    for (const ScanHit &hit : std::as_const(hits))
        out << hit.address << '\t' << orDash(hit.model) << '\t' << orDash(hit.name) << '\t'
            << orDash(hit.serialNumber) << '\n';
    out.flush();

    // A stop is reported in preference to a lost device, and neither message changes the exit
    // status.
    if (run.stopRequested())
        err << "vr30-cli scan: stopped before the end of " << from << " to " << to << '\n';
    else if (lost)
        err << "vr30-cli scan: " << port << " went away during the scan\n";
    // Returns 1 when no hit was found, even if the scan was stopped early; any hit gives 0.
    if (hits.isEmpty()) {
        err << "vr30-cli scan: no logger answered on " << port << " at addresses " << from << " to " << to
            << '\n';
        return 1;
    }
    return 0;
}
