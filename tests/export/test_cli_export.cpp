/*
 * Runs vr30-cli's export as a separate process against a SQLite database in a fresh configuration
 * folder for each test. init seeds two devices, three tags and five records, and cleanup tears
 * them down again. The written files are read back by helper Python processes: an xlrd script for
 * .xls, and the csv module for .csv. Tests add records on top of that fixture and then compare
 * rows, ids, exit codes, standard error and the files left in the folder.
 */
#include "FullDisk.h"
#include "ProgramRun.h"
#include "TempConfig.h"
#include "database/DataModule.h"
#include "database/DateText.h"
#include "database/Startup.h"
#include "host/NullHost.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

// vr30-cli export against a real SQLite database in a configuration folder of
// its own, the workbook read back by xlrd.
class TestCliExport : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts from a new configuration folder and database, so records added by one test
    // never reach the next.
    void init();
    // Destroys the objects in the reverse order of creation, since the DataModule was built on the
    // host.
    void cleanup();

    void writesTheDataView();
    void cloudStatusWithoutValueIsNotSent();
    void filtersSelectTheRows_data();
    void filtersSelectTheRows();
    void newestReadingFirst();
    void viewLongerThanASheet();
    void badArgumentsAndUnwritableFile_data();
    void badArgumentsAndUnwritableFile();
    void fullDiskIsNamed();
    void csvReadsBackAsTheDatabase();
    void csvOnAFullDisk();
    void devicesWithTheSameTimeAndValue_data();
    void devicesWithTheSameTimeAndValue();
    void limitThatCutsRowsIsNamed_data();
    void limitThatCutsRowsIsNamed();

private:
    using Result = ProgramResult;
    // Runs the export command inside the test's configuration folder and returns the exit code
    // with both output streams.
    Result runCli(const QStringList &args, const QStringList &environment = {});
    // Reads a written workbook through the Python script in the given mode and returns its JSON,
    // or an empty object on failure.
    QJsonObject readByXlrd(const QString &path, const QString &mode);
    void insertRecord(int device, int tag, const QDateTime &time, const QVariant &value,
                      const QVariant &status);
    // Appends `count` records in one transaction and reports whether every step succeeded.
    bool insertSeconds(int count);

    std::unique_ptr<TempConfig> m_config;
    std::unique_ptr<NullHost> m_host;
    std::unique_ptr<DataModule> m_dataModule;
};

namespace {

// The fixture's times: id 5 sits at Day3 plus one second, 08:30:16, which the export must show.
const QDateTime Day1(QDate(2026, 12, 1), QTime(10, 0, 0));
const QDateTime Day2(QDate(2026, 12, 2), QTime(0, 0, 0));
const QDateTime Day3(QDate(2026, 12, 3), QTime(8, 30, 15));

// Turns a list of expected ids into the JSON array the read-back script returns, so the two can be
// compared directly.
QJsonArray ints(const QList<int> &values)
{
    QJsonArray a;
    for (int v : values)
        a.append(v);
    return a;
}

} // namespace

void TestCliExport::init()
{
    m_config = std::make_unique<TempConfig>();
    m_host = std::make_unique<NullHost>();
    m_dataModule = std::make_unique<DataModule>(*m_host);
    StartDatabase(*m_dataModule, ReadDatabaseSettings());
    QVERIFY(m_dataModule->isOpen());

    // Two devices; tag row 3 belongs to the second one. Tag id 99 has no row.
    QVERIFY(m_dataModule->SqlExec(QStringLiteral("INSERT INTO device (serino, caption, cloud_key) VALUES (?, ?, ?)"),
                          {QStringLiteral("S1"), QStringLiteral("Kazan"), QStringLiteral("k1")}));
    QVERIFY(m_dataModule->SqlExec(QStringLiteral("INSERT INTO device (serino, caption, cloud_key) VALUES (?, ?, ?)"),
                          {QStringLiteral("S2"), QStringLiteral("Depo"), QStringLiteral("k2")}));
    // The tag rows get ids 1, 2 and 3 in this order; id 3 is the second device's tag with pid 1.
    const QList<QVariantList> tags = {{1, 1, QStringLiteral("Sıcaklık")},
                                      {1, 2, QStringLiteral("Basınç")},
                                      {2, 1, QStringLiteral("Şebeke İğne")}};
    for (const QVariantList &t : tags)
        QVERIFY(
            m_dataModule->SqlExec(QStringLiteral("INSERT INTO tags (device_id, pid, caption) VALUES (?, ?, ?)"), t));

    // The fixture's ids 1 to 5 have growing times, with cloud statuses 0, 1, 2, 0, 1. An invalid
    // QVariant value is stored as NULL.
    insertRecord(1, 1, Day1, 21.5, 0);                // id 1
    insertRecord(1, 2, Day1.addSecs(60), 1013.25, 1); // id 2
    insertRecord(2, 3, Day2, -4.0, 2);                // id 3
    insertRecord(2, 99, Day3, QVariant(), 0);         // id 4: no tag row, no value
    insertRecord(1, 1, Day3.addSecs(1), 22.0, 1);     // id 5
}

