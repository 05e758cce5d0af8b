/*
 * Formats a double as general-format text. std::to_chars gives 15 significant digits in scientific
 * form. The mantissa digits and exponent are then pulled out and trailing zeros dropped. The
 * result is laid out in fixed notation or E notation.
 */
#include "settings/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

QString GeneralNumberText(double value)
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
    // to_chars writes the exponent signed with at least two digits ("e+03", "e-04"); stoi turns
    // these into 3 and -4.
    const int exponent = std::stoi(text.substr(e + 1));

    std::string out = negative ? "-" : "";
    // Scientific below 0.00001 and from 16 digits before the point on.
    if (std::fabs(value) < 0.00001 || exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        out += 'E' + std::to_string(exponent);
    } else if (exponent < 0) {
        // 0.00012 gives digits "12" and exponent -4, so three zeros follow the point: "0.00012".
        out += "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    } else if (std::size_t(exponent + 1) >= digits.size()) {
        // 1200 gives digits "12" and exponent 3; four places are needed, so two zeros pad it to
        // "1200".
        out += digits + std::string(std::size_t(exponent + 1) - digits.size(), '0');
    } else {
        // 1234.5 gives digits "12345" and exponent 3. The first four digits, a point and the rest
        // give "1234.5".
        out += digits.substr(0, std::size_t(exponent + 1)) + '.' + digits.substr(std::size_t(exponent + 1));
    }
    return QString::fromStdString(out);
}
