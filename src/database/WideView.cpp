#include "database/WideView.h"

#include "database/DataModule.h"
#include "database/DataPresentation.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QVector>
#include <algorithm>
#include <numeric>

QString TagNumberCaption(int number)
{
    return QStringLiteral("Tag %1").arg(number);
}

WideView::WideView(const DataModule &dataModule, const DataViewFilter &filter)
    : m_dataModule(dataModule)
    , m_filter(filter)
    , m_records(dataModule.database())
{}

QString WideViewColumnCaption(const QString &device, const QString &series)
{
    return device + QStringLiteral(": ") + series;
}

bool WideView::openRecords()
{
    m_error.clear();
    m_captions.clear();
    m_columnOfTag.clear();
    m_columnOfNumber.clear();
    m_read = m_withoutColumn = 0;
    const bool severalDevices = ViewSpansDevices(m_filter, m_dataModule);

    // The tag rows of the view's device, or of every device; each device's in
    // tag-number order.
    QString tagsSql = QStringLiteral("SELECT tags.id, tags.caption, tags.device_id, device.caption FROM tags "
                                     "INNER JOIN device ON tags.device_id=device.id WHERE (1=1)");
    if (m_filter.deviceId)
        tagsSql += QStringLiteral(" AND tags.device_id=") + QString::number(*m_filter.deviceId);
    if (m_filter.tagId)
        tagsSql += QStringLiteral(" AND tags.id=") + QString::number(*m_filter.tagId);
    tagsSql += QStringLiteral(" ORDER BY tags.device_id, tags.pid, tags.id");
    QSqlQuery tags(m_dataModule.database());
    tags.setForwardOnly(true);
    if (!tags.exec(tagsSql)) {
        m_error = tagsSql + QLatin1Char(' ') + tags.lastError().text();
        return false;
    }
    struct Series
    {
        int device;
        QString deviceCaption;
        int key; // the tag row's id, or the tag number of records without one
        QString caption;
    };
    QVector<Series> tagSeries;
    while (tags.next())
        tagSeries.append({tags.value(2).toInt(), tags.value(3).toString(), tags.value(0).toInt(),
                          tags.value(1).toString()});

    // The records of the view, newest first; with a limit, the view's newest
    // rows, as the grid shows them.
    DataViewFilter newest = m_filter;
    newest.sortColumn = -1;
    const QString viewSql = BuildDataViewSql(newest, m_dataModule);

    // Records without a tag row of their device (a tag beyond the model is
    // stored with tag id 0, its number in pid): a column of their own per
    // device and tag number, after that device's tags. The header is written
    // before the first row, so the numbers are asked for first.
    const QString numbersSql =
        QStringLiteral("SELECT DISTINCT v.device_id, v.pid, device.caption FROM (") + viewSql +
        QStringLiteral(") v INNER JOIN device ON v.device_id=device.id WHERE v.pid IS NOT NULL AND NOT EXISTS "
                       "(SELECT 1 FROM tags WHERE tags.id=v.tag_id AND tags.device_id=v.device_id) "
                       "ORDER BY v.device_id, v.pid");
    QSqlQuery numbers(m_dataModule.database());
    numbers.setForwardOnly(true);
    if (!numbers.exec(numbersSql)) {
        m_error = numbersSql + QLatin1Char(' ') + numbers.lastError().text();
        return false;
    }
    QVector<Series> numberSeries;
    while (numbers.next()) {
        const int number = numbers.value(1).toInt();
        numberSeries.append({numbers.value(0).toInt(), numbers.value(2).toString(), number,
                             TagNumberCaption(number)});
    }

    // Each device's tags, then its tag numbers, the devices in the order of
    // the device list as the database sorts it (its collation, not ours).
    QHash<int, int> deviceRank;
    QSqlQuery devices(m_dataModule.database());
    devices.setForwardOnly(true);
    if (!devices.exec(QStringLiteral("SELECT id FROM device ORDER BY caption, id"))) {
        m_error = devices.lastQuery() + QLatin1Char(' ') + devices.lastError().text();
        return false;
    }
    while (devices.next())
        deviceRank.insert(devices.value(0).toInt(), int(deviceRank.size()));
    const qsizetype tagCount = tagSeries.size();
    tagSeries += numberSeries;
    QVector<qsizetype> order(tagSeries.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return deviceRank.value(tagSeries[a].device) < deviceRank.value(tagSeries[b].device);
    });
    for (const qsizetype i : std::as_const(order)) {
        const Series &series = tagSeries[i];
        (i < tagCount ? m_columnOfTag : m_columnOfNumber).insert({series.device, series.key}, int(m_captions.size()));
        m_captions.append(severalDevices ? WideViewColumnCaption(series.deviceCaption, series.caption)
                                         : series.caption);
    }

    // Oldest first. Without a limit the view's statement is read in time
    // order directly; with one, the view's newest rows are taken first and
    // turned round, so the file holds the rows the grid shows.
    QString sql;
    if (m_filter.limit <= 0) {
        DataViewFilter filter = m_filter;
        filter.sortColumn = DataPresentation::Date;
        filter.ascending = true;
        sql = BuildDataViewSql(filter, m_dataModule);
    } else {
        sql = QStringLiteral("SELECT data_time, device_id, tag_id, pid, data FROM (") + viewSql +
              QStringLiteral(") v ORDER BY data_time, id");
    }
    m_records.setForwardOnly(true);
    if (!m_records.exec(sql)) {
        m_error = sql + QLatin1Char(' ') + m_records.lastError().text();
        return false;
    }
    const QSqlRecord fields = m_records.record();
    m_timeField = fields.indexOf(QStringLiteral("data_time"));
    m_deviceField = fields.indexOf(QStringLiteral("device_id"));
    m_tagField = fields.indexOf(QStringLiteral("tag_id"));
    m_numberField = fields.indexOf(QStringLiteral("pid"));
    m_valueField = fields.indexOf(QStringLiteral("data"));
    return true;
}

bool WideView::nextRecord()
{
    while (m_records.next()) {
        ++m_read;
        const int device = m_records.value(m_deviceField).toInt();
        const QVariant tag = m_records.value(m_tagField);
        const auto at = tag.isNull() ? m_columnOfTag.constEnd() : m_columnOfTag.constFind({device, tag.toInt()});
        if (at != m_columnOfTag.constEnd()) {
            m_column = *at;
            return true;
        }
        const QVariant number = m_records.value(m_numberField);
        const auto byNumber =
            number.isNull() ? m_columnOfNumber.constEnd() : m_columnOfNumber.constFind({device, number.toInt()});
        if (byNumber != m_columnOfNumber.constEnd()) {
            m_column = *byNumber;
            return true;
        }
        ++m_withoutColumn;
    }
    return false;
}

QDateTime WideView::recordTime() const
{
    return DataPresentation::storedTime(m_records.value(m_timeField));
}

QVariant WideView::recordValue() const
{
    return DataPresentation::cellValue(DataPresentation::Value, m_records.value(m_valueField));
}
