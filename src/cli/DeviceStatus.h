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

// The same report for a person at a terminal: the header and one line per
// device, each field padded to its column's widest text (numbers to the
// right), two blanks between columns and none after the last.
QStringList DeviceStatusTable(const QVector<DeviceStatus> &devices);

// The same report for a monitoring script: a JSON array with one object per
// device, keyed by the header's field names. Counts are numbers, a value that
// is not there is null, texts are kept as stored. Times are ISO 8601: the
// device's times as stored, wall clock without a zone; the downloads' times
// in UTC ("...Z").
QByteArray DeviceStatusJson(const QVector<DeviceStatus> &devices);

// Whether the device's last successful download is missing or older than
// maxAgeHours before now.
bool IsStale(const DeviceStatus &device, double maxAgeHours, const QDateTime &now);
