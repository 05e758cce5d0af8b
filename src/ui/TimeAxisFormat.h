#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

// The smallest step a time axis's labels show for a span of time.
enum class TimeAxisUnit { Second, Minute, Day, Month, Year };

// The unit of the labels of a time axis that shows `spanMsecs`: what
// TimeAxisFormat prints last.
TimeAxisUnit TimeAxisUnitFor(qint64 spanMsecs);

// The label format of a time axis that shows `spanMsecs` of time: seconds for
// a few minutes, the time of day within a day or two, the date with the time
// over some days, the date over months, month and year, then the year alone.
QString TimeAxisFormat(qint64 spanMsecs);

// The ticks of a time axis over [from, to], at most `maxTicks` of them, on
// round wall-clock times of a step no finer than the labels' unit: whole
// seconds, minutes or hours of the day, midnights (a week's starts on
// Monday), the first of a month, the first of a year. Each label then reads
// as a round time, which evenly spaced ticks from an odd start never do.
QVector<QDateTime> TimeAxisTicks(const QDateTime &from, const QDateTime &to, int maxTicks);
