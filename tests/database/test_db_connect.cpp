// Connecting: DB.ini keys and their order, undefined types, bad settings, the
// errors that name their cause, the embedded file's place and schema, and the
// tables a new database receives on both engines.
#include "DbEngines.h"
#include "FullDisk.h"
#include "RecordingHost.h"
#include "TempConfig.h"
#include "WithoutRoot.h"

#include "database/DataModule.h"
#include "database/Startup.h"
#include "log/EventLog.h"
#include "settings/AppError.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using DbEngines::TestDatabase;

namespace {

// What connectDatabase threw, or empty text.
QString connectError(DataModule &dataModule)
{
    // connectDatabase reports bad settings and failed connections by throwing AppError. The catch
    // turns that into the text itself, so tests can compare messages. An empty result only means
    // nothing was thrown: the undefined-type cases return empty and still leave the database
    // closed.
    try {
        dataModule.connectDatabase(ReadDatabaseSettings());
    } catch (const AppError &e) {
        return e.text();
    }
    return QString();
}

// A port on 127.0.0.1 that nothing listens on: bound once to learn it, then closed.
int freePort()
{
    // A TCP socket on the loopback address. sin_port stays zero from the value-initialisation, so
    // bind lets the kernel pick a free ephemeral port.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname takes the buffer length in and writes the real length back, so it needs a
    // variable rather than the sizeof expression.
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    // The port comes back in network byte order, and ntohs turns it into the number written to
    // DB.ini. After close nothing listens there, so a connection to it is refused; serverErrors
    // relies on this for its "down" row.
    return ntohs(address.sin_port);
}

// Everything in a folder, hidden entries included, sorted by name. Comparing two listings
// therefore also catches dot files and journal files left beside a database.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The column names, in order, that each table of a new database must have. Row i belongs to
// TableNames[i]. newDatabaseSchema compares each list exactly, so the column order counts too.
const QStringList TableColumns[] = {
    {"id", "serino", "caption", "lastconnection", "cloud_key"},
    {"id", "device_id", "pid", "caption"},
    {"id", "data_time", "device_id", "tag_id", "pid", "data", "status_cloud", "status_alarm",
     "cloud_trycount", "memory_address"},
    {"log_time", "loglevel", "pcname", "exename", "caption", "message"},
};
// Four names matching TableColumns row for row; rapor and download_state get no column check.
const char *const TableNames[] = {"device", "tags", "data", "log"};

} // namespace

// Each private slot is one test. A slot ending in _data fills the row table that its namesake then
// runs once per row.
class TestDbConnect : public QObject
{
    Q_OBJECT

private slots:
    void undefinedType_data();
    void undefinedType();
    void freshDbIni();
    void mysqlKeyOrderAndBadPort();
    void queryTimeoutRange_data();
    void queryTimeoutRange();
    void serverErrors_data();
    void serverErrors();
    void fileErrors_data();
    void fileErrors();
    void relativeDbname_data();
    void relativeDbname();
    void newDatabaseSchema_data();
    void newDatabaseSchema();
    void missingTablesAdded_data();
    void missingTablesAdded();
    void newDatabaseIsAnnounced_data();
    void newDatabaseIsAnnounced();
    void newDatabaseOnTheCommandLine();
    void newDatabaseOnAFullDisk();
    void openWhileAnotherConnectionWrites();
};

// Each row is a dbtype that connecting refuses. "MySQL" and "Access" differ from the accepted
// "mysql" and "access" used further down only in letter case, so the type match is case-sensitive.
void TestDbConnect::undefinedType_data()
{
    QTest::addColumn<QString>("dbtype");
    QTest::newRow("MySQL") << "MySQL";
    QTest::newRow("Access") << "Access";
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("odbc") << "odbc";
}

