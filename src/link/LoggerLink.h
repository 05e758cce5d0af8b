#pragma once

#include "link/LinkSettings.h"
#include "link/ReplyFault.h"

#include <QByteArray>
#include <QString>

#include <functional>

class RunContext;

// What a read of registers gives: the registers, or why there are none. A
// wait ended by Stop or by a vanished device gives whatever had come, judged
// as any reply (usually Lost or Short).
struct RegisterReply
{
    QByteArray registers;   // the reply's data bytes in wire order, on success
    ReplyJudgement refusal; // fault None exactly on success
    // The reply was the logger's exception reply: it was busy (scanning its
    // memory) and sent nothing, and has paused the link since.
    bool busy = false;

    bool ok() const { return refusal.fault == ReplyFault::None; }
};

// The Modbus line to one logger as a download uses it: function 3 reads and
// function 6/16 writes to the configured slave, each with its own reply
// time-out and the run whose Stop ends its wait. SerialLink is the real one.
class LoggerLink
{
public:
    virtual ~LoggerLink() = default;

    // Takes the settings: the line's at the next open, the address at once.
    virtual void configure(const LinkSettings &settings) = 0;
    virtual const LinkSettings &settings() const = 0;
    // Opens the line; false with errorText() telling why.
    virtual bool openLine() = 0;
    virtual void closeLine() = 0;
    virtual QString errorText() const = 0;
    // The system's reason of the last failed open as one line that names the
    // port ("ttyUSB1 cannot be opened: No such file or directory"), without
    // errorText()'s lead "Serial Port Connection Error"; empty after an open.
    virtual QString openFailureReason() const = 0;
    // Between the line's open and close notifications.
    virtual bool PortOpen() const = 0;
    // The line's device went away: every exchange ends at once until the next open.
    virtual bool deviceLost() const = 0;

    // One read of `count` registers from `registerNumber`, waiting up to
    // `timeoutMs` for the reply.
    virtual RegisterReply readBlock(const RunContext &run, int registerNumber, int count, int timeoutMs) = 0;
    // One write of the given registers: function 6 for one register, 16 for more.
    virtual bool writeBlock(const RunContext &run, int registerNumber, const QByteArray &registers,
                       int timeoutMs) = 0;

    // The replies refused or never got since the last clearReplyFaults(), by reason.
    virtual const ReplyFaultTally &replyFaults() const = 0;
    virtual void clearReplyFaults() = 0;

    // Up to three reads. `beforeRetry`, when given, runs before the second
    // and third attempts after an attempt that got no valid reply (a busy
    // logger's exception reply is an answer: it sent nothing). A vanished
    // device ends the ladder at once.
    RegisterReply readWithRetries(const RunContext &run, int registerNumber, int count, int timeoutMs,
                                  const std::function<void()> &beforeRetry = {});
};
