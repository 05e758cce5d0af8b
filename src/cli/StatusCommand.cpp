#include "cli/CommandSession.h"
#include "cli/Commands.h"
#include "cli/DeviceStatus.h"
#include "database/DataModule.h"

#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

const char *const StatusUsage =
    "Usage: vr30-cli [--config-dir DIR] status [--json] [--max-age HOURS]\n"
    "\n"
    "Prints one line per device of the database, tab-separated, after a header\n"
    "line naming the fields (on a terminal the same lines in aligned columns):\n"
    "  device         the device row's id (the --device of send and export)\n"
    "  name           the logger's caption\n"
    "  serial         its serial number\n"
    "  last_connection  when a download last talked to it\n"
    "  newest_record  the time stamp of its newest stored record\n"
    "  records        records stored\n"
    "  not_sent       records not yet sent to the cloud\n"
    "  given_up       records the cloud refused six times (sent no more)\n"
    "  last_download  when its last download ended\n"
    "  last_success   when its last download ended with every record read stored\n"
    "  last_outcome   how its last download ended\n"
    "  gap            the time span in which records may have been overwritten\n"
    "                 in the logger before they were read\n"
    "Times are local, yyyy-MM-dd HH:mm:ss; \"-\" stands for a value that is not\n"
    "there. Reads only: it runs while a download holds the folder.\n"
    "\n"
    "  --json           print the report as a JSON array instead, one object per\n"
    "                   device keyed by the field names above: counts as numbers,\n"
    "                   null for a value that is not there, times in ISO 8601\n"
    "                   (last_connection and newest_record as stored, without a\n"
    "                   zone; last_download and last_success in UTC)\n"
    "  --max-age HOURS  also check that every device had a successful download\n"
    "                   within the last HOURS (a decimal number above 0)\n"
    "\n"
    "Exit status:\n"
    "  0  the report was printed (and, with --max-age, every device is recent)\n"
    "  1  the database could not be read\n"
    "  2  usage error\n"
    "  5  with --max-age: a device's last successful download is older than\n"
    "     HOURS or there is none, or the database holds no device at all; the\n"
    "     devices are named on standard error\n";

constexpr int ExitStale = 5;

} // namespace

int runStatus(const QStringList &args)
{
    QTextStream err(stderr);
    double maxAgeHours = -1;
    bool json = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        QString value;
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            QTextStream(stdout) << StatusUsage;
            return 0;
        }
        if (arg == QLatin1String("--json")) {
            json = true;
            continue;
        }
        if (arg == QLatin1String("--max-age") && i + 1 < args.size()) {
            value = args[++i];
        } else if (arg.startsWith(QLatin1String("--max-age="))) {
            value = arg.mid(10);
        } else {
            err << "vr30-cli status: unknown argument " << arg << "\n\n" << StatusUsage;
            return 2;
        }
        bool ok = false;
        maxAgeHours = value.toDouble(&ok);
        if (!ok || !(maxAgeHours > 0) || maxAgeHours > 1e6) {
            err << "vr30-cli status: --max-age takes a number of hours above 0, not " << value << "\n\n"
                << StatusUsage;
            return 2;
        }
    }

    CommandSession session;
    if (!session.startSession(CommandSession::LogView::Hidden))
        return 1;
    QVector<DeviceStatus> devices;
    QString error;
    if (!ReadDeviceStatus(session.dataModule.database(), &devices, &error)) {
        err << "vr30-cli status: " << error << '\n';
        return 1;
    }
    if (json) {
        const QByteArray text = DeviceStatusJson(devices);
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
    } else {
        // Scripts that read the tab-separated lines keep them when piped; a
        // person at a terminal gets columns to read down.
        QTextStream out(stdout);
        if (isatty(STDOUT_FILENO)) {
            for (const QString &line : DeviceStatusTable(devices))
                out << line << '\n';
        } else {
            out << DeviceStatusHeader() << '\n';
            for (const DeviceStatus &d : std::as_const(devices))
                out << DeviceStatusLine(d) << '\n';
        }
        out.flush();
    }

    if (maxAgeHours < 0)
        return 0;
    // A monitor asks whether collection is alive; a database no download ever
    // reached is not.
    if (devices.isEmpty()) {
        err << "vr30-cli status: no device in the database: nothing has been downloaded yet\n";
        return ExitStale;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    bool stale = false;
    for (const DeviceStatus &d : std::as_const(devices)) {
        if (!IsStale(d, maxAgeHours, now))
            continue;
        stale = true;
        err << "vr30-cli status: device " << d.id << " (" << d.caption << ", serial " << d.serial << "): ";
        if (d.lastSuccess.isValid())
            err << "last successful download " << d.lastSuccess.toLocalTime().toString("yyyy-MM-dd HH:mm:ss")
                << ", more than " << maxAgeHours << " hours ago\n";
        else
            err << "no successful download on record\n";
    }
    return stale ? ExitStale : 0;
}
