// The record store on both engines: the device row found, made and updated,
// a tag's row made once, a record stored once and a duplicate refused, the
// marker saved and loaded; and a statement the database refuses giving the
// result a download goes by, with nothing half written.
#include "DbEngines.h"
#include "RecordingHost.h"
#include "TempConfig.h"

#include "database/DateText.h"
#include "database/DataModule.h"
#include "database/RecordStore.h"

#include <QSqlQuery>
#include <QTest>

using DbEngines::TestDatabase;

namespace {

const QDateTime Morning(QDate(2024, 3, 1), QTime(8, 0, 0));

StoredRecord record(int pid, const QDateTime &time, double value, qint32 address, int cloudStatus = 0)
{
    StoredRecord r;
    r.pid = pid;
    r.timeStamp = time;
    r.value = value;
    r.memoryAddress = address;
    r.cloudStatus = cloudStatus;
    return r;
}

} // namespace

// One engine's database, connected, showing failed statements to the host.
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
    }

    // The first column of the first row of a statement on the test's own connection.
    QVariant value(const QString &sql)
    {
        QSqlQuery q(db.check());
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    }
    int count(const QString &sql)
    {
        const QVariant v = value(sql);
        return v.isNull() ? -1 : v.toInt();
    }
    bool exec(const QString &sql)
    {
        QSqlQuery q(db.check());
        const bool ok = q.exec(sql);
        if (!ok)
            qWarning() << sql << q.lastError().text();
        return ok;
    }

    TempConfig config;
    TestDatabase db;
    RecordingHost host;
    DataModule dataModule;
    RecordStore store;
};

class TestRecordStore : public QObject
{
    Q_OBJECT

private slots:
    void deviceRow_data() { DbEngines::addBothEngines(); }
    void deviceRow();
    void tagRowMadeOnce_data() { DbEngines::addBothEngines(); }
    void tagRowMadeOnce();
    void recordStoredOnce_data();
    void recordStoredOnce();
    void storedIdentically_data() { DbEngines::addBothEngines(); }
    void storedIdentically();
    void markerSavedAndLoaded_data() { DbEngines::addBothEngines(); }
    void markerSavedAndLoaded();
    void refusedStatement_data();
    void refusedStatement();
    void refusedInsertLeavesNothing_data() { DbEngines::addBothEngines(); }
    void refusedInsertLeavesNothing();
};

void TestRecordStore::deviceRow()
{
    Fixture f;
    DBENGINES_REQUIRE(f.db);
    // A quote in a text read from the logger: bound, it is stored as it is.
    const QString serial = QStringLiteral("SIM'0001");

    f.store.registerDevice(serial, QStringLiteral("VR30 north"), Morning);
    const QString id = f.store.deviceId();
    QVERIFY2(id.toInt() > 0, qPrintable(id));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM device")), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT serino FROM device WHERE id=") + id).toString(), serial);
    QCOMPARE(f.value(QStringLiteral("SELECT caption FROM device WHERE id=") + id).toString(),
             QStringLiteral("VR30 north"));
    QCOMPARE(
        DateText::fromDatabase(f.value(QStringLiteral("SELECT lastconnection FROM device WHERE id=") + id)),
        Morning);

    // Found again: the same row, its caption and last connection brought up to date.
    f.store.forgetDevice();
    QVERIFY(f.store.deviceId().isEmpty());
    f.store.registerDevice(serial, QStringLiteral("VR30 south"), Morning.addDays(1));
    QCOMPARE(f.store.deviceId(), id);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM device")), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT caption FROM device WHERE id=") + id).toString(),
             QStringLiteral("VR30 south"));
    QCOMPARE(
        DateText::fromDatabase(f.value(QStringLiteral("SELECT lastconnection FROM device WHERE id=") + id)),
        Morning.addDays(1));

    // Another logger: a row of its own; the first one is left alone.
    f.store.registerDevice(QStringLiteral("SIM0002"), QStringLiteral("VR31"), Morning.addDays(2));
    QVERIFY(f.store.deviceId() != id);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM device")), 2);
    QCOMPARE(f.value(QStringLiteral("SELECT caption FROM device WHERE id=") + id).toString(),
             QStringLiteral("VR30 south"));
    QVERIFY2(f.host.messages.isEmpty(), qPrintable(f.host.messages.join('\n')));
}

