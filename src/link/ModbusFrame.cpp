/*
 * Builds Modbus RTU request frames byte by byte, appending big-endian words and then the CRC
 * through closeFrame, and checks and prints received frames. CRC always skips the last two bytes.
 * closeFrame therefore appends two zero placeholders, computes the CRC and overwrites them.
 * CrcHolds runs the same CRC over a whole received frame and compares it with the frame's own last
 * two bytes.
 */
#include "link/ModbusFrame.h"

namespace {

void putWord(QByteArray &frame, int value)
{
    frame += char((value >> 8) & 0xFF);
    frame += char(value & 0xFF);
}

// Fills the two trailing CRC places, low byte first.
void closeFrame(QByteArray &frame)
{
    frame += '\0';
    frame += '\0';
    const quint16 crc = CRC(frame);
    frame[frame.size() - 2] = char(crc & 0xFF);
    frame[frame.size() - 1] = char(crc >> 8);
}

} // namespace

quint16 CRC(const QByteArray &frame)
{
    quint16 crc = 0xFFFF;
    const int covered = frame.size() - 2;
    for (int i = 0; i < covered; ++i) {
        crc ^= static_cast<quint8>(frame[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

QByteArray BuildReadRequest(quint8 address, int registerNumber, int count, quint8 function)
{
    QByteArray frame;
    frame.reserve(8);
    frame += char(address);
    frame += char(function);
    // Register numbers are 1-based here and 0-based on the wire, so register 1 goes out as 00 00.
    putWord(frame, registerNumber - 1);
    putWord(frame, count);
    closeFrame(frame);
    return frame;
}

int ExpectedReadReplyLength(int count)
{
    // Address, function, byte count, the data and two CRC bytes: 9 registers give 2 * 9 + 5 = 23
    // bytes.
    return 2 * count + 5;
}

quint8 WriteFunctionFor(const QByteArray &registers)
{
    // A block of two bytes or fewer takes function 6; an empty block does too.
    return registers.size() <= 2 ? Modbus::WriteSingleRegister : Modbus::WriteMultipleRegisters;
}

QByteArray BuildWriteRequest(quint8 address, int registerNumber, int count, quint8 function,
                             const QByteArray &buffer)
{
    // Bytes past the buffer's end go out as zero instead of reading outside it.
    const auto dataByte = [&buffer](int i) { return i < buffer.size() ? buffer[i] : '\0'; };
    QByteArray frame;
    frame += char(address);
    frame += char(function);
    putWord(frame, registerNumber - 1);
    if (function == Modbus::WriteSingleRegister) {
        frame += dataByte(0);
        frame += dataByte(1);
    } else if (function == Modbus::WriteMultipleRegisters) {
        if (count < 0)
            return QByteArray();
        putWord(frame, count);
        // Only the low 8 bits of 2 * count fit the one-byte byte-count field.
        frame += char((2 * count) & 0xFF);
        for (int i = 0; i < 2 * count; ++i)
            frame += dataByte(i);
    } else {
        return QByteArray();
    }
    closeFrame(frame);
    return frame;
}

bool CrcHolds(const QByteArray &frame)
{
    // A frame under two bytes has no CRC places, so it never passes.
    if (frame.size() < 2)
        return false;
    const quint16 crc = CRC(frame);
    return static_cast<quint8>(frame[frame.size() - 2]) == (crc & 0xFF) &&
           static_cast<quint8>(frame[frame.size() - 1]) == (crc >> 8);
}

bool IsReadException(const QByteArray &reply)
{
    return reply.size() >= 2 && static_cast<quint8>(reply[1]) == Modbus::ReadException;
}

QString Ascii2Hex(const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        const auto b = static_cast<quint8>(byte);
        text += QLatin1Char(digits[b >> 4]);
        text += QLatin1Char(digits[b & 0x0F]);
        text += QLatin1Char(' ');
    }
    return text;
}

bool GetBit(quint16 value, int bit)
{
    // Bits outside 0..15 give false instead of shifting past the value's width.
    return bit >= 0 && bit < 16 && ((value >> bit) & 1);
}
