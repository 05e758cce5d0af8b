#include "database/DataModule.h"

#include "database/DateText.h"
#include "database/EmbeddedDatabase.h"
#include "database/LockName.h"
#include "database/MysqlSocket.h"
#include "database/Schema.h"
#include "database/StatementText.h"
#include "database/StatementWatch.h"
#include "host/Host.h"
#include "log/EventLog.h"
#include "settings/AppError.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>
#include <atomic>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

QString newConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("vr30-db-%1").arg(++counter);
}

// The database's own message when it gave one (what a user can act on), else the driver's.
QString messageOf(const QSqlError &error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.driverText().trimmed() : text;
}

// The zero of the date-time scale: 30 December 1899 00:00:00.
QDateTime zeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

// Client errors of the MySQL client library that mean the session is gone:
// CR_SERVER_GONE_ERROR, CR_SERVER_LOST, CR_SERVER_LOST_EXTENDED.
bool isLostConnection(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("2006") || code == QLatin1String("2013") || code == QLatin1String("2055");
}

// Switching a file to the write-ahead log upgrades a read lock to a write
// lock, and SQLite answers that upgrade with "database is locked" at once,
// without waiting, while another connection writes: two collectors starting
// on one new file meet here. The switch is tried again for as long as any
// other statement would wait for the lock (the driver's busy time-out).
bool switchToWriteAheadLog(QSqlQuery &query)
{
    const int busyWaitMs = 5000;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (query.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            return true;
        const bool busy = (query.lastError().nativeErrorCode().toInt() & 0xff) == SQLITE_BUSY;
        if (!busy || waited.elapsed() >= busyWaitMs)
            return false;
        QThread::msleep(10);
    }
}

} // namespace

DataModule::DataModule(Host &host)
    : m_host(host)
    , m_connectionName(newConnectionName())
    , m_viewConnectionName(m_connectionName + QStringLiteral("-view"))
    , m_watch(std::make_unique<StatementWatch>(std::chrono::milliseconds(AbandonAfterStopMs)))
{}

DataModule::~DataModule()
{
    closeConnection();
}

