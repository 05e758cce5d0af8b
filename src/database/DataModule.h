#pragma once

#include "settings/DatabaseSettings.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

class Host;
class QSqlQuery;
class StatementWatch;

// The data module: the program's one database connection and the operations
// through which everything else runs SQL. The helpers never throw for a failed
// statement: they report it (message box through the host while ShowSqlErrors
// is on, then a row in table log while LogSqlErrors is on) and return a
// neutral result.
//
// Values that come from outside the program (texts read from the logger, typed
// by the user, read from a settings file) are never spliced into a statement:
// they go in `params` and are bound to the statement's "?" placeholders, in
// order. The error report shows the statement with its values filled in.
class DataModule
{
public:
    explicit DataModule(Host &host);
    ~DataModule();
    DataModule(const DataModule &) = delete;
    DataModule &operator=(const DataModule &) = delete;

    // Takes the two error switches of the settings and opens the connection
    // they describe (the module reads no settings file). Throws AppError when
    // the connection fails. An undefined dbtype shows its message through the
    // host, sets terminationRequested() and returns.
    void connectDatabase(const DatabaseSettings &settings);
    // The settings of the last connectDatabase: a second session of the same
    // command (a port's thread) connects with them.
    const DatabaseSettings &settings() const { return m_settings; }

    bool SqlOpen(const QString &sql, const QVariantList &params = {});
    int SqlInt(const QString &sql, const QVariantList &params = {});
    QString SqlString(const QString &sql, const QVariantList &params = {});
    QDateTime SqlDateTime(const QString &sql, const QVariantList &params = {});
    bool SqlExec(const QString &sql, const QVariantList &params = {});
    void SqlLog(const QString &caption, const QString &message, quint8 level);

    // Date-time literal for the active engine: 'yyyy-MM-dd hh:mm:ss' on mysql,
    // CVDATE('<regional short date> <long time>') on the embedded engine, or
    // CVDATE('yyyy-MM-dd hh:mm:ss') in a locale whose text does not read back.
    QString SqlDate(const QDateTime &value) const;
    // General format, 15 significant digits, "." as decimal separator.
    static QString SqlFloat(double value);

    // The engine connected to (the embedded one until a connection says otherwise).
    DatabaseEngine Engine = DatabaseEngine::Embedded;
    // mysql: table data has the indexes data_time and data_device_time (a
    // database created before them has not), set at connect time.
    bool DataTimeIndexes = false;
    bool ShowSqlErrors = false;
    bool LogSqlErrors = false;

    bool isOpen() const;
    bool terminationRequested() const { return m_terminationRequested; }
    // The connection every statement of the helpers runs on, writes included.
    // It never keeps a statement open between calls.
    QSqlDatabase database() const;
    // The connection for what is read lazily and kept open (the views'
    // models, the rows a sender or an export walks). On the embedded engine a
    // second, read-only connection of the same file: a read left open there
    // pins that connection's snapshot, and in WAL a connection whose snapshot
    // another process has overtaken cannot start writing at all, so the
    // window's next write would fail once vr30-cli had stored anything. On
    // mysql the same connection (its results arrive whole).
    QSqlDatabase viewDatabase() const;

    // "Store if not stored" as one step: while an Exclusive is held, no other
    // program storing into the same database (the window, vr30-cli, another
    // configuration folder on the same server) runs a section of the same key,
    // so a duplicate test and the insert that follows it see each other. On
    // the embedded engine one writer at a time (BEGIN IMMEDIATE ... COMMIT);
    // on mysql the server's named lock of the key (GET_LOCK). The statements
    // keep their texts and no unique index is needed, so a database that
    // already holds duplicates keeps working.
    class Exclusive
    {
    public:
        Exclusive(DataModule &dataModule, const QString &key);
        ~Exclusive();
        Exclusive(const Exclusive &) = delete;
        Exclusive &operator=(const Exclusive &) = delete;
        // False when it could not be had (reported as a failed statement):
        // the test and its insert must then not run.
        bool held() const { return m_held; }
        // Ends it now; false when the embedded engine's transaction could not
        // be committed, so what ran inside did not take effect.
        bool release();

    private:
        DataModule &m_dataModule;
        QString m_lockName; // mysql
        bool m_held = false;
    };
    // The file of the embedded database (empty on mysql).
    QString embeddedPath() const { return m_embeddedPath; }

    // A mysql session that timed out or was dropped is not asked again: each
    // further statement would wait querytimeout for a server that may be
    // frozen, so it fails at once instead (reported once) until the next
    // command begins and connects anew.
    bool sessionLost() const { return m_sessionLost; }
    // A command begins (a download, a send, a command of the window's): a
    // lost or abandoned session is connected again at its first statement.
    void newCommand();

