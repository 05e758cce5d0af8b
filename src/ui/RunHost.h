#pragma once

#include "host/Host.h"
#include "log/EventLog.h"

// The host that the data module and the window's long commands report
// through: the window itself, except while a run nobody started by hand (the
// schedule) is under way. Such a run must never stop on a box until someone
// comes by: a box would hold the port and the folder lock, and the run would
// never end. Its messages (a failed SQL statement included) then go to the
// event log as warnings and to the status bar, and a question is answered No.
//
// The window owns it; the schedule's run switches it to unattended for its
// length and back.
class RunHost : public Host
{
public:
    explicit RunHost(Host &window)
        : m_window(window)
    {}

    void setUnattended(bool unattended) { m_unattended = unattended; }
    bool unattended() const { return m_unattended; }

    // What an unattended run does with a message: the log and the status bar.
    void reportUnattended(const QString &text, quint8 level = WARNING)
    {
        m_window.eventLog().Log(QStringLiteral("Schedule"), text, level);
        // The status bar holds one line; a failed statement's report runs to several.
        m_window.BarBilgi(text.simplified());
    }
    void reportUnattended(const StatusText &text, quint8 level = WARNING)
    {
        m_window.eventLog().Log(QStringLiteral("Schedule"), text.english, level);
        m_window.showStatus(text);
    }

    EventLog &eventLog() override { return m_window.eventLog(); }
    void clearLogView() override { m_window.clearLogView(); }
    void BarBilgi(const QString &text) override { m_window.BarBilgi(text); }
    void showStatus(const StatusText &text) override { m_window.showStatus(text); }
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
        if (m_unattended)
            reportUnattended(text);
        else
            m_window.showMessage(text);
    }
    void showNotice(const QString &text) override
    {
        if (m_unattended)
            reportUnattended(text);
        else
            m_window.showNotice(text);
    }
    void showDevice(int deviceId) override { m_window.showDevice(deviceId); }
    void freezeViews(bool frozen) override { m_window.freezeViews(frozen); }

private:
    Host &m_window;
    bool m_unattended = false;
};
