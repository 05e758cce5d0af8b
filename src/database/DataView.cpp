#include "database/DataView.h"

#include "database/DateText.h"
#include "database/Module.h"

#include <QDateTime>

QString BuildDataViewSql(const DataViewFilter &filter, const Tfm &fm)
{
    QString condition = QStringLiteral("(1=1)");
    if (filter.deviceId)
        condition += QStringLiteral(" AND device_id=") + QString::number(*filter.deviceId);
    if (filter.tagId)
        condition += QStringLiteral(" AND tag_id=") + QString::number(*filter.tagId);
    if (!filter.from.isNull())
        condition +=
            QStringLiteral(" AND data_time>=") + fm.SqlDate(DateText::wallClock(filter.from, QTime(0, 0)));
    if (!filter.to.isNull())
        condition +=
            QStringLiteral(" AND data_time<=") + fm.SqlDate(DateText::wallClock(filter.to, QTime(0, 0)));
    if (filter.hideSent)
        condition += QStringLiteral(" AND status_cloud<>1");

    // Neither engine knows "SELECT TOP n"; LIMIT after the same ordering gives
    // the same rows: the highest ids that match.
    if (filter.limit <= 0)
        return QStringLiteral("SELECT data.*,device.cloud_key FROM data INNER JOIN device ON "
                              "data.device_id=device.id WHERE ") +
               condition + QStringLiteral(" ORDER BY data.id DESC");
    // On MySQL/MariaDB the optimizer puts the small device table first and
    // sorts every matching row before it limits (6 s on a million rows);
    // reading data newest first and looking each device up by its key stops
    // after n rows (0.1 s). The rows are the same.
    const QString select =
        fm.DbType == QLatin1String("mysql")
            ? QStringLiteral("SELECT STRAIGHT_JOIN data.*,device.cloud_key FROM data INNER JOIN "
                             "device FORCE INDEX (PRIMARY) ON data.device_id=device.id WHERE ")
            : QStringLiteral("SELECT data.*,device.cloud_key FROM data INNER JOIN device ON "
                             "data.device_id=device.id WHERE ");
    QString sql =
        select + condition + QStringLiteral(" ORDER BY data.id DESC LIMIT ") + QString::number(filter.limit);
    return sql;
}
