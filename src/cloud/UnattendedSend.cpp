/*
 * Decides whether an unattended run sends to the cloud and words the reason when it does not; a
 * switched-off send is checked first, so it is reported even when the URL is also the example.
 */
#include "cloud/UnattendedSend.h"

#include "cloud/CloudUrl.h"

UnattendedSend UnattendedSendOf(const UnattendedSendSettings &settings)
{
    if (!settings.enabled)
        return UnattendedSend::SwitchedOff;
    if (IsExampleCloudUrl(settings.url))
        return UnattendedSend::ExampleUrl;
    return UnattendedSend::Send;
}

QString UnattendedSendSkipReason(UnattendedSend decision)
{
    switch (decision) {
    case UnattendedSend::Send:
        break;
    case UnattendedSend::SwitchedOff:
        return QStringLiteral("the cloud send of unattended runs is off (unattendedsend=0 in section "
                              "SETTINGS of vr30-collector.ini)");
    case UnattendedSend::ExampleUrl:
        return QStringLiteral("the cloud URL is still the shipped example (set cxurl in section SETTINGS of "
                              "vr30-collector.ini)");
    }
    // Send has no reason, so it falls through to an empty text.
    return QString();
}
