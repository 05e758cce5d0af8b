#pragma once

#include <QByteArray>
#include <QString>

// Modbus RTU frames of the three function codes the logger speaks (3, 6, 16)
// and their CRC. Pure functions on bytes; ReplyFault.h judges the replies.

namespace Modbus {
constexpr quint8 ReadHoldingRegisters = 3;
constexpr quint8 WriteSingleRegister = 6;
constexpr quint8 WriteMultipleRegisters = 16;
constexpr quint8 ReadException = 0x83;
constexpr int WriteReplyLength = 8;
} // namespace Modbus

// CRC-16/MODBUS over every byte but the last two (the places the CRC goes into).
quint16 CRC(const QByteArray &frame);

// Read request: address, function, register number - 1, count, CRC (8 bytes).
QByteArray BuildReadRequest(quint8 address, int registerNumber, int count, quint8 function);
int ExpectedReadReplyLength(int count);

// The function that writes the given register block: 6 for one register, 16 for more.
quint8 WriteFunctionFor(const QByteArray &registers);

// Write request of function 6 (8 bytes, data from buffer bytes 0 and 1) or 16
// (2 * count + 9 bytes, data from the first 2 * count buffer bytes). Any other
// function gives an empty frame: nothing is to be sent. Missing buffer bytes are sent as 0.
QByteArray BuildWriteRequest(quint8 address, int registerNumber, int count, quint8 function,
                             const QByteArray &buffer);

// True when the frame's last two bytes are the CRC of the bytes before them.
bool CrcHolds(const QByteArray &frame);

// True when the reply is the logger's exception reply to a read (second byte 0x83).
bool IsReadException(const QByteArray &reply);

// Each byte as two upper-case hex digits and one blank: "01 03 00 00 00 09 85 CC ".
QString Ascii2Hex(const QByteArray &bytes);

// Bit n of a 16-bit value, from the least significant bit 0.
bool GetBit(quint16 value, int bit);
