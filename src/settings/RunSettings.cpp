/*
 * Reads the CONNECTION and SETTINGS keys that a download, the cloud upload and the log view need.
 * Line settings go through ReadIni, which writes missing defaults back. The range-checked ones go
 * through ReadLinkSetting, which throws AppError. Download and cloud settings are peeked and carry
 * a keepDefaults callback that writes their defaults back only when called. The cloud password is
 * stored through the cloud password's cipher.
 */
#include "settings/RunSettings.h"

#include "settings/LinkSettingRange.h"
#include "settings/SecretCipher.h"
#include "settings/Settings.h"
#include "settings/StrictConvert.h"

namespace {

const QString Connection = QStringLiteral("CONNECTION");
const QString Section = QStringLiteral("SETTINGS");
const QString ShowLogKey = QStringLiteral("chlog");
const QString ShowSystemKey = QStringLiteral("chlogsystem");

QString switchText(bool on)
{
    // Switches are written as "-1" for on and "0" for off and are read back through SettingToBool.
    return on ? QStringLiteral("-1") : QStringLiteral("0");
}

} // namespace

LineSettings ReadLineSettings()
{
    const LineSettings defaults;
    LineSettings s;
    s.portName = ReadIni(Connection, QStringLiteral("comport"), defaults.portName);
    // The baud rate is converted strictly but has no range check here.
    s.baud = SettingToInt(Connection, QStringLiteral("baudrate"),
                          ReadIni(Connection, QStringLiteral("baudrate"), QString::number(defaults.baud)));
    s.dataBits = ReadLinkSetting(DataBitsRange, QString::number(defaults.dataBits));
    s.parity = ReadIni(Connection, QStringLiteral("parity"), defaults.parity);
    s.stopBits = ReadIni(Connection, QStringLiteral("stopbit"), defaults.stopBits);
    // One key, two defaults (LinkSettings says why), read one after the other.
    s.replyTimeout = ReadLinkSetting(TimeoutRange, QString::number(defaults.replyTimeout));
    s.downloadReplyTimeout = ReadLinkSetting(TimeoutRange, QString::number(defaults.downloadReplyTimeout));
    s.deviceAddress = ReadLinkSetting(AddressRange, QString::number(defaults.deviceAddress));
    return s;
}

DownloadSettings ReadDownloadSettings(DownloadTarget target)
{
    DownloadSettings s;
    s.line = ReadLineSettings();
    // The model is read only for the settings' own logger; other targets keep DownloadSettings'
    // default.
    if (target == DownloadTarget::SettingsLogger)
        s.model = ReadIni(Connection, QStringLiteral("devicemodel"), QStringLiteral("VR30"));
    // Only the exact text "1" counts as on, and an absent key defaults to on.
    s.skipSent = PeekIni(Section, QStringLiteral("chweb"), QStringLiteral("1")) == QLatin1String("1");
    // Runs only when the caller invokes it. ReadIni then writes the chweb default back where the
    // key is missing, which the peek above avoids.
    s.keepDefaults = [] { ReadIni(Section, QStringLiteral("chweb"), QStringLiteral("1")); };
    // Peeked, not read: writing the default back would fail in a read-only
    // configuration folder, where a download must still run.
    s.fullRead = PeekIni(Section, QStringLiteral("fullread"), QStringLiteral("0")) == QLatin1String("1");
    return s;
}

CloudSettings ReadCloudSettings(const QString &defaultUrl)
{
    CloudSettings s;
    // All four keys are peeked, so reading leaves the file untouched; keepDefaults below writes
    // their defaults back when invoked.
    s.url = PeekIni(Section, QStringLiteral("cxurl"), defaultUrl);
    s.company = PeekIni(Section, QStringLiteral("cxfirma"), QString());
    s.type = PeekIni(Section, QStringLiteral("cxtype"), QStringLiteral("V1"));
    s.password = DecryptSetting(PeekIni(Section, QStringLiteral("cxsifre"), QString()), CloudPasswordKey());
    s.keepDefaults = [defaultUrl] {
        ReadIni(Section, QStringLiteral("cxurl"), defaultUrl);
        ReadIni(Section, QStringLiteral("cxfirma"), QString());
        ReadIni(Section, QStringLiteral("cxtype"), QStringLiteral("V1"));
        ReadIni(Section, QStringLiteral("cxsifre"), QString());
    };
    return s;
}

void WriteCloudSettings(const CloudSettings &settings)
{
    WriteIni(Section, QStringLiteral("cxurl"), settings.url);
    WriteIni(Section, QStringLiteral("cxfirma"), settings.company);
    WriteIni(Section, QStringLiteral("cxtype"), settings.type);
    // The password is encrypted even when it is empty.
    WriteIni(Section, QStringLiteral("cxsifre"), EncryptSetting(settings.password, CloudPasswordKey()));
}

void ReadLogSwitches(LogSwitches *switches)
{
    // A missing key is written back as "False" before it is converted.
    switches->showSystem =
        SettingToBool(Section, ShowSystemKey, ReadIni(Section, ShowSystemKey, QStringLiteral("False")));
    switches->showLog =
        SettingToBool(Section, ShowLogKey, ReadIni(Section, ShowLogKey, QStringLiteral("False")));
}

void WriteShowLog(bool on)
{
    WriteIni(Section, ShowLogKey, switchText(on));
}

void WriteShowSystem(bool on)
{
    WriteIni(Section, ShowSystemKey, switchText(on));
}
