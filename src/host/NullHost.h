#pragma once

#include "host/Host.h"
#include "log/EventLog.h"

// A host that does nothing: for code paths with no one to report to.
// Its event log drops every line.
class NullHost : public Host
{
public:
    EventLog &eventLog() override { return m_log; }
    void clearLogView() override {}
    void BarBilgi(const QString &) override {}
    void setPortName(const QString &) override {}
    void setPortConnected(bool) override {}
    void setProgressMaximum(int) override {}
    void setProgressPosition(int) override {}
    void setDownloadRunning(bool) override {}
    void setUploadRunning(bool) override {}
    bool AskYesNo(const QString &) override { return false; }
    void showMessage(const QString &) override {}
    void showDevice(int) override {}
    void freezeViews(bool) override {}

private:
    EventLog m_log;
};
