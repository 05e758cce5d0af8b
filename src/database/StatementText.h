#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

// The statement as a person reads it in an error report: every "?" placeholder
// (outside quoted literals) replaced by its bound value as a literal, texts and
// date-times between single quotes (a quote inside doubled), numbers in decimal,
// a null as NULL. Only for showing; what runs is the statement with its bound values.
QString FillPlaceholders(const QString &sql, const QVariantList &params);

// One bound value as a literal of that report.
QString LiteralOf(const QVariant &value);

// A number as a statement writes it: general format, 15 significant digits,
// "." as decimal separator whatever the locale; NAN, INF and -INF as words.
QString FloatLiteral(double value);

// The value that is bound for a parameter: date-times become their stored text
// 'yyyy-MM-dd HH:mm:ss' on both engines; everything else is bound as it is.
QVariant BindableValue(const QVariant &value);
