#pragma once

#include "host/Host.h"
#include "log/EventLog.h"

// The host the window's long commands report through: the window itself,
// except that a run nobody started by hand (the schedule) must not stop on a
// message box until someone comes by. Its messages go to the event log as
// warnings and to the status bar, and a question is answered No.
class RunHost : public Host
{
public:
    explicit RunHost(Host &window)
        : m_window(window)
    {}

    void setUnattended(bool unattended) { m_unattended = unattended; }
    bool unattended() const { return m_unattended; }

    EventLog &eventLog() override { return m_window.eventLog(); }
    void clearLogView() override { m_window.clearLogView(); }
    void BarBilgi(const QString &text) override { m_window.BarBilgi(text); }
    void setPortName(const QString &name) override { m_window.setPortName(name); }
    void setPortConnected(bool connected) override { m_window.setPortConnected(connected); }
    void setProgressMaximum(int maximum) override { m_window.setProgressMaximum(maximum); }
    void setProgressPosition(int position) override { m_window.setProgressPosition(position); }
    void setDownloadRunning(bool running) override { m_window.setDownloadRunning(running); }
    void setUploadRunning(bool running) override { m_window.setUploadRunning(running); }
    bool AskYesNo(const QString &text) override
    {
        if (!m_unattended)
            return m_window.AskYesNo(text);
        m_window.eventLog().Log(QStringLiteral("Schedule"), text + QStringLiteral(" (answered No)"), WARNING);
        return false;
    }
    void showMessage(const QString &text) override
    {
        if (!m_unattended) {
            m_window.showMessage(text);
            return;
        }
        m_window.eventLog().Log(QStringLiteral("Schedule"), text, WARNING);
        m_window.BarBilgi(text);
    }
    void showNotice(const QString &text) override { m_window.showNotice(text); }
    void showDevice(int deviceId) override { m_window.showDevice(deviceId); }
    void freezeViews(bool frozen) override { m_window.freezeViews(frozen); }

private:
    Host &m_window;
    bool m_unattended = false;
};
