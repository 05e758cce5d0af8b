/*
 * Entry point of vr30-cli. It takes --config-dir from anywhere in the arguments and sets the
 * folder override before any command runs. It then handles help and version, looks the first
 * remaining argument up in the Commands table and calls that command with the rest. An unknown
 * name gets the nearest command by edit distance as a suggestion. An AppError escaping a command
 * is printed and becomes exit status 1.
 */
#include "cli/Commands.h"
#include "settings/AppError.h"
#include "settings/ConfigFolder.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace {

// Printed to standard output for -h or --help (status 0) and when no command is given (status 2).
const char *const Usage = "Usage: vr30-cli [--config-dir DIR] COMMAND [options]\n"
                          "\n"
                          "VR30 Collector without a window. It shares the program's settings files\n"
                          "(vr30-collector.ini, DB.ini), Log.TXT and database in one configuration\n"
                          "folder: --config-dir DIR, else VR30_CONFIG_DIR, else beside the executable;\n"
                          "~/.config/vr30-collector for an installed one (/usr/bin) or where the\n"
                          "executable's folder cannot be written.\n"
                          "\n"
                          "Commands:\n"
                          "  download                      download the logger's records (Ctrl-C stops)\n"
                          "  send [filters] [--yes]        send the unsent records of the view to the cloud\n"
                          "  export FILE [filters]         write the records of the view to an .xls (or .csv) file\n"
                          "  collect [--full]              download, then send that logger's unsent records\n"
                          "                                (and forward to the MQTT broker when enabled)\n"
                          "  forward                       publish the stored records the MQTT broker has\n"
                          "                                not acknowledged yet\n"
                          "  status [--max-age HOURS]      one line per device: counts and last downloads\n"
                          "  status --prometheus FILE      the same for a monitor: the node exporter's\n"
                          "                                textfile format\n"
                          "  loggers list                  one line per logger of the list: number, port,\n"
                          "                                address, model\n"
                          "  loggers add PORT ADDRESS [--model VR30|VR31]\n"
                          "                                add a logger to the list\n"
                          "  loggers remove N              take logger N out of the list\n"
                          "  scan PORT [--from A] [--to B] one line per logger that answers on PORT:\n"
                          "                                address, model, name, serial number\n"
                          "\n"
                          "download, send, collect, forward, scan, loggers add and loggers remove take\n"
                          "the configuration folder for their run; a second run waits for it up to\n"
                          "--wait SECONDS (default 60), naming the holder. export, status and loggers\n"
                          "list only read and never wait. COMMAND --help tells more.\n"
                          "\n"
                          "Filters (the Data tab's): --device ID --tag ID --from DATE --to DATE\n"
                          "  --hide-sent --limit N (default 10000, 0 = all). DATE is yyyy-MM-dd.\n"
                          "\n"
                          "Options:\n"
                          "  --config-dir DIR              folder of the settings files and the database\n"
                          "  -h, --help                    this text\n"
                          "  -v, --version                 the version\n"
                          "\n"
                          "Exit status:\n"
                          "  0  done: a download that reached its end (or was stopped by Ctrl-C) with\n"
                          "     every record read stored; a send in which every try succeeded, or with\n"
                          "     nothing to send, or declined, or cancelled with no failed try; an\n"
                          "     export written; a scan that found a logger; the list of loggers changed;\n"
                          "     a forward that left no record for later\n"
                          "  1  the command failed: a download's failure, the database or a settings\n"
                          "     file that could not be used, an export file that could not be written,\n"
                          "     a scan that found no logger or could not open its port, a forward\n"
                          "     without a broker or that could not connect or was refused\n"
                          "  2  usage error\n"
                          "  3  finished but incomplete: a download with at least one record read and\n"
                          "     not stored; a send with at least one failed try (kept for a later send\n"
                          "     or given up) or an outcome that could not be stored; a forward that\n"
                          "     left records for a later run; a collect with any of these\n"
                          "  4  the configuration folder stayed in use by another run (the window, its\n"
                          "     schedule, another vr30-cli) for the whole --wait; nothing was done\n"
                          "  5  status --max-age: a device without a successful download in that time\n";

using Command = int (*)(const QStringList &);

// Dispatch is an exact, case-sensitive match on `name`; NearestCommand scans the same table for
// suggestions.
const struct
{
    const char *name;
    Command run;
} Commands[] = {{"download", runDownload}, {"send", runSend},       {"export", runExport},
                {"collect", runCollect},   {"status", runStatus},   {"loggers", runLoggers},
                {"scan", runScan},         {"forward", runForward}};

