/*
 * Picks the label format and the tick times for a chart's time axis from the visible interval.
 * TimeAxisUnitFor maps the span to a unit, and both public functions build on it. TimeAxisTicks
 * walks three ladders of candidate steps, from the finest to the coarsest, and takes the first
 * step that fits `maxTicks`. It then hands that step to one of three generators, which put ticks
 * on wall-clock times of a day, on midnights or on the first of a month. Year steps reuse the
 * month generator with a multiple of twelve months.
 */
#include "ui/TimeAxisFormat.h"

#include "database/DateText.h"

#include <cmath>

namespace {

constexpr qint64 Second = 1000;
constexpr qint64 Minute = 60 * Second;
constexpr qint64 Hour = 60 * Minute;
constexpr qint64 Day = 24 * Hour;

// Steps within a day, in seconds: each divides a day, so every day's ticks
// start again at midnight.
constexpr int DayParts[] = {1,       2,       5,       10,      15,      30,     60,     2 * 60,
                            5 * 60,  10 * 60, 15 * 60, 30 * 60, 3600,    2 * 3600, 3 * 3600, 6 * 3600,
                            12 * 3600};
// Steps in days; 7 and 14 land on Mondays through overDays's Julian-day alignment.
constexpr int DaySteps[] = {1, 2, 7, 14};
constexpr int MonthSteps[] = {1, 2, 3, 6};
// Converted to months (step * 12) for overMonths, so every year tick falls on the first of
// January.
constexpr int YearSteps[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};

// Counts the intervals of `step` on the span, not the ticks: a span of 600 s with step 60 gives
// 10, which fits maxTicks 10.
bool fits(double span, double step, int maxTicks)
{
    return span / step <= maxTicks;
}

// Ticks every `stepSecs` from midnight of each day in [from, to]; the last day's loop stops at the
// first tick past `to`.
QVector<QDateTime> withinDays(const QDateTime &from, const QDateTime &to, int stepSecs)
{
    QVector<QDateTime> ticks;
    for (QDate day = from.date(); day <= to.date(); day = day.addDays(1)) {
        int secs = 0;
        if (day == from.date()) // the first step at or after `from`, not every step of its day
            secs = int((from.time().msecsSinceStartOfDay() + stepSecs * 1000 - 1) / (stepSecs * 1000)) * stepSecs;
        for (; secs < 24 * 3600; secs += stepSecs) {
            // Built through DateText::wallClock rather than by adding seconds to `from`, so each
            // tick is the given local time on its own day.
            const QDateTime tick = DateText::wallClock(day, QTime(0, 0).addSecs(secs));
            if (tick > to)
                return ticks;
            if (tick >= from)
                ticks.append(tick);
        }
    }
    return ticks;
}

// Midnights every `stepDays`, aligned to the Julian day count rather than to `from`, so the same
// days carry ticks whatever the start.
QVector<QDateTime> overDays(const QDateTime &from, const QDateTime &to, int stepDays)
{
    QVector<QDateTime> ticks;
    // Day 0 of the Julian count was a Monday, so a week's ticks fall on Mondays.
    QDate day = from.date();
    // Moves to the next day whose Julian number is a multiple of the step; with step 7 and a
    // remainder of 3 it adds (7 - 3) % 7 = 4 days, and a remainder of 0 adds none.
    day = day.addDays((stepDays - day.toJulianDay() % stepDays) % stepDays);
    for (; day <= to.date(); day = day.addDays(stepDays)) {
        const QDateTime tick = DateText::wallClock(day, QTime(0, 0));
        // The first midnight can lie before `from` when `from` is later in that day, so it is
        // filtered out here.
        if (tick >= from && tick <= to)
            ticks.append(tick);
    }
    return ticks;
}

QVector<QDateTime> overMonths(const QDateTime &from, const QDateTime &to, int stepMonths)
{
    QVector<QDateTime> ticks;
    // Months are counted as year * 12 + month - 1, so a step that divides 12 picks the same months
    // every year: step 3 keeps January, April, July and October, and step 24 keeps January of even
    // years only.
    const int first = from.date().year() * 12 + from.date().month() - 1;
    const int last = to.date().year() * 12 + to.date().month() - 1;
    for (int month = first; month <= last; ++month) {
        if (month % stepMonths != 0)
            continue;
        // Turns the month index back into year and month of the first day.
        const QDateTime tick = DateText::wallClock(QDate(month / 12, month % 12 + 1, 1), QTime(0, 0));
        if (tick >= from && tick <= to)
            ticks.append(tick);
    }
    return ticks;
}

} // namespace

// The thresholds are inclusive: exactly 10 minutes still counts as Second, and exactly 7 days
// still counts as Minute.
TimeAxisUnit TimeAxisUnitFor(qint64 spanMsecs)
{
    if (spanMsecs <= 10 * Minute)
        return TimeAxisUnit::Second;
    if (spanMsecs <= 7 * Day)
        return TimeAxisUnit::Minute;
    if (spanMsecs <= 400 * Day)
        return TimeAxisUnit::Day;
    if (spanMsecs <= 8 * 365 * Day)
        return TimeAxisUnit::Month;
    return TimeAxisUnit::Year;
}

QString TimeAxisFormat(const QDateTime &from, const QDateTime &to, const QLocale &locale)
{
    const qint64 spanMsecs = from.msecsTo(to);
    // An end exactly at midnight closes the previous day: from 00:00 of a day to 00:00 of the
    // next, `to` minus 1 ms is still the first day, so no date is printed. An empty or reversed
    // interval also counts as one day.
    const bool oneDay = to <= from || from.date() == to.addMSecs(-1).date();
    const QString date = oneDay ? QString() : DateText::shortDateFormat(locale) + QLatin1Char(' ');
    switch (TimeAxisUnitFor(spanMsecs)) {
    case TimeAxisUnit::Second:
        return date + QStringLiteral("HH:mm:ss");
    case TimeAxisUnit::Minute:
        return date + QStringLiteral("HH:mm");
    case TimeAxisUnit::Day:
        // Over days the labels are midnights, so the date alone is shown, without the time.
        return DateText::shortDateFormat(locale);
    case TimeAxisUnit::Month:
        return QStringLiteral("MMM yyyy");
    case TimeAxisUnit::Year:
        break;
    }
    return QStringLiteral("yyyy");
}

QVector<QDateTime> TimeAxisTicks(const QDateTime &from, const QDateTime &to, int maxTicks)
{
    // An invalid or reversed interval, or no room for a tick, gives no ticks.
    if (!from.isValid() || !to.isValid() || to < from || maxTicks < 1)
        return {};
    const qint64 span = from.msecsTo(to);
    const TimeAxisUnit unit = TimeAxisUnitFor(span);
    const double spanSecs = double(span) / Second;
    // Units nest, so a finer unit falls through to the coarser ladders when none of its steps
    // fits. A week shown with maxTicks 2 rejects every step within a day and lands on the 7-day
    // step, since 7 days / 7 days = 1 interval.
    if (unit <= TimeAxisUnit::Minute)
        for (const int step : DayParts)
            if ((unit == TimeAxisUnit::Second || step >= 60) && fits(spanSecs, step, maxTicks))
                return withinDays(from, to, step);
    if (unit <= TimeAxisUnit::Day)
        for (const int step : DaySteps)
            if (fits(spanSecs, step * 86400.0, maxTicks))
                return overDays(from, to, step);
    if (unit <= TimeAxisUnit::Month)
        for (const int step : MonthSteps)
            if (fits(spanSecs, step * 30.44 * 86400.0, maxTicks))
                return overMonths(from, to, step);
    for (const int step : YearSteps)
        if (fits(spanSecs, step * 365.25 * 86400.0, maxTicks))
            return overMonths(from, to, step * 12);
    return {};
}