void TestRecordStore::tagRowMadeOnce()
{
    Fixture f;
    DBENGINES_REQUIRE(f.db);
    f.store.registerDevice(QStringLiteral("SIM0001"), QStringLiteral("VR30"), Morning);
    const QString device = f.store.deviceId();

    const int id = f.store.storeTag(3, QStringLiteral("Temperature"));
    QVERIFY(id > 0);
    QCOMPARE(f.store.storeTag(3, QStringLiteral("Temp. 'outside'")), id);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE pid=3 AND device_id=") + device), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT caption FROM tags WHERE id=") + QString::number(id)).toString(),
             QStringLiteral("Temp. 'outside'"));

    // The same tag number of another logger is another row.
    f.store.registerDevice(QStringLiteral("SIM0002"), QStringLiteral("VR30"), Morning);
    const int other = f.store.storeTag(3, QStringLiteral("Humidity"));
    QVERIFY(other > 0 && other != id);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tags")), 2);

    // The records of a tag go in under its row's id.
    QCOMPARE(f.store.storeRecord(record(3, Morning, 1.5, 10)), RecordStore::Result::Saved);
    QCOMPARE(f.count(QStringLiteral("SELECT tag_id FROM data")), other);
    QVERIFY2(f.host.messages.isEmpty(), qPrintable(f.host.messages.join('\n')));
}

// A first record of tag 1 is stored for device A; then a second record, for
// A or for another device B, meets the duplicate test. Tag 1 is a row of A's;
// tag 7 is read by no download, so its records carry tag id 0.
void TestRecordStore::recordStoredOnce_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("firstPid");
    QTest::addColumn<bool>("otherDevice");
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("minutes"); // after the first record's time
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("result");
    struct Case
    {
        const char *name;
        int firstPid;
        bool otherDevice;
        int pid;
        int minutes;
        double value;
        RecordStore::Result result;
    };
    const Case cases[] = {
        {"same record", 1, false, 1, 0, 21.5, RecordStore::Result::AlreadyStored},
        // The duplicate test goes by tag and time: a value read again
        // differently is not a second record of that moment.
        {"same tag and time, other value", 1, false, 1, 0, 99.0, RecordStore::Result::AlreadyStored},
        {"same tag, other time", 1, false, 1, 1, 21.5, RecordStore::Result::Saved},
        {"other tag, same time", 1, false, 7, 0, 21.5, RecordStore::Result::Saved},
        {"untagged, same device", 7, false, 7, 0, 21.5, RecordStore::Result::AlreadyStored},
        // Untagged records of two loggers share tag id 0: only the device
        // tells them apart.
        {"untagged, other device", 7, true, 7, 0, 21.5, RecordStore::Result::Saved},
    };
    for (const DbEngines::Engine engine : {DbEngines::Sqlite, DbEngines::MariaDb})
        for (const Case &c : cases)
            DbEngines::newRow(engine, QString::fromLatin1(c.name))
                << c.firstPid << c.otherDevice << c.pid << c.minutes << c.value << int(c.result);
}

void TestRecordStore::recordStoredOnce()
{
    QFETCH(int, firstPid);
    QFETCH(bool, otherDevice);
    QFETCH(int, pid);
    QFETCH(int, minutes);
    QFETCH(double, value);
    QFETCH(int, result);
    Fixture f;
    DBENGINES_REQUIRE(f.db);
    f.store.registerDevice(QStringLiteral("SIM0001"), QStringLiteral("VR30"), Morning);
    const int tagId = f.store.storeTag(1, QStringLiteral("Temperature"));
    QVERIFY(tagId > 0);
    QCOMPARE(f.store.storeRecord(record(firstPid, Morning, 21.5, 40, 1)), RecordStore::Result::Saved);
    // Every column of the row, as the insert wrote it.
    QSqlQuery q(f.db.check());
    QVERIFY(
        q.exec(QStringLiteral("SELECT data_time, device_id, tag_id, pid, data, status_cloud, cloud_trycount, "
                              "memory_address FROM data")));
    QVERIFY(q.next());
    QCOMPARE(DateText::fromDatabase(q.value(0)), Morning);
    QCOMPARE(q.value(1).toString(), f.store.deviceId());
    QCOMPARE(q.value(2).toInt(), firstPid == 1 ? tagId : 0);
    QCOMPARE(q.value(3).toInt(), firstPid);
    QCOMPARE(q.value(4).toDouble(), 21.5);
    QCOMPARE(q.value(5).toInt(), 1);
    QCOMPARE(q.value(6).toInt(), 0);
    QCOMPARE(q.value(7).toInt(), 40);
    q.finish();

    if (otherDevice)
        f.store.registerDevice(QStringLiteral("SIM0002"), QStringLiteral("VR30"), Morning);
    QCOMPARE(int(f.store.storeRecord(record(pid, Morning.addSecs(60 * minutes), value, 39))), result);
    const int rows = result == int(RecordStore::Result::Saved) ? 2 : 1;
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM data")), rows);
    QVERIFY2(f.host.messages.isEmpty(), qPrintable(f.host.messages.join('\n')));
}

