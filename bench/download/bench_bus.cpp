// bench_bus: several loggers in one run, against the logger simulator serving
// a bus on a pty paced at 9600 baud, 10 bits a character. Prints the seconds of
//  (a) four loggers on one bus, --records each: the four downloaded one after
//      another by single downloads, each over a line of its own, against one
//      run over the list of the four (ratio, target <= 1.05);
//  (b) two ports, one logger each: one run over both against the slower port
//      downloaded alone (ratio, target <= 1.2);
//  (c) a silent address on a bus with one logger: what it adds to a run,
//      against one identity ladder (three reply time-outs);
//  (d) a bus scan of --from .. --to on a bus of four loggers, against the
//      reply time-out per silent address and the line time of each logger;
//  (e) record reads taking turns over the four slaves of a paced bus, against
//      the line's limit: the simulator answers one slave at a time, as fast as
//      the line would carry each request and reply, and no faster.
// Each download starts from an empty database and reads the whole memory.

#include "DetachedSimulator.h"
#include "TempConfig.h"

#include "database/DataModule.h"
#include "database/Startup.h"
#include "download/BusScan.h"
#include "download/Download.h"
#include "download/PlantDownload.h"
#include "host/NullHost.h"
#include "link/LinkSettings.h"
#include "link/SerialLink.h"
#include "log/EventLog.h"
#include "run/RunContext.h"
#include "settings/LoggerList.h"
#include "settings/Settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int PaceBaud = 9600;
constexpr int BitsPerCharacter = 10;

class QuietHost : public NullHost
{
public:
    QuietHost() { eventLog().setShowLog(false); }
};

void writeLineSettings(int timeoutMs)
{
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("baudrate"), QString::number(PaceBaud));
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QString::number(timeoutMs));
    WriteIni(QStringLiteral("SETTINGS"), QStringLiteral("chweb"), QStringLiteral("0"));
}

// The simulator's arguments for `count` VR30 loggers at addresses 1..count.
QStringList busArgs(int count, int records)
{
    QStringList args{"--pace-baud", QString::number(PaceBaud), "--pace-bits", QString::number(BitsPerCharacter)};
    for (int k = 0; k < count; ++k) {
        if (k > 0)
            args << "--next";
        args << "--records" << QString::number(records) << "--capacity" << QString::number(records + 1);
    }
    return args;
}

QVector<LoggerEntry> loggersOn(const QString &port, const QVector<int> &addresses)
{
    QVector<LoggerEntry> loggers;
    for (const int address : addresses) {
        LoggerEntry e;
        e.port = port;
        e.address = address;
        loggers.append(e);
    }
    return loggers;
}

double secondsSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

// One single download per logger, one after another, each over its own line
// and into a fresh configuration and database. Seconds of all, or -1.
double singleDownloads(const QVector<LoggerEntry> &loggers, int timeoutMs, double *slowest = nullptr)
{
    double total = 0;
    for (const LoggerEntry &logger : loggers) {
        TempConfig config;
        writeLineSettings(timeoutMs);
        QuietHost host;
        DataModule dataModule(host);
        StartDatabase(dataModule, ReadDatabaseSettings());
        if (!dataModule.isOpen())
            return -1;
        SerialLink line(host);
        Download download(host, line, dataModule);
        download.setLogger(logger);
        download.setFullRead(true);
        RunContext run;
        QElapsedTimer clock;
        clock.start();
        download.run(run, ReadDownloadSettings(DownloadTarget::SettingsLogger));
        const double seconds = secondsSince(clock);
        if (download.outcome() != Download::Outcome::Completed) {
            std::printf("    single download of %s failed: %s\n", qPrintable(logger.label()),
                        qPrintable(download.failureText()));
            return -1;
        }
        total += seconds;
        if (slowest)
            *slowest = std::max(*slowest, seconds);
    }
    return total;
}

