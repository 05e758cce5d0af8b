// Seconds and peak memory of `vr30-cli export` for a data view of 65,535
// records (or ROWS) from the embedded SQLite database: process start, the
// view's query, the tag captions and the file, as a user of the command waits
// for them. Peak memory is the command's maximum resident set (getrusage of
// the children).
//
// usage: bench_cli_export [ROWS] [xls|csv]   (default 65535 xls)

#include "database/DateText.h"
#include "database/DataModule.h"
#include "database/Startup.h"
#include "host/NullHost.h"
#include "settings/ConfigFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <sys/resource.h>

// Fills a database in a temporary config folder with one device, 30 tags and the requested number
// of data rows, then runs the export command three times as a child process against that same
// folder. It prints the median of the three times, the children's peak resident set and the size
// of the exported file. The database module lives in its own scope, so its rows are committed
// before the first child starts.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 65535;
    const QString format = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("xls");
    QTextStream out(stdout);

    QTemporaryDir dir;
    // The override comes before StartDatabase, so the database is created in the folder later
    // passed to the child as --config-dir.
    ConfigFolder::setOverride(dir.path());
    {
        NullHost host;
        DataModule dataModule(host);
        StartDatabase(dataModule, ReadDatabaseSettings());
        if (!dataModule.isOpen()) {
            out << "no database\n";
            return 1;
        }
        QSqlDatabase db = dataModule.database();
        // All inserts share one transaction, so the rows become visible together at the commit.
        db.transaction();
        QSqlQuery q(db);
        q.exec(
            QStringLiteral("INSERT INTO device (serino, caption, cloud_key) VALUES ('S1', 'Kazan', 'k1')"));
        for (int pid = 1; pid <= 30; ++pid)
            q.exec(QStringLiteral("INSERT INTO tags (device_id, pid, caption) VALUES (1, %1, 'Sıcaklık %1')")
                       .arg(pid));
        q.prepare(QStringLiteral("INSERT INTO data (data_time, device_id, tag_id, pid, data, status_cloud, "
                                 "cloud_trycount, memory_address) VALUES (?, 1, ?, ?, ?, ?, 0, ?)"));
        const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        // Example: i = 31 stores time start plus 31 minutes, tag and pid 2, value 20 + 31 x 0.125
        // = 23.875, status_cloud 1 and memory_address 31.
        for (int i = 0; i < rows; ++i) {
            q.bindValue(0, DateText::storageText(start.addSecs(60LL * i)));
            q.bindValue(1, i % 30 + 1);
            q.bindValue(2, i % 30 + 1);
            q.bindValue(3, 20.0 + (i % 1000) * 0.125);
            q.bindValue(4, i % 3);
            q.bindValue(5, i);
            q.exec();
        }
        db.commit();
    }

    const QString file = dir.filePath(QStringLiteral("view.") + format);
    QList<double> runs;
    for (int i = 0; i < 3; ++i) {
        QProcess p;
        QElapsedTimer timer;
        timer.start();
        p.start(QStringLiteral(VR30_CLI_PATH), {"--config-dir", dir.path(), "export", file, "--limit", "0"});
        // A run longer than 600000 ms, or one that exits nonzero, ends the benchmark with code 1.
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            out << "vr30-cli export failed: " << p.readAllStandardError() << '\n';
            return 1;
        }
        runs.append(timer.nsecsElapsed() / 1e9);
    }
    // Once the three times are sorted, runs[1] is the median.
    std::sort(runs.begin(), runs.end());
    rusage children{};
    // ru_maxrss is kilobytes on Linux, hence the division by 1024 for MiB.
    getrusage(RUSAGE_CHILDREN, &children);
    out << QStringLiteral("vr30-cli export of %1 records to %2 from SQLite: %3 s median of 3 (whole process), "
                          "peak memory %4 MiB; file %5 bytes\n")
               .arg(rows)
               .arg(format)
               .arg(runs[1], 0, 'f', 3)
               .arg(children.ru_maxrss / 1024.0, 0, 'f', 1)
               .arg(QFileInfo(file).size());
    return 0;
}
