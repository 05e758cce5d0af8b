// Two collectors storing into one database at the same time: two real
// vr30-cli downloads from two configuration folders, each from a logger of
// its own with the same serial number and the same records. Whatever their
// statements interleave, the device, its tags and its records are stored once.
#include "DbEngines.h"
#include "LoggerSimulator.h"
#include "TempConfig.h"

#include "settings/ConfigFolder.h"
#include "settings/Settings.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using DbEngines::TestDatabase;

class TestDbSharedStore : public QObject
{
    Q_OBJECT

private slots:
    void twoCollectorsStoreOnce_data();
    void twoCollectorsStoreOnce();
    void databaseWithDuplicatesKeepsWorking_data();
    void databaseWithDuplicatesKeepsWorking();
};

namespace {

int count(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

} // namespace

void TestDbSharedStore::twoCollectorsStoreOnce_data()
{
    DbEngines::addColumn();
    DbEngines::newRow(DbEngines::Sqlite);
    DbEngines::newRow(DbEngines::MariaDb);
}

void TestDbSharedStore::twoCollectorsStoreOnce()
{
    const int rounds = 5;
    for (int round = 1; round <= rounds; ++round) {
        TempConfig config; // the SQLite file of this round lies here
        TestDatabase db(DbEngines::currentEngine());
        DBENGINES_REQUIRE(db);

        // Two loggers that are one to the database: the same serial, the same records.
        LoggerSimulator sims[2];
        for (LoggerSimulator &sim : sims)
            QVERIFY(sim.start({"--records", "150", "--newest", "1717236000"}));

        QTemporaryDir folders[2];
        QProcess cli[2];
        for (int i = 0; i < 2; ++i) {
            ConfigFolder::setOverride(folders[i].path());
            db.writeDbIni();
            WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), sims[i].portPath());
            WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QStringLiteral("500"));
            cli[i].setProgram(QStringLiteral(VR30_CLI));
            cli[i].setArguments({QStringLiteral("--config-dir"), folders[i].path(), QStringLiteral("download")});
        }
        ConfigFolder::setOverride(config.path());

        for (QProcess &p : cli)
            p.start();
        for (QProcess &p : cli) {
            QVERIFY(p.waitForFinished(60000));
            const QString out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(out.right(2000)));
            QVERIFY2(out.contains(QLatin1String("Read 150 records")), qPrintable(out.right(2000)));
        }

        QSqlDatabase check = db.check();
        const QString where = QStringLiteral("round %1").arg(round);
        QVERIFY2(count(check, QStringLiteral("SELECT COUNT(*) FROM device")) == 1, qPrintable(where));
        QVERIFY2(count(check, QStringLiteral("SELECT COUNT(*) FROM tags")) == 30, qPrintable(where));
        QVERIFY2(count(check, QStringLiteral("SELECT COUNT(*) FROM data")) == 150,
                 qPrintable(where + QStringLiteral(": %1 data rows")
                                        .arg(count(check, QStringLiteral("SELECT COUNT(*) FROM data")))));
        // Between them the two stored each record once, and found the rest stored.
        QCOMPARE(count(check, QStringLiteral("SELECT COUNT(*) FROM (SELECT tag_id, data_time FROM data "
                                             "GROUP BY tag_id, data_time) t")),
                 150);
    }
}

void TestDbSharedStore::databaseWithDuplicatesKeepsWorking_data()
{
    twoCollectorsStoreOnce_data();
}

// A database that collected duplicates before (two device rows of one
// serial, two rows of one tag) takes further downloads as it always did: the
// first row found is the one used, and nothing refuses the statements.
void TestDbSharedStore::databaseWithDuplicatesKeepsWorking()
{
    TempConfig config;
    TestDatabase db(DbEngines::currentEngine());
    DBENGINES_REQUIRE(db);
    db.writeDbIni();
    LoggerSimulator sim;
    QVERIFY(sim.start({"--records", "150"}));
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), sim.portPath());
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QStringLiteral("500"));
    QProcess cli;
    cli.setProgram(QStringLiteral(VR30_CLI));
    cli.setArguments({QStringLiteral("--config-dir"), config.path(), QStringLiteral("download")});

    // The first run makes the tables; then the duplicates of an older program.
    cli.start();
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    QSqlDatabase check = db.check();
    QSqlQuery q(check);
    QVERIFY(q.exec(QStringLiteral("INSERT INTO device (serino) VALUES ('SIM0001')")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO tags (device_id,pid) VALUES (1,1)")));
    QVERIFY(q.exec(QStringLiteral("DELETE FROM data")));
    QVERIFY(q.exec(QStringLiteral("DELETE FROM download_state")));

    cli.start();
    QVERIFY(cli.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(cli.readAllStandardOutput() + cli.readAllStandardError());
    QVERIFY2(cli.exitCode() == 0 && out.contains(QLatin1String("Read 150 records, saved 150.")),
             qPrintable(out.right(2000)));
    QCOMPARE(count(check, QStringLiteral("SELECT COUNT(*) FROM device")), 2);
    QCOMPARE(count(check, QStringLiteral("SELECT COUNT(*) FROM tags")), 31);
    QCOMPARE(count(check, QStringLiteral("SELECT COUNT(*) FROM data WHERE device_id=1")), 150);
}

QTEST_GUILESS_MAIN(TestDbSharedStore)
#include "test_db_shared_store.moc"
