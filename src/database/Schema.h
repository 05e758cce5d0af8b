#pragma once

#include "settings/DatabaseSettings.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The tables device, tags, data, log and download_state in each engine's own terms, for a
// database that does not have them yet. Table rapor is not here: the start
// sequence creates it with its own statement.
namespace Schema {

struct Table
{
    QString name;
    QString create;      // CREATE TABLE IF NOT EXISTS ...
    QStringList indexes; // CREATE INDEX IF NOT EXISTS ... (embedded engine; mysql has them inline)
    // Columns that came after the table did, "name type": a database made
    // before them gets them added, empty.
    QStringList addedColumns;
};

// MySql gives MySQL/MariaDB types with the latin5 character set; Embedded
// gives the embedded engine's (SQLite) types.
QVector<Table> tables(DatabaseEngine engine);

// Table forward_mark: how far each MQTT broker has acknowledged the records.
// Not among tables(): a database gains it when it first forwards, so one that
// never does keeps the tables it had.
Table forwardMarkTable(DatabaseEngine engine);

} // namespace Schema
