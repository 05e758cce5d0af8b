#include "database/WideView.h"

#include "database/DataModule.h"
#include "database/DataPresentation.h"

#include <QSqlError>
#include <QSqlRecord>

QString TagNumberCaption(int number)
{
    return QStringLiteral("Tag %1").arg(number);
}

WideView::WideView(const DataModule &dataModule, const DataViewFilter &filter)
    : m_dataModule(dataModule)
    , m_filter(filter)
    , m_records(dataModule.database())
{}

bool WideView::openRecords()
{
    m_error.clear();
    m_captions.clear();
    m_columnOfTag.clear();
    m_columnOfNumber.clear();
    m_read = m_withoutColumn = 0;
    if (!m_filter.deviceId) {
        m_error = QStringLiteral("no device chosen");
        return false;
    }

    QString tagsSql =
        QStringLiteral("SELECT id, caption FROM tags WHERE device_id=") + QString::number(*m_filter.deviceId);
    if (m_filter.tagId)
        tagsSql += QStringLiteral(" AND id=") + QString::number(*m_filter.tagId);
    tagsSql += QStringLiteral(" ORDER BY pid, id");
    QSqlQuery tags(m_dataModule.database());
    tags.setForwardOnly(true);
    if (!tags.exec(tagsSql)) {
        m_error = tagsSql + QLatin1Char(' ') + tags.lastError().text();
        return false;
    }
    while (tags.next()) {
        m_columnOfTag.insert(tags.value(0).toInt(), int(m_captions.size()));
        m_captions.append(tags.value(1).toString());
    }

    // The records of the view, newest first; with a limit, the view's newest
    // rows, as the grid shows them.
    DataViewFilter newest = m_filter;
    newest.sortColumn = -1;
    const QString viewSql = BuildDataViewSql(newest, m_dataModule);

    // Records without a tag row of the device (a tag beyond the model is
    // stored with tag id 0, its number in pid): a column of their own per tag
    // number, after the device's tags. The header is written before the first
    // row, so the numbers are asked for first.
    const QString device = QString::number(*m_filter.deviceId);
    const QString numbersSql =
        QStringLiteral("SELECT DISTINCT pid FROM (") + viewSql +
        QStringLiteral(") v WHERE pid IS NOT NULL AND (tag_id IS NULL OR tag_id NOT IN (SELECT id FROM tags "
                       "WHERE device_id=") +
        device + QStringLiteral(")) ORDER BY pid");
    QSqlQuery numbers(m_dataModule.database());
    numbers.setForwardOnly(true);
    if (!numbers.exec(numbersSql)) {
        m_error = numbersSql + QLatin1Char(' ') + numbers.lastError().text();
        return false;
    }
    while (numbers.next()) {
        const int number = numbers.value(0).toInt();
        m_columnOfNumber.insert(number, int(m_captions.size()));
        m_captions.append(TagNumberCaption(number));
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
        sql = QStringLiteral("SELECT data_time, tag_id, pid, data FROM (") + viewSql +
              QStringLiteral(") v ORDER BY data_time, id");
    }
    m_records.setForwardOnly(true);
    if (!m_records.exec(sql)) {
        m_error = sql + QLatin1Char(' ') + m_records.lastError().text();
        return false;
    }
    const QSqlRecord fields = m_records.record();
    m_timeField = fields.indexOf(QStringLiteral("data_time"));
    m_tagField = fields.indexOf(QStringLiteral("tag_id"));
    m_numberField = fields.indexOf(QStringLiteral("pid"));
    m_valueField = fields.indexOf(QStringLiteral("data"));
    return true;
}

bool WideView::nextRecord()
{
    while (m_records.next()) {
        ++m_read;
        const QVariant tag = m_records.value(m_tagField);
        const auto at = tag.isNull() ? m_columnOfTag.constEnd() : m_columnOfTag.constFind(tag.toInt());
        if (at != m_columnOfTag.constEnd()) {
            m_column = *at;
            return true;
        }
        const QVariant number = m_records.value(m_numberField);
        const auto byNumber =
            number.isNull() ? m_columnOfNumber.constEnd() : m_columnOfNumber.constFind(number.toInt());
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
