#pragma once

#include "settings/MqttSettings.h"

#include <QString>
#include <QTextStream>

class CommandSession;
class RunContext;

// The broker as the summary names it: its url without a user name or
// password, e.g. "mqtt://10.0.0.5:1883".
QString BrokerForDisplay(const QString &url);

// One forward of every record past the broker's mark, Ctrl-C or SIGTERM
// stopping it cleanly; ends with the "Forward: ..." line on `out` and, when
// records were left, the reason on `err`. Returns the exit status of the
// part: 0 all forwarded, 3 some left for a later run, 1 failed. Another
// forward to the same broker from the same database is waited for up to
// lockWaitSeconds.
int ForwardAndSummarize(CommandSession &session, RunContext &run, const MqttSettings &settings,
                        const QString &command, int lockWaitSeconds, QTextStream &out, QTextStream &err);
