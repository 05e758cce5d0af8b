#pragma once

#include "host/Host.h"
#include "log/EventLog.h"

#include <QTextStream>

// The host of a long command run from the terminal: status texts, log lines
// and progress go to standard output, messages to standard error, questions
// are answered on the terminal (or by --yes).
class CliHost : public Host, private LogSink
{
public:
    CliHost();

    void setAssumeYes(bool yes) { m_assumeYes = yes; }
    // The terminal is the log view: lines are always shown; frame detail (the
    // "SEND"/"RECEIVE" and "Web" lines) as the settings have it.
    void showLogOnTerminal()
    {
        m_log.loadSwitches(ReadLogSwitches);
        m_log.setShowLog(true);
    }
    // The last status text, for the exit message of a failed command.
    QString lastStatus() const { return m_lastStatus; }
    int shownDevice() const { return m_shownDevice; }
    // The last message written to standard error, so an exit text does not repeat it.
    QString lastMessage() const { return m_lastMessage; }

    EventLog &eventLog() override { return m_log; }
    void clearLogView() override {}
    void BarBilgi(const QString &text) override;
    void setPortName(const QString &) override {}
    void setPortConnected(bool) override {}
    void setProgressMaximum(int maximum) override { m_progressMaximum = maximum; }
    void setProgressPosition(int position) override;
    void setDownloadRunning(bool) override {}
    void setUploadRunning(bool) override {}
    bool AskYesNo(const QString &text) override;
    void showMessage(const QString &text) override;
    void showNotice(const QString &text) override { showMessage(text); }
    void showDevice(int deviceId) override { m_shownDevice = deviceId; }
    void freezeViews(bool) override {}

private:
    void appendLine(const QString &line) override;

    EventLog m_log;
    QTextStream m_out;
    QTextStream m_err;
    QString m_lastStatus;
    QString m_lastMessage;
    bool m_assumeYes = false;
    int m_progressMaximum = 0;
    int m_lastProgress = -1;
    int m_shownDevice = 0;
};
