#include "cloud/CloudUrl.h"

#include <QTimeZone>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

namespace {

QString generalText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (v == 0)
        return QStringLiteral("0");

    // Rounded to 15 significant digits: d.dddddddddddddde±x
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    const char *e = std::strchr(buf, 'e');
    const int exponent = std::atoi(e + 1);
    QByteArray digits;
    for (const char *p = buf; p < e; ++p)
        if (*p != '.')
            digits.append(*p);
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);

    QByteArray text;
    if (v < 0)
        text.append('-');
    if (exponent >= -5 && exponent < 15) {
        if (exponent >= 0) {
            const int whole = exponent + 1;
            if (digits.size() <= whole) {
                text.append(digits).append(QByteArray(whole - digits.size(), '0'));
            } else {
                text.append(digits.left(whole)).append('.').append(digits.mid(whole));
            }
        } else {
            text.append("0.").append(QByteArray(-exponent - 1, '0')).append(digits);
        }
    } else {
        text.append(digits.at(0));
        if (digits.size() > 1)
            text.append('.').append(digits.mid(1));
        text.append('E').append(QByteArray::number(exponent));
    }
    return QString::fromLatin1(text);
}

} // namespace

QString CloudValueText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok)
        return QString();
    // Our own text already has a point; the replacement keeps a comma from ever
    // reaching the URL as the decimal separator.
    return generalText(v).replace(QLatin1Char(','), QLatin1Char('.'));
}

QDateTime RecordDateTime(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QDateTime();
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return value.toDate().startOfDay();
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong: {
        // Days since 30 December 1899, the fraction being the time of day.
        const double days = value.toDouble();
        const qint64 ms = qint64(std::llround(days * 86400000.0));
        return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(ms);
    }
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    for (const char *format : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss.zzz",
                               "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime t = QDateTime::fromString(text, QLatin1String(format));
        if (t.isValid())
            return t;
    }
    return QDateTime::fromString(text, Qt::ISODate);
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
                      const QString &password, const CloudRecord &record)
{
    const QString pid = QString::number(record.pid.toLongLong());
    const QString value = CloudValueText(record.value);
    const QDateTime time = RecordDateTime(record.time);
    if (format == CloudFormat::V1) {
        return baseUrl + QLatin1String("?f=") + companyId + QLatin1String("&d=") + record.cloudKey +
               QLatin1String("&v=") + pid + QLatin1Char(';') + value + QLatin1Char(';') + RecordTimeV1(time) +
               QLatin1String(";0");
    }
    return baseUrl + QLatin1String("?f=") + companyId + QLatin1String("&s=") + password +
           QLatin1String("&c=") + record.cloudKey + QLatin1String("&v=") + pid + QLatin1Char(',') +
           RecordTimeV2(time) + QLatin1Char(',') + value;
}
