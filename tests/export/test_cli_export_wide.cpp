/*
 * Runs the vr30-cli export --wide command against a freshly seeded database and checks the CSV it
 * leaves in the temporary config folder byte for byte. Fixture writes the database settings, opens
 * the database through DataModule, and seeds two devices, four tag rows and the data records.
 * wideTable then starts the CLI with --config-dir pointing at that folder. Each data row gives the
 * CLI arguments, the exit code, the expected file lines and a text that standard error must
 * contain. Each case is added once for SQLite and once for MariaDB.
 */
#include "DbEngines.h"
#include "TempConfig.h"

#include "database/DataModule.h"
#include "database/Startup.h"
#include "host/NullHost.h"

#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// vr30-cli export --wide: one row per time stamp, one column per tag of one
// device or of every device, on a database of each engine.
class TestCliExportWide : public QObject
{
    Q_OBJECT

private slots:
    void wideTable_data();
    void wideTable();
};

namespace {

// Two devices. Device 1's tag rows are inserted out of tag-number order (ids
// 1, 2, 3 for tag numbers 2, 1, 3); tag row 4 is device 2's.
struct Fixture
{
    Fixture()
        : db(DbEngines::currentEngine())
    {}

    // Returns false at the first step that fails: a test database that is not ready, a DataModule
    // that did not open, or any seed insert. The ini is written before the settings are read on
    // the next line.
    bool start()
    {
        if (!db.ready())
            return false;
        db.writeDbIni();
        StartDatabase(dataModule, ReadDatabaseSettings());
        return dataModule.isOpen() && seed();
    }

    // Binds values by position, in list order. On failure it logs the statement with the driver's
    // error and returns false, so the && chain in seed stops at the first bad insert.
    bool exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(db.check());
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (q.exec())
            return true;
        qWarning() << sql << q.lastError().text();
        return false;
    }

    // The tag number goes into pid. It defaults to 1, and a null QVariant there stores a record
    // with no number at all. data_time is passed as text, and the cloud and memory columns are
    // always 0.
    bool record(int device, int tag, const char *time, const QVariant &value, const QVariant &number = 1)
    {
        return exec(QStringLiteral("INSERT INTO data (data_time, device_id, tag_id, pid, data, status_cloud, "
                                   "cloud_trycount, memory_address) VALUES (?, ?, ?, ?, ?, 0, 0, 0)"),
                    {QString::fromLatin1(time), device, tag, number, value});
    }

    bool seed()
    {
        bool ok = exec("INSERT INTO device (serino, caption) VALUES ('S1', 'Kazan')") &&
                  exec("INSERT INTO device (serino, caption) VALUES ('S2', 'Depo')");
        // Each entry is device id, tag number (pid), caption. The captions carry a comma, double
        // quotes and a leading '=', so the header shows the export's quoting and its formula
        // guard.
        const QList<QVariantList> tags = {{1, 2, QStringLiteral("Basınç, \"üst\"")},
                                          {1, 1, QStringLiteral("Sıcaklık")},
                                          {1, 3, QStringLiteral("=Nem")},
                                          {2, 1, QStringLiteral("Debi")}};
        // ok && exec skips the remaining inserts once one has failed.
        for (const QVariantList &t : tags)
            ok = ok && exec("INSERT INTO tags (device_id, pid, caption) VALUES (?, ?, ?)", t);
        // Inserted newest first, as a download reads the logger. Tag row 2 is
        // tag number 1, row 1 tag number 2.
        return ok && record(1, 2, "2026-12-01 10:03:00", QVariant()) &&
               record(1, 2, "2026-12-01 10:01:00", 21.75) && record(1, 3, "2026-12-01 10:01:00", 41) &&
               record(1, 99, "2026-12-01 10:01:00", 5) && // no tag row: its number, 1
               // Tags beyond the model: tag id 0, the tag's number in pid.
               // 10:04 has no other record; one has no number at all.
               record(1, 0, "2026-12-01 10:04:00", 3.5, 31) && record(1, 0, "2026-12-01 10:00:00", 8, 9) &&
               record(1, 0, "2026-12-01 10:01:00", 6, QVariant(QMetaType::fromType<int>())) &&
               record(1, 1, "2026-12-01 10:02:00", 1012) && record(1, 1, "2026-12-01 10:00:00", 1013.25) &&
               record(1, 2, "2026-12-01 10:00:00", 21.5) && record(1, 3, "2026-12-01 10:00:00", 40) &&
               record(2, 4, "2026-12-01 10:00:00", 7) && record(2, 4, "2026-12-01 10:00:30", -0.5);
    }

