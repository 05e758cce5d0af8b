/*
 * Range checks for the numeric keys of section CONNECTION. ReadLinkSetting reads a key through
 * ReadIni and converts it with SettingToInt; ScanTimeoutOfSetting starts from text its caller
 * already holds. Both then throw AppError carrying LinkSettingRangeError's message when the value
 * falls outside the range.
 */
#include "settings/LinkSettingRange.h"

#include "settings/AppError.h"
#include "settings/Settings.h"
#include "settings/StrictConvert.h"

const LinkSettingRange AddressRange{"address", 1, 247};
const LinkSettingRange TimeoutRange{"timeout", 1, 60000};
const LinkSettingRange DataBitsRange{"databits", 5, 8};
const LinkSettingRange ScanTimeoutRange{"scantimeout", 1, 60000};

QString LinkSettingRangeError(const LinkSettingRange &range, qint64 value)
{
    // Both ends are inclusive. With AddressRange, 248 gives "Invalid setting address=248 in
    // section CONNECTION: it must be from 1 to 247."
    if (value >= range.minimum && value <= range.maximum)
        return QString();
    return QStringLiteral("Invalid setting %1=%2 in section CONNECTION: it must be from %3 to %4.")
        .arg(QLatin1String(range.key))
        .arg(value)
        .arg(range.minimum)
        .arg(range.maximum);
}

namespace {

// The stored text as the range's number; AppError names the key when it is
// none or lies outside the range.
int CheckedLinkSetting(const LinkSettingRange &range, const QString &text)
{
    const int value = SettingToInt(QStringLiteral("CONNECTION"), QLatin1String(range.key), text);
    const QString error = LinkSettingRangeError(range, value);
    if (!error.isEmpty())
        throw AppError(error);
    return value;
}

} // namespace

int ReadLinkSetting(const LinkSettingRange &range, const QString &defaultText)
{
    return CheckedLinkSetting(range,
                              ReadIni(QStringLiteral("CONNECTION"), QLatin1String(range.key), defaultText));
}

int ScanTimeoutOfSetting(const QString &storedText)
{
    // Blank or all-space text means unset, so it takes the default instead of failing the
    // conversion.
    if (storedText.trimmed().isEmpty())
        return DefaultScanTimeoutMs;
    return CheckedLinkSetting(ScanTimeoutRange, storedText.trimmed());
}
