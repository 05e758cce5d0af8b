#pragma once

// Runs a test "on both engines": the embedded SQLite file and a MariaDB server.
//
// The MariaDB server is the one that tests/scripts/mariadb.sh started for the
// ctest fixture "mariadb"; its connection file is named by the environment
// variable VR30_MARIADB_CONF (set by vr30_require_mariadb() in
// tests/database/CMakeLists.txt). Without that variable (a test program run by
// hand) the mariadb rows skip; with it, a missing server fails the row.
//
// Typical use in a QtTest class:
//
//   void store_data() { DbEngines::addColumn(); DbEngines::newRow(DbEngines::Sqlite);
//                       DbEngines::newRow(DbEngines::MariaDb); }
//   void store() {
//       TempConfig config;
//       DbEngines::TestDatabase db(DbEngines::currentEngine());
//       if (!db.ready()) DBENGINES_SKIP_OR_FAIL(db);
//       db.writeDbIni();            // DB.ini of the temporary configuration folder
//       DataModule dataModule(host); dataModule.connectDatabase(ReadDatabaseSettings()); ...
//   }

#include "settings/ConfigFolder.h"
#include "settings/SecretCipher.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

namespace DbEngines {

enum Engine { Sqlite, MariaDb };

inline QString name(Engine engine)
{
    return engine == Sqlite ? QStringLiteral("sqlite") : QStringLiteral("mariadb");
}

// The MariaDB test server.
struct Server
{
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString socket;
    QString problem;         // why there is none; empty when the server is there
    bool configured = false; // VR30_MARIADB_CONF is set

    bool available() const { return problem.isEmpty(); }
};

inline Server server()
{
    Server s;
    const QString file = qEnvironmentVariable("VR30_MARIADB_CONF");
    if (file.isEmpty()) {
        s.problem = QStringLiteral("VR30_MARIADB_CONF is not set (run the test through ctest)");
        return s;
    }
    s.configured = true;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        s.problem = QStringLiteral("no MariaDB test server: %1 cannot be read").arg(file);
        return s;
    }
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const int eq = raw.indexOf('=');
        if (eq < 0)
            continue;
        const QString key = QString::fromUtf8(raw.left(eq));
        const QString value = QString::fromUtf8(raw.mid(eq + 1));
        if (key == QLatin1String("host"))
            s.host = value;
        else if (key == QLatin1String("port"))
            s.port = value.toInt();
        else if (key == QLatin1String("user"))
            s.user = value;
        else if (key == QLatin1String("password"))
            s.password = value;
        else if (key == QLatin1String("socket"))
            s.socket = value;
    }
    if (s.port <= 0)
        s.problem = QStringLiteral("%1 names no port").arg(file);
    return s;
}

// QTest data: the column "engine" and one row per engine ("sqlite", "mariadb"),
// or per engine and case ("sqlite/<name>").
inline void addColumn()
{
    QTest::addColumn<QString>("engine");
}

inline QTestData &newRow(Engine engine, const QString &caseName = QString())
{
    const QString tag = caseName.isEmpty() ? name(engine) : name(engine) + QLatin1Char('/') + caseName;
    return QTest::newRow(qPrintable(tag)) << name(engine);
}

// The column and one row per engine, for a test whose cases are the engines alone.
inline void addBothEngines()
{
    addColumn();
    newRow(Sqlite);
    newRow(MariaDb);
}

// The engine of the running data row (from its tag).
inline Engine currentEngine()
{
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    return tag.startsWith(QLatin1String("mariadb")) ? MariaDb : Sqlite;
}

// The server's own command-line client: runs `input` (raw bytes, in the client
// character set `charset`) against `database` and gives its standard output
// (tab-separated, no column names). The password goes through the environment.
inline QByteArray runClient(const Server &s, const QString &database, const QByteArray &input,
                            const QString &charset = QStringLiteral("utf8mb4"), QString *error = nullptr)
{
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_PWD"), s.password);
    client.setProcessEnvironment(env);
    QStringList args{QStringLiteral("--no-defaults"),
                     QStringLiteral("-h"),
                     s.host,
                     QStringLiteral("-P"),
                     QString::number(s.port),
                     QStringLiteral("-u"),
                     s.user,
                     QStringLiteral("-N"),
                     QStringLiteral("-B"),
                     QStringLiteral("--default-character-set=") + charset};
    if (!database.isEmpty())
        args << database;
    client.start(QStringLiteral("mariadb"), args);
    if (!client.waitForStarted(10000)) {
        if (error)
            *error = client.errorString();
        return QByteArray();
    }
    client.write(input);
    client.closeWriteChannel();
    client.waitForFinished(30000);
    if (error)
        *error = QString::fromLocal8Bit(client.readAllStandardError());
    return client.readAllStandardOutput();
}

