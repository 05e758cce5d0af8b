#pragma once

#include <QtGlobal>

class DataModule;

// What one request to the cloud service did for its record.
enum class CloudOutcome {
    Sent,    // the reply held the success marker: status_cloud 1
    NotSent, // no marker, the record is tried again next time
    GivenUp, // no marker and tried enough: status_cloud 2, not sent again
};

// Counts the try on the record's row (cloud_trycount) and stores the outcome's
// status_cloud. The statement goes through the data module, which reports a
// failure as any other; false then.
bool StoreCloudOutcome(DataModule &dataModule, qlonglong recordId, CloudOutcome outcome);
