/*
 * Decodes one ring-memory record at fixed byte offsets into a LoggerRecord and rounds its float
 * value to four decimals. A record that cannot be rounded or dated is kept but marked corrupted.
 */
#include "download/LoggerRecord.h"

#include "link/ModbusFrame.h"
#include "link/Registers.h"

#include <cfenv>
#include <cmath>

bool RoundTo4Decimals(double value, double *rounded)
{
    if (!std::isfinite(value))
        return false;
    static_assert(sizeof(long double) > sizeof(double), "the rounding needs 80-bit extended precision");
    const long double step = 0.0001; // the double nearest to 10^-4, widened exactly
    // For example, 1.23456 gives a quotient of about 12345.6, which rounds to 12346 and then to
    // 1.2346.
    const long double quotient = static_cast<long double>(value) / step;
    // Round half to even, whatever rounding mode the process runs in.
    const int savedMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const long double whole = std::nearbyintl(quotient);
    // Restoring the saved mode leaves the rest of the process rounding as before.
    std::fesetround(savedMode);
    const long double limit = 9223372036854775808.0L; // 2^63
    // The negated test also rejects NaN, and the range keeps the cast to long long defined.
    if (!(whole >= -limit && whole < limit))
        return false;
    const auto integral = static_cast<long long>(whole);
    *rounded = static_cast<double>(static_cast<long double>(integral) * step);
    return true;
}

LoggerRecord LoggerRecord::fromRegisters(const QByteArray &registers)
{
    LoggerRecord r;
    r.memoryAddress = Int32FromRegisterPair(registers, 0);
    r.pid = RegisterByte(registers, 4);
    // The end marker leaves the other fields at their defaults, with no time stamp and not
    // corrupted.
    if (r.pid == 0)
        return r;
    r.year = RegisterByte(registers, 5);
    r.month = RegisterByte(registers, 6);
    r.day = RegisterByte(registers, 7);
    r.hour = RegisterByte(registers, 8);
    r.minute = RegisterByte(registers, 9);
    r.second = RegisterByte(registers, 10);
    r.flags = RegisterByte(registers, 11);
    const double raw = ByteArrayToFloat(registers, 12);
    r.cloudStatus = GetBit(r.flags, 3) ? 0 : 1;
    // A value that cannot be rounded, such as an infinite one, is kept as read.
    if (!RoundTo4Decimals(raw, &r.value)) {
        r.value = raw;
        r.corrupted = true;
    }
    // The year byte counts from 2000, so 24 gives 2024; a month of 0 makes the date invalid.
    const QDate date(2000 + r.year, r.month, r.day);
    const QTime time(r.hour, r.minute, r.second);
    if (date.isValid() && time.isValid())
        r.timeStamp = QDateTime(date, time);
    else
        r.corrupted = true;
    return r;
}
