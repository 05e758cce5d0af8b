/*
 * Implements the status command. It parses its options, opens a command session and reads every
 * device's status row from the database. It then reports the rows as tab-separated lines, aligned
 * columns, JSON, or a Prometheus textfile written through writeMetrics with broker counts from
 * readBrokerWaiting. The metrics file is written before a failed read returns 1, so a monitor
 * still learns the database was out of reach. With --max-age the same rows are then checked for
 * recency, and any stale device sets exit status 5.
 */
#include "cli/CommandSession.h"
#include "cli/Commands.h"
#include "cli/DeviceStatus.h"
#include "cli/StatusMetrics.h"
#include "cloud/MqttForward.h"
#include "database/DataModule.h"
#include "settings/AppError.h"
#include "settings/FileReplace.h"
#include "settings/MqttSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

// Printed to standard output for -h or --help, and after the reason on standard error for every
// usage error of this command.
const char *const StatusUsage =
    "Usage: vr30-cli [--config-dir DIR] status [--json | --prometheus FILE]\n"
    "                [--max-age HOURS]\n"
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
    "  --prometheus FILE  write the report to FILE for a monitor instead of\n"
    "                   printing it: the text format of the Prometheus node\n"
    "                   exporter's textfile collector (a name ending in .prom).\n"
    "                   The file is replaced whole or not at all; a new one is\n"
    "                   made readable by every user (the exporter runs as a\n"
    "                   user of its own; the file holds no password). When the\n"
    "                   database cannot be read the file still says so\n"
    "                   (vr30_status_database_read 0) and the exit status is 1.\n"
    "                   The metrics, per device (labels device_id, serial, name):\n"
    "                     vr30_device_records, vr30_device_cloud_unsent_records,\n"
    "                     vr30_device_cloud_given_up_records,\n"
    "                     vr30_device_broker_unsent_records (with an MQTT url),\n"
    "                     vr30_device_last_download_timestamp_seconds,\n"
    "                     vr30_device_last_success_timestamp_seconds,\n"
    "                     vr30_device_last_download_outcome{outcome=...},\n"
    "                     vr30_device_gap_warning;\n"
    "                   and vr30_status_generated_timestamp_seconds\n"
    "  --max-age HOURS  also check that every device had a successful download\n"
    "                   within the last HOURS (a decimal number above 0)\n"
    "\n"
    "Exit status:\n"
    "  0  the report was printed (and, with --max-age, every device is recent)\n"
    "  1  the database could not be read, or the --prometheus file could not\n"
    "     be written\n"
    "  2  usage error\n"
    "  5  with --max-age: a device's last successful download is older than\n"
    "     HOURS or there is none, or the database holds no device at all; the\n"
    "     devices are named on standard error\n";

// Status 5 of the program's own usage text, returned for a stale device or an empty database under
// --max-age.
constexpr int ExitStale = 5;

// Writes the monitor's file; false, with the reason on standard error, when
// it could not be written.
bool writeMetrics(const QString &path, const QByteArray &text, QTextStream &err)
{
    // Checked before the replace, because afterwards the file always exists; only a file this call
    // creates gets its mode set below.
    const bool existed = QFileInfo::exists(path);
    QString reason;
    // On failure replaceContent fills `reason`, which is printed after the path; the caller then
    // exits 1.
    if (!FileReplace::replaceContent(path, text, FileReplace::NewFile::Shared, &reason)) {
        err << "vr30-cli status: cannot write " << path << ": " << reason << '\n';
        return false;
    }
    // The exporter reads it as another user; a mode an administrator set on
    // an existing file stays.
    if (!existed)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ReadOther);
    // The permissions call is not checked, so a file written but left with another mode still
    // counts as written.
    return true;
}

// The records each device still owes the broker, when one is set.
bool readBrokerWaiting(DataModule &dataModule, const QVector<DeviceStatus> &devices, QHash<int, qint64> *waiting)
{
    // On an AppError this default stays unused and the function returns false, so the broker
    // metric is left out rather than the whole report failing.
    MqttSettings mqtt;
    try {
        mqtt = ReadMqttSettings();
    } catch (const AppError &) {
        // The settings' own fault is the other commands' to tell; the
        // database's counts still go out.
        return false;
    }
    // A blank or whitespace-only url means no broker; the map stays empty and the caller passes
    // null, which drops the whole broker metric.
    if (mqtt.url.trimmed().isEmpty())
        return false;
    // One count per device, keyed by device id; StatusMetricsText looks each id up with -1 as the
    // default, so a device absent from the map gets no sample.
    for (const DeviceStatus &d : devices)
        waiting->insert(d.id, RecordsWaitingForBroker(dataModule, mqtt, d.id));
    return true;
}

} // namespace

