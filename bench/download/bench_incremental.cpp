// bench_incremental: what the marker of the last complete download saves on a
// slow line. The logger simulator paces 9600 baud, 10 bits a character, with
// 10,000 records in its memory; for a VR30 and a VR31 this prints the seconds
// of
//  (a) an incremental download with --new records (10) logged since the last
//      complete download, from the Start to its end (identity, tag names,
//      memory state, the new records, the marker and the record after it);
//  (b) a full download of --full-records records (10,000; fewer to save
//      time, the figure for 10,000 then scaled from them and marked so).
// The download that leaves the marker runs unpaced first and is not timed.

#include "DetachedSimulator.h"
#include "TempConfig.h"

#include "database/DataModule.h"
#include "database/Startup.h"
#include "download/Download.h"
#include "host/NullHost.h"
#include "link/SerialLink.h"
#include "run/RunContext.h"
#include "settings/Settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

constexpr int MemoryRecords = 10000;
constexpr int Capacity = 20000;
constexpr int PaceBaud = 9600;

QStringList paced()
{
    return {"--pace-baud", QString::number(PaceBaud), "--pace-bits", "10"};
}

// One download against the simulator started with `args`; its seconds, or -1.
double timedDownload(Download &download, const QStringList &args, int *readCount)
{
    DetachedSimulator sim;
    if (!sim.start(args))
        return -1;
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), sim.portPath());
    QElapsedTimer clock;
    clock.start();
    RunContext run;
    download.run(run, ReadDownloadSettings(DownloadTarget::SettingsLogger));
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    *readCount = download.readCount();
    return download.outcome() == Download::Outcome::Completed ? seconds : -1;
}

// The memory of `dump` with `count` newer records above it, one a minute.
bool writeWithNewRecords(const QString &dump, const QString &csv, int count)
{
    QFile in(dump);
    QFile out(csv);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray old = in.readAll();
    const QList<QByteArray> newest = old.left(old.indexOf('\n')).split(',');
    if (newest.size() != 5)
        return false;
    QDateTime t =
        QDateTime::fromString(QString::fromLatin1(newest[2]), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (int k = 1; k <= count; ++k)
        out.write(QStringLiteral("%1,%2,%3,%4,0\n")
                      .arg(MemoryRecords - 1 + k)
                      .arg((k - 1) % 30 + 1)
                      .arg(t.addSecs(60 * k).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                      .arg(k * 1.5, 0, 'f', 4)
                      .toLatin1());
    out.write(old);
    return true;
}

void benchModel(const QString &model, int newRecords, int fullRecords)
{
    TempConfig config;
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("baudrate"), QStringLiteral("9600"));
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QStringLiteral("1000"));
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("devicemodel"), model);
    WriteIni(QStringLiteral("SETTINGS"), QStringLiteral("chweb"), QStringLiteral("0"));
    NullHost host;
    DataModule dataModule(host);
    StartDatabase(dataModule, ReadDatabaseSettings());
    SerialLink link(host);
    Download download(host, link, dataModule);
    const QStringList logger{"--model", model, "--capacity", QString::number(Capacity)};
    const QString dump = config.file(QStringLiteral("memory.csv"));
    const QString csv = config.file(QStringLiteral("memory-new.csv"));
    int reads = 0;

    // The marker: a complete download of the 10,000 records, unpaced.
    if (timedDownload(download,
                      logger + QStringList{"--records", QString::number(MemoryRecords), "--latest",
                                           QString::number(MemoryRecords - 1), "--dump", dump},
                      &reads) < 0 ||
        !writeWithNewRecords(dump, csv, newRecords)) {
        std::printf("%s: the first download failed\n", qPrintable(model));
        return;
    }
    const double incremental = timedDownload(
        download,
        logger + paced() +
            QStringList{"--csv", csv, "--latest", QString::number(MemoryRecords - 1 + newRecords)},
        &reads);
    std::printf("%s (a) incremental, %d new of %d records in memory: %.2f s (%d records read%s)\n",
                qPrintable(model), newRecords, MemoryRecords + newRecords, incremental, reads,
                download.reachedMarker() ? ", ended on the marker" : ", marker NOT reached");

    download.setFullRead(true);
    const double full = timedDownload(download,
                                      logger + paced() +
                                          QStringList{"--records", QString::number(fullRecords), "--latest",
                                                      QString::number(fullRecords - 1)},
                                      &reads);
    if (fullRecords == MemoryRecords || reads <= newRecords + 1) {
        std::printf("%s (b) full, %d records: %.1f s\n", qPrintable(model), reads, full);
    } else {
        // The part every download pays (identity, tag names, memory state)
        // is what the incremental one cost beyond its records.
        const double perRecord = (full - incremental) / (reads - newRecords - 1);
        std::printf("%s (b) full, %d records: %.1f s (%.1f ms a record); scaled to %d records: ~%.0f s\n",
                    qPrintable(model), reads, full, perRecord * 1000, MemoryRecords,
                    incremental + perRecord * (MemoryRecords - newRecords - 1));
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Incremental vs full download at 9600 baud"));
    parser.addHelpOption();
    parser.addOption({"new", "records logged since the last download (10)", "N", "10"});
    parser.addOption({"full-records", "records of the timed full download (10000)", "N", "10000"});
    parser.addOption({"model", "VR30, VR31 or both (both)", "MODEL", "both"});
    parser.process(app);
    const int newRecords = qBound(1, parser.value("new").toInt(), Capacity - MemoryRecords);
    const int fullRecords = qBound(1, parser.value("full-records").toInt(), MemoryRecords);
    std::printf("Simulator paced at %d baud, 10 bits a character; capacity %d\n", PaceBaud, Capacity);
    for (const QString &model : {QStringLiteral("VR30"), QStringLiteral("VR31")})
        if (parser.value("model") == QLatin1String("both") || parser.value("model") == model)
            benchModel(model, newRecords, fullRecords);
    return 0;
}