void DataModule::closeConnection()
{
    for (const QString &name : {m_viewConnectionName, m_connectionName}) {
        if (!QSqlDatabase::contains(name))
            continue;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

bool DataModule::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && database().isOpen();
}

QSqlDatabase DataModule::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

QSqlDatabase DataModule::viewDatabase() const
{
    if (QSqlDatabase::contains(m_viewConnectionName))
        return QSqlDatabase::database(m_viewConnectionName, false);
    return database();
}

void DataModule::connectDatabase(const DatabaseSettings &settings)
{
    closeConnection();
    m_embeddedPath.clear();
    m_settings = settings;
    ShowSqlErrors = settings.showErrors;
    LogSqlErrors = settings.logErrors;
    if (settings.engine == DatabaseEngine::MySql) {
        Engine = DatabaseEngine::MySql;
        m_queryTimeout = settings.queryTimeout;
        connectMysql(settings);
    } else if (settings.engine == DatabaseEngine::Embedded) {
        Engine = DatabaseEngine::Embedded;
        connectEmbedded(settings.dbname);
    } else {
        Engine = DatabaseEngine::Embedded;
        m_host.showMessage(QStringLiteral("Tanımsız Veritabanı Türü! DB.ini dosyasını kontrol ediniz."));
        m_terminationRequested = true;
    }
}

void DataModule::connectEmbedded(const QString &dbname)
{
    const QString path = EmbeddedDatabase::resolvePath(dbname);
    m_embeddedPath = path;
    const QFileInfo info(path);
    const QString cannotOpen =
        QStringLiteral("Cannot open the database file %1: ").arg(QDir::toNativeSeparators(path));

    // Checked before SQLite sees the path: it would create a file where none
    // should be, or report only "unable to open database file".
    if (!QFileInfo(info.absolutePath()).isDir())
        throw AppError(cannotOpen + QStringLiteral("the folder %1 does not exist.")
                                        .arg(QDir::toNativeSeparators(info.absolutePath())));
    if (info.isDir())
        throw AppError(cannotOpen + QStringLiteral("it is a folder, not a file."));
    // A device, a pipe or a socket: SQLite would fail on it with "disk I/O
    // error" only after leaving its journal beside it (/dev/null-journal).
    if (info.exists() && !info.isFile())
        throw AppError(cannotOpen + QStringLiteral("dbname in DB.ini names %1, which is not a regular file.")
                                        .arg(QDir::toNativeSeparators(path)));
    // An empty file is what a start that could not finish creating one
    // leaves (a full disk): it is as new as a missing one.
    const bool existed = info.exists();
    const bool created = !existed || info.size() == 0;
    if (!created) {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly))
            throw AppError(cannotOpen + QStringLiteral("it cannot be read (%1).").arg(probe.errorString()));
        if (EmbeddedDatabase::isAccessFile(path))
            throw AppError(
                cannotOpen +
                QStringLiteral("it is a Microsoft Access database, which this program does not "
                               "read; the file was not changed. Name another file in dbname of DB.ini."));
    }

    // A file this start made but could not fill stays no empty shell that the
    // next start would take for a database it has been told about.
    const auto removeUnfinished = [&] {
        if (existed)
            return;
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(suffix));
    };
    // SQLite would make the file 0644 less the umask, and its -wal and -shm
    // files take the file's mode: made here first, the records stay their
    // user's alone. A file that is there keeps its mode.
    if (!existed) {
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(path);
        if (!db.open()) {
            const QString message = messageOf(db.lastError());
            db = QSqlDatabase();
            closeConnection();
            removeUnfinished();
            throw AppError(cannotOpen + message);
        }
    }
    QString failure;
    {
        QSqlDatabase db = database();
        QSqlQuery query(db);
        if (!EmbeddedDatabase::registerCvDate(db) || !EmbeddedDatabase::registerChartExtremes(db)) {
            failure = QStringLiteral("the SQLite driver gives no connection handle.");
        } else if (!switchToWriteAheadLog(query) ||
                   !query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))) {
            // The first statement that reads the file: "file is not a database" and the like.
            failure = messageOf(query.lastError());
        } else {
            // The file is the program's own: a table or index it cannot make
            // (a read-only file, a full disk) leaves it unusable, so the
            // connection fails with the reason, before any record is read.
            createMissingTables([&query, &failure](const QString &statement) {
                if (query.exec(statement))
                    return true;
                failure = messageOf(query.lastError());
                return false;
            });
        }
    }
    if (failure.isEmpty())
        failure = openEmbeddedView(path);
    if (!failure.isEmpty()) {
        closeConnection();
        removeUnfinished();
        throw AppError(cannotOpen + failure);
    }
    // Right on a first start, but a typing error in dbname does the same: the
    // records would then go to a file nobody looks at.
    if (created)
        reportNewDatabase(
            QDir::toNativeSeparators(path),
            QStringLiteral("The database file %1 did not exist and was created empty (dbname in "
                           "DB.ini). If your records are in another file, correct dbname.")
                .arg(QDir::toNativeSeparators(path)));
}

QString DataModule::openEmbeddedView(const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_viewConnectionName);
    db.setDatabaseName(path);
    // Read-only, so nothing written by mistake through a view bypasses the
    // main connection and its error reporting.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open())
        return messageOf(db.lastError());
    if (!EmbeddedDatabase::registerCvDate(db) || !EmbeddedDatabase::registerChartExtremes(db))
        return QStringLiteral("the SQLite driver gives no connection handle.");
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
        return messageOf(query.lastError());
    return QString();
}

void DataModule::reportNewDatabase(const QString &where, const QString &notice)
{
    m_host.eventLog().Log(QStringLiteral("New database"), where, WARNING);
    m_host.showNotice(notice);
}

