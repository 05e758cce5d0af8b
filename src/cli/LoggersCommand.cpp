/*
 * Runs the loggers command and its list, add and remove actions over the logger list of the
 * settings. runLoggers takes the action word and dispatches on it. list only reads. add and remove
 * take the "loggers" folder lock, read the list again under it, change it and write it back whole
 * with WriteLoggerList. Entries that ReadLoggerList leaves out are reported by warnLeftOut before
 * any write, since the write drops them. An empty list means the one logger of the settings: add
 * carries that logger into a new list as logger 1, and remove names it again when the list becomes
 * empty.
 */
#include "cli/CommandLock.h"
#include "cli/Commands.h"
#include "cli/PlantRun.h"
#include "link/LoggerPlace.h"
#include "link/SerialLink.h"
#include "run/RunContext.h"
#include "settings/LoggerList.h"
#include "settings/Settings.h"

#include <QTextStream>

#include <cstdio>

namespace {

const char *const LoggersUsage =
    "Usage: vr30-cli [--config-dir DIR] loggers list\n"
    "       vr30-cli [--config-dir DIR] loggers add PORT ADDRESS [--model VR30|VR31] [--wait SECONDS]\n"
    "       vr30-cli [--config-dir DIR] loggers remove N [--wait SECONDS]\n"
    "\n"
    "The loggers a download takes. The line settings of the configuration (baud\n"
    "rate, data bits, parity, stop bits, reply time-out) apply to every port.\n"
    "An empty list means the one logger of the settings (comport, address,\n"
    "devicemodel), as before there was a list.\n"
    "\n"
    "  list    prints one line per logger, tab-separated: number, port, address,\n"
    "          model; nothing else goes to standard output. On an empty list it\n"
    "          prints nothing there and names the logger of the settings on\n"
    "          standard error. An entry of section LOGGERS that cannot be used\n"
    "          (no port, a bad address or model, beyond the count) is named on\n"
    "          standard error with why; add and remove drop such entries.\n"
    "  add     appends a logger: PORT (ttyUSB0 or /dev/ttyUSB0), its slave\n"
    "          ADDRESS from 1 to 247, its model (VR30 unless --model says VR31).\n"
    "          Names that lead to one device (a /dev/serial/by-id link and the\n"
    "          device it points to) are one port: a slave listed under the one\n"
    "          is refused under the other. A PORT that names no device of this\n"
    "          system now is added with a warning: its adapter may be unplugged.\n"
    "          Added to an empty list, it comes after the logger of the settings,\n"
    "          which becomes logger 1 so that the logger downloaded until now\n"
    "          stays (unless it is that logger: the same port and address).\n"
    "  remove  takes logger N (its number in list) out of the list; the loggers\n"
    "          after it move up one number. Removing the last one brings back the\n"
    "          logger of the settings.\n"
    "\n"
    "add and remove take the configuration folder, waiting for another run up to\n"
    "--wait SECONDS (default 60; 0 = do not wait). list only reads and never waits.\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  the settings file could not be read or written\n"
    "  2  usage error: an address outside 1..247, an unknown model, no logger N,\n"
    "     a port and address already in the list, a full list\n"
    "  4  another run kept the configuration folder for the whole wait\n";

// "ttyUSB0 #2 (VR31)"
QString describe(const LoggerEntry &logger)
{
    return logger.label() + QStringLiteral(" (") + logger.model + QLatin1Char(')');
}

// Entries of section LOGGERS that the list leaves out (no port, a bad address
// or model, beyond the count, most likely edited by hand), and a count not
// taken as it stands. A write of the list drops those entries, so the user
// hears of each.
void warnLeftOut(const QString &command, const LoggerList &list, const char *what)
{
    // PrintLeftOut works on a LoggerSelection, so the list is wrapped in one; the closing line,
    // naming the consequence in `what`, is added only when some entries were left out.
    LoggerSelection selection;
    selection.list = list;
    QTextStream err(stderr);
    PrintLeftOut(command, selection, err);
    if (!list.leftOut.isEmpty())
        err << "vr30-cli " << command << ": the entries left out " << what << '\n';
}

int usageError(const QString &command, const QString &message)
{
    // Status 2 stands for every usage error of the actions, as the usage text says.
    QTextStream(stderr) << "vr30-cli " << command << ": " << message << '\n';
    return 2;
}

int listLoggers(const QStringList &args)
{
    const QString command = QStringLiteral("loggers list");
    // list takes no other argument, not even --wait, since it never takes the lock.
    if (!args.isEmpty())
        return usageError(command, QStringLiteral("unexpected argument ") + args.first());
    const LoggerList list = ReadLoggerList();
    const QVector<LoggerEntry> &loggers = list.loggers;
    // Left-out entries are reported even when the usable list is empty.
    warnLeftOut(command, list, "are not downloaded");
    // On an empty list standard output stays empty, so a script reading it sees no loggers; the
    // fallback logger is named on standard error only.
    if (loggers.isEmpty()) {
        QTextStream(stderr) << "No list of loggers: the download takes the one logger of the settings, "
                            << describe(SingleLoggerOfSettings()) << '\n';
        return 0;
    }
    QTextStream out(stdout);
    // Numbers start at 1, the numbers remove takes.
    for (int n = 1; n <= loggers.size(); ++n) {
        const LoggerEntry &logger = loggers.at(n - 1);
        out << n << '\t' << logger.port << '\t' << logger.address << '\t' << logger.model << '\n';
    }
    return 0;
}

int addLogger(QStringList args)
{
    const QString command = QStringLiteral("loggers add");
    int waitSeconds = DefaultLockWaitSeconds;
    if (!TakeWaitOption(command, &args, &waitSeconds))
        return 2;
    QString model = QStringLiteral("VR30");
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // The next argument is taken as the model whatever it is and is checked by IsLoggerModel
        // below; of several --model options the last wins.
        if (arg == QLatin1String("--model")) {
            if (i + 1 >= args.size())
                return usageError(command, QStringLiteral("--model needs VR30 or VR31"));
            model = args.at(++i);
        } else if (arg.startsWith(QLatin1String("--model="))) {
            // mid(8) skips the eight characters of "--model=".
            model = arg.mid(8);
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usageError(command, QStringLiteral("unknown option ") + arg);
        } else {
            positional.append(arg);
        }
    }
    // Exactly a port and an address: "add ttyUSB0" and "add ttyUSB0 5 6" are both refused.
    if (positional.size() != 2)
        return usageError(command, QStringLiteral("takes PORT ADDRESS [--model VR30|VR31]"));

