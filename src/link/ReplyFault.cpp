/*
 * Judges replies to reads and writes, each into one fault with an exception code, names the faults
 * for display and tallies them. A read reply is checked by length, then CRC, address, function and
 * byte count, and the first failure wins. A write reply needs only the right length and a holding
 * CRC. ReplyFaultTally counts accepted replies apart from refused ones, keyed by fault and
 * exception code together. It also counts separately the addresses of other slaves that answered.
 */
#include "link/ReplyFault.h"

#include "link/ModbusFrame.h"

#include <QStringList>

namespace {

// A reply of the wrong length: nothing at all, the slave's exception reply
// (told by its code, whatever else is wrong with it), or too few or too many bytes.
ReplyJudgement byLength(const QByteArray &reply, quint8 function, int expectedLength)
{
    if (reply.isEmpty())
        return {ReplyFault::Lost, 0};
    // The exception test precedes the length tests, so a 5-byte exception reply to a 9-register
    // read is told as an exception, not as short.
    if (reply.size() >= 3 && static_cast<quint8>(reply[1]) == quint8(function | 0x80))
        return {ReplyFault::Exception, static_cast<quint8>(reply[2])};
    if (reply.size() < expectedLength)
        return {ReplyFault::Short, 0};
    if (reply.size() > expectedLength)
        return {ReplyFault::Long, 0};
    return {ReplyFault::None, 0};
}

} // namespace

ReplyJudgement JudgeReadReply(const QByteArray &reply, quint8 address, quint8 function, int count)
{
    if (count < 0 || reply.size() != ExpectedReadReplyLength(count)) {
        const ReplyJudgement judgement = byLength(reply, function, ExpectedReadReplyLength(count));
        // A length that cannot be right for any reply (a negative count) is still a refusal.
        return judgement.fault == ReplyFault::None ? ReplyJudgement{ReplyFault::Long, 0} : judgement;
    }
    // CRC is checked before address and function, so a garbled frame is never blamed on a wrong
    // slave or function.
    if (!CrcHolds(reply))
        return {ReplyFault::BadCrc, 0};
    if (static_cast<quint8>(reply[0]) != address)
        return {ReplyFault::WrongAddress, 0};
    if (static_cast<quint8>(reply[1]) != function)
        return {ReplyFault::WrongFunction, 0};
    // Example: a read of 9 registers expects 18 in the third byte.
    if (static_cast<quint8>(reply[2]) != quint8(2 * count))
        return {ReplyFault::WrongByteCount, 0};
    return {};
}

ReplyJudgement JudgeWriteReply(const QByteArray &reply, quint8 function)
{
    // The echoed address, register and value of a write reply are not compared; only length and
    // CRC decide.
    if (reply.size() == Modbus::WriteReplyLength && CrcHolds(reply))
        return {};
    const ReplyJudgement judgement = byLength(reply, function, Modbus::WriteReplyLength);
    // An 8-byte reply with a failing CRC comes back from byLength as None, unless it carries the
    // exception code, and is reported here as BadCrc.
    return judgement.fault == ReplyFault::None ? ReplyJudgement{ReplyFault::BadCrc, 0} : judgement;
}

QString ModbusExceptionName(quint8 code)
{
    switch (code) {
    case 0x01:
        return QStringLiteral("ILLEGAL FUNCTION");
    case 0x02:
        return QStringLiteral("ILLEGAL DATA ADDRESS");
    case 0x03:
        return QStringLiteral("ILLEGAL DATA VALUE");
    case 0x04:
        return QStringLiteral("SERVER DEVICE FAILURE");
    case 0x05:
        return QStringLiteral("ACKNOWLEDGE");
    case 0x06:
        return QStringLiteral("SERVER DEVICE BUSY");
    case 0x08:
        return QStringLiteral("MEMORY PARITY ERROR");
    case 0x0A:
        return QStringLiteral("GATEWAY PATH UNAVAILABLE");
    case 0x0B:
        return QStringLiteral("GATEWAY TARGET DEVICE FAILED TO RESPOND");
    default:
        return QString();
    }
}

