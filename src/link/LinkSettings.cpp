#include "link/LinkSettings.h"

#include "link/LinkSettingRange.h"
#include "settings/Settings.h"
#include "settings/StrictConvert.h"

namespace {

const QString Connection = QStringLiteral("CONNECTION");

template <typename Value> struct NamedValue
{
    const char *name;
    Value value;
};

// Parity and stop-bit names are the stored settings' own; letter case is not significant.
template <typename Value, size_t N>
bool valueByName(const QString &name, const NamedValue<Value> (&names)[N], Value *value)
{
    for (const auto &n : names) {
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            *value = n.value;
            return true;
        }
    }
    return false;
}

const NamedValue<QSerialPort::Parity> ParityNames[] = {{"ptNONE", QSerialPort::NoParity},
                                                       {"ptODD", QSerialPort::OddParity},
                                                       {"ptEVEN", QSerialPort::EvenParity},
                                                       {"ptMARK", QSerialPort::MarkParity},
                                                       {"ptSPACE", QSerialPort::SpaceParity}};
const NamedValue<QSerialPort::StopBits> StopBitNames[] = {{"sbONE", QSerialPort::OneStop},
                                                          {"sbONE5", QSerialPort::OneAndHalfStop},
                                                          {"sbTWO", QSerialPort::TwoStop}};

} // namespace

LinkSettings ReadLinkSettings(const LinkSettings &previous)
{
    LinkSettings s = previous;
    s.portName = ReadIni(Connection, QStringLiteral("comport"), QStringLiteral("COM1"));
    s.baud = StrToInt(ReadIni(Connection, QStringLiteral("baudrate"), QStringLiteral("9600")));
    s.dataBits = QSerialPort::DataBits(ReadLinkSetting(DataBitsRange, QStringLiteral("8")));
    // A name that is none of the known ones defines no line setting: the previous one stays.
    valueByName(ReadIni(Connection, QStringLiteral("parity"), QStringLiteral("ptNONE")), ParityNames, &s.parity);
    valueByName(ReadIni(Connection, QStringLiteral("stopbit"), QStringLiteral("sbONE")), StopBitNames,
                &s.stopBits);
    // One key, two defaults: "100" for an exchange of the link, "5000" for a
    // download, and the settings dialog shows "5000" too. The settings store
    // writes back the first default used, so in a fresh folder the link's
    // "100" is stored by the first read and the second read returns it;
    // "5000" counts only where that write-back failed. Settings files in use
    // hold either value, so both defaults stay, read here one after the other.
    s.replyTimeout = ReadLinkSetting(TimeoutRange, QStringLiteral("100"));
    s.downloadReplyTimeout = ReadLinkSetting(TimeoutRange, QStringLiteral("5000"));
    s.deviceAddress = ReadLinkSetting(AddressRange, QStringLiteral("1"));
    return s;
}
