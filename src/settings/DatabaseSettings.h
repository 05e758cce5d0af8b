#pragma once

#include <QString>
#include <optional>

// The two database engines the program stores into. DB.ini names them by the
// words of the program it replaced: "mysql" for a MySQL/MariaDB server,
// "access" for the local file (now an SQLite file).
enum class DatabaseEngine { Embedded, MySql };

// The engine that a dbtype text names, exactly as written ("MySQL" is no
// engine); none for any other text.
std::optional<DatabaseEngine> DatabaseEngineOf(const QString &dbType);

// Section "DB" of DB.ini, read once when a command connects.
struct DatabaseSettings
{
    bool showErrors = false; // "showerrors" 1: a failed statement shows a message box
    bool logErrors = false;  // "sql_logerror" 1: a failed statement leaves a row in table log
    // "dbtype"; none when it names no engine (then no key after it was read).
    std::optional<DatabaseEngine> engine = DatabaseEngine::Embedded;
    QString server = QStringLiteral("localhost"); // "server" (mysql)
    QString user = QStringLiteral("root");        // "user" (mysql)
    QString password; // "password": plain in memory only, stored with DatabasePasswordKey()
    QString dbname = QStringLiteral(".\\DB.mdb"); // "dbname": the server's database, or the embedded file
    int port = 3306;                              // "port" (mysql)
    int queryTimeout = 10;                        // "querytimeout" (mysql), seconds, 1 to 3600
};

// Reads section DB of DB.ini as the connection always has, writing each
// missing key back with its default in the same order (a fresh DB.ini
// receives the keys the engine uses). Throws AppError when a number does not
// convert ("[DB] port: 'x' is not a valid integer value") or querytimeout is
// out of its range, and like ReadIni when a default cannot be written.
DatabaseSettings ReadDatabaseSettings();
