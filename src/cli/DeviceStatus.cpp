#include "cli/DeviceStatus.h"

#include "database/DateText.h"
#include "database/DownloadStateStore.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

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

QString field(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("-");
    QString clean = text;
    for (QChar &c : clean) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return clean;
}

QString timeField(const QDateTime &time)
{
    return time.isValid() ? time.toString(TimeFormat) : QStringLiteral("-");
}

QString localField(const QDateTime &utc)
{
    return utc.isValid() ? utc.toLocalTime().toString(TimeFormat) : QStringLiteral("-");
}

} // namespace

bool ReadDeviceStatus(const QSqlDatabase &db, QVector<DeviceStatus> *devices, QString *error)
{
    devices->clear();
    QHash<int, int> row; // device id -> index in *devices
    {
        QSqlQuery q(db);
        if (!runQuery(q, QStringLiteral("SELECT id, caption, serino, lastconnection FROM device ORDER BY id"),
                      error))
            return false;
        while (q.next()) {
            DeviceStatus d;
            d.id = q.value(0).toInt();
            d.caption = q.value(1).toString();
            d.serial = q.value(2).toString();
            d.lastConnection = DateText::fromDatabase(q.value(3));
            row.insert(d.id, int(devices->size()));
            devices->append(d);
        }
    }
    {
        QSqlQuery q(db);
        if (!runQuery(q,
                      QStringLiteral("SELECT device_id, COUNT(*), "
                                     "SUM(CASE WHEN status_cloud=0 THEN 1 ELSE 0 END), "
                                     "SUM(CASE WHEN status_cloud=2 THEN 1 ELSE 0 END), MAX(data_time) "
                                     "FROM data GROUP BY device_id"),
                      error))
            return false;
        while (q.next()) {
            const auto at = row.constFind(q.value(0).toInt());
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
            d.lastRun = DownloadStateStore::parseTime(q.value(1).toString());
            d.lastOutcome = q.value(2).toString();
            d.lastSuccess = DownloadStateStore::parseTime(q.value(3).toString());
            d.lastGap = q.value(4).toString();
        }
    }
    return true;
}

QString DeviceStatusHeader()
{
    return QStringLiteral(
        "device\tname\tserial\tlast_connection\tnewest_record\trecords\tnot_sent\tgiven_up\t"
        "last_download\tlast_success\tlast_outcome\tgap");
}

namespace {

QStringList lineFields(const DeviceStatus &d)
{
    return QStringList{QString::number(d.id),       field(d.caption),           field(d.serial),
                       timeField(d.lastConnection), timeField(d.newestRecord),  QString::number(d.records),
                       QString::number(d.notSent),  QString::number(d.givenUp), localField(d.lastRun),
                       localField(d.lastSuccess),   field(d.lastOutcome),       field(d.lastGap)};
}

// The columns that hold counts: a reader compares them digit by digit.
bool numberColumn(int column)
{
    return column == 0 || column == 5 || column == 6 || column == 7;
}

} // namespace

QString DeviceStatusLine(const DeviceStatus &d)
{
    return lineFields(d).join(QLatin1Char('\t'));
}

QStringList DeviceStatusTable(const QVector<DeviceStatus> &devices)
{
    QList<QStringList> rows{DeviceStatusHeader().split(QLatin1Char('\t'))};
    for (const DeviceStatus &d : devices)
        rows.append(lineFields(d));
    const qsizetype columns = rows.front().size();
    QVector<qsizetype> widths(columns, 0);
    for (const QStringList &row : std::as_const(rows))
        for (qsizetype c = 0; c < columns; ++c)
            widths[c] = qMax(widths[c], row[c].size());
    QStringList lines;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QString line;
        for (qsizetype c = 0; c < columns; ++c) {
            const QString &text = rows[r][c];
            if (c)
                line += QStringLiteral("  ");
            // The header's names stay to the left above every column.
            if (r > 0 && numberColumn(int(c)))
                line += text.rightJustified(widths[c]);
            else if (c + 1 < columns)
                line += text.leftJustified(widths[c]);
            else
                line += text;
        }
        lines.append(line);
    }
    return lines;
}

QByteArray DeviceStatusJson(const QVector<DeviceStatus> &devices)
{
    const auto text = [](const QString &value) { return value.isEmpty() ? QJsonValue() : QJsonValue(value); };
    const auto stored = [](const QDateTime &time) {
        return time.isValid() ? QJsonValue(time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
                              : QJsonValue();
    };
    const auto utc = [](const QDateTime &time) {
        return time.isValid() ? QJsonValue(time.toUTC().toString(Qt::ISODate)) : QJsonValue();
    };
    QJsonArray array;
    for (const DeviceStatus &d : devices) {
        array.append(QJsonObject{{QStringLiteral("device"), d.id},
                                 {QStringLiteral("name"), text(d.caption)},
                                 {QStringLiteral("serial"), text(d.serial)},
                                 {QStringLiteral("last_connection"), stored(d.lastConnection)},
                                 {QStringLiteral("newest_record"), stored(d.newestRecord)},
                                 {QStringLiteral("records"), d.records},
                                 {QStringLiteral("not_sent"), d.notSent},
                                 {QStringLiteral("given_up"), d.givenUp},
                                 {QStringLiteral("last_download"), utc(d.lastRun)},
                                 {QStringLiteral("last_success"), utc(d.lastSuccess)},
                                 {QStringLiteral("last_outcome"), text(d.lastOutcome)},
                                 {QStringLiteral("gap"), text(d.lastGap)}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

bool IsStale(const DeviceStatus &device, double maxAgeHours, const QDateTime &now)
{
    if (!device.lastSuccess.isValid())
        return true;
    const qint64 maxAgeSeconds = qint64(maxAgeHours * 3600.0);
    return device.lastSuccess.secsTo(now) > maxAgeSeconds;
}
