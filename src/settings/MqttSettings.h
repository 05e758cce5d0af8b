#pragma once

#include <QString>

// Section "MQTT" of the main settings file.
struct MqttSettings
{
    QString url;                                  // "url": mqtt://host:port or mqtts://host:port
    QString caFile;                               // "cafile": CA file for mqtts; empty = the system's CA store
    QString topic = QStringLiteral("vr30/{serial}/{pid}"); // "topic": template; {serial} {device} {pid} {tag}
    QString username;                             // "username"
    QString password;                             // "password": plain in memory, stored with the cloud password's cipher (EncryptSetting(..., CloudPasswordKey()))
    bool retain = false;                          // "retain" 0/1
    bool enabled = false;                         // "enabled" 0/1, default 0
    int rate = 0;                                 // "rate": at most this many records per second; 0 = as fast as the broker acknowledges
};

// Reads without writing defaults back (a fresh settings file gets no MQTT section until Save).
MqttSettings ReadMqttSettings();
// Stores every key; throws AppError like WriteIni on failure.
void WriteMqttSettings(const MqttSettings &settings);
