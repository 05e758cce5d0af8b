#pragma once

#include <QByteArray>
#include <QString>

// The link's one shared register buffer: after a successful read it holds the
// reply's data bytes in wire order; before a write it holds the data to send.
// A failed read leaves it as it was. Only the user-interface thread touches it.
extern QByteArray RegisterBuffer;

// Takes a read reply into RegisterBuffer when CheckReadReply accepts it.
// Returns false and leaves the buffer unchanged otherwise.
bool AcceptReadReply(const QByteArray &reply, quint8 address, quint8 function, int count);

// Conversions over RegisterBuffer at byte offsets from 0. 32-bit values have
// their low word in the first register, each register big-endian. Bytes beyond
// the buffer read as 0, so no offset ever reads outside it.

// Text, two characters per register, the low byte's character first; only
// bytes 0x22 to 0x7C are kept.
QString ByteArrayToString(int start, int length);
qint32 ByteArraytoLong(int offset);
double ByteArrayToFloat(int offset);
// RegisterBuffer becomes 2 (4) bytes holding the value; the offset is always 0.
void InttoByteArray(quint16 value, int offset);
void LongtoByteArray(qint32 value, int offset);
