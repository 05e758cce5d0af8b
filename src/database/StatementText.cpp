/*
 * Turns bound values into the text the engines store, and into literals for error reports.
 * FillPlaceholders walks the statement once and calls LiteralOf for each placeholder. LiteralOf
 * first passes the value through BindableValue, so a date-time reads in the report as it was
 * bound.
 */
#include "database/StatementText.h"

#include "database/DateText.h"
#include "settings/NumberText.h"

#include <QDateTime>

QString FloatLiteral(double value)
{
    return GeneralNumberText(value);
}

QVariant BindableValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return DateText::storageText(value.toDateTime());
    case QMetaType::QDate:
        return DateText::storageText(value.toDate(), QTime(0, 0));
    default:
        return value;
    }
}

QString LiteralOf(const QVariant &value)
{
    // Checked before BindableValue, so a null variant never reaches the type switch.
    if (value.isNull() || !value.isValid())
        return QStringLiteral("NULL");
    const QVariant bound = BindableValue(value);
    switch (bound.metaType().id()) {
    case QMetaType::Bool:
        return bound.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        return bound.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatLiteral(bound.toDouble());
    default: {
        QString text = bound.toString();
        // Example: O'Neil becomes 'O''Neil'.
        text.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    }
}

QString FillPlaceholders(const QString &sql, const QVariantList &params)
{
    QString out;
    out.reserve(sql.size() + 16 * params.size());
    int next = 0;
    QChar quote;
    for (const QChar c : sql) {
        // Inside a quoted literal each character is copied until the same quote closes it, so a
        // '?' there stays. A doubled quote closes and reopens the literal, with the same result.
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out += c;
        } else if (c == QLatin1Char('?') && next < params.size()) {
            out += LiteralOf(params.at(next++));
        } else {
            out += c;
        }
    }
    return out;
}
