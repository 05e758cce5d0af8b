/*
 * Forwards each call for one bus logger to the shared SerialLink, adding this logger's slave
 * address. The address is set at construction and kept through configure(), so several BusLinks
 * can share one line while each addresses its own slave.
 */
#include "link/BusLink.h"

#include "link/ModbusFrame.h"
#include "link/SerialLink.h"

BusLink::BusLink(SerialLink &line, int address)
    : m_line(line)
    , m_settings(line.settings())
{
    m_settings.deviceAddress = address;
}

void BusLink::configure(const LinkSettings &settings)
{
    // The address survives reconfiguration because it belongs to this link and not to the settings
    // passed in.
    const int address = m_settings.deviceAddress;
    m_settings = settings;
    m_settings.deviceAddress = address;
    // An open line keeps its settings, so a logger configured while another uses the port cannot
    // change them.
    if (!m_line.lineIsOpen())
        m_line.configure(m_settings);
}

bool BusLink::openLine()
{
    // The line is opened only if it is not open already, so the first logger of a port opens it.
    return m_line.lineIsOpen() || m_line.openLine();
}

QString BusLink::errorText() const
{
    return m_line.errorText();
}

QString BusLink::openFailureReason() const
{
    return m_line.openFailureReason();
}

bool BusLink::PortOpen() const
{
    return m_line.PortOpen();
}

bool BusLink::deviceLost() const
{
    return m_line.deviceLost();
}

RegisterReply BusLink::readBlock(const RunContext &run, int registerNumber, int count, int timeoutMs)
{
    // Only the low byte of the address reaches the frame, so an address above 255 wraps.
    return m_line.ReadRegisters(run, quint8(m_settings.deviceAddress & 0xFF), registerNumber, count,
                                Modbus::ReadHoldingRegisters, timeoutMs);
}

bool BusLink::writeBlock(const RunContext &run, int registerNumber, const QByteArray &registers,
                         int timeoutMs)
{
    return m_line.WriteRegisters(run, quint8(m_settings.deviceAddress & 0xFF), registerNumber,
                                 WriteFunctionFor(registers), registers, timeoutMs);
}

const ReplyFaultTally &BusLink::replyFaults() const
{
    return m_line.replyFaults();
}

void BusLink::clearReplyFaults()
{
    m_line.clearReplyFaults();
}
