#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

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
// False, with the database's text in *error, when a statement failed.
bool ReadDeviceStatus(const QSqlDatabase &db, QVector<DeviceStatus> *devices, QString *error);

// The report's header and its line per device: tab-separated fields, "-"
// for a value that is not there, tabs and line breaks inside a text turned
// into blanks, times local as 'yyyy-MM-dd HH:mm:ss'.
QString DeviceStatusHeader();
QString DeviceStatusLine(const DeviceStatus &device);

// Whether the device's last successful download is missing or older than
// maxAgeHours before now.
bool IsStale(const DeviceStatus &device, double maxAgeHours, const QDateTime &now);
