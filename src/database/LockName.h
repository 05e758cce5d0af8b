#pragma once

#include <QString>

// The name of a server's named lock (GET_LOCK) for `key` in one database:
// `prefix` followed by the SHA-1 of the database's name and the key in hex.
// Lock names are the server's, not a database's, so the database goes in;
// hashed, the name stays within the 64 characters the server allows.
QString ServerLockName(const QString &prefix, const QString &databaseName, const QString &key);