    // Members are built in declaration order, and dataModule is built from host, so host must come
    // before it in this list.
    TempConfig config;
    DbEngines::TestDatabase db;
    NullHost host;
    DataModule dataModule{host};
};

// Tag-row columns are in tag-number order: Sıcaklık is number 1, Basınç 2, =Nem 3. The caption
// with a comma is quoted with its inner quotes doubled, and =Nem gets an apostrophe in front.
const QString TagHeader = QStringLiteral("Date,Sıcaklık,\"Basınç, \"\"üst\"\"\",'=Nem");
// Records whose tag has no row follow as 'Tag n' columns in number order. These are tag id 99 with
// number 1, and the tag-id-0 records with numbers 9 and 31.
const QString Header = TagHeader + QStringLiteral(",Tag 1,Tag 9,Tag 31");

} // namespace

void TestCliExportWide::wideTable_data()
{
    DbEngines::addColumn();
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines"); // of the file, without line ends; none: no file
    QTest::addColumn<QString>("err");       // expected in standard error

    // Each case goes through DbEngines::newRow once per engine, so a failure names its engine.
    for (const DbEngines::Engine engine : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        // The 10:00 row traced: Sıcaklık 21.5 (tag id 2), Basınç 1013.25 (tag id 1), =Nem 40, Tag
        // 1 empty, Tag 9 8, Tag 31 empty. At 10:03 the only record has a null value, so that row
        // is all blanks. The tag-id-0 record with no number is the one left out.
        DbEngines::newRow(engine, "shared time stamps, missing values, captions quoted")
            << QStringList{"wide.csv", "--wide", "--device", "1", "--limit", "0"} << 0
            << QStringList{Header,
                           "2026-12-01T10:00:00,21.5,1013.25,40,,8,",
                           "2026-12-01T10:01:00,21.75,,41,5,,",
                           "2026-12-01T10:02:00,,1012,,,,",
                           "2026-12-01T10:03:00,,,,,,",
                           "2026-12-01T10:04:00,,,,,,3.5"}
            << "left out: 1 records with neither a tag row nor a tag number";
        // The output name has no extension, yet wideTable reads wide.csv, so the CLI is expected
        // to write that name.
        DbEngines::newRow(engine, "the other device only")
            << QStringList{"wide", "--wide", "--device=2"} << 0
            << QStringList{"Date,Debi", "2026-12-01T10:00:00,7", "2026-12-01T10:00:30,-0.5"} << "";
        // A .xls name still yields the CSV wide.csv. Only tag number 3's records, 40 and 41,
        // remain.
        DbEngines::newRow(engine, "one tag: one column")
            << QStringList{"wide.xls", "--wide", "--device", "1", "--tag", "3"} << 0
            << QStringList{"Date,'=Nem", "2026-12-01T10:00:00,40", "2026-12-01T10:01:00,41"} << "";
        // Device 1 has 11 records. The two newest, at 10:04 and 10:03, are kept and written oldest
        // first. Of the extra columns only Tag 31 still has a record, so Tag 1 and Tag 9 drop out,
        // while the tag-row columns stay.
        DbEngines::newRow(engine, "a limit keeps the newest records")
            << QStringList{"wide.csv", "--wide", "--device", "1", "--limit", "2"} << 0
            << QStringList{TagHeader + ",Tag 31", "2026-12-01T10:03:00,,,,", "2026-12-01T10:04:00,,,,3.5"}
            << "2 of 11 records written; --limit 0 writes all";
        // --tag 0 selects the records with tag id 0. Numbers 9 and 31 become columns, and the one
        // without a number is still reported.
        DbEngines::newRow(engine, "the records of tag id 0 alone")
            << QStringList{"wide.csv", "--wide", "--device", "1", "--tag", "0"} << 0
            << QStringList{"Date,Tag 9,Tag 31", "2026-12-01T10:00:00,8,", "2026-12-01T10:04:00,,3.5"}
            << "left out: 1 records with neither a tag row nor a tag number";
        // With no records in range, only the tag-row columns remain in the header.
        DbEngines::newRow(engine, "nothing in the dates: the header")
            << QStringList{"wide.csv", "--wide", "--device", "1", "--from", "2027-01-01"} << 0
            << QStringList{TagHeader} << "";
        // Devices in the order of the device list, each device's columns in
        // turn; records of both devices at 10:00 share a row.
        DbEngines::newRow(engine, "every device: columns per device and tag")
            << QStringList{"wide.csv", "--wide", "--limit", "0"} << 0
            << QStringList{"Date,Depo: Debi,Kazan: Sıcaklık,\"Kazan: Basınç, \"\"üst\"\"\",Kazan: =Nem,"
                           "Kazan: Tag 1,Kazan: Tag 9,Kazan: Tag 31",
                           "2026-12-01T10:00:00,7,21.5,1013.25,40,,8,",
                           "2026-12-01T10:00:30,-0.5,,,,,,",
                           "2026-12-01T10:01:00,,21.75,,41,5,,",
                           "2026-12-01T10:02:00,,,1012,,,,",
                           "2026-12-01T10:03:00,,,,,,,",
                           "2026-12-01T10:04:00,,,,,,,3.5"}
            << "left out: 1 records with neither a tag row nor a tag number";
        // Tag row 2 belongs to device 1, so no --device is needed. Its null 10:03 record still
        // makes a row, with an empty value.
        DbEngines::newRow(engine, "a tag names its device")
            << QStringList{"wide.csv", "--wide", "--tag", "2"} << 0
            << QStringList{"Date,Sıcaklık", "2026-12-01T10:00:00,21.5", "2026-12-01T10:01:00,21.75",
                           "2026-12-01T10:03:00,"}
            << "";
        // Expects exit code 1, the path named on standard error, and no file created.
        DbEngines::newRow(engine, "folder missing")
            << QStringList{"missing/wide.csv", "--wide", "--device", "1"} << 1 << QStringList{}
            << "missing/wide.csv";
    }
}