// Returns the exit status; an AppError escapes only when no metrics file was asked for, and main
// turns it into status 1.
int runStatus(const QStringList &args)
{
    QTextStream err(stderr);
    // -1 stands for no --max-age; every accepted value is above 0, so the test for a negative
    // value after the report tells the two apart.
    double maxAgeHours = -1;
    bool json = false;
    QString metricsFile;
    // Options are read in order; a help flag anywhere prints the usage and returns 0 even after
    // other options, and a later --prometheus replaces an earlier one.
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
        // Both "--prometheus FILE" and "--prometheus=FILE" are taken; section keeps everything
        // after the first '=', so "--prometheus=a=b.prom" names the file "a=b.prom".
        if (arg == QLatin1String("--prometheus") || arg.startsWith(QLatin1String("--prometheus="))) {
            if (arg.contains(QLatin1Char('=')))
                metricsFile = arg.section(QLatin1Char('='), 1);
            else if (i + 1 < args.size())
                metricsFile = args[++i];
            // Empty for "--prometheus=" and for a --prometheus that is the last argument.
            if (metricsFile.isEmpty()) {
                err << "vr30-cli status: --prometheus needs a file name\n\n" << StatusUsage;
                return 2;
            }
            continue;
        }
        // A --max-age that is the last argument matches neither branch and is reported as an
        // unknown argument.
        if (arg == QLatin1String("--max-age") && i + 1 < args.size()) {
            value = args[++i];
        } else if (arg.startsWith(QLatin1String("--max-age="))) {
            // 10 is the length of "--max-age=", so "--max-age=1.5" leaves "1.5".
            value = arg.mid(10);
        } else {
            err << "vr30-cli status: unknown argument " << arg << "\n\n" << StatusUsage;
            return 2;
        }
        bool ok = false;
        maxAgeHours = value.toDouble(&ok);
        // The negated comparison also rejects a value that compares false with everything; "0" and
        // "-2" fail, and "0.5" passes as half an hour.
        if (!ok || !(maxAgeHours > 0) || maxAgeHours > 1e6) {
            err << "vr30-cli status: --max-age takes a number of hours above 0, not " << value << "\n\n"
                << StatusUsage;
            return 2;
        }
    }

    // Checked after the loop, so the two options clash in either order.
    if (json && !metricsFile.isEmpty()) {
        err << "vr30-cli status: --json and --prometheus do not go together\n\n" << StatusUsage;
        return 2;
    }

    CommandSession session;
    QVector<DeviceStatus> devices;
    QString error;
    // True only when the session started and ReadDeviceStatus succeeded; when startSession fails,
    // the read is never tried.
    bool read = false;
    try {
        read = session.startSession(CommandSession::LogView::Hidden) &&
               ReadDeviceStatus(session.dataModule.database(), &devices, &error);
    } catch (const AppError &e) {
        // The monitor's file must still tell that the database is out of reach.
        if (metricsFile.isEmpty())
            throw;
        error = e.text();
    }
    // A session that fails to start sets no `error` here, so nothing is printed at this point.
    if (!read && !error.isEmpty())
        err << "vr30-cli status: " << error << '\n';
    // Written before the read failure returns, so the file carries vr30_status_database_read 0 and
    // no device metrics.
    if (!metricsFile.isEmpty()) {
        QHash<int, qint64> brokerWaiting;
        // Broker counts are read only after a successful device read; false leaves the map null
        // and the broker metric out.
        const bool broker = read && readBrokerWaiting(session.dataModule, devices, &brokerWaiting);
        const QByteArray text = StatusMetricsText(devices, broker ? &brokerWaiting : nullptr,
                                                  QDateTime::currentDateTimeUtc(), read);
        // A write failure ends the command with 1 before any --max-age check.
        if (!writeMetrics(metricsFile, text, err))
            return 1;
    }
    // A failed read ends here with 1, whatever the output form.
    if (!read)
        return 1;
    // Nothing goes to standard output when a metrics file was written.
    if (!metricsFile.isEmpty()) {
        // The file is the report.
    } else if (json) {
        const QByteArray text = DeviceStatusJson(devices);
        // The JSON bytes go out unchanged, then are flushed so they are out before the staleness
        // lines on standard error.
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
    } else {
        // Scripts that read the tab-separated lines keep them when piped; a
        // person at a terminal gets columns to read down.
        QTextStream out(stdout);
        // A terminal gets the aligned table; a pipe or file gets the header and one tab-separated
        // line per device.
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

    // Without --max-age a report that was printed or written is success.
    if (maxAgeHours < 0)
        return 0;
    // A monitor asks whether collection is alive; a database no download ever
    // reached is not.
    if (devices.isEmpty()) {
        // An empty database counts as stale: it shows no download ever reached it.
        err << "vr30-cli status: no device in the database: nothing has been downloaded yet\n";
        return ExitStale;
    }
    // One instant for every device, so all are judged against the same time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    bool stale = false;
    for (const DeviceStatus &d : std::as_const(devices)) {
        // Every stale device is named, not only the first; IsStale decides whether one is stale.
        if (!IsStale(d, maxAgeHours, now))
            continue;
        stale = true;
        err << "vr30-cli status: device " << d.id << " (" << d.caption << ", serial " << d.serial << "): ";
        // An invalid last success means no successful download is on record.
        if (d.lastSuccess.isValid())
            err << "last successful download " << d.lastSuccess.toLocalTime().toString("yyyy-MM-dd HH:mm:ss")
                << ", more than " << maxAgeHours << " hours ago\n";
        else
            err << "no successful download on record\n";
    }
    // Status 5 when any device was stale, 0 when all were recent.
    return stale ? ExitStale : 0;
}
