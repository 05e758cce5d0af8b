#pragma once

#include "cloud/CloudSendEnd.h"
#include "settings/RunSettings.h"

class Host;
class RunContext;
class DataModule;

// What one unattended send of a device's unsent records came to.
struct DeviceSendResult
{
    bool viewOpened = false; // false: the records could not be selected at all
    int records = 0;         // unsent records found
    int failedTries = 0;     // records not accepted (kept for a later try or given up)
    int unsavedOutcomes = 0; // outcomes table data did not take
    CloudSendEnd end;        // how the send ended (it may have given up on the server)
    bool clean() const { return viewOpened && failedTries == 0 && unsavedOutcomes == 0; }
};

// Sends every unsent record of one device, newest first, without asking: what
// Send to Cloud does with that device chosen, sent records hidden and no row
// limit. For the schedule's "send after each download" and vr30-cli collect,
// on the context of that run.
DeviceSendResult SendUnsentOfDevice(Host &host, DataModule &dataModule, const CloudSettings &settings,
                                    RunContext &run, int deviceId);
