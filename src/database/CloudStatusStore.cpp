/*
 * Records one cloud request's outcome on its data row: every outcome adds one to cloud_trycount,
 * Sent sets status_cloud to 1, GivenUp to 2, and NotSent leaves it unchanged.
 */
#include "database/CloudStatusStore.h"

#include "database/DataModule.h"

bool StoreCloudOutcome(DataModule &dataModule, qlonglong recordId, CloudOutcome outcome)
{
    QString update;
    switch (outcome) {
    case CloudOutcome::Sent:
        update = QStringLiteral("UPDATE data SET cloud_trycount=cloud_trycount+1, status_cloud=1 WHERE id=");
        break;
    case CloudOutcome::NotSent:
        update = QStringLiteral("UPDATE data SET cloud_trycount=cloud_trycount+1 WHERE id=");
        break;
    case CloudOutcome::GivenUp:
        update = QStringLiteral("UPDATE data SET cloud_trycount=cloud_trycount+1, status_cloud=2 WHERE id=");
        break;
    }
    // The id goes into the text as a number, so no value needs binding.
    return dataModule.SqlExec(update + QString::number(recordId));
}
