/*
 * Reads the cloud address and the unattended-send switch with PeekIni, so a fresh folder gains no
 * keys.
 */
#include "settings/UnattendedSendSettings.h"

#include "settings/Settings.h"
#include "settings/StrictConvert.h"

UnattendedSendSettings ReadUnattendedSendSettings()
{
    const QString section = QStringLiteral("SETTINGS");
    UnattendedSendSettings settings;
    settings.url = PeekIni(section, QStringLiteral("cxurl"), QString()).trimmed();
    const QString enabled = PeekIni(section, QStringLiteral("unattendedsend"), QString());
    // A blank or missing key keeps the default, which is on. Any other text that is not a number
    // or a word StrToBool accepts throws AppError without the section and key in front.
    if (!enabled.trimmed().isEmpty())
        settings.enabled = StrToBool(enabled);
    return settings;
}
