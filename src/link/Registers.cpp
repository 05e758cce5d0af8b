/*
 * Offers the same register conversions as the shared-buffer version, but over a block passed in or
 * returned, so no shared state is involved. A read reply yields its data bytes only when
 * JudgeReadReply finds no fault. RegisterByte's bounds check guards every read, and the writers
 * build fresh 2- or 4-byte blocks.
 */
#include "link/Registers.h"

#include "link/ReplyFault.h"

#include <cstring>

namespace {

quint32 pattern32(const QByteArray &registers, int p)
{
    // Low register first, each big-endian: bytes 12 34 56 78 give 0x56781234; ByteArrayToFloat
    // reinterprets those same bits.
    return quint32(RegisterByte(registers, p + 1)) | quint32(RegisterByte(registers, p)) << 8 |
           quint32(RegisterByte(registers, p + 3)) << 16 | quint32(RegisterByte(registers, p + 2)) << 24;
}

} // namespace

quint8 RegisterByte(const QByteArray &registers, int offset)
{
    return offset >= 0 && offset < registers.size() ? static_cast<quint8>(registers[offset]) : 0;
}

std::optional<QByteArray> AcceptReadReply(const QByteArray &reply, quint8 address, quint8 function, int count)
{
    if (JudgeReadReply(reply, address, function, count).fault != ReplyFault::None)
        return std::nullopt;
    // Skips address, function and byte count; the length check has already ensured 2 * count data
    // bytes are there.
    return reply.mid(3, 2 * count);
}

QString ByteArrayToString(const QByteArray &registers, int start, int length)
{
    QString text;
    const int count = (length + 1) / 2;
    for (int k = 0; k < count; ++k) {
        for (const int offset : {start + 2 * k + 1, start + 2 * k}) {
            const quint8 b = RegisterByte(registers, offset);
            if (b > 33 && b < 125)
                text += QLatin1Char(char(b));
        }
    }
    return text;
}

qint32 Int32FromRegisterPair(const QByteArray &registers, int offset)
{
    return static_cast<qint32>(pattern32(registers, offset));
}

double ByteArrayToFloat(const QByteArray &registers, int offset)
{
    const quint32 bits = pattern32(registers, offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return double(value);
}

QByteArray InttoByteArray(quint16 value)
{
    QByteArray block(2, '\0');
    block[0] = char(value >> 8);
    block[1] = char(value & 0xFF);
    return block;
}

QByteArray LongtoByteArray(qint32 value)
{
    const auto v = static_cast<quint32>(value);
    QByteArray block(4, '\0');
    // The inverse of pattern32: 0x56781234 becomes bytes 12 34 56 78.
    block[1] = char(v & 0xFF);
    block[0] = char((v >> 8) & 0xFF);
    block[3] = char((v >> 16) & 0xFF);
    block[2] = char((v >> 24) & 0xFF);
    return block;
}