void TestDbConnect::undefinedType()
{
    QFETCH(QString, dbtype);
    TempConfig config;
    // DB.ini holds only dbtype, with CRLF line ends; every other key has to come from the
    // defaults.
    config.write(QStringLiteral("DB.ini"), "[DB]\r\ndbtype=" + dbtype.toUtf8() + "\r\n");
    RecordingHost host;
    DataModule dataModule(host);
    // An undefined type does not throw: connectError returns empty text. The host shows exactly
    // that one message, a termination is requested and the connection stays closed.
    QCOMPARE(connectError(dataModule), QString());
    QCOMPARE(host.messages,
             QStringList{QStringLiteral("Tanımsız Veritabanı Türü! DB.ini dosyasını kontrol ediniz.")});
    QVERIFY(dataModule.terminationRequested());
    QVERIFY(!dataModule.isOpen());
    // Nothing read past dbtype, no database file made.
    QCOMPARE(config.keysOf(QStringLiteral("DB.ini")), (QStringList{"dbtype", "showerrors", "sql_logerror"}));
    // DB.ini is the only entry, so no embedded database file was created.
    QCOMPARE(folderEntries(config.path()), QStringList{"DB.ini"});

    // The start sequence stops there too: no rapor statement, the switch as DB.ini set it.
    RecordingHost startHost;
    DataModule started(startHost);
    StartDatabase(started, ReadDatabaseSettings());
    QVERIFY(started.terminationRequested());
    QVERIFY(!started.ShowSqlErrors);
    // Exactly one message, so no step after the type check reported anything of its own.
    QCOMPARE(startHost.messages.size(), 1);
}

// With no DB.ini at all, StartDatabase writes one from the defaults and opens the embedded
// database. The key order shows showerrors and sql_logerror written before dbtype, user, password
// and dbname.
void TestDbConnect::freshDbIni()
{
    TempConfig config;
    RecordingHost host;
    DataModule dataModule(host);
    StartDatabase(dataModule, ReadDatabaseSettings());
    QVERIFY(dataModule.isOpen());
    QCOMPARE(config.keysOf(QStringLiteral("DB.ini")),
             (QStringList{"showerrors", "sql_logerror", "dbtype", "user", "password", "dbname"}));
    // The default dbname has a leading dot and a backslash, yet embeddedPath resolves it against
    // the configuration folder.
    QCOMPARE(ReadIni("DB", "dbname", "", "DB"), QStringLiteral(".\\DB.mdb"));
    QCOMPARE(dataModule.embeddedPath(), config.file(QStringLiteral("DB.mdb")));
    QVERIFY(QFile::exists(config.file(QStringLiteral("DB.mdb"))));
    QVERIFY(host.messages.isEmpty());
}

// A mysql type with a port that is no number: the read throws, and the text names the section, the
// key and the raw value.
void TestDbConnect::mysqlKeyOrderAndBadPort()
{
    TempConfig config;
    config.write(QStringLiteral("DB.ini"), "[DB]\r\ndbtype=mysql\r\nport=abc\r\n");
    RecordingHost host;
    DataModule dataModule(host);
    QCOMPARE(connectError(dataModule), QStringLiteral("[DB] port: 'abc' is not a valid integer value"));
    QVERIFY(!dataModule.isOpen());
    // Although the port read fails, the defaults for the remaining keys are added to DB.ini after
    // the two keys already there.
    QCOMPARE(config.keysOf(QStringLiteral("DB.ini")), (QStringList{"dbtype", "port", "showerrors", "sql_logerror", "server", "user",
                                             "password", "dbname"}));
    // The defaults written for a server type: server localhost, user root, and the literal
    // database name "dbname".
    QCOMPARE(ReadIni("DB", "server", "", "DB"), QStringLiteral("localhost"));
    QCOMPARE(ReadIni("DB", "user", "", "DB"), QStringLiteral("root"));
    QCOMPARE(ReadIni("DB", "dbname", "", "DB"), QStringLiteral("dbname"));
}

void TestDbConnect::queryTimeoutRange_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("error");
    // %1 receives the raw value. The rows 0, -5 and 3601 parse as integers but lie just outside 1
    // to 3600. "ten" fails earlier, in the integer parse, and gets the generic message seen for
    // the port.
    const QString range =
        QStringLiteral("querytimeout in DB.ini is %1: give the seconds a statement may wait for "
                       "the server, from 1 to 3600.");
    QTest::newRow("zero: no time-out at all") << QByteArray("0") << range.arg("0");
    QTest::newRow("negative") << QByteArray("-5") << range.arg("-5");
    QTest::newRow("over an hour") << QByteArray("3601") << range.arg("3601");
    QTest::newRow("not a number") << QByteArray("ten")
                                  << QStringLiteral("[DB] querytimeout: 'ten' is not a valid integer value");
}

void TestDbConnect::queryTimeoutRange()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, error);
    TempConfig config;
    config.write(QStringLiteral("DB.ini"), "[DB]\r\ndbtype=mysql\r\nquerytimeout=" + value + "\r\n");
    RecordingHost host;
    DataModule dataModule(host);
    // Refused before any connection is tried.
    QCOMPARE(connectError(dataModule), error);
    QVERIFY(!dataModule.isOpen());
}