void TestCliExport::cleanup()
{
    m_dataModule.reset();
    m_host.reset();
    m_config.reset();
}

void TestCliExport::insertRecord(int device, int tag, const QDateTime &time, const QVariant &value,
                                 const QVariant &status)
{
    // pid is always 1 and the retry count and memory address are 0; the time is stored in
    // DateText's storage form.
    QVERIFY(m_dataModule->SqlExec(
        QStringLiteral("INSERT INTO data (data_time, device_id, tag_id, pid, data, status_cloud, "
                       "cloud_trycount, memory_address) VALUES (?, ?, ?, ?, ?, ?, 0, 0)"),
        {DateText::storageText(time), device, tag, 1, value, status}));
}

// The export arguments follow "--config-dir <folder> export". The working directory is that
// folder, so a relative name such as rapor.xls lands where m_config->file finds it. The run is
// allowed 60 s.
TestCliExport::Result TestCliExport::runCli(const QStringList &args, const QStringList &environment)
{
    const QString folder = m_config->path();
    return RunProgram(QStringLiteral(VR30_CLI_PATH), QStringList{"--config-dir", folder, "export"} + args,
                      60000, [environment, folder](QProcess &p) {
                          WithEnvironment(environment)(p);
                          p.setWorkingDirectory(folder);
                      });
}

