#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A block of registers as a read returns it and a write sends it: the data
// bytes of the frame in wire order, each register big-endian.

// The registers of a read reply, when JudgeReadReply takes it.
std::optional<QByteArray> AcceptReadReply(const QByteArray &reply, quint8 address, quint8 function,
                                          int count);

// Conversions over a register block at byte offsets from 0. 32-bit values
// have their low word in the first register. Bytes beyond the block read as
// 0, so no offset ever reads outside it.

// Text, two characters per register, the low byte's character first; only
// bytes 0x22 to 0x7C are kept.
QString ByteArrayToString(const QByteArray &registers, int start, int length);
// The signed 32-bit value of the two registers at `offset`, low word first.
qint32 Int32FromRegisterPair(const QByteArray &registers, int offset);
double ByteArrayToFloat(const QByteArray &registers, int offset);
// The byte at `offset`, 0 beyond the block.
quint8 RegisterByte(const QByteArray &registers, int offset);

// The register block (2 or 4 bytes) that holds the value.
QByteArray InttoByteArray(quint16 value);
QByteArray LongtoByteArray(qint32 value);