// One fresh database of the engine for one test: the SQLite file "DB.mdb" in the
// configuration folder in use (a TempConfig's), or a new database on the MariaDB
// test server, dropped again when this object goes.
class TestDatabase
{
public:
    explicit TestDatabase(Engine engine)
        : m_engine(engine)
    {
        if (engine == Sqlite) {
            m_dbName = ConfigFolder::filePath(QStringLiteral("DB.mdb"));
            return;
        }
        m_server = server();
        if (!m_server.available()) {
            m_problem = m_server.problem;
            return;
        }
        m_dbName = QStringLiteral("vr30_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        QSqlQuery admin(adminConnection());
        if (!admin.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET latin5").arg(m_dbName)))
            m_problem = QStringLiteral("CREATE DATABASE failed: ") + admin.lastError().text();
    }

    ~TestDatabase()
    {
        if (QSqlDatabase::contains(checkName())) {
            QSqlDatabase::database(checkName(), false).close();
            QSqlDatabase::removeDatabase(checkName());
        }
        if (m_engine == MariaDb && m_server.available() && m_problem.isEmpty()) {
            QSqlQuery(adminConnection()).exec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_dbName);
        }
        if (QSqlDatabase::contains(adminName())) {
            QSqlDatabase::database(adminName(), false).close();
            QSqlDatabase::removeDatabase(adminName());
        }
    }

    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    Engine engine() const { return m_engine; }
    bool ready() const { return m_problem.isEmpty(); }
    QString problem() const { return m_problem; }
    // A missing server is a failure under ctest (which starts it) and a skip
    // when the program runs by hand.
    bool mustFail() const { return m_server.configured; }
    QString dbType() const { return m_engine == Sqlite ? QStringLiteral("access") : QStringLiteral("mysql"); }
    // The SQLite file's full path, or the MariaDB database's name.
    QString dbName() const { return m_dbName; }
    const Server &serverInfo() const { return m_server; }

    // Writes this database into section DB of DB.ini, in the order in which the
    // program reads the keys, then any extra keys (showerrors, sql_logerror...).
    void writeDbIni(const QMap<QString, QString> &extra = {}) const
    {
        const QString db = QStringLiteral("DB");
        WriteIni(db, QStringLiteral("dbtype"), dbType(), db);
        if (m_engine == MariaDb) {
            WriteIni(db, QStringLiteral("server"), m_server.host, db);
            WriteIni(db, QStringLiteral("user"), m_server.user, db);
            WriteIni(db, QStringLiteral("password"), EncryptSetting(m_server.password, DatabasePasswordKey()),
                     db);
            WriteIni(db, QStringLiteral("dbname"), m_dbName, db);
            WriteIni(db, QStringLiteral("port"), QString::number(m_server.port), db);
        } else {
            WriteIni(db, QStringLiteral("dbname"), m_dbName, db);
        }
        for (auto it = extra.begin(); it != extra.end(); ++it)
            WriteIni(db, it.key(), it.value(), db);
    }

    // A connection of the test's own, beside the program's, to look at what was stored.
    QSqlDatabase check()
    {
        if (QSqlDatabase::contains(checkName()))
            return QSqlDatabase::database(checkName());
        QSqlDatabase db;
        if (m_engine == Sqlite) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), checkName());
            db.setDatabaseName(m_dbName);
        } else {
            db = serverConnection(checkName());
            db.setDatabaseName(m_dbName);
        }
        db.open();
        return db;
    }

    // The server's command-line client on this test's database.
    QByteArray client(const QByteArray &input, const QString &charset = QStringLiteral("utf8mb4"),
                      QString *error = nullptr) const
    {
        return runClient(m_server, m_dbName, input, charset, error);
    }

private:
    QString checkName() const { return QStringLiteral("dbengines-check-") + m_dbName; }
    QString adminName() const { return QStringLiteral("dbengines-admin-") + m_dbName; }

    QSqlDatabase serverConnection(const QString &connectionName) const
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
        db.setHostName(m_server.host);
        db.setPort(m_server.port);
        db.setUserName(m_server.user);
        db.setPassword(m_server.password);
        return db;
    }

    QSqlDatabase adminConnection() const
    {
        if (QSqlDatabase::contains(adminName()))
            return QSqlDatabase::database(adminName());
        QSqlDatabase db = serverConnection(adminName());
        db.open();
        return db;
    }

    Engine m_engine;
    Server m_server;
    QString m_dbName;
    QString m_problem;
};

} // namespace DbEngines

// Ends the running test row when its database is not there: QSKIP when the
// program runs by hand without a server, QFAIL under ctest.
#define DBENGINES_REQUIRE(db)                                                                                \
    do {                                                                                                     \
        if (!(db).ready()) {                                                                                 \
            if ((db).mustFail())                                                                             \
                QFAIL(qPrintable((db).problem()));                                                           \
            QSKIP(qPrintable((db).problem()));                                                               \
        }                                                                                                    \
    } while (0)
