/*
 * Maps stored line settings onto LinkSettings, translating parity and stop-bit names through small
 * name tables. Fields are copied from the LineSettings, and an unrecognised name leaves the
 * previous value in place. The Take functions apply the same lookup to a single name.
 */
#include "link/LinkSettings.h"

namespace {

template <typename Value> struct NamedValue
{
    const char *name;
    Value value;
};

// Parity and stop-bit names are the stored settings' own; letter case is not significant.
template <typename Value, size_t N>
bool valueByName(const QString &name, const NamedValue<Value> (&names)[N], Value *value)
{
    // The tables are searched in order and the first name matching without regard to case wins.
    // With no match, the output is left untouched and the result is false.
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

LinkSettings LinkSettingsOf(const LineSettings &line, const LinkSettings &previous)
{
    // Starting from the previous settings is what keeps parity and stop bits when their names are
    // unknown.
    LinkSettings s = previous;
    s.portName = line.portName;
    s.baud = line.baud;
    // The data bits are cast directly to the QSerialPort type.
    s.dataBits = QSerialPort::DataBits(line.dataBits);
    // A name that is none of the known ones defines no line setting: the previous one stays.
    valueByName(line.parity, ParityNames, &s.parity);
    valueByName(line.stopBits, StopBitNames, &s.stopBits);
    s.replyTimeout = line.replyTimeout;
    s.downloadReplyTimeout = line.downloadReplyTimeout;
    s.deviceAddress = line.deviceAddress;
    return s;
}

// With an unknown name the value pointed to keeps what it held.
void TakeParityName(const QString &name, QSerialPort::Parity *value)
{
    valueByName(name, ParityNames, value);
}

void TakeStopBitsName(const QString &name, QSerialPort::StopBits *value)
{
    valueByName(name, StopBitNames, value);
}
