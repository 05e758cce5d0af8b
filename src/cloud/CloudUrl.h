#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// The query formats of the cloud web API.

// Host of the cloud service in the sender's default URL. The settings dialog
// stores its own default URL in a fresh settings file, so this one applies only
// when the stored URL has been emptied.
inline constexpr char CloudServiceHost[] = "vr30cloud.example.com";

// "http://" + CloudServiceHost + "/sys/ent_data.php".
QString SenderDefaultUrl();

// Whether a stored URL still points at the shipped example's host (the
// sender's default, the settings dialog's, or either with another path), or
// is empty and so the sender's default: no record sent there is received.
bool IsExampleCloudUrl(const QString &url);

enum class CloudFormat { V1, V2 };

// Exactly "V1" (case-sensitive) selects V1; any other text V2.
CloudFormat CloudFormatOf(const QString &cxtype);

// The text whose presence in the reply (case-sensitive, anywhere) means success.
QString SuccessMarker(CloudFormat format);

// A measured value as sent: general format with 15 significant digits, "." as
// decimal separator whatever the locale, no trailing zeros, fixed notation
// from 0.00001 up to 15 digits before the point, scientific ("1.5E-6",
// "1E20") outside; empty for a null value.
QString CloudValueText(const QVariant &value);

// "yymmddhhnnss" (V1) and "ddmmyyhhnnss" (V2), the stored time unchanged.
QString RecordTimeV1(const QDateTime &time);
QString RecordTimeV2(const QDateTime &time);

// What one row of the data view contributes to its request.
struct CloudRecord
{
    QVariant pid;
    QVariant value;
    QVariant time; // as the database hands it over (date-time or stored text)
    QString cloudKey;
};

// Whether the request URL carries the password or, for the log, "***" in its place.
enum class PasswordIn { Request, Log };

// The request URL of one record. "?f=" follows the base URL directly, which
// is used as stored but for its non-ASCII characters, which go in code page
// 1254 as the values do (BaseUrlComponent); every value after it (company ID,
// password, cloud key and the items of "&v=") goes in as a query component
// (QueryComponent), so the service receives each exactly as stored. The
// password goes only into the V2 format ("&s="); with PasswordIn::Log a
// non-empty one is shown as "***", and so is the user-info of the base URL
// ("http://***@host/...").
QString BuildCloudUrl(CloudFormat format, const QString &baseUrl, const QString &companyId,
                      const QString &password, const CloudRecord &record,
                      PasswordIn passwordIn = PasswordIn::Request);
