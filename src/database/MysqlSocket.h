#pragma once

class QSqlDatabase;

// The socket of an open connection of Qt's MySQL driver (its handle is the
// client library's MYSQL*), or -1 for another driver or a closed connection.
int MysqlSocketOf(const QSqlDatabase &db);
