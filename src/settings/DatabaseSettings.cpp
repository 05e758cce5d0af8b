#include "settings/DatabaseSettings.h"

#include "settings/AppError.h"
#include "settings/SecretCipher.h"
#include "settings/Settings.h"
#include "settings/StrictConvert.h"

namespace {

const QString DbSection = QStringLiteral("DB");
const QString DbIni = QStringLiteral("DB");

QString read(const char *key, const QString &defaultValue)
{
    return ReadIni(DbSection, QString::fromLatin1(key), defaultValue, DbIni);
}

} // namespace

std::optional<DatabaseEngine> DatabaseEngineOf(const QString &dbType)
{
    if (dbType == QLatin1String("mysql"))
        return DatabaseEngine::MySql;
    if (dbType == QLatin1String("access"))
        return DatabaseEngine::Embedded;
    return std::nullopt;
}

DatabaseSettings ReadDatabaseSettings()
{
    DatabaseSettings settings;
    settings.showErrors = read("showerrors", QStringLiteral("0")) == QLatin1String("1");
    settings.logErrors = read("sql_logerror", QStringLiteral("0")) == QLatin1String("1");
    settings.engine = DatabaseEngineOf(read("dbtype", QStringLiteral("access")));
    if (settings.engine == DatabaseEngine::MySql) {
        settings.server = read("server", QStringLiteral("localhost"));
        settings.user = read("user", QStringLiteral("root"));
        settings.password = DecryptSetting(read("password", QString()), DatabasePasswordKey());
        settings.dbname = read("dbname", QStringLiteral("dbname"));
        settings.port = SettingToInt(DbSection, QStringLiteral("port"), read("port", QStringLiteral("3306")));
        // How long a statement may go without a word from the server. Without
        // it a server that stops answering (frozen, a dead link) holds the
        // program for good and Stop is never seen. The statements of a
        // download and of the cloud sender are answered in milliseconds, rows
        // of a view arrive packet by packet, and a million-row sort took 6 s:
        // ten seconds fail none of these on a loaded but healthy server.
        const QString queryTimeoutText = read("querytimeout", QStringLiteral("10"));
        const int queryTimeout = SettingToInt(DbSection, QStringLiteral("querytimeout"), queryTimeoutText);
        if (queryTimeout < 1 || queryTimeout > 3600)
            throw AppError(
                QStringLiteral("querytimeout in DB.ini is %1: give the seconds a statement may wait "
                               "for the server, from 1 to 3600.")
                    .arg(queryTimeoutText));
        settings.queryTimeout = queryTimeout;
    } else if (settings.engine == DatabaseEngine::Embedded) {
        // The embedded engine has no users: user and password are read so that a
        // fresh DB.ini receives its keys in the usual order, and not used.
        read("user", QString());
        read("password", QString());
        settings.user.clear();
        settings.dbname = read("dbname", QStringLiteral(".\\DB.mdb"));
    }
    return settings;
}
