#pragma once

#include <QString>
#include <QtGlobal>

// Arithmetic on the logger's ring of `capacity` record slots: how many
// records were logged since a known one, and how often a download must come
// for none of them to be overwritten before it is read.
namespace RingCoverage {

// Records logged after the record at `fromAddress` up to the newest at
// `latestAddress`, counted round the ring (0 when they are the same slot).
// Only true while fewer than `capacity` records were logged in between.
qint64 distance(qint32 fromAddress, qint32 latestAddress, qint32 capacity);

// More than 80 % of the ring was filled by `newRecords`: a little more and
// the oldest of them would have been overwritten before this download.
bool nearlyFull(qint64 newRecords, qint32 capacity);

// The time in which the logger fills half its ring at the rate observed
// (`newRecords` in `elapsedSeconds`), rounded down to whole minutes below an
// hour and to whole hours above; at least one minute. 0 when no rate can be
// taken from the figures (nothing new, or no time passed).
qint64 suggestedIntervalSeconds(qint64 newRecords, qint64 elapsedSeconds, qint32 capacity);

// "45 minutes", "1 minute", "3 hours".
QString intervalText(qint64 seconds);

} // namespace RingCoverage
