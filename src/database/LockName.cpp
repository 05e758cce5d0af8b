/*
 * Names a server lock by a prefix plus the hex SHA-1 of the database name and key.
 */
#include "database/LockName.h"

#include <QCryptographicHash>

QString ServerLockName(const QString &prefix, const QString &databaseName, const QString &key)
{
    // The newline keeps "ab"+"c" and "a"+"bc" apart.
    const QByteArray id = (databaseName + QLatin1Char('\n') + key).toUtf8();
    return prefix + QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha1).toHex());
}
