#pragma once

#include "cloud/HttpFetch.h"

#include <QString>

// How one send to the cloud ended.
struct CloudSendEnd
{
    enum class Code {
        Walked,          // every row of the view was walked (or nothing was to be sent)
        Stopped,         // Cancel, or the database went away
        ServerNotReached // the same connection failure on several records in a row
    };
    Code code = Code::Walked;
    // ServerNotReached: how, which server ("host:port", nothing of the path
    // or query), on how many records in a row, and how many were not tried.
    ConnectionFailure failure = ConnectionFailure::None;
    QString server;
    int inARow = 0;
    int notTried = 0;
};

// The sentences the window and vr30-cli show for a send that ended so; the
// window translates them through its forms, so they change only with those.

// "connection refused", "no such host", ...; empty for None.
QString ConnectionFailureText(ConnectionFailure failure);
// "Sending to cloud stopped: cloud server H:P could not be reached (connection
// refused) on 3 records in a row; 497 records were not tried."; empty unless
// the code is ServerNotReached.
QString CloudSendEndSentence(const CloudSendEnd &end);
