#pragma once

#include "settings/UnattendedSendSettings.h"

#include <QString>

// Whether a run nobody watches sends to the cloud. A plant that keeps the
// shipped example URL (one that forwards to MQTT only, say) would otherwise
// fail every record of every run against a server that does not exist.
enum class UnattendedSend {
    Send,
    SwitchedOff, // unattendedsend=0
    ExampleUrl,  // cxurl is still the shipped example (or empty: the sender's default)
};

UnattendedSend UnattendedSendOf(const UnattendedSendSettings &settings);

// Why the send is skipped, for the line that says so ("the cloud send of
// unattended runs is off (unattendedsend=0 in section SETTINGS of
// vr30-collector.ini)"); empty for Send.
QString UnattendedSendSkipReason(UnattendedSend decision);
