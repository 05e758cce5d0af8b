#include "database/DataView.h"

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
        condition += QStringLiteral(" AND data_time>=") + fm.SqlDate(QDateTime(filter.from, QTime(0, 0)));
    if (!filter.to.isNull())
        condition += QStringLiteral(" AND data_time<=") + fm.SqlDate(QDateTime(filter.to, QTime(0, 0)));
    if (filter.hideSent)
        condition += QStringLiteral(" AND status_cloud<>1");

    // Neither engine knows "SELECT TOP n"; LIMIT after the same ordering gives
    // the same rows: the highest ids that match.
    QString sql = QStringLiteral("SELECT data.*,device.cloud_key FROM data INNER JOIN device ON "
                                 "data.device_id=device.id WHERE ") +
                  condition + QStringLiteral(" ORDER BY data.id DESC");
    if (filter.limit > 0)
        sql += QStringLiteral(" LIMIT ") + QString::number(filter.limit);
    return sql;
}
