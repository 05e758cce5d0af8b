#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <optional>

class DataModule;
class QSqlQueryModel;

// A device row as a list names it.
struct DeviceEntry
{
    int id = 0;
    QString caption;
    QString serial; // serino
};

// A tag row of one device as a list names it.
struct TagEntry
{
    int id = 0;
    int pid = 0;
    QString caption;
};

// The steps of deleting a device, in the order they run.
enum class DeviceDeletionStep {
    Records,   // its rows of table data
    Tags,      // its rows of table tags
    Downloads, // its row of table download_state
    Device,    // its row of table device
    LogTable,  // every row of table log
};

// The statements on device and tag rows outside a download: the window's
// lists and fields, the chart's lists, the cloud key and the deletion of a
// device.
class DeviceStore
{
public:
    explicit DeviceStore(DataModule &dataModule);

    // The grids' lists, every column, read to their end on the connection
    // that writes: they see what was just stored or deleted, here or by
    // another program, and leave no read open that would keep that connection
    // from writing. Throws AppError with the model's error text (the model
    // then emptied).
    void loadDeviceList(QSqlQueryModel &model);            // by caption
    void loadTagList(QSqlQueryModel &model, int deviceId); // by pid

    // Id, caption and serial of every device by caption; of the device's tags by
    // pid. False with the database's text in *error when the read failed (no report).
    bool devices(QVector<DeviceEntry> *devices, QString *error);
    bool tags(int deviceId, QVector<TagEntry> *tags, QString *error);

    // One field of the device's row through the data module (a failure is
    // reported as any statement): empty text, or 30 December 1899, when there
    // is none.
    QString serial(int deviceId);
    QDateTime lastConnection(int deviceId);
    QString cloudKey(int deviceId);
    // Caption and serial of the device; none when it has no row or the read failed (no report).
    std::optional<DeviceEntry> device(int deviceId);

    bool saveCloudKey(int deviceId, const QString &cloudKey);

    // Deletes the device's records, tags, download state and row, and empties
    // table log, each step run whatever the ones before did. Returns the steps
    // that failed (each reported by the data module), in order.
    QVector<DeviceDeletionStep> deleteDevice(int deviceId);

private:
    void loadWhole(QSqlQueryModel &model, const QString &sql);

    DataModule &m_dataModule;
};

// What vr30-cli status tells of one device row.
struct DeviceStatus
{
    int id = 0;
    QString caption;
    QString serial;
    QDateTime lastConnection; // local wall clock, as stored
    QDateTime newestRecord;   // the logger's wall clock, as stored
    qint64 records = 0;
    qint64 notSent = 0; // status_cloud 0
    qint64 givenUp = 0; // status_cloud 2
    // From table download_state; invalid or empty when the device has no row
    // there (its downloads all ran before the table came).
    QDateTime lastRun;     // UTC
    QDateTime lastSuccess; // UTC
    QString lastOutcome;
    QString lastGap;
};

// Every device row with its counts, in id order. The counts come from one
// grouped pass over table data, so the report stays quick on a large table.
// False, with the statement and the database's text in *error, when a
// statement failed.
bool ReadDeviceStatus(const QSqlDatabase &db, QVector<DeviceStatus> *devices, QString *error);