void DataModule::connectMysql(const DatabaseSettings &settings)
{
    const QString &server = settings.server;
    const QString &user = settings.user;
    const QString &dbname = settings.dbname;
    const int port = settings.port;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connectionName);
        db.setHostName(server);
        db.setUserName(user);
        db.setPassword(settings.password);
        db.setDatabaseName(dbname);
        db.setPort(port);
        db.setConnectOptions(sessionOptions(50));
        if (!db.open()) {
            // Never the password: the server's text names the user and says only
            // whether a password was used.
            const QString message = messageOf(db.lastError());
            db = QSqlDatabase();
            closeConnection();
            throw AppError(
                QStringLiteral("Cannot connect to the MySQL server %1:%2 (database %3, user %4): %5")
                    .arg(server)
                    .arg(port)
                    .arg(dbname, user, message));
        }
    }
    // Qt's MySQL driver always talks utf8mb4 to the server and decodes every
    // text as UTF-8. "SET NAMES latin5" on such a session would make the server
    // take our UTF-8 bytes for latin5 and store them double-encoded. So the
    // session stays utf8mb4 and the server converts to and from the latin5 of
    // the tables: Turkish letters are stored as real latin5.
    //
    // The server and its tables belong to its administrator: an account that
    // may not create tables still works with the tables that are there, so a
    // failed creation is reported like any failed statement and the rest go on.
    bool hadNone = false;
    DataTimeIndexes = false;
    createMissingTables(
        [this](const QString &statement) {
            SqlExec(statement);
            return true;
        },
        &hadNone);
    DataTimeIndexes =
        SqlInt(QStringLiteral("SELECT COUNT(DISTINCT INDEX_NAME) FROM information_schema.STATISTICS WHERE "
                              "TABLE_SCHEMA=DATABASE() AND TABLE_NAME='data' AND "
                              "INDEX_NAME IN ('data_time','data_device_time')")) == 2;
    if (hadNone) {
        const QSqlDatabase db = database();
        const QString where =
            QStringLiteral("%1 on %2:%3").arg(db.databaseName(), db.hostName()).arg(db.port());
        reportNewDatabase(where,
                          QStringLiteral("The database %1 had no tables; the tables of an empty database "
                                         "were created (dbname in DB.ini). If your records are in "
                                         "another database, correct dbname.")
                              .arg(where));
    }
}

QString DataModule::sessionOptions(int connectTimeout) const
{
    // The client library waits this long once, without retries of its own
    // (measured with libmariadb: a 2 s read time-out ends a statement to a
    // stopped server after 2.0 s).
    return QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%2")
        .arg(connectTimeout)
        .arg(m_queryTimeout);
}

bool DataModule::createMissingTables(const std::function<bool(const QString &)> &execute, bool *hadNone)
{
    const QStringList existing = database().tables();
    bool none = true;
    for (const Schema::Table &table : Schema::tables(Engine)) {
        const bool exists = existing.contains(table.name, Qt::CaseInsensitive);
        if (exists)
            none = false;
        else if (!execute(table.create))
            return false;
        if (exists && !table.addedColumns.isEmpty()) {
            const QSqlRecord columns = database().record(table.name);
            for (const QString &column : table.addedColumns) {
                const QString name = column.section(QLatin1Char(' '), 0, 0);
                if (!columns.contains(name) &&
                    !execute(QStringLiteral("ALTER TABLE ") + table.name + QStringLiteral(" ADD COLUMN ") + column))
                    return false;
            }
        }
        for (const QString &index : table.indexes) {
            if (!execute(index))
                return false;
        }
    }
    if (hadNone)
        *hadNone = none;
    return true;
}

