#pragma once

#include "cli/DeviceStatus.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>

// The status report for a monitor: the node exporter's textfile format (the
// Prometheus text exposition format), one series per device and metric,
// labelled device_id, serial and name. Every metric has its HELP and TYPE
// lines before its samples. `brokerWaiting` holds, per device id, the records
// the MQTT broker has not acknowledged yet; the metric is left out when the
// map is null (no broker set) and for a device whose count is not known.
// Without `databaseRead` the report holds only its time and that fact, so a
// monitor tells a database it cannot read from a folder that stopped writing.
QByteArray StatusMetricsText(const QVector<DeviceStatus> &devices, const QHash<int, qint64> *brokerWaiting,
                             const QDateTime &now, bool databaseRead);

// How the device's last download ended, as the label value of
// vr30_device_last_download_outcome: "completed", "incomplete", "stopped" or
// "failed"; empty when no download of it is on record.
QString DownloadOutcomeLabel(const DeviceStatus &device);

// A label value as the exposition format writes it between double quotes.
QString EscapeLabelValue(const QString &value);
