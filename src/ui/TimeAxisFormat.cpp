#include "ui/TimeAxisFormat.h"

#include "database/DateText.h"

QString TimeAxisFormat(qint64 spanMsecs)
{
    constexpr qint64 minute = 60 * 1000;
    constexpr qint64 day = 24 * 60 * minute;
    if (spanMsecs <= 10 * minute)
        return QStringLiteral("HH:mm:ss");
    if (spanMsecs <= day)
        return QStringLiteral("HH:mm");
    if (spanMsecs <= 7 * day)
        return DateText::shortDateFormat() + QStringLiteral(" HH:mm");
    if (spanMsecs <= 400 * day)
        return DateText::shortDateFormat();
    if (spanMsecs <= 8 * 365 * day)
        return QStringLiteral("MMM yyyy");
    return QStringLiteral("yyyy");
}
