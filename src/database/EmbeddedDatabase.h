#pragma once

#include <QSqlDatabase>
#include <QString>

struct sqlite3;

// The file side of the "access" type, which this program keeps in an embedded
// SQLite database.
namespace EmbeddedDatabase {

// The file that a dbname setting names: "\" and "/" both separate folders, and
// a relative name lies in the configuration folder (beside DB.ini), whatever
// the working directory is.
QString resolvePath(const QString &dbname);

// True when the file starts like a Microsoft Access database ("Standard Jet DB"
// or "Standard ACE DB" at offset 4). Such a file is never opened or written.
bool isAccessFile(const QString &path);

// The SQLite handle under Qt's connection, for the functions the program
// registers on it; null when the connection is not an open SQLite one.
sqlite3 *sqliteHandle(const QSqlDatabase &db);

// Registers CVDATE(text) on the connection: reads the date-time text of a
// statement (DateText::statementText) and gives its stored form 'yyyy-MM-dd HH:mm:ss'; a text
// that does not read is an error of the statement. False when the connection
// has no SQLite handle.
bool registerCvDate(const QSqlDatabase &db);

// Registers the aggregate CHART_EXTREMES(data_time, data) that the chart's
// bucketed statement uses: the count, then the time and value of the first
// smallest and of the first largest value, as text. False when the connection
// has no SQLite handle.
bool registerChartExtremes(const QSqlDatabase &db);

} // namespace EmbeddedDatabase
