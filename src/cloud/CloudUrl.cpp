/*
 * Builds the GET request URL for each record in either of the cloud web API's two query formats,
 * with helpers for the default URL, the example-host check, format choice, the success marker and
 * the value and time texts. BuildCloudUrl passes each value through QueryComponent and reads the
 * time from the database with DateText. Called with PasswordIn::Log, it builds the same URL but
 * hides the password and the base URL's user-info.
 */
#include "cloud/CloudUrl.h"

#include "cloud/HttpFetch.h"
#include "cloud/QueryComponent.h"
#include "cloud/SecretMask.h"
#include "database/DateText.h"
#include "settings/NumberText.h"

#include <QUrl>

QString SenderDefaultUrl()
{
    return QLatin1String("http://") + QLatin1String(CloudServiceHost) + QLatin1String("/sys/ent_data.php");
}

bool IsExampleCloudUrl(const QString &url)
{
    const QString stored = url.trimmed();
    // An emptied URL falls back to the sender's default, which is itself on the example host.
    if (stored.isEmpty())
        return true;
    return QUrl(WithScheme(stored)).host().compare(QLatin1String(CloudServiceHost), Qt::CaseInsensitive) == 0;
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
    // A null, invalid or non-numeric value such as "abc" gives empty text.
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok)
        return QString();
    // The service has always read the general format of the statements' literals.
    return GeneralNumberText(v);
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
    // toLongLong turns a null or non-numeric pid into "0".
    const QString pid = QueryComponent(QString::number(record.pid.toLongLong()));
    const QString value = QueryComponent(CloudValueText(record.value));
    const QDateTime time = DateText::fromDatabase(record.time);
    const QString base =
        BaseUrlComponent(passwordIn == PasswordIn::Log ? SecretMask::withoutUserInfo(baseUrl) : baseUrl);
    if (format == CloudFormat::V1) {
        // For company "C1", key "K", pid 7 and value 1.5 this gives "?f=C1&d=K&v=7;1.5;" then the
        // yyMMddHHmmss time and ";0".
        return base + QLatin1String("?f=") + company + QLatin1String("&d=") + key + QLatin1String("&v=") +
               pid + QLatin1Char(';') + value + QLatin1Char(';') + QueryComponent(RecordTimeV1(time)) +
               QLatin1String(";0");
    }
    // An empty password stays empty in the log too, so the logged URL matches the request in form.
    const QString secret = passwordIn == PasswordIn::Log && !password.isEmpty() ? SecretMask::masked()
                                                                                : QueryComponent(password);
    // Unlike V1, V2 puts the time before the value and separates the items with commas.
    return base + QLatin1String("?f=") + company + QLatin1String("&s=") + secret + QLatin1String("&c=") +
           key + QLatin1String("&v=") + pid + QLatin1Char(',') + QueryComponent(RecordTimeV2(time)) +
           QLatin1Char(',') + value;
}
