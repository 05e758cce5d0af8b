#include "DbEngines.h"
#include "RecordingHost.h"
#include "TempConfig.h"

#include "database/DateText.h"
#include "database/DataModule.h"
#include "database/Startup.h"
#include "download/DownloadState.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// vr30-cli status on a database of each engine, filled the way downloads and
// sends leave it: devices, records in every cloud status, and the downloads'
// own table (written through its store).
class TestCliStatus : public QObject
{
    Q_OBJECT

private slots:
    void report_data();
    void report();
    void maxAge_data();
    void maxAge();

private:
    struct Fixture;
    struct Result
    {
        int exitCode = -1;
        QString out;
        QString err;
    };
    static Result status(const TempConfig &config, const QStringList &args);
};

namespace {
const QString Header =
    QStringLiteral("device\tname\tserial\tlast_connection\tnewest_record\trecords\tnot_sent\t"
                   "given_up\tlast_download\tlast_success\tlast_outcome\tgap");

QString localText(const QDateTime &utc)
{
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
} // namespace

// A fresh database of the row's engine, opened as the program's start opens it.
struct TestCliStatus::Fixture
{
    Fixture()
        : db(DbEngines::currentEngine())
    {}

    bool start()
    {
        if (!db.ready())
            return false;
        db.writeDbIni();
        StartDatabase(dataModule);
        return dataModule.isOpen();
    }

    int addDevice(const QString &caption, const QString &serial, const QString &lastConnection)
    {
        QSqlQuery q(db.check());
        q.prepare(QStringLiteral("INSERT INTO device (serino, caption, lastconnection) VALUES (?, ?, ?)"));
        q.addBindValue(serial);
        q.addBindValue(caption);
        q.addBindValue(lastConnection.isEmpty() ? QVariant() : QVariant(lastConnection));
        if (!q.exec())
            qWarning() << q.lastError().text();
        return q.lastInsertId().toInt();
    }

    // `count` records of the device in one cloud status, one minute apart up to `newest`.
    void addRecords(int device, int count, int statusCloud, const QDateTime &newest)
    {
        QSqlQuery q(db.check());
        q.prepare(QStringLiteral("INSERT INTO data (data_time, device_id, tag_id, pid, data, status_cloud, "
                                 "cloud_trycount, memory_address) VALUES (?, ?, 1, 1, 2.5, ?, 0, ?)"));
        for (int i = 0; i < count; ++i) {
            q.addBindValue(DateText::storageText(newest.addSecs(-60 * i)));
            q.addBindValue(device);
            q.addBindValue(statusCloud);
            q.addBindValue(i);
            if (!q.exec())
                qWarning() << q.lastError().text();
        }
    }

    bool addState(int device, const QDateTime &lastRun, const QDateTime &lastSuccess, const QString &outcome,
                  const QString &gap = QString())
    {
        DownloadState state;
        state.deviceId = QString::number(device);
        state.lastRun = lastRun;
        state.lastSuccess = lastSuccess;
        state.lastOutcome = outcome;
        state.lastGap = gap;
        return DownloadStateStore(dataModule).save(state);
    }

