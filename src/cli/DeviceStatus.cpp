/*
 * Turns DeviceStatus rows into three reports: tab-separated lines, an aligned table for a terminal
 * and a JSON array. It also judges whether a device's last successful download is too old. The
 * lines and the table share lineFields, whose field order must match DeviceStatusHeader, because
 * the table splits the header to get its column count and indexes every row by it. The JSON keys
 * repeat the header's names but are built separately.
 */
#include "cli/DeviceStatus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Keeps one value per column: an empty text becomes "-", and a tab or line break inside a text
// becomes a blank, so "a\tb" prints as "a b".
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

// Used for the download times: converted to local time before formatting, while timeField prints
// the device's own times unchanged.
QString localField(const QDateTime &utc)
{
    return utc.isValid() ? utc.toLocalTime().toString(TimeFormat) : QStringLiteral("-");
}

} // namespace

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
    // Columns 0, 5, 6 and 7 are device, records, not_sent and given_up in the header's order.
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
    // An empty text becomes JSON null rather than "" or "-".
    const auto text = [](const QString &value) { return value.isEmpty() ? QJsonValue() : QJsonValue(value); };
    const auto stored = [](const QDateTime &time) {
        return time.isValid() ? QJsonValue(time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
                              : QJsonValue();
    };
    const auto utc = [](const QDateTime &time) {
        // toUTC() before Qt::ISODate gives the download times their trailing Z; stored() above
        // formats the device's times without touching their zone.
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
    // Fractional hours are truncated to whole seconds, so 1.5 gives 5400. A success exactly 5400 s
    // before now is not stale, but 5401 s is; a success after now gives a negative age and is not
    // stale.
    const qint64 maxAgeSeconds = qint64(maxAgeHours * 3600.0);
    return device.lastSuccess.secsTo(now) > maxAgeSeconds;
}