// One run over the list into a fresh configuration and database. Seconds,
// or -1 when a logger that should have completed did not.
double plantRun(const QVector<LoggerEntry> &loggers, int timeoutMs, int expectedCompleted)
{
    TempConfig config;
    writeLineSettings(timeoutMs);
    QuietHost host;
    DataModule dataModule(host);
    StartDatabase(dataModule, ReadDatabaseSettings());
    if (!dataModule.isOpen())
        return -1;
    PlantDownload plant(host, dataModule, ReadDownloadSettings(DownloadTarget::LoggerList),
                        ReadLoggerRunStates(loggers), WriteLoggerRunState);
    plant.setFullRead(true);
    RunContext run;
    QElapsedTimer clock;
    clock.start();
    const QVector<LoggerOutcome> outcomes = plant.runAll(run, loggers);
    const double seconds = secondsSince(clock);
    if (outcomes.size() != loggers.size()) {
        std::printf("    the run over the list gave %d outcomes for %d loggers\n", int(outcomes.size()),
                    int(loggers.size()));
        return -1;
    }
    const int completed = int(std::count_if(outcomes.begin(), outcomes.end(), [](const LoggerOutcome &o) {
        return o.result == LoggerOutcome::Result::Completed;
    }));
    if (completed != expectedCompleted) {
        for (const LoggerOutcome &o : outcomes)
            if (o.result != LoggerOutcome::Result::Completed)
                std::printf("    %s\n", qPrintable(PlantDownload::OutcomeLine(o)));
        return -1;
    }
    return seconds;
}