    TempConfig config;
    DbEngines::TestDatabase db;
    RecordingHost host;
    DataModule dataModule{host};
};

TestCliStatus::Result TestCliStatus::status(const TempConfig &config, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(VR30_CLI), QStringList{"--config-dir", config.path(), "status"} + args);
    Result r;
    if (!p.waitForFinished(30000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void TestCliStatus::report_data()
{
    DbEngines::addColumn();
    QTest::addColumn<bool>("empty");
    for (const DbEngines::Engine engine : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        DbEngines::newRow(engine, QStringLiteral("empty database")) << true;
        DbEngines::newRow(engine, QStringLiteral("three devices")) << false;
    }
}

void TestCliStatus::report()
{
    QFETCH(bool, empty);
    Fixture f;
    DBENGINES_REQUIRE(f.db);
    QVERIFY(f.start());

    QStringList expected{Header};
    if (!empty) {
        const QDateTime newest(QDate(2026, 12, 10), QTime(8, 45, 0));
        const QDateTime run(QDate(2026, 12, 10), QTime(9, 0, 5), Qt::UTC);
        const QDateTime success(QDate(2026, 12, 9), QTime(21, 30, 0), Qt::UTC);
        const QString gap =
            QStringLiteral("possible gap between 2026-12-01 10:00:00 and 2026-12-03 06:00:00");

        // Records in every cloud status, the last download failed after an earlier success, a gap.
        const int roof = f.addDevice(QStringLiteral("Roof\tNorth"), QStringLiteral("R-17"),
                                     QStringLiteral("2026-12-10 10:00:05"));
        f.addRecords(roof, 3, 0, newest);
        f.addRecords(roof, 4, 1, newest.addDays(-1));
        f.addRecords(roof, 2, 2, newest.addDays(-2));
        QVERIFY(
            f.addState(roof, run, success, QStringLiteral("Failed: Cannot read latest memory address"), gap));
        // Downloaded before the downloads kept their state: no row there.
        const int cellar = f.addDevice(QStringLiteral("Cellar"), QStringLiteral("C-2"),
                                       QStringLiteral("2025-01-02 03:04:05"));
        f.addRecords(cellar, 1, 1, QDateTime(QDate(2025, 1, 2), QTime(3, 0, 0)));
        // A device row without a record yet.
        const int fresh = f.addDevice(QStringLiteral("Fresh"), QStringLiteral("F-1"), QString());
        QVERIFY(f.addState(fresh, run, run, QStringLiteral("Completed: read 0 records, saved 0")));

        expected << QStringList{QString::number(roof),
                                "Roof North",
                                "R-17",
                                "2026-12-10 10:00:05",
                                "2026-12-10 08:45:00",
                                "9",
                                "3",
                                "2",
                                localText(run),
                                localText(success),
                                "Failed: Cannot read latest memory address",
                                gap}
                        .join('\t')
                 << QStringList{QString::number(cellar),
                                "Cellar",
                                "C-2",
                                "2025-01-02 03:04:05",
                                "2025-01-02 03:00:00",
                                "1",
                                "0",
                                "0",
                                "-",
                                "-",
                                "-",
                                "-"}
                        .join('\t')
                 << QStringList{QString::number(fresh),
                                "Fresh",
                                "F-1",
                                "-",
                                "-",
                                "0",
                                "0",
                                "0",
                                localText(run),
                                localText(run),
                                "Completed: read 0 records, saved 0",
                                "-"}
                        .join('\t');
    }

    const Result r = status(f.config, {});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts), expected);
}

void TestCliStatus::maxAge_data()
{
    DbEngines::addColumn();
    // Per device "name:hours since its last successful download", "-" for a
    // state without a success, "none" for no state row at all.
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QString>("maxAge");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("stale");

    for (const DbEngines::Engine engine : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        DbEngines::newRow(engine, "all inside") << QStringList{"A:1", "B:20"} << "24" << 0 << QStringList{};
        DbEngines::newRow(engine, "one outside")
            << QStringList{"A:1", "B:30"} << "24" << 5 << QStringList{"B"};
        DbEngines::newRow(engine, "one never succeeded")
            << QStringList{"A:1", "B:-"} << "2" << 5 << QStringList{"B"};
        DbEngines::newRow(engine, "one without a state row")
            << QStringList{"A:1", "B:none"} << "2" << 5 << QStringList{"B"};
        DbEngines::newRow(engine, "part of an hour") << QStringList{"A:1"} << "0.5" << 5 << QStringList{"A"};
        DbEngines::newRow(engine, "empty database") << QStringList{} << "1" << 5 << QStringList{};
    }
}

void TestCliStatus::maxAge()
{
    QFETCH(QStringList, devices);
    QFETCH(QString, maxAge);
    QFETCH(int, exitCode);
    QFETCH(QStringList, stale);
    Fixture f;
    DBENGINES_REQUIRE(f.db);
    QVERIFY(f.start());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString &d : std::as_const(devices)) {
        const QString name = d.section(':', 0, 0);
        const QString hours = d.section(':', 1);
        const int id = f.addDevice(name, QStringLiteral("S-") + name, QString());
        if (hours == "none")
            continue;
        // A later failed run does not count as a success.
        const QDateTime success = hours == "-" ? QDateTime() : now.addSecs(-3600 * hours.toInt());
        QVERIFY(f.addState(id, now.addSecs(-60), success, QStringLiteral("Failed: no reply")));
    }

    const Result r = status(f.config, {"--max-age", maxAge});
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts).size(), devices.size() + 1);
    for (const QString &d : std::as_const(devices)) {
        const QString name = d.section(':', 0, 0);
        QCOMPARE(r.err.contains(QStringLiteral("(") + name + QStringLiteral(", serial S-") + name),
                 stale.contains(name));
    }
    if (devices.isEmpty())
        QVERIFY2(r.err.contains(QStringLiteral("no device in the database")), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestCliStatus)
#include "test_cli_status.moc"