QJsonObject TestCliExport::readByXlrd(const QString &path, const QString &mode)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {qEnvironmentVariable("VR30_TEST_SOURCE_DIR") + QStringLiteral("/tests/export/read_xls.py"), path,
             mode});
    // On a timeout or a non-zero exit the script's error output is logged and an empty object
    // returned, so the caller's comparisons fail instead of reading garbage.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return QJsonObject();
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// "--limit 0" writes every row: the header plus the five fixture records gives six rows of cells.
void TestCliExport::writesTheDataView()
{
    // The chosen name's extension gives way to .xls.
    const Result r = runCli({QStringLiteral("rapor.txt"), QStringLiteral("--limit"), QStringLiteral("0")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QString path = m_config->file(QStringLiteral("rapor.xls"));
    QVERIFY(r.out.contains(path));
    QVERIFY(!QFile::exists(m_config->file(QStringLiteral("rapor.txt"))));

    const QJsonObject book = readByXlrd(path, QStringLiteral("cells"));
    QCOMPARE(book[QLatin1String("warnings")].toString(), QString());
    const QJsonArray cells = book[QLatin1String("sheets")][0][QLatin1String("cells")].toArray();
    QCOMPARE(cells.size(), 6);
    QCOMPARE(cells[0].toArray(),
             QJsonArray({QJsonArray{"text", "ID"}, QJsonArray{"text", "Date"}, QJsonArray{"text", "Device"}, QJsonArray{"text", "Tag"},
                         QJsonArray{"text", "Value"}, QJsonArray{"text", "Cloud"}}));
    // Newest first.
    QCOMPARE(cells[1].toArray()[0].toArray(), QJsonArray({"number", 5}));
    // The date cell carries its date parts; 08:30:16 is id 5's Day3 plus one second.
    QCOMPARE(cells[1].toArray()[1].toArray()[2].toArray(), QJsonArray({2026, 12, 3, 8, 30, 16}));
    // Two devices: each row names its own.
    QCOMPARE(cells[1].toArray()[2].toArray(), QJsonArray({"text", "Kazan"}));
    QCOMPARE(cells[1].toArray()[3].toArray(), QJsonArray({"text", "Sıcaklık"}));
    QCOMPARE(cells[1].toArray()[5].toArray(), QJsonArray({"text", "Gönderildi"}));

    // Row 2 is id 4: tag id 99 has no tag row and its value is NULL, so both cells are empty, and
    // status 0 reads "Gönderilmedi".
    QCOMPARE(cells[2].toArray()[3].toArray()[0].toString(), QStringLiteral("empty")); // tag row missing
    QCOMPARE(cells[2].toArray()[4].toArray()[0].toString(), QStringLiteral("empty")); // NULL value
    QCOMPARE(cells[2].toArray()[5].toArray(), QJsonArray({"text", "Gönderilmedi"}));

    // Row 3 is id 3, the second device's record, with status 2 shown as "Hata! Gönderilemedi".
    QCOMPARE(cells[3].toArray()[0].toArray(), QJsonArray({"number", 3}));
    QCOMPARE(cells[3].toArray()[1].toArray()[2].toArray(), QJsonArray({2026, 12, 2, 0, 0, 0}));
    QCOMPARE(cells[3].toArray()[2].toArray(), QJsonArray({"text", "Depo"}));
    QCOMPARE(cells[3].toArray()[3].toArray(), QJsonArray({"text", "Şebeke İğne"}));
    QCOMPARE(cells[3].toArray()[4].toArray(), QJsonArray({"number", -4}));
    QCOMPARE(cells[3].toArray()[5].toArray(), QJsonArray({"text", "Hata! Gönderilemedi"}));

    QCOMPARE(cells[4].toArray()[3].toArray(), QJsonArray({"text", "Basınç"}));
    QCOMPARE(cells[4].toArray()[4].toArray(), QJsonArray({"number", 1013.25}));
    QCOMPARE(cells[5].toArray()[1].toArray()[2].toArray(), QJsonArray({2026, 12, 1, 10, 0, 0}));
}

// A status the program never writes (NULL, from another tool) reads as the
// window and the cloud sender take it: not sent.
void TestCliExport::cloudStatusWithoutValueIsNotSent()
{
    // At Day3 plus two seconds, id 6 is the newest record, so "--limit 1" writes it alone after
    // the header.
    insertRecord(1, 1, Day3.addSecs(2), 7.0, QVariant()); // id 6
    const Result r = runCli({QStringLiteral("rapor.xls"), QStringLiteral("--limit"), QStringLiteral("1")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QJsonArray cells =
        readByXlrd(m_config->file(QStringLiteral("rapor.xls")),
                   QStringLiteral("cells"))[QLatin1String("sheets")][0][QLatin1String("cells")]
            .toArray();
    QCOMPARE(cells.size(), 2);
    QCOMPARE(cells[1].toArray()[0].toArray(), QJsonArray({"number", 6}));
    QCOMPARE(cells[1].toArray()[5].toArray(), QJsonArray({"text", "Gönderilmedi"}));
}

void TestCliExport::filtersSelectTheRows_data()
{
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QList<int>>("ids");

    // Without --limit, all five fixture records fit under the default limit, newest first.
    QTest::newRow("none: the default limit") << QStringList{} << QList<int>{5, 4, 3, 2, 1};
    QTest::newRow("limit") << QStringList{"--limit", "2"} << QList<int>{5, 4};
    QTest::newRow("device") << QStringList{"--device", "2"} << QList<int>{4, 3};
    // --tag selects by the record's tag id: ids 1 and 5 carry tag 1.
    QTest::newRow("tag, = form") << QStringList{"--tag=1"} << QList<int>{5, 1};
    // The range runs from Day2's midnight (id 3) to the end of Day3 (ids 4 and 5), leaving out
    // both Day1 records.
    QTest::newRow("the second date takes its whole day")
        << QStringList{"--from", "2026-12-02", "--to", "2026-12-03"} << QList<int>{5, 4, 3};
    QTest::newRow("one day, from its midnight to the next")
        << QStringList{"--from", "2026-12-03", "--to", "2026-12-03"} << QList<int>{5, 4};
    // Only an upper date: everything up to the end of 2026-12-02, so ids 3, 2 and 1.
    QTest::newRow("second date only") << QStringList{"--to", "2026-12-02"} << QList<int>{3, 2, 1};
    // Only status 1 counts as sent: ids 5 and 2 are dropped, while status 2 (id 3) and status 0
    // stay.
    QTest::newRow("hide sent") << QStringList{"--hide-sent"} << QList<int>{4, 3, 1};
    // A filter that matches nothing still exits 0 and writes a workbook with no ids.
    QTest::newRow("nothing matches") << QStringList{"--device", "7"} << QList<int>{};
}

void TestCliExport::filtersSelectTheRows()
{
    QFETCH(QStringList, filters);
    QFETCH(QList<int>, ids);

    // The name "view" has no extension and is written as view.xls.
    const Result r = runCli(QStringList{QStringLiteral("view")} + filters);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QJsonObject book = readByXlrd(m_config->file(QStringLiteral("view.xls")), QStringLiteral("ids"));
    QCOMPARE(book[QLatin1String("sheets")][0][QLatin1String("ids")].toArray(), ints(ids));
}

// A download reads the logger newest first, so the oldest readings get the
// highest ids: the view and its limit go by the reading's time.
void TestCliExport::newestReadingFirst()
{
    // The new ids are higher than the fixture's but the readings are older. id 8 ties with id 5 on
    // time and comes first, so ties go by id, highest first.
    insertRecord(1, 2, Day1.addDays(-2), 1.0, 0); // id 6, the oldest reading
    insertRecord(1, 2, Day1.addDays(-3), 2.0, 0); // id 7, older still
    insertRecord(1, 1, Day3.addSecs(1), 3.0, 0);  // id 8, the same second as id 5
    const Result all = runCli({QStringLiteral("all.xls"), QStringLiteral("--limit=0")});
    QVERIFY2(all.exitCode == 0, qPrintable(all.err));
    QCOMPARE(readByXlrd(m_config->file(QStringLiteral("all.xls")),
                        QStringLiteral("ids"))[QLatin1String("sheets")][0][QLatin1String("ids")]
                 .toArray(),
             ints({8, 5, 4, 3, 2, 1, 6, 7}));
    // "--limit 3" keeps the three newest by time, 8, 5 and 4, not the highest ids 8, 7 and 6.
    const Result newest = runCli({QStringLiteral("newest.xls"), QStringLiteral("--limit"), QStringLiteral("3")});
    QVERIFY2(newest.exitCode == 0, qPrintable(newest.err));
    QCOMPARE(readByXlrd(m_config->file(QStringLiteral("newest.xls")),
                        QStringLiteral("ids"))[QLatin1String("sheets")][0][QLatin1String("ids")]
                 .toArray(),
             ints({8, 5, 4}));
}

// `count` records of device 1, tag 2, one a second from Day3 on (after every
// record of the fixture, so ids and times grow together), in one transaction.
bool TestCliExport::insertSeconds(int count)
{
    // One transaction keeps tens of thousands of inserts to a single commit.
    QSqlDatabase db = m_dataModule->database();
    QSqlQuery q(db);
    if (!db.transaction() ||
        !q.prepare(QStringLiteral("INSERT INTO data (data_time, device_id, tag_id, pid, data, status_cloud, "
                                  "cloud_trycount, memory_address) VALUES (?, 1, 2, 2, ?, 0, 0, 0)")))
        return false;
    for (int i = 0; i < count; ++i) {
        // The first record is at Day3 plus two seconds, 08:30:17, so each new id is newer than id
        // 5 and the one before it.
        q.bindValue(0, DateText::storageText(Day3.addSecs(2 + i)));
        q.bindValue(1, i * 0.25);
        if (!q.exec())
            return false;
    }
    return db.commit();
}

void TestCliExport::viewLongerThanASheet()
{
    // 65600 new records plus the five fixture records make 65605 rows, more than an .xls sheet's
    // 65536, so the view goes on to a second sheet with its own header.
    const int extra = 65600;
    QVERIFY(insertSeconds(extra));
    const Result r = runCli({QStringLiteral("all.xls"), QStringLiteral("--limit=0")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QJsonObject book = readByXlrd(m_config->file(QStringLiteral("all.xls")), QStringLiteral("ids"));
    const QJsonArray sheets = book[QLatin1String("sheets")].toArray();
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(sheets[1][QLatin1String("header")].toArray(),
             QJsonArray({"ID", "Date", "Device", "Tag", "Value", "Cloud"}));
    // Every id once, highest first, across both sheets.
    int expected = 5 + extra;
    for (const QJsonValue &sheet : sheets) {
        for (const QJsonValue &id : sheet[QLatin1String("ids")].toArray()) {
            if (id.toInt() != expected)
                QFAIL(qPrintable(QStringLiteral("id %1 where %2 was due").arg(id.toInt()).arg(expected)));
            --expected;
        }
    }
    QCOMPARE(expected, 0);
}

void TestCliExport::badArgumentsAndUnwritableFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // Argument errors exit with 2 and a failure to write exits with 1. Each message is only
    // required as a substring of standard error.
    QTest::newRow("no file") << QStringList{"--limit", "0"} << 2 << "the file to write is missing";
    QTest::newRow("two files") << QStringList{"a", "b"} << 2 << "one file only";
    QTest::newRow("device not a number") << QStringList{"a", "--device", "x"} << 2 << "--device";
    QTest::newRow("negative limit") << QStringList{"a", "--limit", "-1"} << 2 << "--limit";
    QTest::newRow("bad date") << QStringList{"a", "--from", "01.12.2026"} << 2 << "yyyy-MM-dd";
    QTest::newRow("value missing") << QStringList{"a", "--to"} << 2 << "--to";
    QTest::newRow("unknown option") << QStringList{"a", "--fast"} << 2 << "--fast";
    QTest::newRow("folder missing") << QStringList{"missing/out.xls"} << 1 << "missing/out.xls";
}

void TestCliExport::badArgumentsAndUnwritableFile()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    // The folder listing before and after shows that a failed run leaves no file behind, not even
    // a partial one.
    const QStringList before = QDir(m_config->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const Result r = runCli(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(QDir(m_config->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

void TestCliExport::fullDiskIsNamed()
{
    FullDisk disk(256);
    if (!disk.ready())
        QSKIP("a small tmpfs could not be mounted: that needs root (and CAP_SYS_ADMIN in a container)");
    const QString path = disk.file(QStringLiteral("rapor.xls"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the previous export");
    }
    // A workbook of a few hundred kilobytes on a disk that runs full part-way.
    QVERIFY(insertSeconds(5000));
    QVERIFY(disk.fill(64));

    const Result r = runCli({path, QStringLiteral("--limit=0")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(path) && r.err.contains("No space left on device"), qPrintable(r.err));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the previous export"));
    // Only the filler and the untouched old file remain, so no leftover written file stays on the
    // full disk.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{".filler", "rapor.xls"}));
}

// Every row of the file, read by Python's csv module, equals its record in
// the database: under a locale that writes decimals with a comma, with tag
// captions that need quoting, and more rows than one buffer holds.
void TestCliExport::csvReadsBackAsTheDatabase()
{
    // Caption of tag id 2 with a comma, quotes and a newline, which the CSV must quote for a
    // strict reader to split it right.
    QVERIFY(m_dataModule->SqlExec(QStringLiteral("UPDATE tags SET caption=? WHERE id=2"),
                          {QStringLiteral("Basınç, \"üst\"\nhat")}));
    QVERIFY(insertSeconds(20000));
    // The upper-case .CSV name is written as rapor.csv. The German locale would print decimals
    // with a comma, yet Python's float() must parse every value.
    const Result r = runCli({QStringLiteral("rapor.CSV"), QStringLiteral("--limit=0")},
                            {QStringLiteral("LC_ALL=de_DE.UTF-8"), QStringLiteral("LANG=de_DE.UTF-8")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QString path = m_config->file(QStringLiteral("rapor.csv"));
    QVERIFY2(r.out.contains(path), qPrintable(r.out));

    QProcess python;
    // The strict csv reader fails on bad quoting. Ids become ints, and values become floats, or
    // None when the cell is empty.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f, strict=True))
print(json.dumps([rows[0]] + [[int(r[0]), r[1], r[2], r[3], float(r[4]) if r[4] else None, r[5]] for r in rows[1:]]))
)"),
                                                      path});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    QCOMPARE(rows[0].toArray(), QJsonArray({"ID", "Date", "Device", "Tag", "Value", "Cloud"}));

    // Tag ids are looked up among the record's own device's tags only.
    QHash<QPair<int, int>, QString> captions;
    QSqlQuery tags(m_dataModule->database());
    QVERIFY(tags.exec(QStringLiteral("SELECT device_id, id, caption FROM tags")));
    while (tags.next())
        captions.insert({tags.value(0).toInt(), tags.value(1).toInt()}, tags.value(2).toString());
    QSqlQuery data(m_dataModule->database());
    // Same order as the export: time descending, then id descending.
    QVERIFY(data.exec(QStringLiteral("SELECT data.id, data_time, tag_id, data, status_cloud, device_id, device.caption "
                                     "FROM data INNER JOIN device ON device.id=data.device_id "
                                     "ORDER BY data_time DESC, data.id DESC")));
    int row = 1;
    while (data.next()) {
        const QJsonArray got = rows[row].toArray();
        const QString where = QStringLiteral("record %1").arg(data.value(0).toInt());
        QVERIFY2(got[0].toInt() == data.value(0).toInt(), qPrintable(where));
        // The stored 'yyyy-MM-dd HH:mm:ss' in its ISO 8601 form.
        QVERIFY2(got[1].toString() == data.value(1).toString().replace(QLatin1Char(' '), QLatin1Char('T')),
                 qPrintable(where + QStringLiteral(": ") + got[1].toString()));
        QVERIFY2(got[2].toString() == data.value(6).toString(), qPrintable(where));
        QVERIFY2(got[3].toString() == captions.value({data.value(5).toInt(), data.value(2).toInt()}),
                 qPrintable(where));
        if (data.value(3).isNull())
            QVERIFY2(got[4].isNull(), qPrintable(where));
        else
            QVERIFY2(got[4].toDouble() == data.value(3).toDouble(), qPrintable(where));
        // Status 1 and 2 have their own words; 0 and NULL both read "Gönderilmedi".
        QVERIFY2(got[5].toString() == (data.value(4).toInt() == 1   ? QStringLiteral("Gönderildi")
                                       : data.value(4).toInt() == 2 ? QStringLiteral("Hata! Gönderilemedi")
                                                                    : QStringLiteral("Gönderilmedi")),
                 qPrintable(where));
        ++row;
    }
    QCOMPARE(row, rows.size());
    // 1 header + 5 fixture records + 20000 inserted = 20006.
    QCOMPARE(row, 20006);
}

void TestCliExport::csvOnAFullDisk()
{
    FullDisk disk(256);
    if (!disk.ready())
        QSKIP("a small tmpfs could not be mounted: that needs root (and CAP_SYS_ADMIN in a container)");
    const QString path = disk.file(QStringLiteral("rapor.csv"));
    QVERIFY(insertSeconds(5000));
    QVERIFY(disk.fill(64));
    const Result r = runCli({path, QStringLiteral("--limit=0")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(path) && r.err.contains("No space left on device"), qPrintable(r.err));
    // With no earlier file, a failed CSV write leaves only the filler.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{".filler"});
}

// Three loggers store a record at the same time with the same value: only
// the device tells the rows apart. One device's file is the one it always was.
void TestCliExport::devicesWithTheSameTimeAndValue_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("lines");
    // The lower date keeps only the three records added by the test, ids 6 to 8, all at 2027-01-05
    // 08:00.
    const QStringList newest{"--from", "2027-01-05"};
    // With every device the rows differ only in the Device column and are ordered by id, highest
    // first.
    QTest::newRow("every device: a Device column")
        << QStringList{"rapor.csv"} + newest
        << QStringList{"ID,Date,Device,Tag,Value,Cloud", "8,2027-01-05T08:00:00,Su,Sıcaklık,5.5,Gönderilmedi",
                       "7,2027-01-05T08:00:00,Depo,Şebeke İğne,5.5,Gönderilmedi",
                       "6,2027-01-05T08:00:00,Kazan,Sıcaklık,5.5,Gönderilmedi"};
    // Filtered to one device, the CSV has no Device column.
    QTest::newRow("one device: as before")
        << QStringList{"rapor.csv", "--device", "3"} + newest
        << QStringList{"ID,Date,Tag,Value,Cloud", "8,2027-01-05T08:00:00,Sıcaklık,5.5,Gönderilmedi"};
    // The wide form has one row per time. Kazan: Basınç has no reading at 08:00, so its cell is
    // empty.
    QTest::newRow("wide, every device: a column per device and tag")
        << QStringList{"rapor.csv", "--wide"} + newest
        << QStringList{"Date,Depo: Şebeke İğne,Kazan: Sıcaklık,Kazan: Basınç,Su: Sıcaklık",
                       "2027-01-05T08:00:00,5.5,5.5,,5.5"};
    QTest::newRow("wide, one device: as before")
        << QStringList{"rapor.csv", "--wide", "--device", "3"} + newest
        << QStringList{"Date,Sıcaklık", "2027-01-05T08:00:00,5.5"};
}

void TestCliExport::devicesWithTheSameTimeAndValue()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, lines);
    // The third device gets id 3 and its tag gets id 4.
    QVERIFY(m_dataModule->SqlExec(QStringLiteral("INSERT INTO device (serino, caption) VALUES ('S3', 'Su')")));
    QVERIFY(m_dataModule->SqlExec(QStringLiteral("INSERT INTO tags (device_id, pid, caption) VALUES (3, 1, ?)"),
                                  {QStringLiteral("Sıcaklık")}));
    const QDateTime same(QDate(2027, 1, 5), QTime(8, 0));
    insertRecord(1, 1, same, 5.5, 0); // id 6
    insertRecord(2, 3, same, 5.5, 0); // id 7
    insertRecord(3, 4, same, 5.5, 0); // id 8

    const Result r = runCli(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QFile file(m_config->file(QStringLiteral("rapor.csv")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Lines end in CRLF, the last one included.
    QCOMPARE(QString::fromUtf8(file.readAll()), lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));

    // The workbook carries the same columns.
    if (args.contains(QStringLiteral("--wide")))
        return;
    // The same arguments go to an .xls run, with only the file name swapped.
    QVERIFY2(runCli(QStringList{QStringLiteral("rapor.xls")} + args.mid(1)).exitCode == 0, "xls");
    const QJsonArray cells = readByXlrd(m_config->file(QStringLiteral("rapor.xls")),
                                        QStringLiteral("cells"))[QLatin1String("sheets")][0][QLatin1String("cells")]
                                 .toArray();
    QCOMPARE(cells.size(), lines.size());
    for (int row = 0; row < lines.size(); ++row) {
        const QStringList expected = lines[row].split(QLatin1Char(','));
        const QJsonArray got = cells[row].toArray();
        QCOMPARE(got.size(), expected.size());
        // The text columns: the captions and the cloud words.
        for (int column = 2; column < expected.size() - 2; ++column)
            QCOMPARE(got[column].toArray()[1].toString(), expected[column]);
    }
}

void TestCliExport::limitThatCutsRowsIsNamed_data()
{
    QTest::addColumn<int>("extra"); // records beyond the fixture's five
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("warning"); // empty: standard error stays empty

    const QString none;
    // 19995 + 5 = 20000 rows, of which the default limit writes 10000.
    QTest::newRow("the default limit, csv")
        << 19995 << QStringList{"rapor.csv"} << "10000 of 20000 rows written; --limit 0 writes all\n";
    QTest::newRow("xls") << 0 << QStringList{"rapor.xls", "--limit", "3"}
                         << "3 of 5 rows written; --limit 0 writes all\n";
    // The total counts the filtered view only: device 1 has ids 1, 2 and 5.
    QTest::newRow("counted under the filters") << 0 << QStringList{"rapor.csv", "--device", "1", "--limit=2"}
                                               << "2 of 3 rows written; --limit 0 writes all\n";
    // A limit equal to or larger than the view cuts nothing, so standard error stays empty.
    QTest::newRow("limit as large as the view") << 0 << QStringList{"rapor.csv", "--limit", "5"} << none;
    QTest::newRow("limit larger than the view") << 0 << QStringList{"rapor.xls", "--limit", "6"} << none;
    QTest::newRow("no limit") << 20 << QStringList{"rapor.csv", "--limit", "0"} << none;
}

// A limit that left rows out says how many on standard error; standard
// output keeps its one line naming the file.
void TestCliExport::limitThatCutsRowsIsNamed()
{
    QFETCH(int, extra);
    QFETCH(QStringList, args);
    QFETCH(QString, warning);
    if (extra)
        QVERIFY(insertSeconds(extra));
    const Result r = runCli(args);
    QCOMPARE(r.exitCode, 0);
    // Standard error must match the warning exactly, so no other text may appear there.
    QCOMPARE(r.err, warning);
    // Standard output is exactly one line, beginning with "Wrote ".
    QVERIFY2(r.out.startsWith("Wrote ") && r.out.count('\n') == 1, qPrintable(r.out));
}

QTEST_GUILESS_MAIN(TestCliExport)
#include "test_cli_export.moc"
