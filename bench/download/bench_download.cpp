// bench_download: the logger link and the download, against the logger
// simulator on a pty. Prints, in one run:
//  (a) exchanges/s of our link alone (readWithRetries of 8 registers at 10006);
//  (b) exchanges/s of a plain libmodbus master doing the same reads and
//      keeping the same silence between frames; a/b; and without the silence;
//  (c) records/s of a full 100,000-record download into the embedded database
//      already holding 1,000,000 rows (unpaced pty);
//  (d) records/s of a download with the simulator pacing 115200 baud 8N1,
//      against the line limit (8 + 21 bytes x 10 bits per record, and the
//      1.75 ms of silence the master keeps before each request);
//  (e) CPU use of the program while it waits on a silent logger.

#include "DetachedSimulator.h"
#include "TempConfig.h"

#include "database/DataModule.h"
#include "database/Startup.h"
#include "download/Download.h"
#include "host/NullHost.h"
#include "link/SerialLink.h"
#include "log/EventLog.h"
#include "run/RunContext.h"
#include "settings/Settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <modbus/modbus.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

namespace {

double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void pointSettingsAt(const QString &port, int timeoutMs)
{
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), port);
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("baudrate"), QStringLiteral("115200"));
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QString::number(timeoutMs));
    WriteIni(QStringLiteral("SETTINGS"), QStringLiteral("chweb"), QStringLiteral("0"));
}

// (a) readWithRetries in a loop for `seconds`.
double ourExchangesPerSecond(const QString &port, double seconds)
{
    NullHost host;
    host.eventLog().setShowLog(false);
    SerialLink link(host);
    pointSettingsAt(port, 1000);
    link.SetComPort(ReadLineSettings());
    if (!link.openLine()) {
        std::fprintf(stderr, "%s\n", qPrintable(link.errorText()));
        return 0;
    }
    const RunContext run;
    long done = 0, failed = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.nsecsElapsed() < qint64(seconds * 1e9)) {
        if (link.readWithRetries(run, 10006, 8, link.settings().replyTimeout).ok())
            ++done;
        else
            ++failed;
    }
    const double rate = double(done) / (double(clock.nsecsElapsed()) / 1e9);
    link.closeLine();
    if (failed)
        std::printf("    (%ld failed exchanges)\n", failed);
    return rate;
}