bool DataModule::run(QSqlQuery &query, const QString &sql, const QVariantList &params)
{
    m_lastStatementFailed = true;
    // A session abandoned on a stop takes nothing more in this command, and
    // is not opened again until the next: the run is ending.
    if (settleAbandonment()) {
        m_lastError = QSqlError(QStringLiteral("The database statement in flight was abandoned on stop; no "
                                               "more statements on this connection until the next command"),
                                QString(), QSqlError::ConnectionError);
        return false;
    }
    // A session whose reopening failed while the server was away is tried again
    // first, so the first statement after the server is back works; one that
    // timed out (here too) is not, until the next command.
    if (!m_sessionLost && Engine == DatabaseEngine::MySql && QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = database();
        if (!db.isOpen())
            reopenSession(db);
    }
    if (m_sessionLost) {
        m_lastError = QSqlError(QStringLiteral("The database did not answer; no more statements on this "
                                               "connection until the next command"),
                                QString(), QSqlError::ConnectionError);
        if (!m_refusalReported) {
            m_refusalReported = true;
            reportFailure(FillPlaceholders(sql, params), m_lastError);
        }
        return false;
    }
    if (!QSqlDatabase::contains(m_connectionName) || !database().isOpen()) {
        // Without this the report would say only "Driver not loaded".
        m_lastError = QSqlError(QStringLiteral("The database is not connected"),
                                QStringLiteral("The database is not connected"), QSqlError::ConnectionError);
        reportFailure(FillPlaceholders(sql, params), m_lastError);
        return false;
    }
    query.setForwardOnly(true);
    QElapsedTimer clock;
    clock.start();
    bool ok;
    m_watch->begin(MysqlSocketOf(database()));
    if (params.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        if (ok) {
            for (const QVariant &value : params)
                query.addBindValue(BindableValue(value));
            ok = query.exec();
        }
    }
    m_watch->end();
    // Answered even as the stop shut the socket: the statement took effect,
    // and the next one finds the session abandoned.
    if (ok) {
        m_lastStatementFailed = false;
        return true;
    }
    m_lastError = query.lastError();
    query.finish();
    // Not a lost server to connect to again, nor a failure to report: the
    // stop ended it.
    if (settleAbandonment()) {
        m_lastError = QSqlError(QStringLiteral("The database statement in flight was abandoned on stop"),
                                m_lastError.driverText(), QSqlError::ConnectionError);
        return false;
    }
    // Before the report: its log row would wait for the same server.
    noteIfConnectionLost(m_lastError, clock.elapsed());
    reportFailure(FillPlaceholders(sql, params), m_lastError);
    return false;
}

void DataModule::reportFailure(const QString &statement, const QSqlError &error)
{
    QString lines;
    for (QString line : statement.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines += line + QStringLiteral("\r\n");
    }
    const QString message = messageOf(error);
    if (ShowSqlErrors)
        m_host.showMessage(lines + QLatin1Char('\r') + message);
    if (LogSqlErrors)
        SqlLog(QStringLiteral("SQL ERROR"), message + QStringLiteral("\r\n") + lines, ERROR);
}

bool DataModule::timedOut(qint64 elapsedMs) const
{
    // The client library gives up after querytimeout without a word of its
    // own; a server that went away answers (refuses) at once.
    return elapsedMs >= qint64(m_queryTimeout) * 900;
}

void DataModule::noteIfConnectionLost(const QSqlError &error, qint64 elapsedMs)
{
    if (Engine != DatabaseEngine::MySql || !isLostConnection(error) ||
        !QSqlDatabase::contains(m_connectionName))
        return;
    QSqlDatabase db = database();
    db.close();
    if (timedOut(elapsedMs)) {
        // Reconnecting would wait querytimeout once more for a server that
        // may be frozen, and so would every statement after it: the command
        // ends instead, and the next one connects again.
        m_sessionLost = true;
        m_refusalReported = false;
        return;
    }
    // A server restarted or a dropped link: connected again at once, so the
    // next statement works (a failure shows then, reported as usual).
    reopenSession(db);
}

void DataModule::newCommand()
{
    // The session itself is opened again by the first statement (run()).
    settleAbandonment();
    m_abandoned = false;
    m_abandonmentReported = false;
    m_watch->reset();
    m_sessionLost = false;
    m_refusalReported = false;
}

