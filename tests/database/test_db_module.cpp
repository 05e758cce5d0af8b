// The data module's helpers on both engines: neutral results, the report of a
// failed statement (message box, then log row), the two switches, bound
// values, the start sequence.
#include "DbEngines.h"
#include "RecordingHost.h"
#include "TempConfig.h"

#include "database/DataModule.h"
#include "database/Startup.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTest>

using DbEngines::TestDatabase;

namespace {

// Returns the first column of the first row as an int, or -1 when the statement fails or yields no
// row, so a broken query can never pass for a count of 0.
int countRows(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Collects the message column of every log row in the order the engine returns them; the exec
// result is not checked, so a failing query gives an empty list.
QStringList logMessages(QSqlDatabase db)
{
    QStringList out;
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT message FROM log"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

// One engine's database, DB.ini written, and a connected data module.
struct Fixture
{
    // Builds the database for the engine of the current data row. If it is not ready, the
    // constructor returns early, leaving DBENGINES_REQUIRE in the test to skip. Otherwise it
    // writes DB.ini with the given keys and connects with connectDatabase rather than
    // StartDatabase, so the showerrors switch from the file stays in effect (startSequence shows
    // that StartDatabase turns boxes on).
    explicit Fixture(const QMap<QString, QString> &ini = {})
        : db(DbEngines::currentEngine())
        , dataModule(host)
    {
        if (!db.ready())
            return;
        db.writeDbIni(ini);
        dataModule.connectDatabase(ReadDatabaseSettings());
    }
    // Declared first, so it is constructed before db writes DB.ini and destroyed after everything
    // that reads it.
    TempConfig config;
    TestDatabase db;
    RecordingHost host;
    // Declared after host, so the host it is built with exists first and outlives it.
    DataModule dataModule;
};

class TestDbModule : public QObject
{
    Q_OBJECT

private slots:
    void neutralResults_data();
    void neutralResults();
    // addBothEngines gives the test one row per engine, so each of these slots runs once on SQLite
    // and once on MariaDB.
    void reportOrder_data() { DbEngines::addBothEngines(); }
    void reportOrder();
    void multiLineStatement_data() { DbEngines::addBothEngines(); }
    void multiLineStatement();
    void switches_data();
    void switches();
    void sqlLogRow_data() { DbEngines::addBothEngines(); }
    void sqlLogRow();
    void hostileValues_data();
    void hostileValues();
    void dateTimes_data() { DbEngines::addBothEngines(); }
    void dateTimes();
    void startSequence_data() { DbEngines::addBothEngines(); }
    void startSequence();
    void askYesNo();
};

void TestDbModule::neutralResults_data()
{
    DbEngines::addColumn();
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("fails");
    // Every case is added for both engines; fails marks the statements that must be reported.
    for (auto engine : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        DbEngines::newRow(engine, QStringLiteral("no row"))
            << QStringLiteral("SELECT serino FROM device WHERE id=-1") << false;
        DbEngines::newRow(engine, QStringLiteral("null value"))
            << QStringLiteral("SELECT lastconnection FROM device WHERE serino='null'") << false;
        DbEngines::newRow(engine, QStringLiteral("missing table"))
            << QStringLiteral("SELECT a FROM nosuch") << true;
        DbEngines::newRow(engine, QStringLiteral("syntax")) << QStringLiteral("SELEC 1") << true;
    }
}

// Runs one statement through all four helpers. SqlOpen tells only whether a row exists, while
// SqlInt, SqlString and SqlDateTime fall back to 0, an empty string and 1899-12-30 00:00 whether
// the row is missing, the value is null or the statement fails.
void TestDbModule::neutralResults()
{
    QFETCH(QString, sql);
    QFETCH(bool, fails);
    Fixture f({{QStringLiteral("showerrors"), QStringLiteral("1")},
               {QStringLiteral("sql_logerror"), QStringLiteral("1")}});
    DBENGINES_REQUIRE(f.db);
    QVERIFY(f.dataModule.isOpen());
    // A device row whose other columns are null.
    QVERIFY(f.dataModule.SqlExec(QStringLiteral("INSERT INTO device (serino) VALUES ('null')")));

    // Only the "null value" case names the device inserted above, so only there does SqlOpen see a
    // row.
    const bool nullRow = sql.contains(QLatin1String("'null'"));
    QCOMPARE(f.dataModule.SqlOpen(sql), nullRow);
    QCOMPARE(f.dataModule.SqlInt(sql), 0);
    QCOMPARE(f.dataModule.SqlString(sql), QString());
    QCOMPARE(f.dataModule.SqlDateTime(sql), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    // The null value counts as a row for SqlOpen but reads neutral.
    if (nullRow) {
        QVERIFY(f.host.messages.isEmpty());
        return;
    }
    // One report per helper call. For example, "missing table" goes through SqlOpen, SqlInt,
    // SqlString and SqlDateTime, which makes 4 boxes and, with sql_logerror on, 4 log rows.
    const int reports = fails ? 4 : 0;
    QCOMPARE(f.host.messages.size(), reports);
    QCOMPARE(countRows(f.db.check(), QStringLiteral("SELECT COUNT(*) FROM log")), reports);
}

void TestDbModule::reportOrder()
{
    Fixture f({{QStringLiteral("showerrors"), QStringLiteral("1")},
               {QStringLiteral("sql_logerror"), QStringLiteral("1")}});
    DBENGINES_REQUIRE(f.db);
    // Stays -1 if the hook never runs, so the check below then fails instead of passing by
    // default.
    int logRowsWhileBoxUp = -1;
    // The hook runs while the message is being shown; counting log rows at that moment shows
    // whether the log row is written before or after the box.
    f.host.onMessage = [&](const QString &) {
        logRowsWhileBoxUp = countRows(f.db.check(), QStringLiteral("SELECT COUNT(*) FROM log"));
    };

    // The bound value holds a single quote, and the statement text holds double quotes and a #.
    // The report fills the value in with its quote doubled, giving 'O''Brien'.
    QVERIFY(!f.dataModule.SqlExec(QStringLiteral("UPDATE nosuch SET caption='a \"b\" #c' WHERE serino=?"),
                          {QStringLiteral("O'Brien")}));
    const QString error = f.dataModule.lastError().databaseText();
    QVERIFY(!error.isEmpty());

    // The box: the statement with its value filled in, CR LF, then CR, then the error.
    const QString statement =
        QStringLiteral("UPDATE nosuch SET caption='a \"b\" #c' WHERE serino='O''Brien'");
    QCOMPARE(f.host.messages, QStringList{statement + QStringLiteral("\r\n\r") + error});
    QCOMPARE(logRowsWhileBoxUp, 0); // the box comes first, the log row after it

    // The log row: error, CR LF, statement, CR LF; quotes and # gone.
    QString cleaned = error + QStringLiteral("\r\n") + statement + QStringLiteral("\r\n");
    // The log row keeps the error first. Every ', " and # is stripped from both parts, so
    // 'O''Brien' ends up as OBrien and the caption loses its quotes and #.
    cleaned.remove(QLatin1Char('\'')).remove(QLatin1Char('"')).remove(QLatin1Char('#'));
    QCOMPARE(logMessages(f.db.check()), QStringList{cleaned});
    QSqlQuery q(f.db.check());
    QVERIFY(q.exec(QStringLiteral("SELECT caption, loglevel FROM log")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("SQL ERROR"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("ERROR"));
}

void TestDbModule::multiLineStatement()
{
    // Only showerrors is on, so exactly one box is expected and no log row.
    Fixture f({{QStringLiteral("showerrors"), QStringLiteral("1")}});
    DBENGINES_REQUIRE(f.db);
    // The lone \n becomes \r\n while the existing \r\n is not doubled, and the bound 7 is filled
    // in unquoted.
    QCOMPARE(f.dataModule.SqlString(QStringLiteral("SELECT serino\nFROM nosuch\r\nWHERE id=?"), {7}), QString());
    QCOMPARE(f.host.messages.size(), 1);
    QCOMPARE(f.host.messages[0], QStringLiteral("SELECT serino\r\nFROM nosuch\r\nWHERE id=7\r\n\r") +
                                     f.dataModule.lastError().databaseText());
}

void TestDbModule::switches_data()
{
    DbEngines::addColumn();
    QTest::addColumn<QString>("showerrors");
    QTest::addColumn<QString>("logerror");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<int>("rows");
    // boxes and rows are the expected counts for a single failed statement. "words" shows that
    // True and -1 both leave the switches off.
    for (auto engine : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        DbEngines::newRow(engine, QStringLiteral("both on")) << "1"
                                                             << "1" << 1 << 1;
        DbEngines::newRow(engine, QStringLiteral("box only")) << "1"
                                                              << "0" << 1 << 0;
        DbEngines::newRow(engine, QStringLiteral("log only")) << "0"
                                                              << "1" << 0 << 1;
        DbEngines::newRow(engine, QStringLiteral("both off")) << "0"
                                                              << "0" << 0 << 0;
        // Exactly "1" switches on.
        DbEngines::newRow(engine, QStringLiteral("words")) << "True"
                                                           << "-1" << 0 << 0;
    }
}

void TestDbModule::switches()
{
    QFETCH(QString, showerrors);
    QFETCH(QString, logerror);
    QFETCH(int, boxes);
    QFETCH(int, rows);
    Fixture f({{QStringLiteral("showerrors"), showerrors}, {QStringLiteral("sql_logerror"), logerror}});
    DBENGINES_REQUIRE(f.db);
    // One failing statement, so each expected count is either 0 or 1.
    QVERIFY(!f.dataModule.SqlExec(QStringLiteral("DELETE FROM nosuch")));
    QCOMPARE(f.host.messages.size(), boxes);
    QCOMPARE(countRows(f.db.check(), QStringLiteral("SELECT COUNT(*) FROM log")), rows);
}

void TestDbModule::sqlLogRow()
{
    Fixture f;
    DBENGINES_REQUIRE(f.db);
    // The computer name holds a quote and a # to show that pcname is not cleaned the way the
    // message is.
    qputenv("COMPUTERNAME", "PC'O#1");
    for (quint8 level : {quint8(0), quint8(1), quint8(2), quint8(3), quint8(9)})
        f.dataModule.SqlLog(QStringLiteral("Cap'tion"), QStringLiteral("it's \"x\" #%1").arg(level), level);
    // The environment is process-wide, so it is reset before any later test runs.
    qunsetenv("COMPUTERNAME");

    QSqlQuery q(f.db.check());
    QVERIFY(q.exec(QStringLiteral("SELECT loglevel, pcname, exename, caption, message, log_time FROM log")));
    QStringList levels;
    // The last 25 characters of the executable path, or the whole path if it is shorter; the check
    // after the loop confirms that length.
    const QString exe = QCoreApplication::applicationFilePath().right(25);
    while (q.next()) {
        levels << q.value(0).toString();
        // Only the message is cleaned; the other values are stored as they are.
        QCOMPARE(q.value(1).toString(), QStringLiteral("PC'O#1"));
        QCOMPARE(q.value(2).toString(), exe);
        QCOMPARE(q.value(3).toString(), QStringLiteral("Cap'tion"));
        // "it's \"x\" #0" loses its quote, double quotes and #, and becomes "its x 0".
        QVERIFY(q.value(4).toString().startsWith(QLatin1String("its x ")));
        // log_time is filled in at insert time, so it must lie within a minute of now.
        QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(q.value(5).toDateTime())) < 60);
    }
    QCOMPARE(levels, (QStringList{"NORMAL", "WARNING", "ERROR", "SYSTEM", "NORMAL"}));
    QCOMPARE(exe.size(), qMin(25, int(QCoreApplication::applicationFilePath().size())));
}

void TestDbModule::hostileValues_data()
{
    DbEngines::addColumn();
    QTest::addColumn<QString>("text");
    const QString turkish = QStringLiteral("ıİğĞşŞçÇöÖüÜ");
    // The 12 letters are repeated until there are at least 75 (7 × 12 = 84), then cut to exactly
    // 75, the width of caption.
    QString seventyFive;
    while (seventyFive.size() < 75)
        seventyFive += turkish;
    seventyFive.truncate(75);
    for (auto engine : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        DbEngines::newRow(engine, QStringLiteral("quote")) << QStringLiteral("O'Brien");
        DbEngines::newRow(engine, QStringLiteral("injection")) << QStringLiteral("x'); DROP TABLE data; --");
        DbEngines::newRow(engine, QStringLiteral("double quote and hash")) << QStringLiteral("a\"b#c");
        DbEngines::newRow(engine, QStringLiteral("backslash")) << QStringLiteral("C:\\new\\x\\'");
        DbEngines::newRow(engine, QStringLiteral("turkish")) << turkish;
        DbEngines::newRow(engine, QStringLiteral("75 chars")) << seventyFive;
        // A lone ? stored as a value must not be taken for a placeholder.
        DbEngines::newRow(engine, QStringLiteral("placeholder")) << QStringLiteral("?");
    }
}

// Stores each text through bound values into the varchar columns, reads it back exactly, and then
// checks that the rows added beforehand are untouched. An injected DROP or a quote that broke out
// of its value would change those counts or captions.
void TestDbModule::hostileValues()
{
    QFETCH(QString, text);
    Fixture f({{QStringLiteral("showerrors"), QStringLiteral("1")}});
    DBENGINES_REQUIRE(f.db);
    // SqlDate returns a literal pasted into the statement text, so the data row exists before the
    // hostile value arrives.
    QVERIFY(f.dataModule.SqlExec(QStringLiteral("INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,"
                                        "cloud_trycount,memory_address) VALUES (") +
                         f.dataModule.SqlDate(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))) +
                         QStringLiteral(",1,1,1,1.5,0,0,16)")));
    QVERIFY(f.dataModule.SqlExec(
        QStringLiteral("INSERT INTO device (serino,caption,cloud_key) VALUES ('S1','other','k')")));

    // serino is text(50), caption text(75).
    QVERIFY(f.dataModule.SqlExec(QStringLiteral("INSERT INTO device (serino,caption,lastconnection) VALUES (?,?,") +
                             f.dataModule.SqlDate(QDateTime::currentDateTime()) + QLatin1Char(')'),
                         {text.left(50), text}));
    const int id = f.dataModule.SqlInt(QStringLiteral("SELECT id FROM device WHERE serino=?"), {text.left(50)});
    QVERIFY(id > 0);
    QCOMPARE(f.dataModule.SqlString(QStringLiteral("SELECT caption FROM device WHERE id=?"), {id}), text);
    QVERIFY(f.dataModule.SqlExec(QStringLiteral("UPDATE device SET cloud_key=? WHERE id=?"), {text.left(10), id}));
    // Here the id is pasted in as a number rather than bound; this read still has to return the
    // bound cloud_key unchanged.
    QCOMPARE(f.dataModule.SqlString(QStringLiteral("SELECT cloud_key FROM device WHERE id=") + QString::number(id)),
             text.left(10));

    // Nothing else changed.
    QVERIFY(f.host.messages.isEmpty());
    // One data row and two device rows mean the injection text dropped nothing and added nothing.
    QCOMPARE(f.dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM data")), 1);
    QCOMPARE(f.dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM device")), 2);
    QCOMPARE(f.dataModule.SqlString(QStringLiteral("SELECT caption FROM device WHERE serino='S1'")),
             QStringLiteral("other"));
    QCOMPARE(f.dataModule.SqlString(QStringLiteral("SELECT cloud_key FROM device WHERE serino='S1'")),
             QStringLiteral("k"));
}

void TestDbModule::dateTimes()
{
    Fixture f;
    DBENGINES_REQUIRE(f.db);
    // Device 'a' is stored through a SqlDate literal and device 'b' through a bound QDateTime.
    const QDateTime when(QDate(2017, 3, 5), QTime(14, 7, 9));
    QVERIFY(f.dataModule.SqlExec(QStringLiteral("INSERT INTO device (serino,lastconnection) VALUES ('a',") +
                         f.dataModule.SqlDate(when) + QLatin1Char(')')));
    QVERIFY(f.dataModule.SqlExec(QStringLiteral("INSERT INTO device (serino,lastconnection) VALUES ('b',?)"),
                         {QDateTime(QDate(2001, 12, 31), QTime(23, 59, 59, 900))}));
    QCOMPARE(f.dataModule.SqlDateTime(QStringLiteral("SELECT lastconnection FROM device WHERE serino='a'")), when);
    QCOMPARE(f.dataModule.SqlDateTime(QStringLiteral("SELECT lastconnection FROM device WHERE serino=?"), {"b"}),
             QDateTime(QDate(2001, 12, 31), QTime(23, 59, 59)));
    QCOMPARE(f.dataModule.SqlString(QStringLiteral("SELECT lastconnection FROM device WHERE serino='a'")),
             QStringLiteral("2017-03-05 14:07:09"));
    // Stored as text that sorts: the same order on both engines.
    QCOMPARE(f.dataModule.SqlString(QStringLiteral("SELECT serino FROM device ORDER BY lastconnection DESC")),
             QStringLiteral("a"));
    // Midnight on 2017-03-05 lets only 'a' through the >= condition.
    QCOMPARE(f.dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM device WHERE lastconnection>=") +
                         f.dataModule.SqlDate(QDateTime(QDate(2017, 3, 5), QTime(0, 0)))),
             1);
}

// Starts the same database twice. Each block destroys its module before the next one starts, so
// the second start finds the tables and the rapor row left by the first.
void TestDbModule::startSequence()
{
    TempConfig config;
    TestDatabase db(DbEngines::currentEngine());
    DBENGINES_REQUIRE(db);
    db.writeDbIni({{QStringLiteral("showerrors"), QStringLiteral("0")},
                   {QStringLiteral("sql_logerror"), QStringLiteral("1")}});

    {
        RecordingHost host;
        DataModule dataModule(host);
        StartDatabase(dataModule, ReadDatabaseSettings());
        QVERIFY(dataModule.isOpen());
        QVERIFY(dataModule.ShowSqlErrors); // on after start, whatever showerrors says
        QVERIFY(host.messages.isEmpty());
        // A fresh start has created rapor and log, both empty, even with showerrors at 0.
        QCOMPARE(dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM rapor")), 0);
        QCOMPARE(dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM log")), 0);
        QVERIFY(dataModule.SqlExec(QStringLiteral("INSERT INTO rapor (tarih,maxseviye) VALUES (") +
                           dataModule.SqlDate(QDateTime(QDate(2020, 1, 1), QTime(0, 0))) + QStringLiteral(",1.5)")));
    }
    {
        // Second start: the CREATE TABLE fails silently, only the log row tells.
        RecordingHost host;
        DataModule dataModule(host);
        StartDatabase(dataModule, ReadDatabaseSettings());
        QVERIFY(host.messages.isEmpty());
        // The row from the first block survived, which shows that the second start did not
        // recreate the table.
        QCOMPARE(dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM rapor")), 1);
        // The failed CREATE TABLE rapor gave exactly one SQL ERROR row and no box.
        QCOMPARE(dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM log WHERE caption='SQL ERROR'")), 1);
        QVERIFY(dataModule.SqlString(QStringLiteral("SELECT message FROM log"))
                    .contains(QLatin1String("CREATE TABLE rapor")));
        // After start a failure shows its box although showerrors is 0.
        QVERIFY(!dataModule.SqlExec(QStringLiteral("DELETE FROM nosuch")));
        QCOMPARE(host.messages.size(), 1);
    }
}

// AskYesNo returns whatever the host answers, and the host records each question in the order it
// was asked.
void TestDbModule::askYesNo()
{
    RecordingHost host;
    host.answer = true;
    QVERIFY(AskYesNo(host, QStringLiteral("Are you sure to delete the device data")));
    host.answer = false;
    QVERIFY(!AskYesNo(host, QStringLiteral("Q2")));
    QCOMPARE(host.questions, (QStringList{"Are you sure to delete the device data", "Q2"}));
}

// Creates a QCoreApplication, which applicationFilePath in sqlLogRow needs; the boxes go to
// RecordingHost, not to a window.
QTEST_GUILESS_MAIN(TestDbModule)
#include "test_db_module.moc"
