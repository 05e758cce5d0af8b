/*
 * Free functions over plain integers with no shared state; each result depends only on its
 * arguments, and a capacity of zero or less yields 0 or false.
 */
#include "download/RingCoverage.h"

namespace RingCoverage {

qint64 distance(qint32 fromAddress, qint32 latestAddress, qint32 capacity)
{
    if (capacity <= 0)
        return 0;
    // C++ % keeps the dividend's sign, so a wrap gives a negative rest: from 90 to 5 in a ring of
    // 100 gives -85, corrected to 15.
    const qint64 d = (qint64(latestAddress) - fromAddress) % capacity;
    return d < 0 ? d + capacity : d;
}

bool nearlyFull(qint64 newRecords, qint32 capacity)
{
    // In whole numbers: newRecords / capacity > 4 / 5.
    return capacity > 0 && newRecords * 5 > qint64(capacity) * 4;
}

qint64 suggestedIntervalSeconds(qint64 newRecords, qint64 elapsedSeconds, qint32 capacity)
{
    if (newRecords <= 0 || elapsedSeconds <= 0 || capacity <= 0)
        return 0;
    // capacity / 2 records at newRecords / elapsedSeconds records a second.
    // A capacity near 2^31 times a span of some decades would pass 2^63.
    const __int128 seconds = __int128(capacity) * elapsedSeconds / (__int128(2) * newRecords);
    constexpr qint64 Minute = 60;
    constexpr qint64 Hour = 3600;
    // Example: 300 records in 3600 s with capacity 1000 gives 6000 s, rounded down to 3600.
    if (seconds < Minute)
        return Minute;
    if (seconds < Hour)
        return qint64(seconds / Minute * Minute);
    return qint64(seconds / Hour * Hour);
}

QString intervalText(qint64 seconds)
{
    // A span that is not whole hours, such as 5400, is written in minutes: "90 minutes".
    if (seconds >= 3600 && seconds % 3600 == 0) {
        const qint64 hours = seconds / 3600;
        return QString::number(hours) + (hours == 1 ? QStringLiteral(" hour") : QStringLiteral(" hours"));
    }
    const qint64 minutes = seconds / 60;
    return QString::number(minutes) + (minutes == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes"));
}

} // namespace RingCoverage