void TestCliExportWide::wideTable()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    QFETCH(QString, err);
    Fixture f;
    DBENGINES_REQUIRE(f.db);
    QVERIFY(f.start());

    QProcess p;
    p.setWorkingDirectory(f.config.path());
    // The CLI runs with the config folder as its working directory, so relative output names
    // resolve inside it.
    p.start(QStringLiteral(VR30_CLI_PATH), QStringList{"--config-dir", f.config.path(), "export"} + args);
    QVERIFY(p.waitForFinished(60000));
    const QString stdErr = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), exitCode);
    QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
    // contains("") always holds, so this check is what makes an empty expectation demand an empty
    // standard error.
    QVERIFY2(err.isEmpty() == stdErr.isEmpty(), qPrintable(stdErr));

    // Every case reads wide.csv, whatever output name it passed.
    const QString path = f.config.file(QStringLiteral("wide.csv"));
    if (lines.isEmpty()) {
        QVERIFY(!QFile::exists(path));
        return;
    }
    // A successful export prints the path it wrote on standard output.
    QVERIFY2(QString::fromUtf8(p.readAllStandardOutput()).contains(path), qPrintable(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Every line ends in CRLF, the last one included.
    QCOMPARE(QString::fromUtf8(file.readAll()), lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

QTEST_GUILESS_MAIN(TestCliExportWide)
#include "test_cli_export_wide.moc"
