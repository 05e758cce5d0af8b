#include "cli/CommandSession.h"

#include "database/Startup.h"
#include "settings/DatabaseSettings.h"

#include <QTextStream>

#include <cstdio>

bool CommandSession::startSession(LogView log)
{
    StartDatabase(dataModule, ReadDatabaseSettings());
    if (dataModule.terminationRequested())
        return false;
    // After the start, as the window loads its log switches only after the
    // database is open: a fresh settings file receives its keys in that order.
    if (log == LogView::OnTerminal)
        host.showLogOnTerminal();
    return true;
}

bool CommandSession::sayIfAbandoned(const QString &command)
{
    if (!dataModule.statementAbandoned())
        return false;
    QTextStream(stderr) << "vr30-cli " << command
                        << ": stopped: the database statement in flight was abandoned (the server did not "
                           "answer; its connection closed). What was stored before stays stored; the next "
                           "run connects anew.\n";
    return true;
}
