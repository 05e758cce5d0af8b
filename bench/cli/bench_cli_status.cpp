// Seconds for `vr30-cli status` on the embedded SQLite database: process
// start, the device rows, one grouped pass over the records for the counts
// and the newest time, and the downloads' table, as a monitor waits for them.
//
// usage: bench_cli_status [ROWS] [DEVICES]   (default 1000000 5)

#include "database/DateText.h"
#include "database/DataModule.h"
#include "database/Startup.h"
#include "download/DownloadState.h"
#include "host/NullHost.h"
#include "settings/ConfigFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A missing argument gives one million records; a non-numeric one reads as 0 through toInt,
    // which fills no records at all.
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    // The floor of 1 keeps the modulo in the device id below from dividing by zero, so "0" or a
    // word as the second argument gives a single device.
    const int devices = qMax(1, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5);
    QTextStream out(stdout);

    QTemporaryDir dir;
    // The same temporary path is handed to vr30-cli by --config-dir below, so the timed process
    // reads the folder this fill writes.
    ConfigFolder::setOverride(dir.path());
    QElapsedTimer fill;
    fill.start();
    {
        // The scope ends before any timed run, so the data module and the download store are
        // destroyed before vr30-cli starts.
        NullHost host;
        DataModule dataModule(host);
        StartDatabase(dataModule, ReadDatabaseSettings());
        if (!dataModule.isOpen()) {
            out << "no database\n";
            return 1;
        }
        QSqlDatabase db = dataModule.database();
        // All inserts share one transaction, committed once below; in SQLite's autocommit mode
        // each insert would otherwise commit on its own.
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO device (serino, caption, lastconnection) VALUES (?, ?, ?)"));
        for (int d = 1; d <= devices; ++d) {
            q.addBindValue(QStringLiteral("S%1").arg(d));
            q.addBindValue(QStringLiteral("Logger %1").arg(d));
            q.addBindValue(QStringLiteral("2026-12-10 10:00:00"));
            q.exec();
        }
        q.prepare(QStringLiteral("INSERT INTO data (data_time, device_id, tag_id, pid, data, status_cloud, "
                                 "cloud_trycount, memory_address) VALUES (?, ?, 1, 1, ?, ?, 0, ?)"));
        // Each record is one minute after the previous one: record 1440 falls on 2024-01-02 00:00
        // UTC. The 60LL keeps the product 64-bit for large row counts.
        const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < rows; ++i) {
            q.bindValue(0, DateText::storageText(start.addSecs(60LL * i)));
            // Devices are dealt round-robin: with 5 devices, record 7 goes to device 7 % 5 + 1 =
            // 3.
            q.bindValue(1, i % devices + 1);
            // Values step by 0.125 and repeat every 1000 records: record 999 gives 20 + 999 ×
            // 0.125 = 144.875.
            q.bindValue(2, 20.0 + (i % 1000) * 0.125);
            q.bindValue(3, i % 3);
            q.bindValue(4, i);
            q.exec();
        }
        db.commit();
        // Each device gets a saved state, dated now and marked Completed.
        DownloadStateStore store(dataModule);
        for (int d = 1; d <= devices; ++d) {
            DownloadState state;
            state.deviceId = QString::number(d);
            state.lastRun = state.lastSuccess = QDateTime::currentDateTimeUtc();
            state.lastOutcome = QStringLiteral("Completed");
            store.save(state);
        }
    }
    out << QStringLiteral("filled %1 records over %2 devices in %3 s\n")
               .arg(rows)
               .arg(devices)
               .arg(fill.nsecsElapsed() / 1e9, 0, 'f', 1);

    QList<double> runs;
    for (int i = 0; i < 3; ++i) {
        QProcess p;
        QElapsedTimer timer;
        timer.start();
        p.start(QStringLiteral(VR30_CLI_PATH), {"--config-dir", dir.path(), "status", "--max-age", "1"});
        // The limit is 300000 ms, five minutes. A time-out or a nonzero exit code prints the CLI's
        // standard error and ends the bench with code 1.
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            out << "vr30-cli status failed: " << p.readAllStandardError() << '\n';
            return 1;
        }
        // The measured span runs from process start to exit, so start-up is included.
        runs.append(timer.nsecsElapsed() / 1e9);
    }
    // After sorting, runs[1] is the median of three: 0.41, 0.39 and 0.52 sort to 0.39, 0.41, 0.52,
    // which gives 0.41.
    std::sort(runs.begin(), runs.end());
    out << QStringLiteral(
               "vr30-cli status --max-age 1 on %1 records of %2 devices (SQLite): %3 s median of 3 "
               "(whole process)\n")
               .arg(rows)
               .arg(devices)
               .arg(runs[1], 0, 'f', 3);
    return 0;
}
