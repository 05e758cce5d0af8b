#pragma once

#include "host/Host.h"
#include "report/Wording.h"
#include "run/FolderLock.h"

// "Waiting for <holder>", "Cannot run: <why>", "Another run uses the port and
// the database: <holder>"; a holder nobody names is "another run" while the
// wait goes on and "it has just ended, try again" after it.
QString LockSentence(const LockOutcome &outcome, Wording wording = Wording::English);
// The holder as a lock's sentences name it: "another run" when nobody says.
QString LockHolderText(const QString &holder, Wording wording = Wording::English);
StatusText LockStatus(const LockOutcome &outcome);
