/*
 * Runs the built vr30-cli status command as a child process against a database of each engine,
 * SQLite and MariaDB, and checks its three output forms and the exit status of --max-age. Fixture
 * makes a temporary configuration, writes the database settings and opens a DataModule as the
 * program's start does. It then inserts devices and records with SQL and download state through
 * DownloadStateStore. seedThreeDevices fills three devices and returns the tab-separated lines the
 * report should print for them; report checks them directly and terminalAndJson uses them as the
 * reference for the columnar and JSON forms. status runs the program with standard output on a
 * pipe, statusOnTerminal with it on a pseudo-terminal.
 */
#include "DbEngines.h"
#include "RecordingHost.h"
#include "TempConfig.h"

#include "database/DateText.h"
#include "database/DataModule.h"
#include "database/Startup.h"
#include "download/DownloadState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <cerrno>
#include <pty.h>
#include <unistd.h>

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
    void terminalAndJson_data();
    void terminalAndJson();

private:
    struct Fixture;
    static QStringList seedThreeDevices(Fixture &f);
    // exitCode stays -1 when the program does not finish in time or ends by a crash, and then out
    // and err stay empty.
    struct Result
    {
        int exitCode = -1;
        QString out;
        QString err;
    };
    static Result status(const TempConfig &config, const QStringList &args);
    // Standard output on the slave side of a pseudo-terminal, as a shell gives it.
    static Result statusOnTerminal(const TempConfig &config, const QStringList &args);
};

namespace {
// The twelve column names, in order: the first line of every tab-separated report and the names
// that head the terminal's columns.
const QString Header =
    QStringLiteral("device\tname\tserial\tlast_connection\tnewest_record\trecords\tnot_sent\t"
                   "given_up\tlast_download\tlast_success\tlast_outcome\tgap");

// last_download and last_success are kept in UTC but printed in local time, so the expected text
// converts them; e.g. 09:00:05 UTC reads 10:00:05 where the zone is UTC+1.
QString localText(const QDateTime &utc)
{
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
} // namespace

// A fresh database of the row's engine, opened as the program's start opens it.
struct TestCliStatus::Fixture
{
    // The engine is the one named in the current data row.
    Fixture()
        : db(DbEngines::currentEngine())
    {}

    // False when the row's engine has no usable database; otherwise the settings are written to
    // the folder, read back and used to open the DataModule.
    bool start()
    {
        if (!db.ready())
            return false;
        db.writeDbIni();
        StartDatabase(dataModule, ReadDatabaseSettings());
        return dataModule.isOpen();
    }

    int addDevice(const QString &caption, const QString &serial, const QString &lastConnection)
    {
        // Rows are inserted through the test's own connection from db.check(), not through the
        // DataModule.
        QSqlQuery q(db.check());
        q.prepare(QStringLiteral("INSERT INTO device (serino, caption, lastconnection) VALUES (?, ?, ?)"));
        q.addBindValue(serial);
        q.addBindValue(caption);
        // An empty text is stored as NULL, which the report shows as "-" (the Fresh device).
        q.addBindValue(lastConnection.isEmpty() ? QVariant() : QVariant(lastConnection));
        if (!q.exec())
            qWarning() << q.lastError().text();
        return q.lastInsertId().toInt();
    }

