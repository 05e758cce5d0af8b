/*
 * NullHost allocates its event log in the constructor and deletes it in the destructor.
 */
#include "host/Host.h"

#include "log/EventLog.h"

NullHost::NullHost()
    : m_log(new EventLog)
{}

NullHost::~NullHost()
{
    delete m_log;
}

EventLog &NullHost::eventLog()
{
    return *m_log;
}