void DataModule::abandonStatementsOnStop()
{
    // Only the watch is touched: it is the one part of the module that other
    // threads may reach. Without a mysql socket it has nothing to shut.
    m_watch->stop();
}

bool DataModule::statementAbandoned() const
{
    return m_abandoned || m_watch->abandoned();
}

bool DataModule::settleAbandonment()
{
    if (m_abandoned)
        return true;
    if (!m_watch->abandoned())
        return false;
    m_abandoned = true;
    if (QSqlDatabase::contains(m_connectionName))
        database().close();
    reportAbandonment();
    return true;
}

void DataModule::reportAbandonment()
{
    if (m_abandonmentReported || !m_watch->abandoned())
        return;
    m_abandonmentReported = true;
    m_host.eventLog().Log(QStringLiteral("Stopped"),
                          QStringLiteral("The database statement in flight was abandoned (its connection "
                                         "closed); the next command connects anew"),
                          WARNING);
}

DataModule::InFlight::InFlight(DataModule &dataModule)
    : m_dataModule(dataModule)
{
    m_dataModule.m_watch->begin(MysqlSocketOf(m_dataModule.database()));
}

DataModule::InFlight::~InFlight()
{
    m_dataModule.m_watch->end();
    // The caller still holds its query: the session is closed at the next
    // statement or command, the line is written now.
    m_dataModule.reportAbandonment();
}

void DataModule::reopenSession(QSqlDatabase &db)
{
    // A server that was answering gets as long to take the session back as a
    // statement gets to answer, not the 50 s of the first connection: a
    // frozen server would otherwise hold every following statement (and the
    // Stop that waits behind it) that long.
    db.setConnectOptions(sessionOptions(m_queryTimeout));
    QElapsedTimer clock;
    clock.start();
    if (!db.open() && timedOut(clock.elapsed()))
        m_sessionLost = true;
}

bool DataModule::SqlOpen(const QString &sql, const QVariantList &params)
{
    m_firstRow = QSqlRecord();
    QSqlQuery query(database());
    if (!run(query, sql, params))
        return false;
    if (!query.next())
        return false;
    // The first row is kept, not the open statement: an open read would hold
    // the embedded database's snapshot and keep its journal from being checkpointed.
    m_firstRow = query.record();
    query.finish();
    return true;
}

int DataModule::SqlInt(const QString &sql, const QVariantList &params)
{
    if (!SqlOpen(sql, params))
        return 0;
    return m_firstRow.value(0).toInt();
}

QString DataModule::SqlString(const QString &sql, const QVariantList &params)
{
    if (!SqlOpen(sql, params))
        return QString();
    const QVariant value = m_firstRow.value(0);
    if (value.isNull())
        return QString();
    // A date-time reads as its stored text on both engines ('yyyy-MM-dd HH:mm:ss').
    if (value.metaType().id() == QMetaType::QDateTime)
        return DateText::storageText(value.toDateTime());
    return value.toString();
}

QDateTime DataModule::SqlDateTime(const QString &sql, const QVariantList &params)
{
    if (!SqlOpen(sql, params))
        return zeroDateTime();
    const QDateTime value = DateText::fromDatabase(m_firstRow.value(0));
    return value.isValid() ? value : zeroDateTime();
}

bool DataModule::SqlExec(const QString &sql, const QVariantList &params)
{
    m_lastInsertId = QVariant();
    QSqlQuery query(database());
    if (!run(query, sql, params))
        return false;
    m_lastInsertId = query.lastInsertId();
    return true;
}

