#include "database/Schema.h"

namespace Schema {

namespace {

// The record read right after the marker, kept since the marker alone proved
// too little: tag number 0 stands for the end of the memory. A table made
// before these columns gets them added.
QStringList DownloadStateAddedColumns(const QString &integer, const QString &text)
{
    return {QStringLiteral("marker_next_address ") + integer, QStringLiteral("marker_next_pid ") + integer,
            QStringLiteral("marker_next_time ") + text, QStringLiteral("marker_next_value ") + text};
}

// What the downloads remember per device: the marker of the last download
// that read everything it had to (the newest record it read, the memory's
// latest address and capacity then, the cloud-status filter it read with,
// the record after it), and the outcome of the last download. Times are text
// the program writes itself, never the engine's date type: the marker's time
// is the record's own 'yyyy-MM-dd HH:mm:ss'; the run times are UTC, ISO 8601
// with a "Z". The value is the text SqlFloat gives, compared as text.
QString DownloadStateColumns(const QString &integer, const QString &text, const QString &tail)
{
    QString columns =
        QStringLiteral("CREATE TABLE IF NOT EXISTS download_state (device_id ") + integer +
        QStringLiteral(" NOT NULL PRIMARY KEY, marker_address ") + integer + QStringLiteral(", marker_pid ") +
        integer + QStringLiteral(", marker_time ") + text + QStringLiteral(", marker_value ") + text +
        QStringLiteral(", marker_latest ") + integer + QStringLiteral(", marker_capacity ") + integer +
        QStringLiteral(", marker_filter ") + integer + QStringLiteral(", last_run ") + text +
        QStringLiteral(", last_outcome ") + text + QStringLiteral(", last_success ") + text +
        QStringLiteral(", last_gap ") + text;
    for (const QString &added : DownloadStateAddedColumns(integer, text))
        columns += QStringLiteral(", ") + added;
    return columns + (tail.isEmpty() ? QStringLiteral(")") : tail);
}

// Date-times are 'yyyy-MM-dd HH:mm:ss' text in the embedded engine: they sort
// and compare right as text and any SQLite tool reads them. AUTOINCREMENT keeps
// ids growing after deletes, so "newest first" by id stays true. The value in
// the tag/time index lets the chart read a tag's extremes from the index alone,
// without a table row per record. The data view reads newest first by time,
// for all devices or one: the two time indexes let it stop after its record
// count instead of sorting every row (an index that holds the row id, or on
// InnoDB the primary key, also orders ties by id). An embedded database made
// before them gets them at its next start (its data_device stays); on MySQL
// only tables created from here on have them.
QVector<Table> embeddedTables()
{
    return {
        {QStringLiteral("device"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS device (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "serino TEXT, caption TEXT, lastconnection TEXT, cloud_key TEXT)"),
         {QStringLiteral("CREATE INDEX IF NOT EXISTS device_serino ON device(serino)")}, {}},
        {QStringLiteral("tags"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS tags (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "device_id INTEGER, pid INTEGER, caption TEXT)"),
         {QStringLiteral("CREATE INDEX IF NOT EXISTS tags_device_pid ON tags(device_id, pid)")}, {}},
        {QStringLiteral("data"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS data (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "data_time TEXT, device_id INTEGER, tag_id INTEGER, pid INTEGER, data REAL, "
                        "status_cloud INTEGER, status_alarm INTEGER DEFAULT 0, cloud_trycount INTEGER, "
                        "memory_address INTEGER)"),
         {QStringLiteral("CREATE INDEX IF NOT EXISTS data_tag_time ON data(tag_id, data_time, data)"),
          QStringLiteral("CREATE INDEX IF NOT EXISTS data_device_time ON data(device_id, data_time)"),
          QStringLiteral("CREATE INDEX IF NOT EXISTS data_time ON data(data_time)")}, {}},
        {QStringLiteral("log"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS log (log_time TEXT, loglevel TEXT, pcname TEXT, "
                        "exename TEXT, caption TEXT, message TEXT)"),
         {},
         {}},
        {QStringLiteral("download_state"),
         DownloadStateColumns(QStringLiteral("INTEGER"), QStringLiteral("TEXT"), QString()),
         {},
         DownloadStateAddedColumns(QStringLiteral("INTEGER"), QStringLiteral("TEXT"))},
    };
}

QVector<Table> mysqlTables()
{
    const QString tail =
        QStringLiteral(") ENGINE=InnoDB DEFAULT CHARACTER SET latin5 COLLATE latin5_turkish_ci");
    return {
        {QStringLiteral("device"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS device (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                        "serino VARCHAR(50), caption VARCHAR(75), lastconnection DATETIME, "
                        "cloud_key VARCHAR(10), KEY device_serino (serino)") +
             tail,
         {},
         {}},
        {QStringLiteral("tags"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS tags (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                        "device_id INT, pid INT, caption VARCHAR(75), KEY tags_device_pid (device_id, pid)") +
             tail,
         {},
         {}},
        {QStringLiteral("data"),
         QStringLiteral(
             "CREATE TABLE IF NOT EXISTS data (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
             "data_time DATETIME, device_id INT, tag_id INT, pid INT, data DOUBLE, "
             "status_cloud INT, status_alarm INT DEFAULT 0, cloud_trycount INT, memory_address INT, "
             "KEY data_tag_time (tag_id, data_time, data), KEY data_device_time (device_id, data_time), "
             "KEY data_time (data_time)") +
             tail,
         {},
         {}},
        {QStringLiteral("log"),
         QStringLiteral(
             "CREATE TABLE IF NOT EXISTS log (log_time DATETIME, loglevel VARCHAR(10), "
             "pcname VARCHAR(255), exename VARCHAR(255), caption VARCHAR(255), message MEDIUMTEXT") +
             tail,
         {},
         {}},
        {QStringLiteral("download_state"),
         DownloadStateColumns(QStringLiteral("INT"), QStringLiteral("VARCHAR(255)"), tail),
         {},
         DownloadStateAddedColumns(QStringLiteral("INT"), QStringLiteral("VARCHAR(255)"))},
    };
}

} // namespace

// One row per broker (scheme://host:port, lower case). last_id: every record
// up to it was acknowledged, except the ids in gaps: ids that had no record
// when the mark passed them and may yet gain one (a transaction of another
// collector that took its ids before and commits after), as "first-last@seen"
// ranges, seen in UTC seconds since 1970. The id columns are 64-bit on both engines.
Table forwardMarkTable(DatabaseEngine engine)
{
    if (engine == DatabaseEngine::MySql)
        return {QStringLiteral("forward_mark"),
                QStringLiteral("CREATE TABLE IF NOT EXISTS forward_mark (broker VARCHAR(255) NOT NULL PRIMARY KEY, "
                               "last_id BIGINT NOT NULL DEFAULT 0, gaps MEDIUMTEXT, updated VARCHAR(255)) "
                               "ENGINE=InnoDB DEFAULT CHARACTER SET latin5 COLLATE latin5_turkish_ci"),
                {},
                {}};
    return {QStringLiteral("forward_mark"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS forward_mark (broker TEXT NOT NULL PRIMARY KEY, "
                           "last_id INTEGER NOT NULL DEFAULT 0, gaps TEXT, updated TEXT)"),
            {},
            {}};
}

QVector<Table> tables(DatabaseEngine engine)
{
    return engine == DatabaseEngine::MySql ? mysqlTables() : embeddedTables();
}

} // namespace Schema
