#pragma once

#include <QDateTime>
#include <QString>

// One 16-byte record of the logger's ring memory, decoded.
struct LoggerRecord
{
    qint32 memoryAddress = 0;
    int pid = 0; // tag number; 0 marks the end of the stored records
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    quint8 flags = 0;
    double value = 0;       // rounded to 4 decimal places
    int cloudStatus = 0;    // 0 not yet sent (flag bit 3 set), 1 sent
    QDateTime timeStamp;    // local time, valid unless the record is corrupted
    bool corrupted = false; // an impossible date and time, or a value that is not a usable number

    bool endOfMemory() const { return pid == 0; }

    // Decodes the 8 registers of a record read (16 bytes in wire order;
    // missing bytes read as 0).
    static LoggerRecord fromRegisters(const QByteArray &registers);
};

// The value rounded to 4 decimal places: the quotient by 0.0001 and the product
// formed in 80-bit extended precision, ties to even. False when the value is
// not finite or the quotient does not fit a signed 64-bit integer.
bool RoundTo4Decimals(double value, double *rounded);
