/*
 * Turns settings text into numbers and switches, and throws AppError for anything else. StrToInt
 * and StrToBool are the plain conversions. SettingToInt and SettingToBool run the same conversions
 * through ConvertSetting, which catches the AppError and throws it again with "[section] key: " in
 * front of the message.
 */
#include "settings/StrictConvert.h"

#include "settings/AppError.h"

#include <QLocale>
#include <limits>

// Only spaces are skipped, and only in front: "12 " or "\t12" throws. The digits are gathered in
// 64 bits, so the edge of int is still exact: "-2147483648" gives a magnitude of 2147483648, the
// limit plus one, which negates to INT_MIN and is taken, while "2147483648" is above INT_MAX and
// throws.
int StrToInt(const QString &text)
{
    int i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    const int digitsStart = i;
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        magnitude = magnitude * 10 + (c.unicode() - '0');
        // Stops gathering once the value is past any int, so a long run of digits cannot overflow
        // qint64. The break comes before ++i, so i != text.size() and the text throws.
        if (magnitude > qint64(std::numeric_limits<int>::max()) + 1)
            break;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    // Throws when there are no digits (a bare sign or an empty text), when anything trails the
    // digits, or when the value is out of range.
    if (i == digitsStart || i != text.size() || value > std::numeric_limits<int>::max() ||
        value < std::numeric_limits<int>::min())
        throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return int(value);
}

bool StrToBool(const QString &text)
{
    bool isNumber = false;
    const QString trimmedText = text.trimmed();
    // The system locale is tried first, then the C locale, so "0,0" under a comma locale and "0.0"
    // anywhere both read as off.
    double number = QLocale::system().toDouble(trimmedText, &isNumber);
    if (!isNumber)
        number = QLocale::c().toDouble(trimmedText, &isNumber);
    if (isNumber)
        return number != 0.0;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    throw AppError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
}

namespace {

// Leaves the return type to the conversion, so one wrapper serves both int and bool.
template <typename Convert>
auto ConvertSetting(const QString &section, const QString &key, const QString &text, Convert convert)
{
    try {
        return convert(text);
    } catch (const AppError &e) {
        throw AppError(QStringLiteral("[%1] %2: %3").arg(section, key, e.text()));
    }
}

} // namespace

int SettingToInt(const QString &section, const QString &key, const QString &text)
{
    return ConvertSetting(section, key, text, StrToInt);
}

bool SettingToBool(const QString &section, const QString &key, const QString &text)
{
    return ConvertSetting(section, key, text, StrToBool);
}
