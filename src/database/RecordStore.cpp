/*
 * Stores one logger's download in the tables device, tags and data through the data module.
 * registerDevice() comes first: it sets the device id that the other methods splice into their
 * statements. storeTag() fills the map from pid to tag id that storeRecord() reads. Each
 * test-then-insert runs under a DataModule::Exclusive named after the row, so two collectors do
 * not both insert it.
 */
#include "database/RecordStore.h"

#include "database/DateText.h"
#include "database/DataModule.h"

#include <QSqlRecord>

namespace {

QString number(qint64 value)
{
    return QString::number(value);
}

} // namespace

RecordStore::RecordStore(DataModule &dataModule)
    : m_dataModule(dataModule)
{}

// Both are cleared so the next logger never reuses this one's ids.
void RecordStore::forgetDevice()
{
    m_deviceId.clear();
    m_tagIds.clear();
}

void RecordStore::registerDevice(const QString &serialNumber, const QString &caption,
                                 const QDateTime &connectedAt)
{
    // Cached tag ids belong to the previous device.
    m_tagIds.clear();
    {
        // Another collector registering the same logger at this moment
        // would otherwise also find no row and insert a second one.
        DataModule::Exclusive exclusive(m_dataModule, QStringLiteral("device ") + serialNumber);
        if (exclusive.held() &&
            m_dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM device WHERE serino=?"), {serialNumber}) == 0)
            m_dataModule.SqlExec(QStringLiteral("INSERT INTO device (serino) VALUES (?)"), {serialNumber});
    }
    // The lookup runs even when the exclusive step was not held, so an existing row is still
    // found. With no row, m_deviceId stays empty.
    m_deviceId = m_dataModule.SqlString(QStringLiteral("SELECT id FROM device WHERE serino=?"), {serialNumber});
    m_dataModule.SqlExec(QStringLiteral("UPDATE device SET caption=?, lastconnection=") + m_dataModule.SqlDate(connectedAt) +
                     QStringLiteral(" WHERE id=") + m_deviceId,
                 {caption});
}

// Any failed step returns 0 and leaves the map without this tag. A false result from release()
// counts as a failed step too.
int RecordStore::storeTag(int tagNumber, const QString &caption)
{
    const QString where =
        QStringLiteral(" WHERE device_id=") + m_deviceId + QStringLiteral(" AND pid=") + number(tagNumber);
    {
        DataModule::Exclusive exclusive(m_dataModule,
                                 QStringLiteral("tag ") + m_deviceId + QLatin1Char(' ') + number(tagNumber));
        if (!exclusive.held())
            return 0;
        const int rows = m_dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM tags") + where);
        if (m_dataModule.lastStatementFailed())
            return 0;
        if (rows == 0 && !m_dataModule.SqlExec(QStringLiteral("INSERT INTO tags (device_id,pid) VALUES (") +
                                       m_deviceId + QLatin1Char(',') + number(tagNumber) + QLatin1Char(')')))
            return 0;
        if (!exclusive.release())
            return 0;
    }
    const int id = m_dataModule.SqlInt(QStringLiteral("SELECT id FROM tags") + where);
    if (m_dataModule.lastStatementFailed() || id <= 0)
        return 0;
    // The id is cached before the caption update, so a failed update does not undo it.
    m_tagIds.insert(tagNumber, id);
    m_dataModule.SqlExec(QStringLiteral("UPDATE tags SET caption=? WHERE id=") + number(id), {caption});
    return id;
}

RecordStore::Result RecordStore::storeRecord(const StoredRecord &record)
{
    // A pid that storeTag() did not cache gets tag id 0.
    const int tagId = m_tagIds.value(record.pid, 0);
    const QString stamp = m_dataModule.SqlDate(record.timeStamp);
    QString duplicateTest = QStringLiteral("SELECT COUNT(*) FROM data WHERE tag_id=") + number(tagId) +
                            QStringLiteral(" AND data_time=") + stamp;
    // Records of tags not read in this download all carry tag id 0; only the
    // device tells them apart from other loggers' records.
    if (tagId == 0)
        duplicateTest += QStringLiteral(" AND device_id=") + m_deviceId;
    // Records of one device may come from two collectors at once (two
    // configuration folders, the window and vr30-cli): the test and the
    // insert run as one step against them.
    DataModule::Exclusive exclusive(m_dataModule, QStringLiteral("data ") + m_deviceId);
    // Without the lock, no count runs, and the record is reported NotSaved below.
    const int stored = exclusive.held() ? m_dataModule.SqlInt(duplicateTest) : 0;
    // No answer is not "not stored yet": inserting now could store the
    // record twice once the database is back.
    if (!exclusive.held() || m_dataModule.lastStatementFailed())
        return Result::NotSaved;
    if (stored != 0)
        return Result::AlreadyStored;
    const QString insert =
        QStringLiteral("INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,cloud_trycount,"
                       "memory_address) VALUES (") +
        stamp + QLatin1Char(',') + m_deviceId + QLatin1Char(',') + number(tagId) + QLatin1Char(',') +
        number(record.pid) + QLatin1Char(',') + DataModule::SqlFloat(record.value) + QLatin1Char(',') +
        number(record.cloudStatus) + QStringLiteral(",0,") + number(record.memoryAddress) + QLatin1Char(')');
    if (m_dataModule.SqlExec(insert) && exclusive.release())
        return Result::Saved;
    return Result::NotSaved;
}

// Values are compared through SqlFloat's 15-digit text, so 0.30000000000000004 and 0.3 count as
// identical.
bool RecordStore::storedIdentically(const StoredRecord &record)
{
    const bool found = m_dataModule.SqlOpen(
        QStringLiteral(
            "SELECT data FROM data WHERE device_id=? AND pid=? AND memory_address=? AND data_time=") +
            m_dataModule.SqlDate(record.timeStamp),
        {m_deviceId, record.pid, record.memoryAddress});
    if (!found || m_dataModule.lastStatementFailed())
        return false;
    return DataModule::SqlFloat(m_dataModule.firstRow().value(0).toDouble()) == DataModule::SqlFloat(record.value);
}

bool RecordStore::loadState(DownloadState *state)
{
    return DownloadStateStore(m_dataModule).load(m_deviceId, state);
}

bool RecordStore::saveState(const DownloadState &state)
{
    return DownloadStateStore(m_dataModule).save(state);
}

bool RecordStore::holdsMarkerRecord(const DownloadMarker &marker)
{
    // An unreadable marker time gives false even though the count still runs.
    const QDateTime time = DateText::fromDatabase(marker.timeText);
    const int rows =
        m_dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM data WHERE device_id=? AND pid=? AND data_time=") +
                        m_dataModule.SqlDate(time),
                    {m_deviceId, marker.pid});
    return time.isValid() && !m_dataModule.lastStatementFailed() && rows > 0;
}

bool RecordStore::sessionLost() const
{
    return m_dataModule.sessionLost();
}
