#include "database/DateText.h"

#include <QRegularExpression>
#include <QVariant>

namespace {

// Replaces the pattern letters that `replace` decides on, leaving quoted
// literals ('...') of the format alone.
template <typename Fn> QString rewriteOutsideQuotes(const QString &format, Fn replace)
{
    QString out;
    int i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            const int end = format.indexOf(QLatin1Char('\''), i + 1);
            const int stop = end < 0 ? format.size() : end + 1;
            out += format.mid(i, stop - i);
            i = stop;
            continue;
        }
        int run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        out += replace(c, run, format.mid(i, run));
        i += run;
    }
    return out;
}

} // namespace

namespace DateText {

QString shortDateFormat(const QLocale &locale)
{
    return rewriteOutsideQuotes(locale.dateFormat(QLocale::ShortFormat),
                                [](QChar c, int run, const QString &piece) {
                                    if (c == QLatin1Char('y') && run == 2)
                                        return QStringLiteral("yyyy");
                                    return piece;
                                });
}

QString longTimeFormat(const QLocale &locale)
{
    QString format =
        rewriteOutsideQuotes(locale.timeFormat(QLocale::LongFormat), [](QChar c, int, const QString &piece) {
            return c == QLatin1Char('t') ? QString() : piece;
        });
    // What the zone leaves behind: "()" around it, a blank before or after it.
    format.remove(QStringLiteral("()"));
    return format.simplified();
}

QString format(const QDateTime &value, const QLocale &locale)
{
    const QDate date = value.date();
    const QTime time = value.time();
    QString text = locale.toString(date, shortDateFormat(locale));
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += QLatin1Char(' ') +
                locale.toString(QTime(time.hour(), time.minute(), time.second()), longTimeFormat(locale));
    return text;
}

bool parse(const QString &text, QDate *date, QTime *time, const QLocale &locale)
{
    const QString dateFormat = shortDateFormat(locale);
    const QString timeFormat = longTimeFormat(locale);
    const QString trimmed = text.trimmed();

    const QDate alone = locale.toDate(trimmed, dateFormat);
    if (alone.isValid()) {
        *date = alone;
        *time = QTime(0, 0);
        return true;
    }
    // Date and time are parsed apart (never as one QDateTime), so a wall-clock
    // time that falls into a daylight-saving gap still reads back as written.
    // The short date may itself hold blanks ("d MMM yyyy"), so every blank is
    // tried as the separator.
    for (int at = trimmed.indexOf(QLatin1Char(' ')); at > 0; at = trimmed.indexOf(QLatin1Char(' '), at + 1)) {
        const QDate d = locale.toDate(trimmed.left(at), dateFormat);
        if (!d.isValid())
            continue;
        const QTime t = locale.toTime(trimmed.mid(at + 1), timeFormat);
        if (!t.isValid())
            continue;
        *date = d;
        *time = t;
        return true;
    }
    return false;
}

QString statementText(const QDateTime &value, const QLocale &locale)
{
    const QDate date = value.date();
    const QTime time(value.time().hour(), value.time().minute(), value.time().second());
    const QString regional = format(value, locale);
    QDate readDate;
    QTime readTime;
    // The reader tries the stored form first, so a regional text that happens
    // to have that shape must mean the same there too.
    const bool readsBack =
        parse(regional, &readDate, &readTime, locale) && readDate == date && readTime == time &&
        (!parseStorageText(regional, &readDate, &readTime) || (readDate == date && readTime == time));
    return readsBack ? regional : storageText(date, time);
}

bool readStatementText(const QString &text, QDate *date, QTime *time, const QLocale &locale)
{
    return parseStorageText(text.trimmed(), date, time) || parse(text, date, time, locale);
}

QString storageText(const QDate &date, const QTime &time)
{
    // Not through QDateTime: a wall-clock time in a daylight-saving gap would shift.
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           QTime(time.hour(), time.minute(), time.second()).toString(QStringLiteral("HH:mm:ss"));
}

QString storageText(const QDateTime &value)
{
    return storageText(value.date(), value.time());
}

QDateTime wallClock(const QDate &date, const QTime &time)
{
    const QDateTime local(date, time);
    if (local.isValid() || !date.isValid() || !time.isValid())
        return local;
    // A day earlier the same wall-clock time exists and has the offset of
    // before the jump (zones change their offset months apart, not daily).
    const QDateTime dayBefore(date.addDays(-1), time);
    return QDateTime(date, time, Qt::OffsetFromUTC, dayBefore.offsetFromUtc());
}

namespace {

int asciiDigits(const QChar *c, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t u = c[i].unicode();
        if (u < u'0' || u > u'9')
            return -1;
        v = v * 10 + (u - u'0');
    }
    return v;
}

} // namespace

bool parseStorageText(const QString &text, QDate *date, QTime *time)
{
    if (text.size() != 19)
        return false;
    const QChar *c = text.constData();
    if (c[4] != QLatin1Char('-') || c[7] != QLatin1Char('-') || c[10] != QLatin1Char(' ') ||
        c[13] != QLatin1Char(':') || c[16] != QLatin1Char(':'))
        return false;
    const int year = asciiDigits(c, 4);
    // -1 marks a field that is not all digits; as a year it would be valid (1 BC).
    if (year < 0)
        return false;
    const QDate d(year, asciiDigits(c + 5, 2), asciiDigits(c + 8, 2));
    const QTime t(asciiDigits(c + 11, 2), asciiDigits(c + 14, 2), asciiDigits(c + 17, 2));
    if (!d.isValid() || !t.isValid())
        return false;
    *date = d;
    *time = t;
    return true;
}

QDateTime fromDatabase(const QVariant &value)
{
    if (value.isNull())
        return QDateTime();
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime read = value.toDateTime();
        return read.isValid() ? read : wallClock(read.date(), read.time());
    }
    if (value.metaType().id() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    const QString text = value.toString().trimmed();
    QDate storedDate;
    QTime storedTime;
    if (parseStorageText(text, &storedDate, &storedTime))
        return wallClock(storedDate, storedTime);
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return QDateTime();
    if (text.size() <= 10)
        return wallClock(date, QTime(0, 0));
    const QTime time = QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss"));
    return time.isValid() ? wallClock(date, time) : QDateTime();
}

} // namespace DateText
