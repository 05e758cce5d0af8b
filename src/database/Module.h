#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

class Host;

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
    // CVDATE('<regional short date> <long time>') on the embedded engine.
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

private:
    Host &m_host;
    QString m_connectionName;
    QString m_embeddedPath;
    bool m_terminationRequested = false;
};

// Yes/No confirmation through the host; true only for Yes.
bool AskYesNo(Host &host, const QString &text);
