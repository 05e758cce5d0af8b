#include "database/DataView.h"

#include "database/DataPresentation.h"
#include "database/DateText.h"
#include "database/DataModule.h"

#include <QDateTime>
#include <QSqlQuery>

namespace {

// The ORDER BY terms. The expression comes from the column table, never from
// the caller, so no text of the user's reaches the statement.
QString orderBy(const DataViewFilter &filter)
{
    // The newest reading, not the newest row: a download inserts the logger's
    // records newest first, so after a first full read the highest id is the
    // oldest reading. The id only orders readings of the same second.
    const QString newestFirst = QStringLiteral("data.data_time DESC,data.id DESC");
    if (filter.sortColumn < 0 || filter.sortColumn >= DataPresentation::ColumnCount)
        return newestFirst;
    const QString direction = filter.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    if (filter.sortColumn == DataPresentation::Device)
        return QStringLiteral("device.caption") + direction + QStringLiteral(",") + newestFirst;
    if (filter.sortColumn == DataPresentation::Id)
        return QStringLiteral("data.id") + direction;
    if (filter.sortColumn == DataPresentation::Date)
        return QStringLiteral("data.data_time") + direction + QStringLiteral(",data.id DESC");
    // The grid shows the tag's caption, so that is what the user sorts by.
    const QString key = filter.sortColumn == DataPresentation::Tag
                            ? QStringLiteral("(SELECT caption FROM tags WHERE tags.id=data.tag_id)")
                            : QStringLiteral("data.") + DataPresentation::field(filter.sortColumn);
    return key + direction + QStringLiteral(",") + newestFirst;
}

// The statement of the view's filters in the given order. `timeOrder` tells
// that the order is the view's own (newest reading first), which MariaDB reads
// from a time index where the database has one. `captions` adds the captions
// of each row's device and tag.
QString buildSql(const DataViewFilter &filter, const DataModule &dataModule, const QString &order,
                 bool timeOrder, bool captions)
{
    // Tag ids belong to one device: the caption is that of the row's own
    // device's tag, whatever device the tag lists hold. A subquery by key,
    // not a join, so that the filters' bare field names stay unambiguous.
    const QString fields =
        QStringLiteral("data.*,device.cloud_key") +
        (captions ? QStringLiteral(",device.caption AS ") + DataPresentation::field(DataPresentation::Device) +
                        QStringLiteral(",(SELECT caption FROM tags WHERE tags.id=data.tag_id AND "
                                       "tags.device_id=data.device_id) AS ") +
                        DataPresentation::tagCaptionField()
                  : QString());
    QString condition = QStringLiteral("(1=1)");
    if (filter.deviceId)
        condition += QStringLiteral(" AND device_id=") + QString::number(*filter.deviceId);
    if (filter.tagId)
        condition += QStringLiteral(" AND tag_id=") + QString::number(*filter.tagId);
    if (!filter.from.isNull())
        condition +=
            QStringLiteral(" AND data_time>=") + dataModule.SqlDate(DateText::wallClock(filter.from, QTime(0, 0)));
    if (!filter.to.isNull() && filter.toWholeDay)
        condition += QStringLiteral(" AND data_time<") +
                     dataModule.SqlDate(DateText::wallClock(filter.to.addDays(1), QTime(0, 0)));
    else if (!filter.to.isNull())
        condition +=
            QStringLiteral(" AND data_time<=") + dataModule.SqlDate(DateText::wallClock(filter.to, QTime(0, 0)));
    if (filter.hideSent)
        condition += QStringLiteral(" AND status_cloud<>1");

    // Neither engine knows "SELECT TOP n"; LIMIT after the same ordering gives
    // the first n rows of that order.
    if (filter.limit <= 0)
        return QStringLiteral("SELECT ") + fields +
               QStringLiteral(" FROM data INNER JOIN device ON data.device_id=device.id WHERE ") + condition + QStringLiteral(" ORDER BY ") + order;
    // On MySQL/MariaDB the optimizer puts the small device table first and
    // sorts every matching row before it limits (6 s on a million rows);
    // reading data in the order asked for (by its primary key, or newest first
    // by index data_time) and looking each device up by its key stops after n
    // rows. The rows are the same.
    // The optimizer still sorts every row for the newest-first order unless
    // told to read it from a time index; named only where the database has them.
    const QString timeIndex = dataModule.DataTimeIndexes && timeOrder
                                  ? QStringLiteral("FORCE INDEX FOR ORDER BY (data_time,data_device_time) ")
                                  : QString();
    const QString select =
        dataModule.Engine == DatabaseEngine::MySql
            ? QStringLiteral("SELECT STRAIGHT_JOIN ") + fields + QStringLiteral(" FROM data ") + timeIndex +
                  QStringLiteral("INNER JOIN device FORCE INDEX (PRIMARY) ON data.device_id=device.id WHERE ")
            : QStringLiteral("SELECT ") + fields +
                  QStringLiteral(" FROM data INNER JOIN device ON data.device_id=device.id WHERE ");
    return select + condition + QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT ") +
           QString::number(filter.limit);
}

} // namespace

QString BuildDataViewSql(const DataViewFilter &filter, const DataModule &dataModule)
{
    return buildSql(filter, dataModule, orderBy(filter), filter.sortColumn < 0, true);
}

QString BuildDataViewCountSql(const DataViewFilter &filter, const DataModule &dataModule)
{
    // Without the captions: an engine that reads the inner statement whole
    // would look up a tag for every row only to count it.
    return QStringLiteral("SELECT COUNT(*) FROM (") +
           buildSql(filter, dataModule, orderBy(filter), filter.sortColumn < 0, false) + QStringLiteral(") v");
}

bool ViewSpansDevices(const DataViewFilter &filter, const DataModule &dataModule)
{
    // A tag belongs to one device, so a tag filter leaves one device too.
    if (filter.deviceId || filter.tagId)
        return false;
    QSqlQuery count(dataModule.database());
    count.setForwardOnly(true);
    return count.exec(QStringLiteral("SELECT COUNT(*) FROM device")) && count.next() && count.value(0).toInt() > 1;
}

QString BuildCloudSendSql(const DataViewFilter &filter, const DataModule &dataModule)
{
    // The order the cloud service has always received the records in, whatever
    // order the grid shows: the highest id first, and under a count the
    // highest ids.
    return buildSql(filter, dataModule, QStringLiteral("data.id DESC"), false, false);
}
