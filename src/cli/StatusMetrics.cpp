/*
 * Builds the status report as Prometheus text exposition. StatusMetricsText writes the generation
 * time and whether the database was read, stops there when it was not, and otherwise adds the
 * device metrics in a fixed order. A Writer puts each metric's HELP and TYPE lines before its
 * samples and drops a metric with none. perDevice turns a value callback into labelled samples,
 * leaving out a device for which the callback returns false.
 */
#include "cli/StatusMetrics.h"

#include <functional>

namespace {

// Every outcome series a device gets, in this order; DownloadOutcomeLabel returns one of these or
// an empty string.
const QStringList OutcomeLabels{QStringLiteral("completed"), QStringLiteral("incomplete"),
                                QStringLiteral("stopped"), QStringLiteral("failed")};

QString deviceLabels(const DeviceStatus &d)
{
    // The device id is a plain number; serial and caption pass through EscapeLabelValue because
    // they may hold quotes, backslashes or newlines.
    return QStringLiteral("device_id=\"%1\",serial=\"%2\",name=\"%3\"")
        .arg(QString::number(d.id), EscapeLabelValue(d.serial), EscapeLabelValue(d.caption));
}

class Writer
{
public:
    // HELP and TYPE once, then every sample of the metric: the format wants a
    // metric's samples together, after its description.
    void metric(const char *name, const char *type, const char *help, const QStringList &samples)
    {
        // A metric with no samples gets no HELP or TYPE lines either, so the file never describes
        // a metric it does not report.
        if (samples.isEmpty())
            return;
        // The arguments fill %1 name, %2 help, %3 type, so the type reaches the TYPE line although
        // it is passed last.
        m_text += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
                      .arg(QLatin1String(name), QLatin1String(help), QLatin1String(type));
        for (const QString &sample : samples)
            m_text += QLatin1String(name) + sample + QLatin1Char('\n');
    }
    QByteArray text() const { return m_text.toUtf8(); }

private:
    QString m_text;
};

QString sample(const QString &labels, qint64 value)
{
    // Labels 'device_id="3",serial="A1",name="Tank"' and value 42 give
    // '{device_id="3",serial="A1",name="Tank"} 42'.
    return QLatin1Char('{') + labels + QStringLiteral("} ") + QString::number(value);
}

QStringList perDevice(const QVector<DeviceStatus> &devices,
                      const std::function<bool(const DeviceStatus &, qint64 *)> &value)
{
    QStringList samples;
    for (const DeviceStatus &d : devices) {
        qint64 v = 0;
        // The callback's false drops that device's sample; its value is then ignored.
        if (value(d, &v))
            samples.append(sample(deviceLabels(d), v));
    }
    return samples;
}

} // namespace

QString EscapeLabelValue(const QString &value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('"'))
            escaped += QStringLiteral("\\\"");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else
            escaped += c;
    }
    return escaped;
}

QString DownloadOutcomeLabel(const DeviceStatus &device)
{
    // No last download: empty, and the outcome metric skips the device.
    if (!device.lastRun.isValid())
        return {};
    // A download that read and stored everything it had to is the one that
    // sets both times at once; its text varies ("Completed", "Reached records
    // downloaded on ...").
    if (device.lastSuccess.isValid() && device.lastSuccess == device.lastRun)
        return QStringLiteral("completed");
    // Case-sensitive prefix tests on the stored outcome text; any other text, or an empty one,
    // counts as incomplete.
    if (device.lastOutcome.startsWith(QLatin1String("Failed")))
        return QStringLiteral("failed");
    if (device.lastOutcome.startsWith(QLatin1String("Stopped")))
        return QStringLiteral("stopped");
    return QStringLiteral("incomplete");
}

QByteArray StatusMetricsText(const QVector<DeviceStatus> &devices, const QHash<int, qint64> *brokerWaiting,
                             const QDateTime &now, bool databaseRead)
{
    Writer w;
    w.metric("vr30_status_generated_timestamp_seconds", "gauge",
             "When vr30-cli status wrote this report, in seconds since 1970 (UTC).",
             {QStringLiteral(" ") + QString::number(now.toSecsSinceEpoch())});
    w.metric("vr30_status_database_read", "gauge",
             "1 when the report could read the database, 0 when it could not (no device metrics then).",
             {QStringLiteral(" ") + QString::number(databaseRead ? 1 : 0)});
    // Without the database only these two metrics are written.
    if (!databaseRead)
        return w.text();

    w.metric("vr30_device_records", "gauge", "Records of the device stored in the database.",
             perDevice(devices, [](const DeviceStatus &d, qint64 *v) {
                 *v = d.records;
                 return true;
             }));
    w.metric("vr30_device_cloud_unsent_records", "gauge",
             "Stored records of the device waiting to be sent to the cloud.",
             perDevice(devices, [](const DeviceStatus &d, qint64 *v) {
                 *v = d.notSent;
                 return true;
             }));
    w.metric("vr30_device_cloud_given_up_records", "gauge",
             "Stored records of the device the cloud refused six times; they are not sent again.",
             perDevice(devices, [](const DeviceStatus &d, qint64 *v) {
                 *v = d.givenUp;
                 return true;
             }));
    if (brokerWaiting)
        w.metric("vr30_device_broker_unsent_records", "gauge",
                 "Stored records of the device the MQTT broker has not acknowledged yet.",
                 perDevice(devices, [brokerWaiting](const DeviceStatus &d, qint64 *v) {
                     *v = brokerWaiting->value(d.id, -1);
                     return *v >= 0;
                 }));
    w.metric("vr30_device_last_download_timestamp_seconds", "gauge",
             "When the last download of the device ended, in seconds since 1970 (UTC).",
             perDevice(devices, [](const DeviceStatus &d, qint64 *v) {
                 *v = d.lastRun.isValid() ? d.lastRun.toSecsSinceEpoch() : 0;
                 return d.lastRun.isValid();
             }));
    w.metric("vr30_device_last_success_timestamp_seconds", "gauge",
             "When the last download of the device that stored every record it read ended, in seconds "
             "since 1970 (UTC).",
             perDevice(devices, [](const DeviceStatus &d, qint64 *v) {
                 *v = d.lastSuccess.isValid() ? d.lastSuccess.toSecsSinceEpoch() : 0;
                 return d.lastSuccess.isValid();
             }));
    // One series per possible outcome, 1 for the last one: a series whose
    // label changed would leave the old one to go stale in the monitor.
    QStringList outcomes;
    for (const DeviceStatus &d : devices) {
        const QString last = DownloadOutcomeLabel(d);
        if (last.isEmpty())
            continue;
        // Four samples per device with a download: for a last outcome "failed", completed,
        // incomplete and stopped get 0 and failed gets 1.
        for (const QString &outcome : OutcomeLabels)
            outcomes.append(sample(deviceLabels(d) + QStringLiteral(",outcome=\"") + outcome + QLatin1Char('"'),
                                   outcome == last ? 1 : 0));
    }
    w.metric("vr30_device_last_download_outcome", "gauge",
             "How the last download of the device ended: 1 for its outcome (completed, incomplete, stopped, "
             "failed), 0 for the others.",
             outcomes);
    w.metric("vr30_device_gap_warning", "gauge",
             "1 when the last download of the device found that records may have been overwritten in the "
             "logger before they were read, else 0.",
             perDevice(devices, [](const DeviceStatus &d, qint64 *v) {
                 *v = d.lastGap.isEmpty() ? 0 : 1;
                 // Only a device with a recorded download gets a gap sample: 1 when its last gap
                 // text is non-empty, else 0.
                 return d.lastRun.isValid();
             }));
    return w.text();
}
