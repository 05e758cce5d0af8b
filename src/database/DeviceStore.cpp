/*
 * Runs the statements on device and tag rows against the data module's connection. Grid models are
 * filled whole by loadWhole, lists are read into vectors by forward-only queries, and single
 * fields and writes go through the data module's Sql helpers. A device is deleted as a fixed
 * sequence of statements. ReadDeviceStatus works on a given connection and builds one entry per
 * device row, then merges grouped counts from table data and the download_state row into each
 * entry through an id-to-index map.
 */
#include "database/DeviceStore.h"

#include "database/DataModule.h"
#include "database/DateText.h"
#include "database/DownloadStateStore.h"
#include "settings/AppError.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>

DeviceStore::DeviceStore(DataModule &dataModule)
    : m_dataModule(dataModule)
{}

void DeviceStore::loadWhole(QSqlQueryModel &model, const QString &sql)
{
    // The model runs the statement on the data module's connection, the one that writes.
    model.setQuery(sql, m_dataModule.database());
    // Fetching to the end leaves no read open on that connection; the error check comes after it,
    // so a failure while fetching is caught too.
    while (model.canFetchMore())
        model.fetchMore();
    if (model.lastError().isValid()) {
        // The text is taken before clear(), since clearing the model resets it, its error
        // included.
        const QString text = model.lastError().text();
        model.clear();
        throw AppError(text);
    }
}

void DeviceStore::loadDeviceList(QSqlQueryModel &model)
{
    loadWhole(model, QStringLiteral("SELECT * FROM device ORDER BY caption"));
}

void DeviceStore::loadTagList(QSqlQueryModel &model, int deviceId)
{
    loadWhole(model, QStringLiteral("SELECT * FROM tags WHERE device_id=") + QString::number(deviceId) +
                         QStringLiteral(" ORDER BY pid"));
}

bool DeviceStore::devices(QVector<DeviceEntry> *devices, QString *error)
{
    devices->clear();
    QSqlQuery query(m_dataModule.database());
    query.setForwardOnly(true);
    // Failure leaves *devices empty, because the vector was cleared first.
    if (!query.exec(QStringLiteral("SELECT id, caption, serino FROM device ORDER BY caption"))) {
        *error = query.lastError().text();
        return false;
    }
    while (query.next())
        devices->append({query.value(0).toInt(), query.value(1).toString(), query.value(2).toString()});
    return true;
}

bool DeviceStore::tags(int deviceId, QVector<TagEntry> *tags, QString *error)
{
    tags->clear();
    QSqlQuery query(m_dataModule.database());
    query.setForwardOnly(true);
    // The device id is bound, not written into the text as the grid lists do.
    query.prepare(QStringLiteral("SELECT id, pid, caption FROM tags WHERE device_id=? ORDER BY pid"));
    query.addBindValue(deviceId);
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    while (query.next())
        tags->append({query.value(0).toInt(), query.value(1).toInt(), query.value(2).toString()});
    return true;
}

QString DeviceStore::serial(int deviceId)
{
    return m_dataModule.SqlString(QStringLiteral("SELECT serino FROM device WHERE id=") +
                                  QString::number(deviceId));
}

QDateTime DeviceStore::lastConnection(int deviceId)
{
    return m_dataModule.SqlDateTime(QStringLiteral("SELECT lastconnection FROM device WHERE id=") +
                                    QString::number(deviceId));
}

QString DeviceStore::cloudKey(int deviceId)
{
    return m_dataModule.SqlString(QStringLiteral("SELECT cloud_key FROM device WHERE id=") +
                                  QString::number(deviceId));
}

std::optional<DeviceEntry> DeviceStore::device(int deviceId)
{
    QSqlQuery q(m_dataModule.database());
    q.prepare(QStringLiteral("SELECT caption, serino FROM device WHERE id=?"));
    q.addBindValue(deviceId);
    // A failed statement and a missing row both give nullopt, so the caller cannot tell them
    // apart.
    if (!q.exec() || !q.next())
        return std::nullopt;
    return DeviceEntry{deviceId, q.value(0).toString(), q.value(1).toString()};
}

bool DeviceStore::saveCloudKey(int deviceId, const QString &cloudKey)
{
    // The key is bound as a value; only the numeric id is part of the statement text.
    return m_dataModule.SqlExec(
        QStringLiteral("UPDATE device SET cloud_key=? WHERE id=") + QString::number(deviceId), {cloudKey});
}

