/*
 * Keeps one process-wide register block and reads and writes it through bounds-checked byte
 * helpers. Offsets outside the block read as 0, and writes there are dropped. A 32-bit read takes
 * the low register first, each register big-endian. The write helpers first resize the buffer to
 * the value's size and then fill it.
 */
#include "link/RegisterBuffer.h"

#include "link/ModbusFrame.h"

#include <cstring>

QByteArray RegisterBuffer;

namespace {

quint8 byteAt(int offset)
{
    return offset >= 0 && offset < RegisterBuffer.size() ? static_cast<quint8>(RegisterBuffer[offset]) : 0;
}

quint32 pattern32(int p)
{
    // Example: bytes 12 34 56 78 at p give 0x56781234.
    return quint32(byteAt(p + 1)) | quint32(byteAt(p)) << 8 | quint32(byteAt(p + 3)) << 16 |
           quint32(byteAt(p + 2)) << 24;
}

void putByte(int offset, quint8 value)
{
    if (offset >= 0 && offset < RegisterBuffer.size())
        RegisterBuffer[offset] = char(value);
}

} // namespace

bool AcceptReadReply(const QByteArray &reply, quint8 address, quint8 function, int count)
{
    if (CheckReadReply(reply, address, function, count) != ReplyVerdict::Accepted)
        return false;
    // Skips the address, function and byte-count bytes and takes exactly the 2 * count data bytes
    // before the CRC.
    RegisterBuffer = reply.mid(3, 2 * count);
    return true;
}

QString ByteArrayToString(int start, int length)
{
    QString text;
    const int registers = (length + 1) / 2;
    for (int k = 0; k < registers; ++k) {
        // Within each register the second byte comes first; a length of 3 reads two registers, so
        // four bytes.
        for (const int offset : {start + 2 * k + 1, start + 2 * k}) {
            const quint8 b = byteAt(offset);
            if (b > 33 && b < 125)
                text += QLatin1Char(char(b));
        }
    }
    return text;
}

qint32 ByteArraytoLong(int offset)
{
    return static_cast<qint32>(pattern32(offset));
}

double ByteArrayToFloat(int offset)
{
    const quint32 bits = pattern32(offset);
    float value;
    // The float reinterprets the same 32 bits that ByteArraytoLong returns as an integer.
    std::memcpy(&value, &bits, sizeof value);
    return double(value);
}

void InttoByteArray(quint16 value, int offset)
{
    // The buffer is cut or grown to 2 bytes first, so putByte's bound check lets only offsets 0
    // and 1 through.
    RegisterBuffer.resize(2);
    putByte(offset, quint8(value >> 8));
    putByte(offset + 1, quint8(value & 0xFF));
}

void LongtoByteArray(qint32 value, int offset)
{
    const auto v = static_cast<quint32>(value);
    RegisterBuffer.resize(4);
    // The low word goes into bytes 0-1 and the high word into 2-3, mirroring pattern32.
    putByte(offset + 1, quint8(v & 0xFF));
    putByte(offset, quint8((v >> 8) & 0xFF));
    putByte(offset + 3, quint8((v >> 16) & 0xFF));
    putByte(offset + 2, quint8((v >> 24) & 0xFF));
}