    LoggerEntry entry;
    entry.port = positional.at(0).trimmed();
    if (entry.port.isEmpty())
        return usageError(command, QStringLiteral("the port is empty"));
    bool ok = false;
    // The address is trimmed before parsing; a text such as "5x" fails toInt, and a number outside
    // FirstSlaveAddress..LastSlaveAddress is refused with the text as it was typed.
    entry.address = positional.at(1).trimmed().toInt(&ok);
    if (!ok || entry.address < FirstSlaveAddress || entry.address > LastSlaveAddress)
        return usageError(command, QStringLiteral("the address is a whole number from %1 to %2, not %3")
                                       .arg(FirstSlaveAddress)
                                       .arg(LastSlaveAddress)
                                       .arg(positional.at(1)));
    // Upper-casing lets "vr31" pass, while the error message shows the model as it was given.
    entry.model = model.trimmed().toUpper();
    if (!IsLoggerModel(entry.model))
        return usageError(command, QStringLiteral("the model is VR30 or VR31, not ") + model);

    // The folder lock keeps the list's read and rewrite whole: a download,
    // the window's or another vr30-cli's, rewrites the same settings file.
    RunContext run;
    CommandLock lock(QStringLiteral("loggers"));
    // When the lock is not had within the wait, the command exits with the lock's own refusal
    // status and leaves the settings unread.
    if (!lock.acquire(run, waitSeconds))
        return lock.refusalStatus();

    // Read only after the lock is held, so a list changed by another run during the wait is the
    // one this run extends.
    const LoggerList list = ReadLoggerList();
    QVector<LoggerEntry> loggers = list.loggers;
    // Only a listed entry with the same slave matters: the same device path makes it a plain
    // duplicate, and a different path means two names of one port. The loop returns at the first
    // match.
    for (int n = 1; n <= loggers.size(); ++n) {
        const LoggerEntry &listed = loggers.at(n - 1);
        if (!SameSlave(listed, entry))
            continue;
        if (PortDevicePath(listed.port) == PortDevicePath(entry.port))
            return usageError(command, QStringLiteral("%1 is logger %2 already").arg(entry.label()).arg(n));
        // One line under two names (a /dev/serial/by-id link and its device):
        // two entries would be one slave downloaded twice.
        return usageError(command,
                          QStringLiteral("%1 is logger %2 already, listed as %3: both names lead to %4")
                              .arg(entry.port)
                              .arg(n)
                              .arg(listed.port)
                              .arg(PortIdentity(entry.port)));
    }
    // Reached only when no duplicate was found; the warning comes before the full-list check, so a
    // full list still reports its left-out entries.
    warnLeftOut(command, list, "are dropped from the list");
    // The cap is checked against the list as read, before the settings' logger may be put in
    // front.
    if (loggers.size() >= MostLoggers)
        return usageError(command, QStringLiteral("the list is full (%1 loggers)").arg(MostLoggers));

