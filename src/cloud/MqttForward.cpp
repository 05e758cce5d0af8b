#include "cloud/MqttForward.h"

#include <mosquitto.h>

ForwardResult ForwardToBroker(Host &host, DataModule &dataModule, RunContext &run,
                              const MqttSettings &settings, const ForwardLimits &limits)
{
    static_cast<void>(host);
    static_cast<void>(dataModule);
    static_cast<void>(run);
    static_cast<void>(settings);
    static_cast<void>(limits);
    ForwardResult result;
    result.message = QStringLiteral("MQTT forwarding is not available yet.");
    return result;
}

QString TestBrokerConnection(const MqttSettings &settings, int timeoutMs)
{
    static_cast<void>(settings);
    static_cast<void>(timeoutMs);
    int major = 0, minor = 0, revision = 0;
    mosquitto_lib_version(&major, &minor, &revision);
    return QStringLiteral("MQTT connection test is not available yet.");
}

qint64 RecordsWaitingForBroker(DataModule &dataModule, const MqttSettings &settings, int deviceId)
{
    static_cast<void>(dataModule);
    static_cast<void>(settings);
    static_cast<void>(deviceId);
    return -1;
}
