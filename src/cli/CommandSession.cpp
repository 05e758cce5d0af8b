#include "cli/CommandSession.h"

#include "database/Startup.h"

bool CommandSession::startSession(LogView log)
{
    StartDatabase(dataModule);
    if (dataModule.terminationRequested())
        return false;
    // After the start, as the window loads its log switches only after the
    // database is open: a fresh settings file receives its keys in that order.
    if (log == LogView::OnTerminal)
        host.showLogOnTerminal();
    return true;
}