    // The run's stop was requested: a hook for RunContext::StopHook, callable
    // from any thread. On mysql, a statement the server has not answered
    // AbandonAfterStopMs after the stop (or after it began, when later) is
    // abandoned whatever querytimeout says: its socket is shut, so the read
    // blocked in the client library returns at once, and the statement fails
    // without a report (no message box, no row in table log), one log line
    // saying that it was abandoned. The connection is closed and takes no
    // further statement until the next command, which connects anew; it is
    // not a lost server to connect to again. A statement that a healthy
    // server answers in time is left alone, so what the stopped run still
    // stores on its way out is stored. Nothing on the embedded engine.
    void abandonStatementsOnStop();
    static constexpr int AbandonAfterStopMs = 300;
    // True when a statement of this command was abandoned on a stop.
    bool statementAbandoned() const;

    // A statement the caller runs itself on database() or viewDatabase() (a
    // read it walks) is in flight while one of these lives, so that a stop
    // abandons it as it does the helpers' statements; the caller then finds
    // statementAbandoned() true.
    class InFlight
    {
    public:
        explicit InFlight(DataModule &dataModule);
        ~InFlight();
        InFlight(const InFlight &) = delete;
        InFlight &operator=(const InFlight &) = delete;

    private:
        DataModule &m_dataModule;
    };

    // The last error of a failed statement (for callers that tell more than the report).
    QSqlError lastError() const { return m_lastError; }
    // True when the last statement failed (a neutral result is then no answer).
    bool lastStatementFailed() const { return m_lastStatementFailed; }
    // The first row of the last SqlOpen that found one (empty otherwise).
    QSqlRecord firstRow() const { return m_firstRow; }
    // The id that the last successful SqlExec gave a new row (invalid when none).
    QVariant lastInsertId() const { return m_lastInsertId; }

private:
    void closeConnection();
    void connectEmbedded(const QString &dbname);
    // Opens the read-only view connection of the embedded file, with the
    // main connection's functions; empty text on success, else the reason.
    QString openEmbeddedView(const QString &path);
    bool beginExclusive(const QString &key, QString *lockName);
    bool endExclusive(const QString &lockName);
    void connectMysql(const DatabaseSettings &settings);
    // Creates the tables device, tags, data and log that the database lacks,
    // and the indexes of every table (created only where missing). Each
    // statement goes through `execute`; when that returns false the rest is
    // left undone and the result is false. *hadNone (when given) tells whether
    // the database held none of the tables before.
    bool createMissingTables(const std::function<bool(const QString &)> &execute, bool *hadNone = nullptr);
    // A database that this start created empty: a line in the event log naming
    // it, and a notice through the host.
    void reportNewDatabase(const QString &where, const QString &notice);
    // Runs one statement with its bound values; on failure reports it and
    // returns false.
    bool run(QSqlQuery &query, const QString &sql, const QVariantList &params);
    void reportFailure(const QString &statement, const QSqlError &error);
    // A mysql session that the server dropped is opened again at once; one
    // that timed out is given up (sessionLost()). Before the failure is reported.
    void noteIfConnectionLost(const QSqlError &error, qint64 elapsedMs);
    bool timedOut(qint64 elapsedMs) const;
    void reopenSession(QSqlDatabase &db);
    // After a statement: when the watch abandoned it, the session is closed
    // (once, with its log line) and true is returned.
    bool settleAbandonment();
    // The log line of an abandoned statement, once per command.
    void reportAbandonment();
    // The mysql session's connect options: the connect time-out given, read
    // and write time-outs of querytimeout (DB.ini).
    QString sessionOptions(int connectTimeout) const;

    Host &m_host;
    DatabaseSettings m_settings;
    QString m_connectionName;
    QString m_viewConnectionName; // the embedded engine's read-only connection
    QString m_embeddedPath;
    bool m_terminationRequested = false;
    QSqlRecord m_firstRow; // first row of the last successful SqlOpen
    QSqlError m_lastError;
    bool m_lastStatementFailed = false;
    QVariant m_lastInsertId;
    int m_queryTimeout = 10; // seconds
    bool m_sessionLost = false;
    bool m_refusalReported = false;
    std::unique_ptr<StatementWatch> m_watch;
    bool m_abandoned = false; // the abandoned session is closed; refused until newCommand
    bool m_abandonmentReported = false;
};

// Yes/No confirmation through the host; true only for Yes.
bool AskYesNo(Host &host, const QString &text);
