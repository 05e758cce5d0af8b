#include "database/MysqlSocket.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

// Included alone here: the client library's header defines many macros.
#include <mysql.h>

int MysqlSocketOf(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return -1;
    // Qt names the type as the client library declares it: MYSQL is a
    // typedef of struct st_mysql.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "st_mysql*") != 0 && qstrcmp(handle.typeName(), "MYSQL*") != 0))
        return -1;
    MYSQL *mysql = *static_cast<MYSQL *const *>(handle.constData());
    if (!mysql)
        return -1;
    const my_socket fd = mysql_get_socket(mysql);
    return fd < 0 ? -1 : int(fd);
}
