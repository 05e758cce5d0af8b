#include "database/EmbeddedDatabase.h"

#include "database/DateText.h"
#include "settings/ConfigFolder.h"

#include <QDir>
#include <QFile>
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
    const QString text = QString::fromUtf8(raw, sqlite3_value_bytes(argv[0]));
    QDate date;
    QTime time;
    if (!DateText::parse(text, &date, &time)) {
        const QByteArray message = "CVDATE: '" + text.toUtf8() + "' is not a valid date-time";
        sqlite3_result_error(context, message.constData(), int(message.size()));
        return;
    }
    const QByteArray stored = DateText::storageText(date, time).toUtf8();
    sqlite3_result_text(context, stored.constData(), int(stored.size()), SQLITE_TRANSIENT);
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

bool registerCvDate(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.data());
    if (!connection)
        return false;
    return sqlite3_create_function_v2(connection, "CVDATE", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      cvdate, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace EmbeddedDatabase
