#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVector>

// The smallest step a time axis's labels show for a span of time.
enum class TimeAxisUnit { Second, Minute, Day, Month, Year };

// The unit of the labels of a time axis that shows `spanMsecs`: what
// TimeAxisFormat prints last.
TimeAxisUnit TimeAxisUnitFor(qint64 spanMsecs);

// The label format of a time axis that shows [from, to]: seconds for a few
// minutes, the time of day within a day, the date with the time over some
// days, the date over months, month and year, then the year alone. Whenever
// the time of day is shown and the interval runs into another day (an end at
// midnight closes its day), the date comes first: "23:00" and "01:00" of two
// days must not read as one day. The date is `locale`'s short date.
QString TimeAxisFormat(const QDateTime &from, const QDateTime &to, const QLocale &locale = QLocale());

// The ticks of a time axis over [from, to], at most `maxTicks` of them, on
// round wall-clock times of a step no finer than the labels' unit: whole
// seconds, minutes or hours of the day, midnights (a week's starts on
// Monday), the first of a month, the first of a year. Each label then reads
// as a round time, which evenly spaced ticks from an odd start never do.
QVector<QDateTime> TimeAxisTicks(const QDateTime &from, const QDateTime &to, int maxTicks);