void printRatio(const char *label, double measured, double reference, double target)
{
    if (measured < 0 || reference <= 0) {
        std::printf("%s: no figure\n", label);
        return;
    }
    std::printf("%s: %.2f s against %.2f s, ratio %.3f (target <= %.2f)\n", label, measured, reference,
                measured / reference, target);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Many loggers in one run: bus, ports, silent address, scan"));
    parser.addHelpOption();
    QCommandLineOption recordsOption(QStringLiteral("records"), QStringLiteral("records per logger of (a), (b)"),
                                     QStringLiteral("n"), QStringLiteral("200"));
    QCommandLineOption timeoutOption(QStringLiteral("timeout"), QStringLiteral("reply time-out, ms"),
                                     QStringLiteral("ms"), QStringLiteral("100"));
    QCommandLineOption fromOption(QStringLiteral("from"), QStringLiteral("first address of the scan (d)"),
                                  QStringLiteral("a"), QStringLiteral("1"));
    QCommandLineOption toOption(QStringLiteral("to"), QStringLiteral("last address of the scan (d)"),
                                QStringLiteral("b"), QStringLiteral("247"));
    QCommandLineOption silentRoundsOption(QStringLiteral("silent-rounds"),
                                          QStringLiteral("rounds of (c), each with and without"),
                                          QStringLiteral("n"), QStringLiteral("3"));
    QCommandLineOption onlyOption(QStringLiteral("only"), QStringLiteral("run only these parts (e.g. ad)"),
                                  QStringLiteral("parts"), QStringLiteral("abcde"));
    parser.addOptions({recordsOption, timeoutOption, fromOption, toOption, silentRoundsOption, onlyOption});
    parser.process(app);
    const int records = parser.value(recordsOption).toInt();
    const int timeoutMs = parser.value(timeoutOption).toInt();
    const int from = std::max(FirstSlaveAddress, parser.value(fromOption).toInt());
    const int to = std::min(LastSlaveAddress, parser.value(toOption).toInt());
    const int silentRounds = std::max(1, parser.value(silentRoundsOption).toInt());
    const QString only = parser.value(onlyOption);

    std::printf("bench_bus (pty paced at %d baud, %d bits a character; reply time-out %d ms; simulator %s)\n",
                PaceBaud, BitsPerCharacter, timeoutMs, VR30_LOGGER_SIM);

    if (only.contains(QLatin1Char('a'))) {
        DetachedSimulator sim;
        if (!sim.start(busArgs(4, records)))
            return 1;
        const QVector<LoggerEntry> loggers = loggersOn(sim.portPath(), {1, 2, 3, 4});
        const double singles = singleDownloads(loggers, timeoutMs);
        const double plant = plantRun(loggers, timeoutMs, 4);
        printRatio(qPrintable(QStringLiteral("(a) 4 loggers x %1 records on one bus, one run / 4 singles")
                                  .arg(records)),
                   plant, singles, 1.05);
    }

    if (only.contains(QLatin1Char('b'))) {
        DetachedSimulator first, second;
        // Two loggers, two serial numbers: one device twice would be one
        // device's rows written from two ports at once.
        if (!first.start(busArgs(1, records) + QStringList{"--serial", "PORT-A"}) ||
            !second.start(busArgs(1, records) + QStringList{"--serial", "PORT-B"}))
            return 1;
        const QVector<LoggerEntry> both =
            loggersOn(first.portPath(), {1}) + loggersOn(second.portPath(), {1});
        double slower = 0;
        for (const LoggerEntry &logger : both)
            slower = std::max(slower, plantRun({logger}, timeoutMs, 1));
        const double together = plantRun(both, timeoutMs, 2);
        printRatio(qPrintable(QStringLiteral("(b) 2 ports x %1 records, one run / slower port alone").arg(records)),
                   together, slower, 1.2);
    }

    if (only.contains(QLatin1Char('c'))) {
        // Few records: the figure is a difference of two runs, and the
        // line's jitter grows with their length.
        const int fewRecords = 20;
        DetachedSimulator sim;
        if (!sim.start(busArgs(1, fewRecords)))
            return 1;
        double with = 0, without = 0;
        bool ok = true;
        for (int round = 0; round < silentRounds && ok; ++round) {
            const double alone = plantRun(loggersOn(sim.portPath(), {1}), timeoutMs, 1);
            const double withSilent = plantRun(loggersOn(sim.portPath(), {1, 9}), timeoutMs, 1);
            ok = alone >= 0 && withSilent >= 0;
            without += alone;
            with += withSilent;
        }
        const double ladder = 3 * timeoutMs / 1000.0;
        if (!ok)
            std::printf("(c) silent address on the bus: no figure\n");
        else
            std::printf("(c) silent address on the bus: %.3f s more per run (%d rounds), one identity ladder "
                        "3 x %d ms = %.3f s, ratio %.2f\n",
                        (with - without) / silentRounds, silentRounds, timeoutMs, ladder,
                        (with - without) / silentRounds / ladder);
    }

    if (only.contains(QLatin1Char('d')) && from <= to) {
        DetachedSimulator sim;
        if (!sim.start(busArgs(4, 1)))
            return 1;
        TempConfig config;
        writeLineSettings(timeoutMs);
        QuietHost host;
        SerialLink line(host);
        LinkSettings settings = LinkSettingsOf(ReadLineSettings());
        settings.portName = sim.portPath();
        line.configure(settings);
        if (!line.openLine()) {
            std::printf("(d) %s\n", qPrintable(line.errorText()));
            return 1;
        }
        RunContext run;
        QElapsedTimer clock;
        clock.start();
        const QVector<ScanHit> hits = ScanBus(line, run, from, to, timeoutMs);
        const double seconds = secondsSince(clock);
        line.closeLine();
        // A silent address costs the reply time-out, which runs from the
        // request's write. A logger: the name read and its reply (23 bytes),
        // the serial number read and its reply (21 bytes), each frame followed
        // by the 3.5 characters of silence.
        const double character = double(BitsPerCharacter) / PaceBaud;
        const int served = int(std::count_if(hits.begin(), hits.end(), [&](const ScanHit &h) {
            return h.address >= from && h.address <= to;
        }));
        const int silent = to - from + 1 - served;
        const double silentCost = timeoutMs / 1000.0;
        const double servedCost = (8 + 23 + 8 + 21 + 4 * 3.5) * character;
        const double expected = silent * silentCost + served * servedCost;
        std::printf("(d) scan of %d..%d (%d loggers found, %d silent): %.2f s, expected %.2f s, "
                    "ratio %.3f\n",
                    from, to, int(hits.size()), silent, seconds, expected, expected > 0 ? seconds / expected : 0.0);
        if (from > FirstSlaveAddress || to < LastSlaveAddress) {
            const double perSilent = silent > 0 ? (seconds - served * servedCost) / silent : silentCost;
            std::printf("    1..247 with these 4 loggers: about %.1f s (%.3f s per silent address)\n",
                        perSilent * (LastSlaveAddress - 4) + 4 * servedCost, perSilent);
        }
    }
    if (only.contains(QLatin1Char('e'))) {
        DetachedSimulator sim;
        if (!sim.start(busArgs(4, 1000)))
            return 1;
        TempConfig config;
        writeLineSettings(timeoutMs);
        QuietHost host;
        SerialLink line(host);
        LinkSettings settings = LinkSettingsOf(ReadLineSettings());
        settings.portName = sim.portPath();
        line.configure(settings);
        if (!line.openLine())
            return 1;
        RunContext run;
        long done = 0, failed = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.nsecsElapsed() < 3000000000LL) {
            const quint8 address = quint8(1 + (done + failed) % 4);
            if (line.ReadRegisters(run, address, 10006, 8, 3, timeoutMs).ok())
                ++done;
            else
                ++failed;
        }
        const double rate = double(done) / secondsSince(clock);
        line.closeLine();
        // Request 8 and reply 21 bytes, then the 3.5 characters of silence.
        const double limit = double(PaceBaud) / BitsPerCharacter / (8 + 21 + 3.5);
        std::printf("(e) record reads over 4 slaves in turn: %.1f/s (%ld failed), line limit %.1f/s, ratio %.3f "
                    "(expected just below 1)\n",
                    rate, failed, limit, rate / limit);
    }
    return 0;
}
