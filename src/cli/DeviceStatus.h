#pragma once

// DeviceStatus and ReadDeviceStatus, the rows this report tells.
#include "database/DeviceStore.h"

#include <QString>
#include <QVector>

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