void TestRecordStore::storedIdentically()
{
    Fixture f;
    DBENGINES_REQUIRE(f.db);
    f.store.registerDevice(QStringLiteral("SIM0001"), QStringLiteral("VR30"), Morning);
    QVERIFY(f.store.storeTag(2, QStringLiteral("Pressure")) > 0);
    const StoredRecord stored = record(2, Morning, 1013.2501, 77);
    QCOMPARE(f.store.storeRecord(stored), RecordStore::Result::Saved);

    struct Case
    {
        const char *name;
        StoredRecord record;
        bool identical;
    };
    const Case cases[] = {
        {"as stored", stored, true},
        {"other value", record(2, Morning, 1013.25, 77), false},
        {"other slot", record(2, Morning, 1013.2501, 78), false},
        {"other tag", record(3, Morning, 1013.2501, 77), false},
        {"other time", record(2, Morning.addSecs(1), 1013.2501, 77), false},
    };
    for (const Case &c : cases)
        QVERIFY2(f.store.storedIdentically(c.record) == c.identical, c.name);
    // Another device's record is not this device's.
    f.store.registerDevice(QStringLiteral("SIM0002"), QStringLiteral("VR30"), Morning);
    QVERIFY(!f.store.storedIdentically(stored));
}

void TestRecordStore::markerSavedAndLoaded()
{
    Fixture f;
    DBENGINES_REQUIRE(f.db);
    f.store.registerDevice(QStringLiteral("SIM0001"), QStringLiteral("VR30"), Morning);
    QVERIFY(f.store.storeTag(5, QStringLiteral("Flow")) > 0);

    // A device without a row: an answer, with nothing but the device.
    DownloadState none;
    none.lastOutcome = QStringLiteral("left over");
    QVERIFY(f.store.loadState(&none));
    QCOMPARE(none.deviceId, f.store.deviceId());
    QVERIFY(!none.marker.valid);
    QVERIFY(none.lastOutcome.isEmpty());

    DownloadState state;
    state.deviceId = f.store.deviceId();
    DownloadMarker &m = state.marker;
    m.valid = true;
    m.memoryAddress = 120;
    m.pid = 5;
    m.timeText = DateText::storageText(Morning);
    m.valueText = DataModule::SqlFloat(3.25);
    m.latest = 130;
    m.capacity = 1000;
    m.cloudFilter = true;
    m.follower.kind = MarkerFollower::Kind::Record;
    m.follower.memoryAddress = 119;
    m.follower.pid = 5;
    m.follower.timeText = DateText::storageText(Morning.addSecs(-60));
    m.follower.valueText = DataModule::SqlFloat(3.5);
    state.lastRun = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
    state.lastSuccess = state.lastRun;
    state.lastOutcome = QStringLiteral("Completed: read 11, saved 11");
    state.lastGap = QString();
    // Twice: the second save updates the row the first one made.
    QVERIFY(f.store.saveState(state));
    state.lastOutcome = QStringLiteral("Completed: read 12, saved 12");
    QVERIFY(f.store.saveState(state));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM download_state")), 1);

    DownloadState loaded;
    QVERIFY(f.store.loadState(&loaded));
    QCOMPARE(loaded.deviceId, state.deviceId);
    QVERIFY(loaded.marker.valid);
    QCOMPARE(loaded.marker.memoryAddress, m.memoryAddress);
    QCOMPARE(loaded.marker.pid, m.pid);
    QCOMPARE(loaded.marker.timeText, m.timeText);
    QCOMPARE(loaded.marker.valueText, m.valueText);
    QCOMPARE(loaded.marker.latest, m.latest);
    QCOMPARE(loaded.marker.capacity, m.capacity);
    QCOMPARE(loaded.marker.cloudFilter, m.cloudFilter);
    QCOMPARE(int(loaded.marker.follower.kind), int(MarkerFollower::Kind::Record));
    QCOMPARE(loaded.marker.follower.memoryAddress, m.follower.memoryAddress);
    QCOMPARE(loaded.marker.follower.timeText, m.follower.timeText);
    QCOMPARE(loaded.marker.follower.valueText, m.follower.valueText);
    QCOMPARE(loaded.lastRun, state.lastRun);
    QCOMPARE(loaded.lastSuccess, state.lastSuccess);
    QCOMPARE(loaded.lastOutcome, state.lastOutcome);

    // The end of memory after the marker is kept as such.
    state.marker.follower = MarkerFollower::endOfMemory();
    QVERIFY(f.store.saveState(state));
    QVERIFY(f.store.loadState(&loaded));
    QCOMPARE(int(loaded.marker.follower.kind), int(MarkerFollower::Kind::EndOfMemory));

    // The marker's record is held only while its row is in table data.
    QVERIFY(!f.store.holdsMarkerRecord(loaded.marker));
    QCOMPARE(f.store.storeRecord(record(5, Morning, 3.25, 120)), RecordStore::Result::Saved);
    QVERIFY(f.store.holdsMarkerRecord(loaded.marker));
    QVERIFY(f.exec(QStringLiteral("DELETE FROM data")));
    QVERIFY(!f.store.holdsMarkerRecord(loaded.marker));
    QVERIFY2(f.host.messages.isEmpty(), qPrintable(f.host.messages.join('\n')));
    // A marker time that does not read back holds nothing, whatever the
    // engine makes of the statement.
    QCOMPARE(f.store.storeRecord(record(5, Morning, 3.25, 120)), RecordStore::Result::Saved);
    DownloadMarker unreadable = loaded.marker;
    unreadable.timeText = QStringLiteral("not a time");
    QVERIFY(!f.store.holdsMarkerRecord(unreadable));
}

