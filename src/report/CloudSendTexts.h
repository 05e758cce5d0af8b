#pragma once

#include "cloud/CloudSendEnd.h"
#include "host/Host.h"
#include "report/Wording.h"

// "connection refused", "no such host", ...; empty for None.
QString ConnectionFailureText(ConnectionFailure failure, Wording wording = Wording::English);
// "Sending to cloud stopped: cloud server H:P could not be reached (connection
// refused) on 3 records in a row; 497 records were not tried."; empty unless
// the code is ServerNotReached.
QString CloudSendEndSentence(const CloudSendEnd &end, Wording wording = Wording::English);
StatusText CloudSendEndStatus(const CloudSendEnd &end);
