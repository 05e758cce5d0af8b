#include "database/StatementText.h"

#include "database/DateText.h"

#include <QDateTime>
#include <charconv>
#include <cmath>
#include <string>

QString FloatLiteral(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");

    // 15 significant digits, rounded once: d.dddddddddddddde±x. std::to_chars
    // is locale-free, so the decimal separator is always ".".
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    const std::string text(buffer, result.ptr);
    const std::size_t e = text.find('e');
    const bool negative = text[0] == '-';
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (text[i] != '.')
            digits += text[i];
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int exponent = std::stoi(text.substr(e + 1));

    std::string out = negative ? "-" : "";
    // Scientific below 0.00001 and from 16 digits before the point on.
    if (std::fabs(value) < 0.00001 || exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        out += 'E' + std::to_string(exponent);
    } else if (exponent < 0) {
        out += "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    } else if (std::size_t(exponent + 1) >= digits.size()) {
        out += digits + std::string(std::size_t(exponent + 1) - digits.size(), '0');
    } else {
        out += digits.substr(0, std::size_t(exponent + 1)) + '.' + digits.substr(std::size_t(exponent + 1));
    }
    return QString::fromStdString(out);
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
