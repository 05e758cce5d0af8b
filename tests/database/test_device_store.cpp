// The device store on both engines: the lists and fields the window and the
// chart read, the cloud key, the deletion of a device (each step run whatever
// the others did, the failed ones named), and the cloud sender's outcome of a
// record.
#include "DbEngines.h"
#include "RecordingHost.h"
#include "TempConfig.h"

#include "database/CloudStatusStore.h"
#include "database/DataModule.h"
#include "database/DeviceStore.h"
#include "settings/AppError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTest>

using DbEngines::TestDatabase;

// One engine's database, connected, showing failed statements to the host,
// with two devices: 1 "Kazan" (two tags, three records, a download state) and
// 2 "Ambar" (one tag, one record, a download state), and two log rows.
struct Fixture
{
    Fixture()
        : db(DbEngines::currentEngine())
        , dataModule(host)
        , store(dataModule)
    {
        if (!db.ready())
            return;
        db.writeDbIni({{QStringLiteral("showerrors"), QStringLiteral("1")}});
        dataModule.connectDatabase(ReadDatabaseSettings());
        for (const char *sql :
             {"INSERT INTO device (id, serino, caption, lastconnection, cloud_key) VALUES "
              "(1, 'S-1', 'Kazan', '2024-03-01 08:00:00', 'k1')",
              "INSERT INTO device (id, serino, caption, lastconnection, cloud_key) VALUES "
              "(2, 'S-2', 'Ambar', '2024-03-02 09:30:00', NULL)",
              "INSERT INTO tags (id, device_id, pid, caption) VALUES (10, 1, 2, 'Basınç')",
              "INSERT INTO tags (id, device_id, pid, caption) VALUES (11, 1, 1, 'Sıcaklık')",
              "INSERT INTO tags (id, device_id, pid, caption) VALUES (20, 2, 1, 'Nem')",
              "INSERT INTO data (id, data_time, device_id, tag_id, pid, data, status_cloud, cloud_trycount) "
              "VALUES (100, '2024-03-01 08:00:00', 1, 11, 1, 21.5, 0, 0)",
              "INSERT INTO data (id, data_time, device_id, tag_id, pid, data, status_cloud, cloud_trycount) "
              "VALUES (101, '2024-03-01 08:00:00', 1, 10, 2, 3.2, 0, 4)",
              "INSERT INTO data (id, data_time, device_id, tag_id, pid, data, status_cloud, cloud_trycount) "
              "VALUES (102, '2024-03-01 08:10:00', 1, 11, 1, 21.7, 0, 5)",
              "INSERT INTO data (id, data_time, device_id, tag_id, pid, data, status_cloud, cloud_trycount) "
              "VALUES (200, '2024-03-02 09:30:00', 2, 20, 1, 55, 0, 0)",
              "INSERT INTO download_state (device_id, last_outcome) VALUES (1, 'ok')",
              "INSERT INTO download_state (device_id, last_outcome) VALUES (2, 'ok')",
              "INSERT INTO log (caption, message) VALUES ('a', 'one')",
              "INSERT INTO log (caption, message) VALUES ('b', 'two')"})
            exec(QString::fromUtf8(sql));
    }

    int count(const QString &sql)
    {
        QSqlQuery q(db.check());
        if (!q.exec(sql) || !q.next())
            return -1;
        return q.value(0).toInt();
    }
    bool exec(const QString &sql)
    {
        QSqlQuery q(db.check());
        const bool ok = q.exec(sql);
        if (!ok)
            qWarning() << sql << q.lastError().text();
        return ok;
    }
    // Rows of each table that belong to `device`: data, tags, download_state, device.
    QVector<int> rowsOf(int device)
    {
        const QString id = QString::number(device);
        return {count("SELECT COUNT(*) FROM data WHERE device_id=" + id),
                count("SELECT COUNT(*) FROM tags WHERE device_id=" + id),
                count("SELECT COUNT(*) FROM download_state WHERE device_id=" + id),
                count("SELECT COUNT(*) FROM device WHERE id=" + id)};
    }

    TempConfig config;
    TestDatabase db;
    RecordingHost host;
    DataModule dataModule;
    DeviceStore store;
};

class TestDeviceStore : public QObject
{
    Q_OBJECT

private slots:
    void listsAndFields_data() { DbEngines::addBothEngines(); }
    void listsAndFields();
    void cloudKeySaved_data() { DbEngines::addBothEngines(); }
    void cloudKeySaved();
    void deleteDevice_data() { DbEngines::addBothEngines(); }
    void deleteDevice();
    void deletionGoesOnPastAFailedStep_data() { DbEngines::addBothEngines(); }
    void deletionGoesOnPastAFailedStep();
    void cloudOutcome_data();
    void cloudOutcome();
};