void sleepUntil(qint64 steadyNs)
{
    timespec t{time_t(steadyNs / 1000000000), long(steadyNs % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

qint64 monotonicNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// (b) the same reads by libmodbus's own RTU master. libmodbus keeps no silence
// between frames; with keepSilence the loop keeps the one our link keeps (the
// 1.75 ms after the later of the reply's arrival and the end of the request on
// a 115200 8N1 line), so that the two compare like with like. Sleeping is
// fair here: this master has nothing else to do.
double libmodbusExchangesPerSecond(const QString &port, double seconds, bool keepSilence)
{
    const qint64 requestLineNs = 8 * 10 * 1000000000LL / 115200;
    const qint64 silenceNs = 1750000;
    modbus_t *ctx = modbus_new_rtu(port.toLocal8Bit().constData(), 115200, 'N', 8, 1);
    if (!ctx || modbus_connect(ctx) == -1) {
        std::fprintf(stderr, "libmodbus: cannot open %s\n", qPrintable(port));
        return 0;
    }
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 1, 0);
    uint16_t registers[8];
    long done = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 quietAt = 0;
    while (clock.nsecsElapsed() < qint64(seconds * 1e9)) {
        if (keepSilence)
            sleepUntil(quietAt);
        const qint64 sent = monotonicNs();
        if (modbus_read_registers(ctx, 10005, 8, registers) == 8)
            ++done;
        quietAt = qMax(monotonicNs(), sent + requestLineNs) + silenceNs;
    }
    const double rate = double(done) / (double(clock.nsecsElapsed()) / 1e9);
    modbus_close(ctx);
    modbus_free(ctx);
    return rate;
}

// A host that drops everything: the figures are the link's and the database's.
class QuietHost : public NullHost
{
public:
    QuietHost() { eventLog().setShowLog(false); }
};

// Notes when the record loop starts ("Reading data...").
class TimingHost : public QuietHost
{
public:
    void BarBilgi(const QString &text) override
    {
        if (text == QLatin1String("Reading data..."))
            loopStart.start();
    }
    QElapsedTimer loopStart;
};

struct DownloadFigures
{
    int records = 0;
    double seconds = 0;     // the whole download
    double loopSeconds = 0; // its record loop
};

DownloadFigures download(DataModule &dataModule, TimingHost &host, const QString &port)
{
    SerialLink link(host);
    Download run(host, link, dataModule);
    pointSettingsAt(port, 1000);
    QElapsedTimer clock;
    clock.start();
    RunContext context;
    run.run(context, ReadDownloadSettings(DownloadTarget::SettingsLogger));
    DownloadFigures f;
    f.seconds = double(clock.nsecsElapsed()) / 1e9;
    f.loopSeconds = host.loopStart.isValid() ? double(host.loopStart.nsecsElapsed()) / 1e9 : f.seconds;
    f.records = run.savedCount();
    if (run.outcome() != Download::Outcome::Completed)
        std::printf("    download failed: %s\n", qPrintable(run.failureText()));
    return f;
}

void prefill(const QString &dbFile, int rows)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prefill"));
    db.setDatabaseName(dbFile);
    db.open();
    {
        QSqlQuery q(db);
        db.transaction();
        q.prepare(QStringLiteral(
            "INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,cloud_trycount,"
            "memory_address) VALUES (?,?,?,?,?,0,0,?)"));
        const QDateTime base(QDate(2020, 1, 1), QTime(0, 0));
        for (int i = 0; i < rows; ++i) {
            q.addBindValue(base.addSecs(60 * (i / 30)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            q.addBindValue(1000 + i % 7);
            q.addBindValue(5000 + i % 30);
            q.addBindValue(1 + i % 30);
            q.addBindValue(double(i % 1000) / 10);
            q.addBindValue(i);
            q.exec();
        }
        db.commit();
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("prefill"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Logger link and download benchmark"));
    parser.addHelpOption();
    QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("duration of (a), (b), (e)"),
                                     QStringLiteral("s"), QStringLiteral("3"));
    QCommandLineOption recordsOption(QStringLiteral("records"), QStringLiteral("records of (c)"),
                                     QStringLiteral("n"), QStringLiteral("100000"));
    QCommandLineOption prefillOption(QStringLiteral("prefill"), QStringLiteral("rows already stored for (c)"),
                                     QStringLiteral("n"), QStringLiteral("1000000"));
    QCommandLineOption pacedOption(QStringLiteral("paced-records"), QStringLiteral("records of (d)"),
                                   QStringLiteral("n"), QStringLiteral("2000"));
    parser.addOptions({secondsOption, recordsOption, prefillOption, pacedOption});
    parser.process(app);
    const double seconds = parser.value(secondsOption).toDouble();
    const int records = parser.value(recordsOption).toInt();
    const int prefillRows = parser.value(prefillOption).toInt();
    const int pacedRecords = parser.value(pacedOption).toInt();

    TempConfig config;
    std::printf("bench_download (pty, simulator %s)\n", VR30_LOGGER_SIM);

    // (a) and (b): the same simulator, the two masters taking turns, so that
    // both see the same load of the machine.
    double ours = 0, plain = 0, plainSilent = 0;
    {
        DetachedSimulator sim;
        if (!sim.start({"--records", "1000", "--capacity", "1000"}))
            return 1;
        const int rounds = 5;
        for (int round = 0; round < rounds; ++round) {
            ours += ourExchangesPerSecond(sim.portPath(), seconds / rounds) / rounds;
            plain += libmodbusExchangesPerSecond(sim.portPath(), seconds / rounds / 2, true) / rounds;
            plainSilent += libmodbusExchangesPerSecond(sim.portPath(), seconds / rounds / 2, false) / rounds;
        }
    }
    std::printf("(a) our link, readWithRetries 8 regs @10006: %9.0f exchanges/s\n", ours);
    std::printf("(b) libmodbus master, same reads and silence: %8.0f exchanges/s\n", plain);
    std::printf("    a/b = %.3f (target >= 0.9)\n", plain > 0 ? ours / plain : 0.0);
    std::printf("    libmodbus keeping no silence:            %9.0f exchanges/s\n", plainSilent);
    // (c) unpaced download into the embedded database holding prefillRows rows.
    {
        TimingHost host;
        DataModule dataModule(host);
        StartDatabase(dataModule, ReadDatabaseSettings());
        if (!dataModule.isOpen())
            return 1;
        QElapsedTimer fill;
        fill.start();
        prefill(dataModule.embeddedPath(), prefillRows);
        std::printf("    (prefilled %d rows in %.1f s)\n", prefillRows, double(fill.elapsed()) / 1000);
        DetachedSimulator sim;
        if (!sim.start({"--records", QString::number(records), "--capacity", QString::number(records + 1),
                        "--interval", "7"}))
            return 1;
        const DownloadFigures f = download(dataModule, host, sim.portPath());
        std::printf(
            "(c) download of %d records into %d rows:    %9.0f records/s (%.1f s, whole download %.1f s)\n",
            f.records, prefillRows, double(f.records) / f.loopSeconds, f.loopSeconds, f.seconds);
        std::printf("    (c)/(a) = %.3f (target >= 0.5)\n",
                    ours > 0 ? double(f.records) / f.loopSeconds / ours : 0.0);
    }

    // (d) paced at 115200 baud 8N1, each round a download into a fresh
    // database followed by bare reads of the same length on the same line, so
    // that the two see the same load of the machine (the ratio of two runs
    // minutes apart measured the machine's mood as much as the program).
    {
        const int rounds = 5;
        const double lineLimit = 1.0 / ((8 + 21) * 10 / 115200.0 + 0.00175);
        const QStringList paced{"--pace-baud", "115200", "--pace-bits", "10"};
        int records = 0;
        double loopSeconds = 0, linkExchanges = 0, linkSeconds = 0;
        for (int round = 0; round < rounds; ++round) {
            TempConfig pacedConfig;
            TimingHost host;
            DataModule dataModule(host);
            StartDatabase(dataModule, ReadDatabaseSettings());
            const int roundRecords = qMax(1, pacedRecords / rounds);
            DetachedSimulator sim;
            if (!sim.start(QStringList{"--records", QString::number(roundRecords), "--capacity",
                                       QString::number(roundRecords + 1)} +
                           paced))
                return 1;
            // The identity and the 30 tag names come first: only the record loop counts.
            const DownloadFigures f = download(dataModule, host, sim.portPath());
            records += f.records;
            loopSeconds += f.loopSeconds;
            // What the machine itself allows on this paced line: the bare
            // reads of our link, nothing stored. Each waits for the
            // simulator's reply and wakes up for it, as the download does.
            DetachedSimulator bare;
            if (!bare.start(QStringList{"--records", "1000", "--capacity", "1000"} + paced))
                return 1;
            linkExchanges += ourExchangesPerSecond(bare.portPath(), f.loopSeconds) * f.loopSeconds;
            linkSeconds += f.loopSeconds;
        }
        const double rate = loopSeconds > 0 ? records / loopSeconds : 0.0;
        const double linkRate = linkSeconds > 0 ? linkExchanges / linkSeconds : 0.0;
        std::printf(
            "(d) paced 115200 8N1: %d records in %d rounds  %9.1f records/s, line limit %.1f, ratio %.3f\n",
            records, rounds, rate, lineLimit, rate / lineLimit);
        DetachedSimulator bare;
        if (!bare.start(QStringList{"--records", "1000", "--capacity", "1000"} + paced))
            return 1;
        const double plainRate = libmodbusExchangesPerSecond(bare.portPath(), seconds, true);
        std::printf(
            "    same line, reads only: our link %.1f/s (ratio %.3f), libmodbus with the silence %.1f/s "
            "(ratio %.3f)\n",
            linkRate, linkRate / lineLimit, plainRate, plainRate / lineLimit);
        std::printf("    (d)/(bare reads of our link) = %.3f (target >= 0.97)\n",
                    linkRate > 0 ? rate / linkRate : 0.0);
    }

    // (e) one exchange with a silent logger and a long reply time.
    {
        DetachedSimulator sim;
        if (!sim.start({"--silent"}))
            return 1;
        NullHost host;
        SerialLink link(host);
        pointSettingsAt(sim.portPath(), 1000);
        link.SetComPort(ReadLineSettings());
        link.openLine();
        const RunContext run;
        const double cpu0 = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        link.ReadRegisters(run, 1, 10006, 8, 3, int(seconds * 1000));
        const double wall = double(clock.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpu0;
        link.closeLine();
        std::printf("(e) waiting %.1f s on a silent logger:        %9.3f %% of a core (target <= 2 %%)\n",
                    wall, 100.0 * cpu / wall);
    }
    return 0;
}
