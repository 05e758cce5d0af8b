// Records per second and peak memory of `vr30-cli export --wide` for one
// device of 30 tags with 1,000,000 records (or RECORDS) in the embedded
// SQLite database, every tag read at every time stamp: process start, the
// statement and the file, as a user of the command waits for them. Peak
// memory is the command's maximum resident set (getrusage of the children);
// the export holds one row, so it should not grow with RECORDS.
//
// usage: bench_wide_export [RECORDS]   (default 1000000)

#include "database/DataModule.h"
#include "database/DateText.h"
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

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const int tags = 30;
    QTextStream out(stdout);

    QTemporaryDir dir;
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
        db.transaction();
        QSqlQuery q(db);
        q.exec(
            QStringLiteral("INSERT INTO device (serino, caption, cloud_key) VALUES ('S1', 'Kazan', 'k1')"));
        for (int pid = 1; pid <= tags; ++pid)
            q.exec(QStringLiteral("INSERT INTO tags (device_id, pid, caption) VALUES (1, %1, 'Sıcaklık %1')")
                       .arg(pid));
        q.prepare(QStringLiteral("INSERT INTO data (data_time, device_id, tag_id, pid, data, status_cloud, "
                                 "cloud_trycount, memory_address) VALUES (?, 1, ?, ?, ?, 0, 0, ?)"));
        // Newest first, as a download inserts them.
        const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        for (int i = records - 1; i >= 0; --i) {
            q.bindValue(0, DateText::storageText(start.addSecs(60LL * (i / tags))));
            q.bindValue(1, i % tags + 1);
            q.bindValue(2, i % tags + 1);
            q.bindValue(3, 20.0 + (i % 1000) * 0.125);
            q.bindValue(4, i);
            q.exec();
        }
        db.commit();
    }

    const QString file = dir.filePath(QStringLiteral("wide.csv"));
    QList<double> runs;
    for (int i = 0; i < 3; ++i) {
        QProcess p;
        QElapsedTimer timer;
        timer.start();
        p.start(QStringLiteral(VR30_CLI_PATH),
                {"--config-dir", dir.path(), "export", file, "--wide", "--device", "1", "--limit", "0"});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            out << "vr30-cli export --wide failed: " << p.readAllStandardError() << '\n';
            return 1;
        }
        runs.append(timer.nsecsElapsed() / 1e9);
    }
    std::sort(runs.begin(), runs.end());
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const int rows = (records + tags - 1) / tags;
    out << QStringLiteral(
               "vr30-cli export --wide of %1 records (%2 tags, %3 rows) from SQLite: %4 s median of 3 "
               "(whole process), %5 records/s, %6 rows/s, peak memory %7 MiB; file %8 bytes\n")
               .arg(records)
               .arg(tags)
               .arg(rows)
               .arg(runs[1], 0, 'f', 3)
               .arg(records / runs[1], 0, 'f', 0)
               .arg(rows / runs[1], 0, 'f', 0)
               .arg(children.ru_maxrss / 1024.0, 0, 'f', 1)
               .arg(QFileInfo(file).size());
    return 0;
}