void TestDeviceStore::listsAndFields()
{
    Fixture f;
    DBENGINES_REQUIRE(f.db);
    QVector<DeviceEntry> devices;
    QString error;
    QVERIFY(f.store.devices(&devices, &error));
    QCOMPARE(devices.size(), 2);
    // By caption.
    QCOMPARE(devices[0].id, 2);
    QCOMPARE(devices[0].caption, QStringLiteral("Ambar"));
    QCOMPARE(devices[1].serial, QStringLiteral("S-1"));

    QVector<TagEntry> tags;
    QVERIFY(f.store.tags(1, &tags, &error));
    QCOMPARE(tags.size(), 2);
    // By pid, and only the device's own.
    QCOMPARE(tags[0].id, 11);
    QCOMPARE(tags[0].pid, 1);
    QCOMPARE(tags[0].caption, QStringLiteral("Sıcaklık"));
    QCOMPARE(tags[1].id, 10);

    QSqlQueryModel deviceList;
    f.store.loadDeviceList(deviceList);
    QCOMPARE(deviceList.rowCount(), 2);
    QCOMPARE(deviceList.record(0).value(QStringLiteral("caption")).toString(), QStringLiteral("Ambar"));
    QSqlQueryModel tagList;
    f.store.loadTagList(tagList, 1);
    QCOMPARE(tagList.rowCount(), 2);
    QCOMPARE(tagList.record(1).value(QStringLiteral("pid")).toInt(), 2);

    QCOMPARE(f.store.serial(1), QStringLiteral("S-1"));
    QCOMPARE(f.store.lastConnection(2), QDateTime(QDate(2024, 3, 2), QTime(9, 30)));
    QCOMPARE(f.store.cloudKey(1), QStringLiteral("k1"));
    QCOMPARE(f.store.cloudKey(2), QString());
    QCOMPARE(f.store.device(1)->caption, QStringLiteral("Kazan"));
    QCOMPARE(f.store.device(1)->serial, QStringLiteral("S-1"));
    QVERIFY(!f.store.device(3));
    // A device without a row: the fields' neutral values, nothing reported.
    QCOMPARE(f.store.serial(3), QString());
    QCOMPARE(f.store.lastConnection(3), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    QVERIFY(f.host.messages.isEmpty());

    // A list the database cannot give: the model's text thrown, the model emptied.
    QVERIFY(f.exec(QStringLiteral("DROP TABLE tags")));
    QVERIFY_THROWS_EXCEPTION(AppError, f.store.loadTagList(tagList, 1));
    QCOMPARE(tagList.rowCount(), 0);
    QVERIFY(!f.store.tags(1, &tags, &error));
    QVERIFY(!error.isEmpty());
}

void TestDeviceStore::cloudKeySaved()
{
    Fixture f;
    DBENGINES_REQUIRE(f.db);
    // Typed by the user: bound, so a quote is stored as it is.
    QVERIFY(f.store.saveCloudKey(2, QStringLiteral("it's-2")));
    QCOMPARE(f.store.cloudKey(2), QStringLiteral("it's-2"));
    QCOMPARE(f.store.cloudKey(1), QStringLiteral("k1"));
}

void TestDeviceStore::deleteDevice()
{
    Fixture f;
    DBENGINES_REQUIRE(f.db);
    QCOMPARE(f.store.deleteDevice(1), QVector<DeviceDeletionStep>());
    QCOMPARE(f.rowsOf(1), (QVector<int>{0, 0, 0, 0}));
    QCOMPARE(f.rowsOf(2), (QVector<int>{1, 1, 1, 1}));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM log")), 0);
    QVERIFY(f.host.messages.isEmpty());
}

void TestDeviceStore::deletionGoesOnPastAFailedStep()
{
    Fixture f;
    DBENGINES_REQUIRE(f.db);
    // A database that lacks a table (an account that may not create it, a
    // table dropped by hand): that step fails, reported, and the rest run.
    QVERIFY(f.exec(QStringLiteral("DROP TABLE download_state")));
    QCOMPARE(f.store.deleteDevice(1), QVector<DeviceDeletionStep>{DeviceDeletionStep::Downloads});
    QCOMPARE(f.host.messages.size(), 1);
    QVERIFY(
        f.host.messages[0].startsWith(QStringLiteral("DELETE FROM download_state WHERE device_id=1\r\n")));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM data WHERE device_id=1")), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM device WHERE id=1")), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM log")), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM data WHERE device_id=2")), 1);
}

void TestDeviceStore::cloudOutcome_data()
{
    DbEngines::addColumn();
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("tries");  // cloud_trycount after
    QTest::addColumn<int>("status"); // status_cloud after
    for (const DbEngines::Engine engine : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        DbEngines::newRow(engine, QStringLiteral("sent")) << int(CloudOutcome::Sent) << 5 << 1;
        DbEngines::newRow(engine, QStringLiteral("not sent")) << int(CloudOutcome::NotSent) << 5 << 0;
        DbEngines::newRow(engine, QStringLiteral("given up")) << int(CloudOutcome::GivenUp) << 5 << 2;
    }
}

void TestDeviceStore::cloudOutcome()
{
    QFETCH(int, outcome);
    QFETCH(int, tries);
    QFETCH(int, status);
    Fixture f;
    DBENGINES_REQUIRE(f.db);
    QVERIFY(StoreCloudOutcome(f.dataModule, 101, CloudOutcome(outcome)));
    QCOMPARE(f.count(QStringLiteral("SELECT cloud_trycount FROM data WHERE id=101")), tries);
    QCOMPARE(f.count(QStringLiteral("SELECT status_cloud FROM data WHERE id=101")), status);
    // The record's row alone.
    QCOMPARE(f.count(QStringLiteral("SELECT SUM(cloud_trycount) FROM data WHERE id<>101")), 5);
    QCOMPARE(f.count(QStringLiteral("SELECT SUM(status_cloud) FROM data")), status);
}

QTEST_GUILESS_MAIN(TestDeviceStore)
#include "test_device_store.moc"
