/*
 * Turns the end of a cloud send into a sentence in either wording. The connection failure becomes
 * a short phrase inside that sentence, and the status pairs the English sentence with a way to
 * word it for the window later.
 */
#include "report/CloudSendTexts.h"

#include <QCoreApplication>

QString ConnectionFailureText(ConnectionFailure failure, Wording wording)
{
    switch (failure) {
    case ConnectionFailure::None:
        // None has no phrase, so it falls out of the switch to the empty string below.
        break;
    case ConnectionFailure::Refused:
        return Worded(QT_TRANSLATE_NOOP("Outcomes", "connection refused"), wording);
    case ConnectionFailure::Unreachable:
        return Worded(QT_TRANSLATE_NOOP("Outcomes", "host unreachable"), wording);
    case ConnectionFailure::NoSuchHost:
        return Worded(QT_TRANSLATE_NOOP("Outcomes", "no such host"), wording);
    case ConnectionFailure::TlsHandshake:
        return Worded(QT_TRANSLATE_NOOP("Outcomes", "TLS handshake failed"), wording);
    case ConnectionFailure::Certificate:
        return Worded(QT_TRANSLATE_NOOP("Outcomes", "certificate not accepted"), wording);
    }
    return QString();
}

QString CloudSendEndSentence(const CloudSendEnd &end, Wording wording)
{
    if (end.code != CloudSendEnd::Code::ServerNotReached)
        return QString();
    // The failure phrase follows the same wording. The counts go in as plain digits with no
    // thousands separators: inARow 3 and notTried 497 give "on 3 records in a row; 497 records
    // were not tried".
    return Worded(QT_TRANSLATE_NOOP("Outcomes",
                                    "Sending to cloud stopped: cloud server %1 could not be reached "
                                    "(%2) on %3 records in a row; %4 records were not tried."),
                  wording,
                  {end.server, ConnectionFailureText(end.failure, wording), QString::number(end.inARow),
                   QString::number(end.notTried)});
}

StatusText CloudSendEndStatus(const CloudSendEnd &end)
{
    // The lambda holds its own copy of end, so the Shown sentence can be made after the caller's
    // value is gone.
    return {CloudSendEndSentence(end), [end] { return CloudSendEndSentence(end, Wording::Shown); }};
}