    QTextStream out(stdout);
    if (loggers.isEmpty()) {
        // Until now the download took the logger of the settings; a list that
        // started without it would silently stop downloading it.
        // Settings that never named a port (a first run) have no logger of
        // their own to speak of.
        const bool portNamed = !PeekIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), QString()).isEmpty();
        const LoggerEntry own = SingleLoggerOfSettings();
        const SettingsLoggerFit fit = FitOfSettingsLogger(own);
        // Only a logger of the settings that fits as Carried goes into the new list. A
        // Placeholder, or one without a usable port or address, is left out, and this is said only
        // when the settings named a port.
        if (fit != SettingsLoggerFit::Carried) {
            if (portNamed)
                QTextStream(stderr) << "vr30-cli " << command << ": the logger of the settings, " << describe(own)
                                    << (fit == SettingsLoggerFit::Placeholder ? ", names no port of this system"
                                                                              : ", has no usable port or address")
                                    << " and is not added\n";
        } else if (!SameSlave(own, entry)) {
            // When the new entry is the settings' own slave it is not listed twice; the new entry
            // then becomes logger 1 by itself.
            loggers.append(own);
            out << "Added logger 1: " << describe(own) << ", the logger of the settings\n";
        }
    }
    // The new entry goes last, so its number is the list's size after the append: 2 when the
    // settings' logger went in first.
    loggers.append(entry);
    // The whole list is written, which is where left-out entries are dropped.
    WriteLoggerList(loggers);
    out << "Added logger " << loggers.size() << ": " << describe(entry) << '\n';
    // Added all the same: the adapter may be unplugged for the moment.
    if (!NamesPortOfThisSystem(entry.port))
        QTextStream(stderr) << "vr30-cli " << command << ": warning: " << entry.port
                            << " names no port of this system (there is no " << PortDevicePath(entry.port)
                            << " now); the logger is added all the same\n";
    return 0;
}

int removeLogger(QStringList args)
{
    const QString command = QStringLiteral("loggers remove");
    int waitSeconds = DefaultLockWaitSeconds;
    if (!TakeWaitOption(command, &args, &waitSeconds))
        return 2;
    // Exactly one argument that is not an option; "-1" starts with a single dash, passes here and
    // is refused below as out of range.
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--")))
        return usageError(command, QStringLiteral("takes the number N of a logger (see loggers list)"));
    bool ok = false;
    const int number = args.first().trimmed().toInt(&ok);
    if (!ok)
        return usageError(command, QStringLiteral("N is a whole number, not ") + args.first());

    RunContext run;
    CommandLock lock(QStringLiteral("loggers"));
    if (!lock.acquire(run, waitSeconds))
        return lock.refusalStatus();

    const LoggerList list = ReadLoggerList();
    QVector<LoggerEntry> loggers = list.loggers;
    // An empty list gets its own message, since there is no range 1..N to name.
    if (loggers.isEmpty())
        return usageError(command, QStringLiteral("there is no logger %1: the list is empty").arg(number));
    if (number < 1 || number > loggers.size())
        return usageError(
            command,
            QStringLiteral("there is no logger %1: the list holds 1 to %2").arg(number).arg(loggers.size()));
    // Warned only once a removal will surely happen and rewrite the list.
    warnLeftOut(command, list, "are dropped from the list");
    // takeAt moves the later entries up: removing 2 of 4 makes the old 3 and 4 into 2 and 3.
    const LoggerEntry removed = loggers.takeAt(number - 1);
    WriteLoggerList(loggers);
    QTextStream out(stdout);
    out << "Removed logger " << number << ": " << describe(removed) << '\n';
    // Removing the last entry brings back the logger of the settings, and the output says which
    // one that is.
    if (loggers.isEmpty())
        out << "The list is empty: the download takes the one logger of the settings, "
            << describe(SingleLoggerOfSettings()) << '\n';
    return 0;
}

} // namespace

int runLoggers(const QStringList &options)
{
    QStringList args = options;
    if (args.isEmpty()) {
        QTextStream(stderr) << "vr30-cli loggers: list, add or remove?\n\n" << LoggersUsage;
        return 2;
    }
    // -h or --help anywhere wins over the action, so "loggers add -h" prints the help and exits 0.
    if (args.contains(QLatin1String("-h")) || args.contains(QLatin1String("--help"))) {
        QTextStream(stdout) << LoggersUsage;
        return 0;
    }
    // The action word is taken off, and the remaining arguments go to the action.
    const QString action = args.takeFirst();
    if (action == QLatin1String("list"))
        return listLoggers(args);
    if (action == QLatin1String("add"))
        return addLogger(args);
    if (action == QLatin1String("remove"))
        return removeLogger(args);
    QTextStream(stderr) << "vr30-cli loggers: unknown action " << action << "\n\n" << LoggersUsage;
    return 2;
}
