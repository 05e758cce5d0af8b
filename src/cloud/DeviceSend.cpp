/*
 * Runs one CloudSender without asking, over one device's unsent rows with no row limit, and copies
 * its counts and end into a DeviceSendResult. If the rows could not be selected, the statement and
 * the database error are logged, and the result keeps viewOpened false and every count at 0, so
 * clean() is false.
 */
#include "cloud/DeviceSend.h"

#include "cloud/CloudSender.h"
#include "database/DataView.h"
#include "host/Host.h"
#include "log/EventLog.h"

DeviceSendResult SendUnsentOfDevice(Host &host, DataModule &dataModule, const CloudSettings &settings,
                                    RunContext &run, int deviceId)
{
    DeviceSendResult result;
    DataViewFilter filter;
    filter.deviceId = deviceId;
    filter.hideSent = true;
    filter.limit = 0;
    CloudSender sender(host, dataModule, settings);
    sender.sendWithoutAsking(run, filter);
    if (!sender.viewOpened()) {
        host.eventLog().Log(QStringLiteral("ERROR"),
                            sender.viewStatement() + QLatin1Char(' ') + sender.viewError().text(), ERROR);
        return result;
    }
    result.viewOpened = true;
    result.records = sender.viewRecords();
    result.failedTries = sender.failedTries();
    result.unsavedOutcomes = sender.unsavedOutcomes();
    result.end = sender.end();
    return result;
}
