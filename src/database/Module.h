#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>

class Host;
class QSqlQuery;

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
class Tfm
{
public:
    explicit Tfm(Host &host);
    ~Tfm();
    Tfm(const Tfm &) = delete;
    Tfm &operator=(const Tfm &) = delete;

    // Creation handler: reads "showerrors" and "sql_logerror" of DB.ini.
    void DataModuleCreate();
    // Opens the connection that DB.ini describes. Throws AppError when the
    // connection fails or a setting does not convert. An undefined dbtype shows
    // its message through the host, sets terminationRequested() and returns.
    void DBBaglan();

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

    QString DbType = QStringLiteral("access");
    bool ShowSqlErrors = false;
    bool LogSqlErrors = false;

    bool isOpen() const;
    bool terminationRequested() const { return m_terminationRequested; }
    // The connection, for the views' own queries (read-only models).
    QSqlDatabase database() const;
    // The file of the embedded database (empty on mysql).
    QString embeddedPath() const { return m_embeddedPath; }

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
    void connectMysql(const QString &server, const QString &user, const QString &password,
                      const QString &dbname, int port);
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
    // A mysql session that the server dropped (restart, time-out) is opened
    // again after its failure was reported, so the next statement works.
    void reopenIfConnectionLost(const QSqlError &error);
    void reopenSession(QSqlDatabase &db);
    // The mysql session's connect options: the connect time-out given, read
    // and write time-outs of querytimeout (DB.ini).
    QString sessionOptions(int connectTimeout) const;

    Host &m_host;
    QString m_connectionName;
    QString m_embeddedPath;
    bool m_terminationRequested = false;
    QSqlRecord m_firstRow; // first row of the last successful SqlOpen
    QSqlError m_lastError;
    bool m_lastStatementFailed = false;
    QVariant m_lastInsertId;
    int m_queryTimeout = 10; // seconds
};

// Yes/No confirmation through the host; true only for Yes.
bool AskYesNo(Host &host, const QString &text);