void DataModule::SqlLog(const QString &caption, const QString &message, quint8 level)
{
    // No answer to wait for: the row would be dropped anyway.
    if (m_sessionLost || statementAbandoned())
        return;
    QString cleaned = message;
    cleaned.remove(QLatin1Char('\''));
    cleaned.remove(QLatin1Char('"'));
    cleaned.remove(QLatin1Char('#'));

    QString pcName = qEnvironmentVariable("COMPUTERNAME");
    if (pcName.isEmpty())
        pcName = QSysInfo::machineHostName();
    const QString exePath =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();

    // Bound values: a quote in a caption or a computer name no longer loses the row.
    QSqlQuery query(database());
    if (!query.prepare(
            QStringLiteral("INSERT INTO log (log_time,loglevel,pcname,exename,caption,message) VALUES (") +
            SqlDate(QDateTime::currentDateTime()) + QStringLiteral(",?,?,?,?,?)")))
        return;
    query.addBindValue(LevelWord(level));
    query.addBindValue(pcName);
    query.addBindValue(exePath.right(25));
    query.addBindValue(caption);
    query.addBindValue(cleaned);
    InFlight inFlight(*this);
    query.exec(); // a failed log row is dropped: there is nowhere left to report it
}

QString DataModule::SqlDate(const QDateTime &value) const
{
    if (Engine == DatabaseEngine::MySql)
        return QLatin1Char('\'') + DateText::storageText(value) + QLatin1Char('\'');
    QString text = DateText::statementText(value);
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("CVDATE('") + text + QStringLiteral("')");
}

QString DataModule::SqlFloat(double value)
{
    return FloatLiteral(value);
}

DataModule::Exclusive::Exclusive(DataModule &dataModule, const QString &key)
    : m_dataModule(dataModule)
{
    m_held = m_dataModule.beginExclusive(key, &m_lockName);
}

DataModule::Exclusive::~Exclusive()
{
    release();
}

bool DataModule::Exclusive::release()
{
    if (!m_held)
        return false;
    m_held = false;
    return m_dataModule.endExclusive(m_lockName);
}

bool DataModule::beginExclusive(const QString &key, QString *lockName)
{
    QSqlQuery query(database());
    if (Engine != DatabaseEngine::MySql) {
        // The write lock of the file, taken before the test reads: a second
        // writer waits (busy time-out) until this one has committed.
        return run(query, QStringLiteral("BEGIN IMMEDIATE"), {});
    }
    *lockName = ServerLockName(QStringLiteral("vr30-"), database().databaseName(), key);
    // The server answers before the session's read time-out runs out, so a
    // lock held too long is a refusal, not a lost session. Holders keep it
    // for one test and one insert: milliseconds.
    const QString wait = QString::number(qMax(0.5, m_queryTimeout - 0.5), 'f', 1);
    const QString sql = QStringLiteral("SELECT GET_LOCK(?,") + wait + QLatin1Char(')');
    if (!run(query, sql, {*lockName}))
        return false;
    if (query.next() && query.value(0).toInt() == 1)
        return true;
    m_lastStatementFailed = true;
    m_lastError = QSqlError(QStringLiteral("Another program holds the lock %1 for longer than %2 s")
                                .arg(*lockName, wait),
                            QString(), QSqlError::StatementError);
    reportFailure(FillPlaceholders(sql, {*lockName}), m_lastError);
    return false;
}

bool DataModule::endExclusive(const QString &lockName)
{
    QSqlQuery query(database());
    if (Engine == DatabaseEngine::MySql) {
        // Whatever the answer, each statement inside has taken effect on its
        // own, and a lost session gives its locks back.
        run(query, QStringLiteral("SELECT RELEASE_LOCK(?)"), {lockName});
        return true;
    }
    // A statement inside that failed may have ended the transaction already
    // (SQLite rolls back on a full disk, for one): then there is nothing to
    // commit, and that failure has been reported.
    sqlite3 *handle = EmbeddedDatabase::sqliteHandle(database());
    if (handle && sqlite3_get_autocommit(handle))
        return false;
    if (run(query, QStringLiteral("COMMIT"), {}))
        return true;
    QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
    return false;
}

bool AskYesNo(Host &host, const QString &text)
{
    return host.AskYesNo(text);
}
