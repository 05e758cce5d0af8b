#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Why a reply was not taken, in the words the detail log and a download's
// summary use. A reply that never came is lost; one that came and was not
// taken is refused, for the first reason found.
enum class ReplyFault : quint8 {
    None,
    Lost,           // nothing came within the reply time-out
    Short,          // fewer bytes than the reply has
    Long,           // more bytes than the reply has
    BadCrc,         // the CRC does not match the bytes
    WrongAddress,   // another slave's reply
    WrongFunction,  // a reply to another function
    WrongByteCount, // the byte-count byte does not match the count asked for
    Exception       // the slave's exception reply (function code + 0x80)
};

struct ReplyJudgement
{
    ReplyFault fault = ReplyFault::None;
    quint8 exceptionCode = 0; // the code of an Exception
};

// The one judge of a read reply, whose None alone lets its registers be
// taken. A reply must have the expected length, a right CRC, and the
// request's slave address, function code and byte count: a reply corrupted
// on the line must never reach the database as a record.
ReplyJudgement JudgeReadReply(const QByteArray &reply, quint8 address, quint8 function, int count);
// The one judge of a write reply: taken (None) when it is 8 bytes long with a right CRC.
ReplyJudgement JudgeWriteReply(const QByteArray &reply, quint8 function);

// The Modbus name of an exception code ("SERVER DEVICE BUSY"); empty for a
// code the protocol does not define.
QString ModbusExceptionName(quint8 code);
// "bad CRC", "exception 06 SERVER DEVICE BUSY", ...; empty for None.
QString ReplyFaultText(const ReplyJudgement &judgement);

// The refused and lost replies of a run, counted by reason, and what the
// line brought back besides: how many replies were taken, and which other
// slave addresses answered. A failed download tells from it why the logger
// may not have been heard.
class ReplyFaultTally
{
public:
    // `reply` is the bytes that came: a whole frame refused as another
    // slave's names that slave's address.
    void add(const ReplyJudgement &judgement, const QByteArray &reply = QByteArray());
    void clear()
    {
        m_counts.clear();
        m_taken = 0;
        m_otherAddresses.clear();
    }
    // No reply was refused or lost.
    bool isEmpty() const { return m_counts.isEmpty(); }
    // Replies taken.
    int taken() const { return m_taken; }
    // Replies that never came.
    int lost() const;
    // Nothing came back at all: every exchange waited out its time-out.
    bool nothingHeard() const { return m_taken == 0 && lost() > 0 && lost() == refusedOrLost(); }
    // Replies that came and none was taken, each one garbled (short, too
    // long, bad CRC): the line carries bytes that do not make a frame.
    bool onlyGarbled() const;
    // The slave addresses whose whole frames came in place of the logger's, in ascending order.
    QList<quint8> otherAddresses() const { return m_otherAddresses.keys(); }
    // One line: "Refused replies: bad CRC 3, wrong slave address 1; lost
    // replies: 2", reasons in a fixed order; empty when nothing was counted.
    QString summary() const;

private:
    static int key(const ReplyJudgement &judgement)
    {
        return int(judgement.fault) << 8 | judgement.exceptionCode;
    }
    int refusedOrLost() const;

    QMap<int, int> m_counts; // by key: fixed order of reasons, exceptions by code
    int m_taken = 0;
    QMap<quint8, int> m_otherAddresses; // replies by the slave address they came from
};
