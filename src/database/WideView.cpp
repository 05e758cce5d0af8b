#include "database/WideView.h"

#include "database/DataModule.h"
#include "database/DataPresentation.h"

#include <QSqlError>
#include <QSqlRecord>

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

    // Oldest first. Without a limit the view's statement is read in time
    // order directly; with one, the view's newest rows are taken first and
    // turned round, so the file holds the rows the grid shows.
    DataViewFilter filter = m_filter;
    QString sql;
    if (filter.limit <= 0) {
        filter.sortColumn = DataPresentation::Date;
        filter.ascending = true;
        sql = BuildDataViewSql(filter, m_dataModule);
    } else {
        filter.sortColumn = -1;
        sql = QStringLiteral("SELECT data_time, tag_id, data FROM (") +
              BuildDataViewSql(filter, m_dataModule) + QStringLiteral(") v ORDER BY data_time, id");
    }
    m_records.setForwardOnly(true);
    if (!m_records.exec(sql)) {
        m_error = sql + QLatin1Char(' ') + m_records.lastError().text();
        return false;
    }
    const QSqlRecord fields = m_records.record();
    m_timeField = fields.indexOf(QStringLiteral("data_time"));
    m_tagField = fields.indexOf(QStringLiteral("tag_id"));
    m_valueField = fields.indexOf(QStringLiteral("data"));
    return true;
}

bool WideView::nextRecord()
{
    while (m_records.next()) {
        ++m_read;
        const QVariant tag = m_records.value(m_tagField);
        const auto at = m_columnOfTag.constFind(tag.toInt());
        if (tag.isNull() || at == m_columnOfTag.constEnd()) {
            ++m_withoutColumn;
            continue;
        }
        m_column = *at;
        return true;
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
