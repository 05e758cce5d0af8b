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

// The stored name of a value: the first one that names it.
template <typename Value, size_t N> QString nameOf(Value value, const NamedValue<Value> (&names)[N])
{
    for (const auto &n : names)
        if (n.value == value)
            return QLatin1String(n.name);
    return QString();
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
    const LinkSettings defaults;
    LinkSettings s = previous;
    s.portName = ReadIni(Connection, QStringLiteral("comport"), defaults.portName);
    s.baud = SettingToInt(Connection, QStringLiteral("baudrate"),
                          ReadIni(Connection, QStringLiteral("baudrate"), QString::number(defaults.baud)));
    s.dataBits = QSerialPort::DataBits(ReadLinkSetting(DataBitsRange, QString::number(defaults.dataBits)));
    // A name that is none of the known ones defines no line setting: the previous one stays.
    valueByName(ReadIni(Connection, QStringLiteral("parity"), nameOf(defaults.parity, ParityNames)),
                ParityNames, &s.parity);
    valueByName(ReadIni(Connection, QStringLiteral("stopbit"), nameOf(defaults.stopBits, StopBitNames)),
                StopBitNames, &s.stopBits);
    // One key, two defaults (LinkSettings says why), read one after the other.
    s.replyTimeout = ReadLinkSetting(TimeoutRange, QString::number(defaults.replyTimeout));
    s.downloadReplyTimeout = ReadLinkSetting(TimeoutRange, QString::number(defaults.downloadReplyTimeout));
    s.deviceAddress = ReadLinkSetting(AddressRange, QString::number(defaults.deviceAddress));
    return s;
}

void TakeParityName(const QString &name, QSerialPort::Parity *value)
{
    valueByName(name, ParityNames, value);
}

void TakeStopBitsName(const QString &name, QSerialPort::StopBits *value)
{
    valueByName(name, StopBitNames, value);
}
