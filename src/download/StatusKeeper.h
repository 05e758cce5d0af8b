#pragma once

#include "host/Host.h"

// Passes every call on to the host it wraps and keeps the last status text,
// so that what a download adds at its end can follow that text instead of
// replacing it.
class StatusKeeper : public Host
{
public:
    explicit StatusKeeper(Host &host)
        : m_host(host)
    {}

    QString lastStatus() const { return m_lastStatus; }
    // A new download: the texts of the one before are not its own.
    void forgetStatus() { m_lastStatus.clear(); }

    EventLog &eventLog() override { return m_host.eventLog(); }
    void clearLogView() override { m_host.clearLogView(); }
    void BarBilgi(const QString &text) override
    {
        m_lastStatus = text;
        m_host.BarBilgi(text);
    }
    void setPortName(const QString &name) override { m_host.setPortName(name); }
    void setPortConnected(bool connected) override { m_host.setPortConnected(connected); }
    void setProgressMaximum(int maximum) override { m_host.setProgressMaximum(maximum); }
    void setProgressPosition(int position) override { m_host.setProgressPosition(position); }
    void setDownloadRunning(bool running) override { m_host.setDownloadRunning(running); }
    void setUploadRunning(bool running) override { m_host.setUploadRunning(running); }
    bool AskYesNo(const QString &text) override { return m_host.AskYesNo(text); }
    void showMessage(const QString &text) override { m_host.showMessage(text); }
    void showNotice(const QString &text) override { m_host.showNotice(text); }
    void deviceIdentified(const QString &deviceName) override { m_host.deviceIdentified(deviceName); }
    void showDevice(int deviceId) override { m_host.showDevice(deviceId); }
    void freezeViews(bool frozen) override { m_host.freezeViews(frozen); }

private:
    Host &m_host;
    QString m_lastStatus;
};
