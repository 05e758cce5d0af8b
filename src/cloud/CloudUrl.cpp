#include "cloud/CloudUrl.h"

#include "cloud/QueryComponent.h"
#include "cloud/SecretMask.h"
#include "database/DateText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

// The number as the service has always read it: 15 significant digits,
// rounded once, "." whatever the locale, no trailing zeros; fixed notation
// from 0.00001 up to 15 digits before the point, scientific ("1.5E-6",
// "1E20") outside. The service's parser, not the database's, decides this
// format, so it is kept here and not borrowed from the SQL literals.
std::string generalFormat(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";

    // d.dddddddddddddde±x, locale-free.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    const std::string text(buffer, written.ptr);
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
    return out;
}

} // namespace

QString SenderDefaultUrl()
{
    return QLatin1String("http://") + QLatin1String(CloudServiceHost) + QLatin1String("/sys/ent_data.php");
}

CloudFormat CloudFormatOf(const QString &cxtype)
{
    return cxtype == QLatin1String("V1") ? CloudFormat::V1 : CloudFormat::V2;
}

QString SuccessMarker(CloudFormat format)
{
    return format == CloudFormat::V1 ? QStringLiteral("<s>OK</s>") : QStringLiteral("[OK]");
}

QString CloudValueText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok)
        return QString();
    return QString::fromStdString(generalFormat(v));
}

QString RecordTimeV1(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("yyMMddHHmmss")) : QString();
}

QString RecordTimeV2(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("ddMMyyHHmmss")) : QString();
}

QString BuildCloudUrl(CloudFormat format, const QString &baseUrl, const QString &companyId,
                      const QString &password, const CloudRecord &record, PasswordIn passwordIn)
{
    const QString company = QueryComponent(companyId);
    const QString key = QueryComponent(record.cloudKey);
    const QString pid = QueryComponent(QString::number(record.pid.toLongLong()));
    const QString value = QueryComponent(CloudValueText(record.value));
    const QDateTime time = DateText::fromDatabase(record.time);
    const QString base =
        BaseUrlComponent(passwordIn == PasswordIn::Log ? SecretMask::withoutUserInfo(baseUrl) : baseUrl);
    if (format == CloudFormat::V1) {
        return base + QLatin1String("?f=") + company + QLatin1String("&d=") + key + QLatin1String("&v=") +
               pid + QLatin1Char(';') + value + QLatin1Char(';') + QueryComponent(RecordTimeV1(time)) +
               QLatin1String(";0");
    }
    const QString secret = passwordIn == PasswordIn::Log && !password.isEmpty() ? SecretMask::masked()
                                                                                : QueryComponent(password);
    return base + QLatin1String("?f=") + company + QLatin1String("&s=") + secret + QLatin1String("&c=") +
           key + QLatin1String("&v=") + pid + QLatin1Char(',') + QueryComponent(RecordTimeV2(time)) +
           QLatin1Char(',') + value;
}
