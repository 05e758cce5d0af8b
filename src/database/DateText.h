#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The default date-time text of the program: the regional short date, a blank
// and the regional long time, the blank and the time left out at midnight.
//
// "Regional" is Qt's default locale (QLocale(): the system locale from the
// environment unless the program called QLocale::setDefault). Two adjustments
// keep the text unambiguous and readable back by the same locale:
// - a two-digit year ("yy", as in the C and en_US short formats) is widened to
//   four digits, so no date is ever read back in the wrong century;
// - the time zone ("t") of Qt's long time format is dropped: a time stamp of the
//   logger has no zone, and a zone name in a SQL literal would not read back.
namespace DateText {

QString shortDateFormat(const QLocale &locale = QLocale());
QString longTimeFormat(const QLocale &locale = QLocale());

// Local wall-clock text; seconds' fractions are dropped.
QString format(const QDateTime &value, const QLocale &locale = QLocale());

// Reads a text that format() made with the same locale back into date and
// time. Returns false when it does not match.
bool parse(const QString &text, QDate *date, QTime *time, const QLocale &locale = QLocale());

// The date-time text that goes into a statement of the embedded engine and
// that readStatementText() turns back into the same date and time. It is the
// regional text of format() wherever that reads back to the same value; some
// locales' long time does not (an AM/PM word holding a blank, or written in
// another letter case, a trailing comma), and then it is the stored form
// 'yyyy-MM-dd HH:mm:ss', which reads back in every locale.
QString statementText(const QDateTime &value, const QLocale &locale = QLocale());
// Reads what statementText() wrote with the same locale: the stored form
// first, then the regional text. False when it is neither.
bool readStatementText(const QString &text, QDate *date, QTime *time, const QLocale &locale = QLocale());

// The stored form of a date-time in the embedded database: 'yyyy-MM-dd HH:mm:ss'.
QString storageText(const QDate &date, const QTime &time);
QString storageText(const QDateTime &value);
// Reads the stored form back, 'yyyy-MM-dd HH:mm:ss' exactly; false for
// anything else. Much cheaper than QDateTime's parsers: views and exports
// read it once per row.
bool parseStorageText(const QString &text, QDate *date, QTime *time);

// The local date-time that shows exactly this wall-clock date and time. A time
// that the local zone skips (the hour a daylight-saving change jumps over) has
// no local QDateTime; it is given with the offset in force just before the jump,
// so date() and time() still give what was stored.
QDateTime wallClock(const QDate &date, const QTime &time);

// The date-time of a value read from either engine: a QDateTime (mysql) or the
// stored text (embedded). Invalid for anything else.
QDateTime fromDatabase(const QVariant &value);

} // namespace DateText