QVector<DeviceDeletionStep> DeviceStore::deleteDevice(int deviceId)
{
    // A device with id 7, for example, gives statements ending in device_id=7 or id=7.
    const QString idText = QString::number(deviceId);
    const struct
    {
        QString sql;
        DeviceDeletionStep step;
    } steps[] = {
        {QStringLiteral("DELETE FROM data WHERE device_id=") + idText, DeviceDeletionStep::Records},
        {QStringLiteral("DELETE FROM tags WHERE device_id=") + idText, DeviceDeletionStep::Tags},
        {QStringLiteral("DELETE FROM download_state WHERE device_id=") + idText,
         DeviceDeletionStep::Downloads},
        {QStringLiteral("DELETE FROM device WHERE id=") + idText, DeviceDeletionStep::Device},
        {QStringLiteral("DELETE FROM log"), DeviceDeletionStep::LogTable},
    };
    // Every step runs even when an earlier one fails. If only Tags fails, the result is {Tags},
    // and the device row is still deleted while its tags remain.
    QVector<DeviceDeletionStep> failed;
    for (const auto &step : steps)
        if (!m_dataModule.SqlExec(step.sql))
            failed << step.step;
    return failed;
}

namespace {

// Prepared and run without values: every statement here is fixed text, and
// preparing keeps it that way should a filter ever be added.
bool runQuery(QSqlQuery &query, const QString &sql, QString *error)
{
    query.setForwardOnly(true);
    if (query.prepare(sql) && query.exec())
        return true;
    *error = sql + QLatin1Char(' ') + query.lastError().text();
    return false;
}

} // namespace

bool ReadDeviceStatus(const QSqlDatabase &db, QVector<DeviceStatus> *devices, QString *error)
{
    devices->clear();
    // Filled by the first pass; the later passes use it to find each device's entry in O(1)
    // instead of scanning the vector.
    QHash<int, int> row; // device id -> index in *devices
    {
        QSqlQuery q(db);
        // Ordering by id gives the report its row order; devices without data or download rows
        // keep zero counts and invalid times.
        if (!runQuery(q, QStringLiteral("SELECT id, caption, serino, lastconnection FROM device ORDER BY id"),
                      error))
            return false;
        while (q.next()) {
            DeviceStatus d;
            d.id = q.value(0).toInt();
            d.caption = q.value(1).toString();
            d.serial = q.value(2).toString();
            d.lastConnection = DateText::fromDatabase(q.value(3));
            // The index is taken before append, so it is the position the entry gets.
            row.insert(d.id, int(devices->size()));
            devices->append(d);
        }
    }
    {
        QSqlQuery q(db);
        // One grouped pass counts every row, the status_cloud 0 rows and the status_cloud 2 rows,
        // and finds the newest data_time per device.
        if (!runQuery(q,
                      QStringLiteral("SELECT device_id, COUNT(*), "
                                     "SUM(CASE WHEN status_cloud=0 THEN 1 ELSE 0 END), "
                                     "SUM(CASE WHEN status_cloud=2 THEN 1 ELSE 0 END), MAX(data_time) "
                                     "FROM data GROUP BY device_id"),
                      error))
            return false;
        while (q.next()) {
            const auto at = row.constFind(q.value(0).toInt());
            // A NULL device_id group would read as 0 through toInt() and could match a device with
            // id 0, so it is skipped. Groups for ids with no device row are skipped as well.
            if (q.value(0).isNull() || at == row.constEnd())
                continue;
            DeviceStatus &d = (*devices)[*at];
            d.records = q.value(1).toLongLong();
            d.notSent = q.value(2).toLongLong();
            d.givenUp = q.value(3).toLongLong();
            d.newestRecord = DateText::fromDatabase(q.value(4));
        }
    }
    {
        QSqlQuery q(db);
        if (!runQuery(q,
                      QStringLiteral("SELECT device_id, last_run, last_outcome, last_success, last_gap "
                                     "FROM download_state"),
                      error))
            return false;
        while (q.next()) {
            const auto at = row.constFind(q.value(0).toInt());
            if (at == row.constEnd())
                continue;
            DeviceStatus &d = (*devices)[*at];
            // Empty or unreadable text gives an invalid time.
            d.lastRun = DownloadStateStore::parseTime(q.value(1).toString());
            d.lastOutcome = q.value(2).toString();
            d.lastSuccess = DownloadStateStore::parseTime(q.value(3).toString());
            d.lastGap = q.value(4).toString();
        }
    }
    return true;
}
