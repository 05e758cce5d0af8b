/*
 * Maps section MQTT to MqttSettings. Reading peeks each key, so nothing is written back, and a
 * blank key leaves the struct's default in place. Writing stores every key, with the password
 * passed through the cloud password's cipher.
 */
#include "settings/MqttSettings.h"

#include "settings/SecretCipher.h"
#include "settings/Settings.h"
#include "settings/StrictConvert.h"

namespace {

const QString kSection = QStringLiteral("MQTT");

QString Peek(const char *key)
{
    return PeekIni(kSection, QString::fromLatin1(key), QString());
}

} // namespace

MqttSettings ReadMqttSettings()
{
    MqttSettings settings;
    // Only url is trimmed; cafile, topic and username keep any surrounding spaces.
    settings.url = Peek("url").trimmed();
    settings.caFile = Peek("cafile");
    const QString topic = Peek("topic");
    if (!topic.isEmpty())
        settings.topic = topic;
    settings.username = Peek("username");
    const QString stored = Peek("password");
    // Blank stored text leaves the password empty without decrypting.
    if (!stored.isEmpty())
        settings.password = DecryptSetting(stored, CloudPasswordKey());
    const QString retain = Peek("retain");
    if (!retain.isEmpty())
        settings.retain = SettingToBool(kSection, QStringLiteral("retain"), retain);
    const QString enabled = Peek("enabled");
    if (!enabled.isEmpty())
        settings.enabled = SettingToBool(kSection, QStringLiteral("enabled"), enabled);
    const QString rate = Peek("rate");
    // A negative rate is clamped to 0, which means no throttling.
    if (!rate.isEmpty())
        settings.rate = qMax(0, SettingToInt(kSection, QStringLiteral("rate"), rate));
    return settings;
}

void WriteMqttSettings(const MqttSettings &settings)
{
    WriteIni(kSection, QStringLiteral("url"), settings.url);
    WriteIni(kSection, QStringLiteral("cafile"), settings.caFile);
    WriteIni(kSection, QStringLiteral("topic"), settings.topic);
    WriteIni(kSection, QStringLiteral("username"), settings.username);
    // An empty password is stored as empty text rather than encrypted, so the blank check on
    // reading gives it back empty.
    WriteIni(kSection, QStringLiteral("password"),
             settings.password.isEmpty() ? QString() : EncryptSetting(settings.password, CloudPasswordKey()));
    WriteIni(kSection, QStringLiteral("retain"), settings.retain ? QStringLiteral("1") : QStringLiteral("0"));
    WriteIni(kSection, QStringLiteral("enabled"),
             settings.enabled ? QStringLiteral("1") : QStringLiteral("0"));
    WriteIni(kSection, QStringLiteral("rate"), QString::number(qMax(0, settings.rate)));
}