    // `count` records of the device in one cloud status, one minute apart up to `newest`.
    void addRecords(int device, int count, int statusCloud, const QDateTime &newest)
    {
        // Prepared once and rebound on each pass; e.g. count 3 with newest 08:45 stores 08:45,
        // 08:44 and 08:43.
        QSqlQuery q(db.check());
        q.prepare(QStringLiteral("INSERT INTO data (data_time, device_id, tag_id, pid, data, status_cloud, "
                                 "cloud_trycount, memory_address) VALUES (?, ?, 1, 1, 2.5, ?, 0, ?)"));
        for (int i = 0; i < count; ++i) {
            // DateText::storageText gives the form the program stores times in, for either engine.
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
        // The state goes through the program's own store, so the table is written just as a
        // download would write it; the result reports whether the save worked.
        return DownloadStateStore(dataModule).save(state);
    }

    TempConfig config;
    DbEngines::TestDatabase db;
    RecordingHost host;
    // Declared after host, which it is given, so host is built before it and destroyed after it.
    DataModule dataModule{host};
};

TestCliStatus::Result TestCliStatus::status(const TempConfig &config, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(VR30_CLI), QStringList{"--config-dir", config.path(), "status"} + args);
    Result r;
    if (!p.waitForFinished(30000))
        return r;
    // A crash counts as -1, so a test cannot mistake it for a real exit code.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Three devices as downloads and sends leave them: records in every cloud
// status, a failed download after an earlier success with a gap, a device of
// the time before download_state, and one without records. Returns their
// expected lines of the tab-separated report (none when seeding failed).
QStringList TestCliStatus::seedThreeDevices(Fixture &f)
{
    // newest has no zone given and is stored as plain text, so it comes back unchanged as
    // "2026-12-10 08:45:00"; run and success are UTC and print converted.
    const QDateTime newest(QDate(2026, 12, 10), QTime(8, 45, 0));
    const QDateTime run(QDate(2026, 12, 10), QTime(9, 0, 5), Qt::UTC);
    const QDateTime success(QDate(2026, 12, 9), QTime(21, 30, 0), Qt::UTC);
    const QString gap = QStringLiteral("possible gap between 2026-12-01 10:00:00 and 2026-12-03 06:00:00");

    // Records in every cloud status, the last download failed after an earlier success, a gap.
    const int roof = f.addDevice(QStringLiteral("Roof\tNorth"), QStringLiteral("R-17"),
                                 QStringLiteral("2026-12-10 10:00:05"));
    // 3 unsent (status 0), 4 with status 1 and 2 given up (status 2) make records 9, not_sent 3
    // and given_up 2; the other batches are days older, so newest stays the newest record.
    f.addRecords(roof, 3, 0, newest);
    f.addRecords(roof, 4, 1, newest.addDays(-1));
    f.addRecords(roof, 2, 2, newest.addDays(-2));
    if (!f.addState(roof, run, success, QStringLiteral("Failed: Cannot read latest memory address"), gap))
        return {};
    // Downloaded before the downloads kept their state: no row there.
    const int cellar =
        f.addDevice(QStringLiteral("Cellar"), QStringLiteral("C-2"), QStringLiteral("2025-01-02 03:04:05"));
    // One record with status 1 gives records 1 and no unsent or given-up ones; with no state row,
    // the four download columns read "-".
    f.addRecords(cellar, 1, 1, QDateTime(QDate(2025, 1, 2), QTime(3, 0, 0)));
    // A device row without a record yet.
    const int fresh = f.addDevice(QStringLiteral("Fresh"), QStringLiteral("F-1"), QString());
    // No records, so newest_record is "-" and the counts are 0; last_success equals last_download.
    if (!f.addState(fresh, run, run, QStringLiteral("Completed: read 0 records, saved 0")))
        return {};

    // Lines come in the order the devices were added, which the comparisons require.
    return QStringList{} << QStringList{QString::number(roof),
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

void TestCliStatus::report_data()
{
    // Adds the engine column; each engine gets an empty and a seeded row.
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

    // An empty database still prints the header alone.
    QStringList expected{Header};
    if (!empty)
        expected << seedThreeDevices(f);

    const Result r = status(f.config, {});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // SkipEmptyParts drops the empty piece after the final line break.
    QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts), expected);
}

void TestCliStatus::maxAge_data()
{
    // Each row gives the devices, the --max-age value in hours, the expected exit code and the
    // devices that must be named as stale.
    DbEngines::addColumn();
    // Per device "name:hours since its last successful download", "-" for a
    // state without a success, "none" for no state row at all.
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QString>("maxAge");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("stale");

    for (const DbEngines::Engine engine : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        // 1 h and 20 h are both within 24, so the exit code is 0.
        DbEngines::newRow(engine, "all inside") << QStringList{"A:1", "B:20"} << "24" << 0 << QStringList{};
        DbEngines::newRow(engine, "one outside")
            << QStringList{"A:1", "B:30"} << "24" << 5 << QStringList{"B"};
        DbEngines::newRow(engine, "one never succeeded")
            << QStringList{"A:1", "B:-"} << "2" << 5 << QStringList{"B"};
        DbEngines::newRow(engine, "one without a state row")
            << QStringList{"A:1", "B:none"} << "2" << 5 << QStringList{"B"};
        // A fractional limit is accepted: the success one hour ago lies beyond half an hour.
        DbEngines::newRow(engine, "part of an hour") << QStringList{"A:1"} << "0.5" << 5 << QStringList{"A"};
        // With no device at all the check fails too, with exit 5 and its own message.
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
    // Taken once so every device's times are measured from the same moment.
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
    // Stale or not, standard output still carries the header and one line per device; the stale
    // list goes to standard error.
    QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts).size(), devices.size() + 1);
    for (const QString &d : std::as_const(devices)) {
        const QString name = d.section(':', 0, 0);
        // Each stale device is named as "(name, serial S-name"; a device within the limit must not
        // appear.
        QCOMPARE(r.err.contains(QStringLiteral("(") + name + QStringLiteral(", serial S-") + name),
                 stale.contains(name));
    }
    if (devices.isEmpty())
        QVERIFY2(r.err.contains(QStringLiteral("no device in the database")), qPrintable(r.err));
}

TestCliStatus::Result TestCliStatus::statusOnTerminal(const TempConfig &config, const QStringList &args)
{
    Result r;
    int master = -1;
    int slave = -1;
    // The parent gets the master end; the slave end becomes the child's standard output.
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return r;
    QProcess p;
    // Runs in the child after the fork and before the program starts, so only standard output is
    // the terminal and standard error stays a pipe.
    p.setChildProcessModifier([slave] { dup2(slave, STDOUT_FILENO); });
    p.start(QStringLiteral(VR30_CLI), QStringList{"--config-dir", config.path(), "status"} + args);
    const bool finished = p.waitForFinished(30000);
    ::close(slave);
    if (finished) {
        QByteArray out;
        char buffer[4096];
        for (;;) {
            // Reads again after EINTR and stops at end of file or any other error.
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                out.append(buffer, n);
            else if (!(n < 0 && errno == EINTR))
                break; // EIO once the child's side is closed and drained
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // The terminal turns each line break into CR LF.
        r.out = QString::fromUtf8(out).remove(QLatin1Char('\r'));
        // Standard error came through the ordinary pipe, so QProcess holds it.
        r.err = QString::fromUtf8(p.readAllStandardError());
    }
    ::close(master);
    return r;
}

// The same engine and empty or seeded rows as report_data.
void TestCliStatus::terminalAndJson_data()
{
    DbEngines::addColumn();
    QTest::addColumn<bool>("empty");
    for (const DbEngines::Engine engine : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        DbEngines::newRow(engine, QStringLiteral("empty database")) << true;
        DbEngines::newRow(engine, QStringLiteral("three devices")) << false;
    }
}

// The two other forms of the report carry what the tab-separated lines carry:
// on a terminal the same fields in columns under their names, with --json the
// same values typed for a script.
void TestCliStatus::terminalAndJson()
{
    QFETCH(bool, empty);
    Fixture f;
    DBENGINES_REQUIRE(f.db);
    QVERIFY(f.start());
    const QStringList lines = empty ? QStringList{} : seedThreeDevices(f);
    // Seeding failed if it gave back anything but three lines.
    QVERIFY(empty || lines.size() == 3);

    // On a terminal: a column starts where its name starts in the header, two
    // blanks at least between columns, counts right-aligned under their name's
    // column, no trailing blanks.
    const Result table = statusOnTerminal(f.config, {});
    QVERIFY2(table.exitCode == 0, qPrintable(table.err));
    const QStringList shown = table.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(shown.size(), lines.size() + 1);
    const QStringList names = Header.split('\t');
    QVector<int> start;
    for (const QString &name : names) {
        // A name counts only at the line's start or after two blanks and before a blank or the
        // end, so e.g. "records" inside "newest_record" is not taken for the records column.
        const QRegularExpression at(QStringLiteral("(^|  )") + name + QStringLiteral("( |$)"));
        const QRegularExpressionMatch m = at.match(shown[0]);
        QVERIFY2(m.hasMatch(), qPrintable(shown[0]));
        // Adds 2 when the match began at the two blanks; e.g. "device  name" gives "name" the
        // start 8.
        start.append(int(m.capturedStart() + (m.captured(1).isEmpty() ? 0 : 2)));
    }
    // The device id, records, not_sent and given_up columns are numbers and are right-aligned.
    const QList<int> numbers{0, 5, 6, 7};
    for (int row = 0; row < lines.size(); ++row) {
        const QString &line = shown[row + 1];
        QVERIFY2(!line.endsWith(' '), qPrintable(line));
        const QStringList fields = lines[row].split('\t');
        for (int c = 0; c < fields.size(); ++c) {
            const bool last = c + 1 == fields.size();
            // A column ends two blanks before the next one starts; e.g. device at 0 and name at 8
            // give width 6. The last column runs to the end of the line.
            const int width = last ? int(line.size()) - start[c] : start[c + 1] - 2 - start[c];
            const QString cell = line.mid(start[c], width);
            // A field longer than its column could not equal the padded text, so this also shows
            // nothing was cut short.
            const QString want =
                numbers.contains(c) ? fields[c].rightJustified(width) : fields[c].leftJustified(width);
            QVERIFY2(cell == want,
                     qPrintable(QStringLiteral("row %1, %2: \"%3\"").arg(row).arg(names[c], cell)));
            if (!last)
                QCOMPARE(line.mid(start[c + 1] - 2, 2), QStringLiteral("  "));
        }
    }

    // Piped, the same command keeps the tab-separated lines.
    const Result piped = status(f.config, {});
    // Without a terminal the program prints the tab-separated report, header included.
    QCOMPARE(piped.out.split('\n', Qt::SkipEmptyParts), QStringList{Header} + lines);

    // --json, on a terminal as well: an array of objects, one per line above.
    const Result json = statusOnTerminal(f.config, {"--json"});
    QVERIFY2(json.exitCode == 0, qPrintable(json.err));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.out.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + json.out));
    QVERIFY(document.isArray());
    const QJsonArray devices = document.array();
    QCOMPARE(devices.size(), lines.size());
    if (empty)
        return;
    const QJsonObject roof = devices[0].toObject();
    // QJsonObject keeps its keys sorted, so this checks which keys are present, not their order in
    // the output.
    QCOMPARE(QStringList(roof.keys()),
             QStringList({"device", "gap", "given_up", "last_connection", "last_download", "last_outcome",
                          "last_success", "name", "newest_record", "not_sent", "records", "serial"}));
    // The device id is a JSON number, not text.
    QCOMPARE(roof["device"], QJsonValue(lines[0].section('\t', 0, 0).toInt()));
    QCOMPARE(roof["name"], QJsonValue("Roof\tNorth")); // as stored: JSON has room for a tab
    QCOMPARE(roof["serial"], QJsonValue("R-17"));
    // The two stored times come without a zone, while last_download and last_success carry Z as
    // UTC.
    QCOMPARE(roof["last_connection"], QJsonValue("2026-12-10T10:00:05"));
    QCOMPARE(roof["newest_record"], QJsonValue("2026-12-10T08:45:00"));
    QCOMPARE(roof["records"], QJsonValue(9));
    QCOMPARE(roof["not_sent"], QJsonValue(3));
    QCOMPARE(roof["given_up"], QJsonValue(2));
    QCOMPARE(roof["last_download"], QJsonValue("2026-12-10T09:00:05Z"));
    QCOMPARE(roof["last_success"], QJsonValue("2026-12-09T21:30:00Z"));
    QCOMPARE(roof["last_outcome"], QJsonValue("Failed: Cannot read latest memory address"));
    QVERIFY(roof["gap"].toString().startsWith("possible gap between"));
    const QJsonObject cellar = devices[1].toObject();
    QCOMPARE(cellar["records"], QJsonValue(1));
    QCOMPARE(cellar["not_sent"], QJsonValue(0));
    // No state row means JSON null in all four download fields, where the table shows "-".
    for (const char *key : {"last_download", "last_success", "last_outcome", "gap"})
        QVERIFY2(cellar[QLatin1String(key)].isNull(), key);
    const QJsonObject fresh = devices[2].toObject();
    // A missing connection time and no records give null, while the record count is still 0.
    QVERIFY(fresh["last_connection"].isNull());
    QVERIFY(fresh["newest_record"].isNull());
    QCOMPARE(fresh["records"], QJsonValue(0));
}

// Runs the tests with a QCoreApplication and no GUI; the .moc include serves the Q_OBJECT class
// declared in this source file.
QTEST_GUILESS_MAIN(TestCliStatus)
#include "test_cli_status.moc"