QString ReplyFaultText(const ReplyJudgement &judgement)
{
    switch (judgement.fault) {
    case ReplyFault::None:
        return QString();
    case ReplyFault::Lost:
        return QStringLiteral("no reply");
    case ReplyFault::Short:
        return QStringLiteral("short reply");
    case ReplyFault::Long:
        return QStringLiteral("too long reply");
    case ReplyFault::BadCrc:
        return QStringLiteral("bad CRC");
    case ReplyFault::WrongAddress:
        return QStringLiteral("wrong slave address");
    case ReplyFault::WrongFunction:
        return QStringLiteral("wrong function");
    case ReplyFault::WrongByteCount:
        return QStringLiteral("wrong byte count");
    case ReplyFault::Exception: {
        const QString code =
            QStringLiteral("%1").arg(judgement.exceptionCode, 2, 16, QLatin1Char('0')).toUpper();
        const QString name = ModbusExceptionName(judgement.exceptionCode);
        return QStringLiteral("exception ") + code + (name.isEmpty() ? QString() : QLatin1Char(' ') + name);
    }
    }
    return QString();
}

void ReplyFaultTally::add(const ReplyJudgement &judgement, const QByteArray &reply)
{
    if (judgement.fault == ReplyFault::None) {
        ++m_taken;
        return;
    }
    // Each fault and exception-code pair is its own entry; summary and onlyGarbled read a key back
    // as fault = key >> 8 and code = key & 0xFF.
    ++m_counts[key(judgement)];
    // The CRC held, so the address byte is what that slave sent.
    if (judgement.fault == ReplyFault::WrongAddress && !reply.isEmpty())
        ++m_otherAddresses[static_cast<quint8>(reply[0])];
}

int ReplyFaultTally::lost() const
{
    return m_counts.value(key({ReplyFault::Lost, 0}));
}

int ReplyFaultTally::refusedOrLost() const
{
    int all = 0;
    // Sums every refusal kind, lost replies included; accepted replies sit in m_taken and are left
    // out.
    for (const int count : m_counts)
        all += count;
    return all;
}

bool ReplyFaultTally::onlyGarbled() const
{
    // Any accepted reply means the line delivered something intact, so the replies were not only
    // garbled.
    if (m_taken > 0)
        return false;
    int garbled = 0;
    for (auto it = m_counts.constBegin(); it != m_counts.constEnd(); ++it) {
        const ReplyFault fault = ReplyFault(it.key() >> 8);
        // Lost replies are neutral here: losses alone give false, while losses mixed with garbled
        // replies still give true.
        if (fault == ReplyFault::Short || fault == ReplyFault::Long || fault == ReplyFault::BadCrc)
            garbled += it.value();
        else if (fault != ReplyFault::Lost)
            return false;
    }
    return garbled > 0;
}

QString ReplyFaultTally::summary() const
{
    QStringList refused;
    int lost = 0;
    for (auto it = m_counts.constBegin(); it != m_counts.constEnd(); ++it) {
        // Distinct exception codes stay separate entries, for example "exception 06 SERVER DEVICE
        // BUSY 2".
        const ReplyJudgement judgement{ReplyFault(it.key() >> 8), quint8(it.key() & 0xFF)};
        if (judgement.fault == ReplyFault::Lost)
            lost += it.value();
        else
            refused.append(ReplyFaultText(judgement) + QLatin1Char(' ') + QString::number(it.value()));
    }
    const QString lostText = QString::number(lost);
    if (refused.isEmpty())
        return lost > 0 ? QStringLiteral("Lost replies: ") + lostText : QString();
    QString text = QStringLiteral("Refused replies: ") + refused.join(QStringLiteral(", "));
    if (lost > 0)
        text += QStringLiteral("; lost replies: ") + lostText;
    return text;
}
