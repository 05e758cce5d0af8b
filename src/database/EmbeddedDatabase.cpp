#include "database/EmbeddedDatabase.h"

#include "database/DateText.h"
#include "settings/ConfigFolder.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

namespace {

void cvdate(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const char *raw = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QByteArray text(raw, sqlite3_value_bytes(argv[0]));
    // The download's duplicate test and its insert carry the same literal one
    // after the other; reading a date is the costly part, so the last one is kept.
    static thread_local QByteArray lastText;
    static thread_local QLocale lastLocale;
    static thread_local QByteArray lastStored;
    const QLocale locale;
    if (lastStored.isEmpty() || text != lastText || locale != lastLocale) {
        QDate date;
        QTime time;
        if (!DateText::readStatementText(QString::fromUtf8(text), &date, &time, locale)) {
            const QByteArray message = "CVDATE: '" + text + "' is not a valid date-time";
            sqlite3_result_error(context, message.constData(), int(message.size()));
            return;
        }
        lastText = text;
        lastLocale = locale;
        lastStored = DateText::storageText(date, time).toUtf8();
    }
    sqlite3_result_text(context, lastStored.constData(), int(lastStored.size()), SQLITE_TRANSIENT);
}

} // namespace

namespace EmbeddedDatabase {

QString resolvePath(const QString &dbname)
{
    QString path = dbname;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QDir(ConfigFolder::path()).absoluteFilePath(path));
}

bool isAccessFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(19);
    return head.size() == 19 && (head.mid(4) == QByteArrayLiteral("Standard Jet DB") ||
                                 head.mid(4) == QByteArrayLiteral("Standard ACE DB"));
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

bool registerCvDate(const QSqlDatabase &db)
{
    sqlite3 *connection = sqliteHandle(db);
    if (!connection)
        return false;
    return sqlite3_create_function_v2(connection, "CVDATE", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      cvdate, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace EmbeddedDatabase
