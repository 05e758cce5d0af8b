/*
 * Adds two SQL functions to the SQLite connection behind a QSqlDatabase, plus helpers that place
 * and recognise database files. CVDATE turns a date-time literal written by
 * DateText::statementText into the stored 'yyyy-MM-dd HH:mm:ss' form, or raises an SQL error.
 * CHART_EXTREMES is an aggregate that keeps a group's count, minimum and maximum with the times
 * where they first occur, and returns them as one '|'-separated text. Both register functions
 * reach sqlite3 through the driver's handle and return false when the connection is not SQLite or
 * registration fails; they act on one connection each.
 */
#include "database/EmbeddedDatabase.h"

#include "database/DateText.h"
#include "settings/ConfigFolder.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSqlDriver>
#include <QVariant>
#include <cstring>
#include <sqlite3.h>

namespace {

void cvdate(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    // A NULL argument gives NULL, so an empty column stays empty.
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const char *raw = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    // The byte count taken after sqlite3_value_text is the length of the UTF-8 text.
    const QByteArray text(raw, sqlite3_value_bytes(argv[0]));
    // The download's duplicate test and its insert carry the same literal one
    // after the other; reading a date is the costly part, so the last one is kept.
    static thread_local QByteArray lastText;
    static thread_local QLocale lastLocale;
    static thread_local QByteArray lastStored;
    const QLocale locale;
    // An empty lastStored means nothing is cached yet. The locale is part of the key because the
    // same text reads differently in another locale.
    if (lastStored.isEmpty() || text != lastText || locale != lastLocale) {
        QDate date;
        QTime time;
        if (!DateText::readStatementText(QString::fromUtf8(text), &date, &time, locale)) {
            const QByteArray message = "CVDATE: '" + text + "' is not a valid date-time";
            // SQLite copies the message, so the local buffer may go out of scope.
            sqlite3_result_error(context, message.constData(), int(message.size()));
            return;
        }
        lastText = text;
        lastLocale = locale;
        lastStored = DateText::storageText(date, time).toUtf8();
    }
    // SQLITE_TRANSIENT makes SQLite copy the text, since the cache may change on the thread's next
    // call.
    sqlite3_result_text(context, lastStored.constData(), int(lastStored.size()), SQLITE_TRANSIENT);
}

// The running state of CHART_EXTREMES over one bucket. Rows arrive in index
// order (tag, time), so "first" is the earliest.
struct Extremes
{
    // The state is zeroed by sqlite3_aggregate_context on its first allocation, so count starts at
    // 0.
    qint64 count;
    double min;
    double max;
    // The buffers hold the 19 characters of 'yyyy-MM-dd HH:mm:ss' and a terminator.
    char minTime[20];
    char maxTime[20];
};

void copyTime(char *to, sqlite3_value *value)
{
    const unsigned char *text = sqlite3_value_text(value);
    // Longer text is cut to 19 bytes; a NULL time gives an empty string.
    const int size = text ? qMin(sqlite3_value_bytes(value), 19) : 0;
    if (size > 0)
        std::memcpy(to, text, size_t(size));
    to[size] = '\0';
}

void extremesStep(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    // Rows with a NULL value are ignored and are not counted.
    if (argc != 2 || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return;
    auto *state = static_cast<Extremes *>(sqlite3_aggregate_context(context, sizeof(Extremes)));
    if (!state)
        return sqlite3_result_error_nomem(context);
    const double value = sqlite3_value_double(argv[1]);
    if (state->count++ == 0) {
        state->min = state->max = value;
        copyTime(state->minTime, argv[0]);
        std::memcpy(state->maxTime, state->minTime, sizeof state->maxTime);
        return;
    }
    // The strict comparisons keep the earliest time on ties. Values 5, 3, 3, 8 give a minimum of 3
    // at the second row's time and a maximum of 8 at the fourth.
    if (value < state->min) {
        state->min = value;
        copyTime(state->minTime, argv[0]);
    }
    if (value > state->max) {
        state->max = value;
        copyTime(state->maxTime, argv[0]);
    }
}

void extremesFinal(sqlite3_context *context)
{
    // With size 0, no state is allocated; the result is null when the step never ran for the
    // group, as when all values are NULL.
    auto *state = static_cast<Extremes *>(sqlite3_aggregate_context(context, 0));
    if (!state || state->count == 0)
        return sqlite3_result_null(context);
    // Seventeen digits give the double back exactly.
    const QByteArray text = QByteArray::number(state->count) + '|' + state->minTime + '|' +
                            QByteArray::number(state->min, 'g', 17) + '|' + state->maxTime + '|' +
                            QByteArray::number(state->max, 'g', 17);
    // For the example above the text is "4|<time 2>|3|<time 4>|8".
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

} // namespace

namespace EmbeddedDatabase {

QString resolvePath(const QString &dbname)
{
    QString path = dbname;
    // Backslashes become slashes so names written with either separator resolve alike.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A relative name is taken from the config folder; an absolute one is kept, and cleanPath
    // removes "." and ".." parts.
    return QDir::cleanPath(QDir(ConfigFolder::path()).absoluteFilePath(path));
}

bool isAccessFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(19);
    // The 15 bytes after the first four are compared; a file shorter than 19 bytes gives false.
    return head.size() == 19 && (head.mid(4) == QByteArrayLiteral("Standard Jet DB") ||
                                 head.mid(4) == QByteArrayLiteral("Standard ACE DB"));
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Checking the type name rejects the handles of other drivers before the cast.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // data() points at the stored pointer, so it is read through one more indirection.
    return *static_cast<sqlite3 *const *>(handle.data());
}

bool registerCvDate(const QSqlDatabase &db)
{
    sqlite3 *connection = sqliteHandle(db);
    if (!connection)
        return false;
    // The function takes one argument; there is no user data and no destructor.
    return sqlite3_create_function_v2(connection, "CVDATE", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      cvdate, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool registerChartExtremes(const QSqlDatabase &db)
{
    sqlite3 *connection = sqliteHandle(db);
    if (!connection)
        return false;
    // Step and final make it an aggregate over two arguments: time, then value.
    return sqlite3_create_function_v2(connection, "CHART_EXTREMES", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                      nullptr, nullptr, extremesStep, extremesFinal, nullptr) == SQLITE_OK;
}

} // namespace EmbeddedDatabase