void TestDbConnect::serverErrors_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("cause");
    // Each row is a failure that serverErrors provokes, plus a piece of the server's own text that
    // the error must contain.
    QTest::newRow("server down") << "down"
                                 << "Can't connect";
    QTest::newRow("wrong password") << "password"
                                    << "Access denied";
    QTest::newRow("unknown database") << "database"
                                      << "Unknown database";
}

void TestDbConnect::serverErrors()
{
    QFETCH(QString, problem);
    QFETCH(QString, cause);
    TempConfig config;
    TestDatabase db(DbEngines::MariaDb);
    DBENGINES_REQUIRE(db);
    db.writeDbIni();
    // The wrong-password row stores a different password; the other rows store the server's real
    // one. Either way, the value must not appear in the error or in the message box.
    const QString secret =
        problem == QLatin1String("password") ? QStringLiteral("Wrong'Secret#1") : db.serverInfo().password;
    int port = db.serverInfo().port;
    // For "down" the port becomes one that freePort found unused, so the connection is refused.
    if (problem == QLatin1String("down"))
        port = freePort();
    WriteIni("DB", "port", QString::number(port), "DB");
    // The password is stored encrypted with DatabasePasswordKey, the same way DataModule reads it
    // back.
    WriteIni("DB", "password", EncryptSetting(secret, DatabasePasswordKey()), "DB");
    if (problem == QLatin1String("database"))
        WriteIni("DB", "dbname", "no_such_db", "DB");

    RecordingHost host;
    DataModule dataModule(host);
    const QString error = connectError(dataModule);
    // The error starts with the address it tried, built from the port actually written, so the
    // "down" row shows the free port.
    QVERIFY2(error.startsWith(QStringLiteral("Cannot connect to the MySQL server 127.0.0.1:%1").arg(port)),
             qPrintable(error));
    QVERIFY2(error.contains(cause), qPrintable(error));
    QVERIFY(!error.contains(secret));
    QVERIFY(!dataModule.isOpen());
    // A failed connection throws, but unlike an undefined type it requests no termination and
    // shows no message.
    QVERIFY(!dataModule.terminationRequested());
    QVERIFY(host.messages.isEmpty());
    // A later statement fails quietly into its report, it does not crash.
    dataModule.ShowSqlErrors = true;
    QCOMPARE(dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM data")), 0);
    QCOMPARE(host.messages.size(), 1);
    QVERIFY(!host.messages[0].contains(secret));
    QVERIFY2(host.messages[0].endsWith(QLatin1String("\rThe database is not connected")),
             qPrintable(host.messages[0]));
}

void TestDbConnect::fileErrors_data()
{
    // Each row is a dbname that cannot be opened as the embedded database, plus a piece of text
    // the error must contain.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");
    QTest::newRow("missing folder") << "nofolder"
                                    << "does not exist";
    QTest::newRow("Jet header") << "jet"
                                << "Microsoft Access";
    QTest::newRow("ACE header") << "ace"
                                << "Microsoft Access";
    QTest::newRow("a folder") << "dir"
                              << "folder";
    QTest::newRow("not a database") << "text"
                                    << "not a database";
    QTest::newRow("unreadable") << "unreadable"
                                << "cannot be read";
    // SQLite would answer "disk I/O error", after leaving /dev/null-journal.
    QTest::newRow("a device") << "device"
                              << "dbname in DB.ini names /dev/null, which is not a regular file";
    QTest::newRow("a link to a device") << "devicelink"
                                        << "which is not a regular file";
}

void TestDbConnect::fileErrors()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    TempConfig config;
    QString name = QStringLiteral("store.mdb");
    QByteArray content;
    // The cases are a name inside a folder that does not exist, written with a backslash; files
    // whose first bytes name another format; a folder in place of the file; the absolute path
    // /dev/null; and a symbolic link to it. "text" and "unreadable" get the plain text repeated
    // forty times.
    if (kind == QLatin1String("nofolder")) {
        name = QStringLiteral("nofolder\\store.mdb");
    } else if (kind == QLatin1String("jet") || kind == QLatin1String("ace")) {
        content = QByteArray::fromHex("00010000") +
                  (kind == QLatin1String("jet") ? "Standard Jet DB" : "Standard ACE DB") +
                  QByteArray(2048, '\x5a');
    } else if (kind == QLatin1String("dir")) {
        QDir(config.path()).mkdir(name);
    } else if (kind == QLatin1String("device")) {
        name = QStringLiteral("/dev/null");
    } else if (kind == QLatin1String("devicelink")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), config.file(name)));
    } else {
        content = QByteArray("just some text, not a database\n").repeated(40);
    }
    // Only the cases with content get a file written; the others rely on what their branch above
    // set up, or on nothing at all.
    if (!content.isEmpty())
        config.write(name, content);
    if (kind == QLatin1String("unreadable"))
        QFile::setPermissions(config.file(name), QFileDevice::Permissions());
    // dbtype access selects the embedded file, as in the other file cases of this test.
    WriteIni("DB", "dbtype", "access", "DB");
    WriteIni("DB", "dbname", name, "DB");
    // A snapshot of the folder, DB.ini included, to show afterwards that connecting made nothing.
    const QStringList before = folderEntries(config.path());

    // The expected path has native separators. Backslashes in dbname become slashes when joined to
    // the configuration folder, so "nofolder\store.mdb" becomes <config>/nofolder/store.mdb.
    // /dev/null is absolute and stays as it is.
    QString shownName = name;
    shownName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString shownPath =
        QDir::toNativeSeparators(QDir::isAbsolutePath(name) ? name : config.file(shownName));
    if (kind == QLatin1String("unreadable")) {
        // Root reads every file: the user whose own file it is tries instead.
        QVERIFY(WithoutRoot::handOver(config.path()));
        const int result = WithoutRoot::inChild([&] {
            RecordingHost host;
            DataModule dataModule(host);
            const QString error = connectError(dataModule);
            // A bit mask: 1 if the path is not named, 2 if the cause is not named, 4 if the
            // database opened; 0 means every check held.
            return (error.contains(shownPath) ? 0 : 1) | (error.contains(cause) ? 0 : 2) |
                   (dataModule.isOpen() ? 4 : 0);
        });
        // When the child cannot drop root rights, the case is skipped rather than failed.
        if (result == WithoutRoot::CannotDrop)
            QSKIP("cannot drop root rights in a child process");
        QVERIFY2(result == 0,
                 qPrintable(
                     QStringLiteral("1: path not named, 2: cause not named, 4: open; seen %1").arg(result)));
    } else {
        RecordingHost host;
        DataModule dataModule(host);
        const QString error = connectError(dataModule);
        QVERIFY2(error.contains(shownPath), qPrintable(error));
        QVERIFY2(error.contains(cause), qPrintable(error));
        QVERIFY(!dataModule.isOpen());
    }
    // Every row checks that no SQLite side file appeared beside /dev/null.
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QVERIFY2(!QFileInfo::exists(QStringLiteral("/dev/null") + QLatin1String(suffix)), suffix);
    // Nothing was made or changed.
    QCOMPARE(folderEntries(config.path()), before);
    // Permissions are restored first, so the unreadable file can be read back and its content
    // compared.
    if (!content.isEmpty()) {
        QFile::setPermissions(config.file(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(config.read(name), content);
    }
}

// dbname as written, and the path it must resolve to. "sub" exists, backslashes become separators
// and ".." collapses, so ".\sub\..\other.mdb" gives other.mdb.
void TestDbConnect::relativeDbname_data()
{
    QTest::addColumn<QString>("dbname");
    QTest::addColumn<QString>("expected"); // relative to the configuration folder
    QTest::newRow("default") << ".\\DB.mdb"
                             << "DB.mdb";
    QTest::newRow("backslashes") << "sub\\inner.db"
                                 << "sub/inner.db";
    QTest::newRow("slashes") << "sub/inner.db"
                             << "sub/inner.db";
    QTest::newRow("dot dot") << ".\\sub\\..\\other.mdb"
                             << "other.mdb";
}

void TestDbConnect::relativeDbname()
{
    QFETCH(QString, dbname);
    QFETCH(QString, expected);
    TempConfig config;
    QDir(config.path()).mkdir(QStringLiteral("sub"));
    WriteIni("DB", "dbname", dbname, "DB");
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    // The current directory moves to an unrelated folder, so a path resolved against it would land
    // there; the last check rules that out.
    QDir::setCurrent(elsewhere.path());

    RecordingHost host;
    DataModule dataModule(host);
    const QString error = connectError(dataModule);
    // Restored before the checks, because a failing QCOMPARE returns from the function at once.
    QDir::setCurrent(before);
    QCOMPARE(error, QString());
    QCOMPARE(dataModule.embeddedPath(), config.file(expected));
    QVERIFY(QFile::exists(config.file(expected)));
    QCOMPARE(folderEntries(elsewhere.path()), QStringList());
}

// One row per engine. missingTablesAdded and newDatabaseIsAnnounced reuse this table.
void TestDbConnect::newDatabaseSchema_data()
{
    DbEngines::addColumn();
    DbEngines::newRow(DbEngines::Sqlite);
    DbEngines::newRow(DbEngines::MariaDb);
}

void TestDbConnect::newDatabaseSchema()
{
    TempConfig config;
    TestDatabase db(DbEngines::currentEngine());
    DBENGINES_REQUIRE(db);
    db.writeDbIni();
    RecordingHost host;
    DataModule dataModule(host);
    // With ShowSqlErrors on, any failing statement during creation would show a message, and the
    // empty-messages check would catch it.
    dataModule.ShowSqlErrors = true;
    QCOMPARE(connectError(dataModule), QString());
    QVERIFY(host.messages.isEmpty());

    for (int i = 0; i < 4; ++i) {
        // record gives the columns in table order, so the exact list comparison checks the order
        // as well.
        const QSqlRecord record = dataModule.database().record(QString::fromLatin1(TableNames[i]));
        QStringList columns;
        for (int c = 0; c < record.count(); ++c)
            columns << record.fieldName(c);
        QCOMPARE(columns, TableColumns[i]);
    }
    // Ids given by the database and growing, status_alarm 0 by default.
    QVERIFY(dataModule.SqlExec(QStringLiteral("INSERT INTO data (data_time,tag_id) VALUES (") +
                       dataModule.SqlDate(QDateTime::currentDateTime()) + QStringLiteral(",1)")));
    const QVariant firstId = dataModule.lastInsertId();
    QVERIFY(dataModule.SqlExec(QStringLiteral("DELETE FROM data")));
    QVERIFY(dataModule.SqlExec(QStringLiteral("INSERT INTO data (tag_id) VALUES (2)")));
    QVERIFY(dataModule.lastInsertId().toInt() > firstId.toInt());
    QCOMPARE(dataModule.SqlString(QStringLiteral("SELECT status_alarm FROM data")), QStringLiteral("0"));

    QStringList indexes;
    // The catalogue is read through db.check(), with a query per engine. On SQLite, rows without
    // SQL text (automatic indexes) are left out; on MariaDB the PRIMARY key is.
    QSqlQuery q(db.check());
    if (db.engine() == DbEngines::Sqlite) {
        // The embedded file uses the write-ahead log, with synchronous at 1.
        QCOMPARE(dataModule.SqlString(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
        QCOMPARE(dataModule.SqlInt(QStringLiteral("PRAGMA synchronous")), 1); // NORMAL
        QVERIFY(q.exec(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY name")));
    } else {
        QVERIFY(
            q.exec(QStringLiteral("SELECT DISTINCT INDEX_NAME FROM information_schema.STATISTICS WHERE "
                                  "TABLE_SCHEMA=DATABASE() AND INDEX_NAME<>'PRIMARY' ORDER BY INDEX_NAME")));
    }
    while (q.next())
        indexes << q.value(0).toString();
    // Both engines must report the same five index names, sorted by name.
    QCOMPARE(indexes, (QStringList{"data_device_time", "data_tag_time", "data_time", "device_serino", "tags_device_pid"}));

    if (db.engine() == DbEngines::MariaDb) {
        QVERIFY(
            q.exec(QStringLiteral("SELECT TABLE_NAME, TABLE_COLLATION FROM information_schema.TABLES WHERE "
                                  "TABLE_SCHEMA=DATABASE()")));
        int tables = 0;
        while (q.next()) {
            ++tables;
            // Every table in the schema, download_state included, must use the latin5_turkish_ci
            // collation.
            QCOMPARE(q.value(1).toString(), QStringLiteral("latin5_turkish_ci"));
        }
        QCOMPARE(tables, 5); // device, tags, data, log, download_state
    }
}

void TestDbConnect::missingTablesAdded_data()
{
    newDatabaseSchema_data();
}

void TestDbConnect::missingTablesAdded()
{
    TempConfig config;
    TestDatabase db(DbEngines::currentEngine());
    DBENGINES_REQUIRE(db);
    db.writeDbIni();
    // Before DataModule connects, only device exists, made by hand and holding one row, so the
    // database is not empty.
    QSqlQuery q(db.check());
    QVERIFY(q.exec(QStringLiteral(
        "CREATE TABLE device (id INTEGER PRIMARY KEY, serino VARCHAR(50), caption VARCHAR(75), "
        "lastconnection VARCHAR(20), cloud_key VARCHAR(10))")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO device (id, serino) VALUES (7, 'kept')")));
    q.finish();

    RecordingHost host;
    DataModule dataModule(host);
    StartDatabase(dataModule, ReadDatabaseSettings());
    QVERIFY(dataModule.isOpen());
    QVERIFY(host.messages.isEmpty());
    QVERIFY(host.notices.isEmpty()); // a database with records of its own is not a new one
    QCOMPARE(dataModule.SqlString(QStringLiteral("SELECT serino FROM device WHERE id=7")), QStringLiteral("kept"));
    // StartDatabase adds the other tables, rapor included, and the existing device row survives.
    for (const char *table : {"tags", "data", "log", "rapor"})
        QVERIFY2(dataModule.database().tables().contains(QString::fromLatin1(table)), table);
    QCOMPARE(dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM data")), 0);
}

void TestDbConnect::newDatabaseIsAnnounced_data()
{
    newDatabaseSchema_data();
}

void TestDbConnect::newDatabaseIsAnnounced()
{
    // A typing error in dbname makes a new, empty database as a first start
    // does: the user is told which one, the event log names it.
    TempConfig config;
    TestDatabase db(DbEngines::currentEngine());
    DBENGINES_REQUIRE(db);
    db.writeDbIni();
    // The notice names the database: the file path in native form for SQLite, or "<name> on
    // <host>:<port>" for MariaDB.
    const QString where =
        db.engine() == DbEngines::Sqlite
            ? QDir::toNativeSeparators(db.dbName())
            : QStringLiteral("%1 on %2:%3").arg(db.dbName(), db.serverInfo().host).arg(db.serverInfo().port);
    {
        RecordingHost host;
        DataModule dataModule(host);
        StartDatabase(dataModule, ReadDatabaseSettings());
        QVERIFY(dataModule.isOpen());
        // One notice to the user, naming the database and the dbname key, and one log line
        // carrying WARNING and "New database" and ending with the same location.
        QCOMPARE(host.notices.size(), 1);
        QVERIFY2(host.notices[0].contains(where) && host.notices[0].contains(QLatin1String("dbname")),
                 qPrintable(host.notices[0]));
        QCOMPARE(host.lines.size(), 1);
        QVERIFY2(host.lines[0].contains(QLatin1String("WARNING")) &&
                     host.lines[0].contains(QLatin1String("New database")) && host.lines[0].endsWith(where),
                 qPrintable(host.lines[0]));
        QVERIFY(host.messages.isEmpty()); // nothing that holds up the start
    }
    // The next start opens what is there now, in silence.
    RecordingHost again;
    DataModule dataModule(again);
    StartDatabase(dataModule, ReadDatabaseSettings());
    QVERIFY(dataModule.isOpen());
    QVERIFY(again.notices.isEmpty());
    QVERIFY(again.lines.isEmpty());
}

void TestDbConnect::newDatabaseOnTheCommandLine()
{
    TempConfig config;
    WriteIni("DB", "dbtype", "access", "DB");
    WriteIni("DB", "dbname", "recrods.mdb", "DB"); // meant: records.mdb
    const QString path = QDir::toNativeSeparators(config.file(QStringLiteral("recrods.mdb")));
    // VR30_CLI is a string macro naming the command-line program; it runs an export with this
    // configuration folder.
    QProcess cli;
    cli.start(QStringLiteral(VR30_CLI), {QStringLiteral("--config-dir"), config.path(),
                                         QStringLiteral("export"), config.file(QStringLiteral("out.xls"))});
    QVERIFY(cli.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    QVERIFY2(
        err.contains(QStringLiteral("The database file %1 did not exist and was created empty").arg(path)),
        qPrintable(err));
    // A new file is reported twice: the created-empty sentence on standard error and the "New
    // database" line on standard output. Neither one makes the run fail.
    QVERIFY2(out.contains(QLatin1String("New database")) && out.contains(path), qPrintable(out));
    QCOMPARE(cli.exitCode(), 0);
    // The second run finds the file and says nothing of it.
    cli.start(QStringLiteral(VR30_CLI), {QStringLiteral("--config-dir"), config.path(),
                                         QStringLiteral("export"), config.file(QStringLiteral("out.xls"))});
    QVERIFY(cli.waitForFinished(30000));
    // Both streams of the second run together must not mention the path.
    const QString second = QString::fromLocal8Bit(cli.readAllStandardError() + cli.readAllStandardOutput());
    QVERIFY2(!second.contains(path), qPrintable(second));
    QCOMPARE(cli.exitCode(), 0);
}

// A start that cannot create the file leaves none behind, so the start
// after the disk is freed creates it and says so.
void TestDbConnect::newDatabaseOnAFullDisk()
{
    FullDisk disk(2048); // room for a new database with its write-ahead log once freed
    if (!disk.ready())
        QSKIP("needs root to mount a small tmpfs");
    TempConfig config;
    const QString path = disk.file(QStringLiteral("DB.mdb"));
    WriteIni("DB", "dbtype", "access", "DB");
    WriteIni("DB", "dbname", path, "DB");
    // fill leaves the disk with no room; removing the filler file below is what frees it.
    QVERIFY(disk.fill());
    {
        RecordingHost host;
        DataModule dataModule(host);
        // With no room, StartDatabase throws AppError instead of opening.
        QVERIFY_THROWS_EXCEPTION(AppError, StartDatabase(dataModule, ReadDatabaseSettings()));
        QVERIFY(!dataModule.isOpen());
    }
    QVERIFY2(!QFileInfo::exists(path), "an empty database file was left behind");
    QVERIFY(QFile::remove(disk.file(QStringLiteral(".filler"))));
    RecordingHost host;
    DataModule dataModule(host);
    StartDatabase(dataModule, ReadDatabaseSettings());
    QVERIFY(dataModule.isOpen());
    // Once room is freed, the start creates the file and gives one notice, just as a first start
    // does.
    QCOMPARE(host.notices.size(), 1);
}

// Another program (a second collector) is writing to the file when this one
// starts: the start waits for the write to end instead of failing with
// "database is locked", and the file is then in write-ahead-log mode.
void TestDbConnect::openWhileAnotherConnectionWrites()
{
    TempConfig config;
    const QString path = config.file(QStringLiteral("shared.mdb"));
    WriteIni("DB", "dbtype", "access", "DB");
    WriteIni("DB", "dbname", path, "DB");

    // writing is released once the writer holds its write lock; done is released after its
    // connection has been removed.
    QSemaphore writing;
    QSemaphore done;
    bool writerOk = false;
    // The writer thread has its own named connection, "writer", opened and used only inside this
    // thread.
    std::thread writer([&] {
        {
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
            other.setDatabaseName(path);
            QSqlQuery q(other);
            // An older file still in rollback-journal mode, with a write under way.
            writerOk = other.open() && q.exec(QStringLiteral("CREATE TABLE other (a INTEGER)")) &&
                       q.exec(QStringLiteral("BEGIN IMMEDIATE")) &&
                       q.exec(QStringLiteral("INSERT INTO other VALUES (1)"));
            writing.release();
            QThread::msleep(400);
            writerOk = q.exec(QStringLiteral("COMMIT")) && writerOk;
        }
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
        done.release();
    });
    // Connecting starts only once the writer holds the lock; otherwise the wait would not be
    // tested.
    writing.acquire();

    RecordingHost host;
    QString error;
    {
        DataModule dataModule(host);
        error = connectError(dataModule);
        // After a successful connect, a journal mode other than wal is turned into error text, so
        // one comparison at the end covers both checks.
        if (error.isEmpty())
            error = dataModule.SqlString(QStringLiteral("PRAGMA journal_mode")) == QLatin1String("wal")
                        ? QString()
                        : QStringLiteral("not in write-ahead-log mode");
    }
    // The writer's result is read only after done has been acquired and the thread has been
    // joined.
    done.acquire();
    writer.join();
    QVERIFY(writerOk);
    QCOMPARE(error, QString());
}

// QTEST_GUILESS_MAIN builds main around a QCoreApplication. The moc include supplies the
// meta-object for the slots declared in this .cpp.
QTEST_GUILESS_MAIN(TestDbConnect)
#include "test_db_connect.moc"
