// Figures of MQTT forwarding:
//  - records/s over a whole backlog, QoS 1 with the product's window;
//  - the forward run's peak resident memory (VmHWM, reset before the run),
//    for 100,000 records and for the larger backlog: bounded by the window
//    and the page, not by the backlog.
// Each size runs in a process of its own (this program with --one N), so
// one size's peak does not hide the other's.
#include "MosquittoBroker.h"
#include "TempConfig.h"

#include "cloud/MqttForward.h"
#include "database/DataModule.h"
#include "database/Startup.h"
#include "host/NullHost.h"
#include "report/ForwardTexts.h"
#include "run/RunContext.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

namespace {

// A /proc/self/status field in kB.
long statusKb(const char *field)
{
    // Reads the whole status file and returns the first space-separated token after the field
    // name, so "VmHWM:    123456 kB" gives 123456. It returns -1 if the file cannot be opened or
    // the field is absent.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

// Starts the peak (VmHWM) afresh from the current resident size.
void resetPeak()
{
    // Writing "5" to clear_refs resets the kernel's peak resident size to the current one. If the
    // open fails, the peak silently keeps including the fill.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Opens its own "fill" connection to the file that StartDatabase has already created, so it needs
// the tables to exist first. The device and tag rows are autocommitted, and the data rows go in
// one transaction.
bool fill(const QString &path, int records)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(path);
    if (!db.open())
        return false;
    QSqlQuery q(db);
    q.exec(QStringLiteral("INSERT INTO device (serino, caption) VALUES ('VR30-000123', 'Boiler room')"));
    for (int pid = 1; pid <= 16; ++pid)
        q.exec(QStringLiteral("INSERT INTO tags (device_id, pid, caption) VALUES (1, %1, 'Temperature %1')")
                   .arg(pid));
    db.transaction();
    q.prepare(QStringLiteral(
        "INSERT INTO data (data_time, device_id, tag_id, pid, data, status_cloud, cloud_trycount, "
        "memory_address) VALUES (?, 1, ?, ?, ?, 0, 0, ?)"));
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
    for (int i = 0; i < records; ++i) {
        const int pid = 1 + i % 16;
        // Sixteen records share each minute. Record 35 has pid 1 + 35 % 16 = 4 and minute 35 / 16
        // = 2, so it is stamped 00:02:00.
        q.bindValue(0, start.addSecs(60 * (i / 16)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        q.bindValue(1, pid);
        q.bindValue(2, pid);
        q.bindValue(3, 20.0 + (i % 1000) * 0.01);
        // memory_address wraps every 65536 records.
        q.bindValue(4, i % 65536);
        if (!q.exec()) {
            QTextStream(stderr) << q.lastError().text() << "\n";
            return false;
        }
    }
    const bool ok = db.commit();
    // The query is finished and the connection closed so that removeDatabase("fill") in runOne
    // finds no open handle.
    q.finish();
    db.close();
    return ok;
}

int runOne(int records, int window)
{
    QTextStream out(stdout);
    TempConfig config;
    // These settings must be written before StartDatabase reads them through ReadDatabaseSettings.
    WriteIni(QStringLiteral("DB"), QStringLiteral("dbtype"), QStringLiteral("access"), QStringLiteral("DB"));
    WriteIni(QStringLiteral("DB"), QStringLiteral("dbname"), config.file(QStringLiteral("DB.mdb")),
             QStringLiteral("DB"));
    NullHost host;
    DataModule dataModule(host);
    StartDatabase(dataModule, ReadDatabaseSettings());
    if (!dataModule.isOpen() || !fill(config.file(QStringLiteral("DB.mdb")), records)) {
        out << "the database could not be filled\n";
        return 1;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    MosquittoBroker broker;
    if (!broker.start()) {
        out << "mosquitto did not start\n";
        return 1;
    }
    MqttSettings settings;
    settings.url = broker.url();
    ForwardLimits limits;
    limits.window = window;
    RunContext run;
    // "before" is taken after the fill and the broker start, and the peak is reset just after it.
    // So peak − before is what the forward run itself added.
    const long before = statusKb("VmRSS:");
    resetPeak();
    QElapsedTimer t;
    t.start();
    const ForwardResult r = ForwardToBroker(host, dataModule, run, settings, limits);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    const long peak = statusKb("VmHWM:");
    out << QStringLiteral(
               "%1 records: %2 forwarded in %3 s = %4 records/s; RSS before %5 kB, peak during the run %6 kB "
               "(+%7 kB); %8\n")
               .arg(records)
               .arg(r.forwarded)
               .arg(seconds, 0, 'f', 2)
               .arg(qRound(double(r.forwarded) / seconds))
               .arg(before)
               .arg(peak)
               .arg(peak - before)
               .arg(ForwardSentence(r.end));
    // Exit status 0 only when every record was forwarded. The parent ORs these statuses together.
    return r.outcome == ForwardResult::Outcome::AllForwarded ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("VR30_MOSQUITTO_SCRIPT"))
        qputenv("VR30_MOSQUITTO_SCRIPT", VR30_MOSQUITTO_SCRIPT_PATH);
    int records = 1000000;
    int window = ForwardLimits().window;
    int one = 0;
    const QStringList args = app.arguments();
    // Flags are read in name/value pairs. A flag in the last position, with no value after it, is
    // ignored.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--records"))
            records = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--window"))
            window = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--one"))
            one = args[i + 1].toInt();
    }
    // The child path: one size, one process.
    if (one > 0)
        return runOne(one, window);

    QTextStream out(stdout);
    out << "MQTT forwarding, QoS 1, window " << window << ", SQLite, local mosquitto\n";
    out.flush();
    int status = 0;
    // Runs min(100000, records) and then records, each in its own child so that each VmHWM belongs
    // to one size. With records = 50000, the first n already equals records, so the loop breaks
    // after a single run.
    for (const int n : {qMin(100000, records), records}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(app.applicationFilePath(), {QStringLiteral("--one"), QString::number(n),
                                                QStringLiteral("--window"), QString::number(window)});
        // Waits with no timeout. A crashed child still contributes its exit code to the ORed
        // status.
        child.waitForFinished(-1);
        status |= child.exitCode();
        if (n == records)
            break;
    }
    return status;
}
