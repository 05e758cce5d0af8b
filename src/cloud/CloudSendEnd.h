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

// The sentences of a send that ended so are made in report/CloudSendTexts.h.
