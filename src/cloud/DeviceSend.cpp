#include "cloud/DeviceSend.h"

#include "cloud/CloudSender.h"
#include "database/DataView.h"
#include "database/Module.h"
#include "host/Host.h"
#include "log/EventLog.h"

#include <QSqlError>
#include <QSqlQueryModel>

DeviceSendResult SendUnsentOfDevice(Host &host, Tfm &fm, int deviceId)
{
    DeviceSendResult result;
    DataViewFilter filter;
    filter.deviceId = deviceId;
    filter.hideSent = true;
    filter.limit = 0;
    QSqlQueryModel rows;
    const QString sql = BuildDataViewSql(filter, fm);
    rows.setQuery(sql, fm.viewDatabase());
    if (rows.lastError().isValid()) {
        host.eventLog().Log(QStringLiteral("ERROR"), sql + QLatin1Char(' ') + rows.lastError().text(), ERROR);
        return result;
    }
    result.viewOpened = true;
    while (rows.canFetchMore())
        rows.fetchMore();
    result.records = rows.rowCount();
    CloudSender sender(host, fm);
    sender.sendWithoutAsking(rows);
    result.failedTries = sender.failedTries();
    result.unsavedOutcomes = sender.unsavedOutcomes();
    return result;
}
