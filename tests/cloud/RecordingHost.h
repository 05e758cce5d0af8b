#pragma once

#include "host/Host.h"
#include "log/EventLog.h"

#include <QStringList>
#include <functional>

// A host that keeps what a long command reports: status texts, log lines,
// progress, toolbar and view states, and the questions asked.
class RecordingHost : public Host, private LogSink
{
public:
    RecordingHost()
    {
        m_log.setSink(this);
        m_log.setShowLog(true);
        m_log.setShowSystem(true);
    }

    bool answer = true; // what AskYesNo returns
    std::function<void()> onQuestion; // runs as a question is asked, before the answer
    QStringList questions;
    QStringList statusTexts;
    QStringList logLines;
    QStringList messages;
    QList<int> progressPositions;
    int progressMaximum = -1;
    QList<bool> uploadRunning; // every setUploadRunning call
    QList<bool> frozen;        // every freezeViews call

    EventLog &eventLog() override { return m_log; }
    void clearLogView() override {}
    void BarBilgi(const QString &text) override { statusTexts.append(text); }
    void setPortName(const QString &) override {}
    void setPortConnected(bool) override {}
    void setProgressMaximum(int maximum) override { progressMaximum = maximum; }
    void setProgressPosition(int position) override { progressPositions.append(position); }
    void setDownloadRunning(bool) override {}
    void setUploadRunning(bool running) override { uploadRunning.append(running); }
    bool AskYesNo(const QString &text) override
    {
        questions.append(text);
        if (onQuestion)
            onQuestion();
        return answer;
    }
    void showMessage(const QString &text) override { messages.append(text); }
    void showDevice(int) override {}
    void freezeViews(bool on) override { frozen.append(on); }

private:
    void appendLine(const QString &line) override { logLines.append(line); }

    EventLog m_log;
};
