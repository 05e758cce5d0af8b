#include "cloud/CloudUrl.h"

#include "database/DateText.h"
#include "database/Module.h"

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
    // The SQL float literal is the same general format; the replacement keeps a
    // comma from ever reaching the URL as the decimal separator.
    return Tfm::SqlFloat(v).replace(QLatin1Char(','), QLatin1Char('.'));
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
    const QDateTime time = DateText::fromDatabase(record.time);
    if (format == CloudFormat::V1) {
        return baseUrl + QLatin1String("?f=") + companyId + QLatin1String("&d=") + record.cloudKey +
               QLatin1String("&v=") + pid + QLatin1Char(';') + value + QLatin1Char(';') + RecordTimeV1(time) +
               QLatin1String(";0");
    }
    return baseUrl + QLatin1String("?f=") + companyId + QLatin1String("&s=") + password +
           QLatin1String("&c=") + record.cloudKey + QLatin1String("&v=") + pid + QLatin1Char(',') +
           RecordTimeV2(time) + QLatin1Char(',') + value;
}
