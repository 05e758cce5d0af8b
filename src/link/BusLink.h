#pragma once

#include "link/LoggerLink.h"

class SerialLink;

// One logger on a shared RS-485 bus: the line is the port's one SerialLink,
// which keeps the silence between any two frames whatever slave they
// address; this link adds the logger's slave address. The loggers of a port
// take turns, so one exchange at a time crosses the bus. Opening opens the
// line once; closing leaves it open for the next logger: whoever owns the
// line closes it after the last.
class BusLink : public LoggerLink
{
public:
    BusLink(SerialLink &line, int address);

    // The slave address is this link's own; the line settings reach the line
    // only while it is closed (the first logger of the port opens it).
    void configure(const LinkSettings &settings) override;
    const LinkSettings &settings() const override { return m_settings; }
    bool openLine() override;
    void closeLine() override {}
    QString errorText() const override;
    QString openFailureReason() const override;
    bool PortOpen() const override;
    bool deviceLost() const override;

    RegisterReply readBlock(const RunContext &run, int registerNumber, int count, int timeoutMs) override;
    bool writeBlock(const RunContext &run, int registerNumber, const QByteArray &registers,
                    int timeoutMs) override;

    const ReplyFaultTally &replyFaults() const override;
    void clearReplyFaults() override;

private:
    SerialLink &m_line;
    LinkSettings m_settings;
};