// Letters inserted, deleted or replaced, or two neighbours swapped (the
// commonest slip: "scna"), to turn one word into the other.
int EditDistance(const QString &a, const QString &b)
{
    // d[i][j] holds the distance between the first i letters of a and the first j of b; row and
    // column 0 are the cost of building from nothing.
    QVector<QVector<int>> d(a.size() + 1, QVector<int>(b.size() + 1));
    for (int i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (int j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        for (int j = 1; j <= b.size(); ++j) {
            // The cheapest of deleting a letter, inserting one, or replacing it (free when the
            // letters match).
            d[i][j] = qMin(qMin(d[i - 1][j] + 1, d[i][j - 1] + 1), d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1));
            // Adjacent letters swapped count as one edit: "scna" against "scan" gives 1 instead of
            // the 2 replacements.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = qMin(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    // The bottom-right cell is the distance between the whole words.
    return d[a.size()][b.size()];
}

// The command a typing error most likely meant; empty when none is close.
QString NearestCommand(const QString &typed)
{
    // `best` is first set from the first command, because `nearest` starts empty.
    QString nearest;
    int best = 0;
    for (const auto &command : Commands) {
        const QString name = QLatin1String(command.name);
        // Only the typed word is lowered, against lowercase names, so "SEND" is distance 0 from
        // "send" and is suggested although dispatch rejected it; on a tie the earlier command in
        // the table wins.
        const int distance = EditDistance(typed.toLower(), name);
        if (nearest.isEmpty() || distance < best) {
            nearest = name;
            best = distance;
        }
    }
    // Half the letters wrong is another word, not a slip.
    return best <= qMax(1, int(nearest.size()) / 2) ? nearest : QString();
}

} // namespace

int main(int argc, char *argv[])
{
    // QCoreApplication must exist before arguments() is read below.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vr30-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VR30_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);

    // mid(1) drops the program's own path.
    QStringList args = QCoreApplication::arguments().mid(1);
    // --config-dir may stand anywhere: it concerns every command.
    for (int i = 0; i < args.size(); ++i) {
        // Only the first --config-dir is taken out (the loop breaks); any later one stays in the
        // arguments and reaches the command.
        if (args[i] == QLatin1String("--config-dir") || args[i].startsWith(QLatin1String("--config-dir="))) {
            QString dir;
            if (args[i].contains(QLatin1Char('='))) {
                dir = args[i].section(QLatin1Char('='), 1);
                args.removeAt(i);
            } else if (i + 1 < args.size()) {
                dir = args[i + 1];
                // Removing at i twice removes the flag and then the value that moved into its
                // place.
                args.removeAt(i);
                args.removeAt(i);
            } else {
                err << "vr30-cli: --config-dir needs a folder\n";
                return 2;
            }
            // Set before any command runs, so every command that reads the settings sees this
            // folder.
            ConfigFolder::setOverride(dir);
            break;
        }
    }

    // Checked on the first argument left after --config-dir is removed, so "--config-dir D --help"
    // still prints the usage.
    if (args.isEmpty() || args.first() == QLatin1String("-h") || args.first() == QLatin1String("--help")) {
        out << Usage;
        return args.isEmpty() ? 2 : 0;
    }
    if (args.first() == QLatin1String("-v") || args.first() == QLatin1String("--version")) {
        out << "vr30-cli " << VR30_VERSION << '\n';
        return 0;
    }

    const QString command = args.takeFirst();
    Command run = nullptr;
    // Without a break, but the names are distinct, so at most one entry matches.
    for (const auto &known : Commands)
        if (command == QLatin1String(known.name))
            run = known.run;
    if (!run) {
        // A slip of the fingers deserves the one word it missed, not the whole help.
        const QString nearest = NearestCommand(command);
        err << "vr30-cli: unknown command \"" << command << '"';
        if (!nearest.isEmpty())
            err << "; did you mean \"" << nearest << "\"?";
        else
            err << '.';
        err << " See vr30-cli --help.\n";
        return 2;
    }

    // A folder named for a first run is made here; when it cannot be, the
    // command's own lock or settings read says why.
    ConfigFolder::makeIfAbsent();
    try {
        // Each command returns the program's exit status itself.
        return run(args);
    } catch (const AppError &e) {
        // Only AppError is caught here: its text goes to standard error and the status is 1.
        err << e.text() << '\n';
        return 1;
    }
}
