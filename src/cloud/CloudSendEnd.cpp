/*
 * Puts the end of a cloud send into words: a short phrase for each kind of connection failure, and
 * one full sentence only when the server could not be reached.
 */
#include "cloud/CloudSendEnd.h"

QString ConnectionFailureText(ConnectionFailure failure)
{
    switch (failure) {
    case ConnectionFailure::None:
        break;
    case ConnectionFailure::Refused:
        return QStringLiteral("connection refused");
    case ConnectionFailure::Unreachable:
        return QStringLiteral("host unreachable");
    case ConnectionFailure::NoSuchHost:
        return QStringLiteral("no such host");
    case ConnectionFailure::TlsHandshake:
        return QStringLiteral("TLS handshake failed");
    case ConnectionFailure::Certificate:
        return QStringLiteral("certificate not accepted");
    }
    // Reached for None and for any value outside the listed cases: an empty phrase.
    return QString();
}

QString CloudSendEndSentence(const CloudSendEnd &end)
{
    // Every other end code gets an empty sentence.
    if (end.code != CloudSendEnd::Code::ServerNotReached)
        return QString();
    // For example, server S, a refused connection, 3 in a row and 40 not tried read "...cloud
    // server S could not be reached (connection refused) on 3 records in a row; 40 records were
    // not tried."
    return QStringLiteral(
               "Sending to cloud stopped: cloud server %1 could not be reached (%2) on %3 records in a "
               "row; %4 records were not tried.")
        .arg(end.server, ConnectionFailureText(end.failure))
        .arg(end.inARow)
        .arg(end.notTried);
}