// A table gone under the store: each step gives the answer the download reads
// as "the database refused", and the failed statement is shown.
void TestRecordStore::refusedStatement_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("table");
    for (const DbEngines::Engine engine : {DbEngines::Sqlite, DbEngines::MariaDb})
        for (const char *table : {"tags", "data", "download_state"})
            DbEngines::newRow(engine, QString::fromLatin1(table)) << QString::fromLatin1(table);
}

void TestRecordStore::refusedStatement()
{
    QFETCH(QString, table);
    Fixture f;
    DBENGINES_REQUIRE(f.db);
    f.store.registerDevice(QStringLiteral("SIM0001"), QStringLiteral("VR30"), Morning);
    QVERIFY(f.store.storeTag(1, QStringLiteral("Temperature")) > 0);
    DownloadState state;
    state.deviceId = f.store.deviceId();
    state.marker.valid = true;
    state.marker.pid = 1;
    state.marker.timeText = DateText::storageText(Morning);
    QVERIFY(f.exec(QStringLiteral("DROP TABLE ") + table));
    f.host.messages.clear();

    if (table == QLatin1String("tags")) {
        QCOMPARE(f.store.storeTag(2, QStringLiteral("Pressure")), 0);
    } else if (table == QLatin1String("data")) {
        QCOMPARE(f.store.storeRecord(record(1, Morning, 2.0, 5)), RecordStore::Result::NotSaved);
        QVERIFY(!f.store.storedIdentically(record(1, Morning, 2.0, 5)));
        QVERIFY(!f.store.holdsMarkerRecord(state.marker));
    } else {
        DownloadState loaded;
        QVERIFY(!f.store.loadState(&loaded));
        QVERIFY(!f.store.saveState(state));
    }
    QVERIFY(!f.host.messages.isEmpty());
    QVERIFY2(f.host.messages.first().contains(table), qPrintable(f.host.messages.first()));

    // Nothing is left pending (a transaction or a lock of the step that
    // failed): the next step is seen at once from another connection.
    f.store.registerDevice(QStringLiteral("SIM0001"), QStringLiteral("VR30 again"), Morning);
    QCOMPARE(f.value(QStringLiteral("SELECT caption FROM device WHERE id=") + f.store.deviceId()).toString(),
             QStringLiteral("VR30 again"));
}

// The duplicate test passes and the insert is refused: no row, no open
// transaction or lock left behind, and the next record is stored.
void TestRecordStore::refusedInsertLeavesNothing()
{
    Fixture f;
    DBENGINES_REQUIRE(f.db);
    f.store.registerDevice(QStringLiteral("SIM0001"), QStringLiteral("VR30"), Morning);
    QVERIFY(f.store.storeTag(1, QStringLiteral("Temperature")) > 0);
    const bool sqlite = f.db.engine() == DbEngines::Sqlite;
    QVERIFY(f.exec(sqlite ? QStringLiteral("CREATE TRIGGER refuse_data BEFORE INSERT ON data "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                          : QStringLiteral("CREATE TRIGGER refuse_data BEFORE INSERT ON data FOR EACH ROW "
                                           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='refused'")));

    QCOMPARE(f.store.storeRecord(record(1, Morning, 2.0, 5)), RecordStore::Result::NotSaved);
    QCOMPARE(f.host.messages.size(), 1);
    QVERIFY2(f.host.messages.first().contains(QLatin1String("INSERT INTO data")),
             qPrintable(f.host.messages.first()));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM data")), 0);

    QVERIFY(f.exec(QStringLiteral("DROP TRIGGER refuse_data")));
    QCOMPARE(f.store.storeRecord(record(1, Morning, 2.0, 5)), RecordStore::Result::Saved);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM data")), 1);
    QCOMPARE(f.host.messages.size(), 1);
}

QTEST_MAIN(TestRecordStore)
#include "test_record_store.moc"
