#pragma once

#include <QString>

// What decides whether a run nobody watches (vr30-cli collect, the window's
// schedule) sends to the cloud, from section SETTINGS of the main settings
// file. Read without writing anything back: a fresh folder gets no new key.
struct UnattendedSendSettings
{
    QString url;         // "cxurl" as stored; empty: the sender's default
    bool enabled = true; // "unattendedsend" 0/1, default 1; 0: only Send to Cloud and vr30-cli send send
};

UnattendedSendSettings ReadUnattendedSendSettings();
