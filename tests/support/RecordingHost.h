#pragma once

#include "host/Host.h"
#include "log/EventLog.h"

#include <QStringList>
#include <functional>

// A host that keeps everything a long command reports, for the tests to read:
// status texts, log lines, progress, port, toolbar and view states, the
// messages and notices shown and the questions asked. `onMessage` runs while
// the "box" is up, to look at what had happened by then.
class RecordingHost : public Host, public LogSink
{
public:
    // Whether the log keeps its SYSTEM lines (the frames on the line, the
    // cloud's requests), as the window's switch for them does.
    enum class SystemLines { Hidden, Shown };

    explicit RecordingHost(SystemLines system = SystemLines::Hidden)
    {
        log.setSink(this);
        log.setShowLog(true);
        log.setShowSystem(system == SystemLines::Shown);
    }

    EventLog &eventLog() override { return log; }
    void clearLogView() override
    {
        lines.clear();
        ++clears;
    }
    void BarBilgi(const QString &text) override { statusTexts.append(text); }
    void setPortName(const QString &name) override { portName = name; }
    void setPortConnected(bool connected) override { connectedStates.append(connected); }
    void setProgressMaximum(int maximum) override { progressMaximum = maximum; }
    void setProgressPosition(int position) override { progressPositions.append(position); }
    void setDownloadRunning(bool running) override { downloadRunning.append(running); }
    void setUploadRunning(bool running) override { uploadRunning.append(running); }
    bool AskYesNo(const QString &text) override
    {
        questions.append(text);
        if (onQuestion)
            onQuestion();
        return answer;
    }
    void showMessage(const QString &text) override
    {
        messages.append(text);
        if (onMessage)
            onMessage(text);
    }
    void showNotice(const QString &text) override { notices.append(text); }
    void showDevice(int deviceId) override { shownDevices.append(deviceId); }
    void freezeViews(bool on) override { frozen.append(on); }

    void appendLine(const QString &line) override
    {
        lines.append(line);
        if (onLine)
            onLine(line);
    }

    // The lines whose caption column (after time and level) starts with `caption`.
    int countCaption(const QString &caption) const
    {
        int n = 0;
        for (const QString &line : lines)
            if (line.mid(21).startsWith(caption))
                ++n;
        return n;
    }
    bool hasLine(const QString &caption, const QString &message) const
    {
        for (const QString &line : lines)
            if (line.mid(21).startsWith(caption) && line.endsWith(message))
                return true;
        return false;
    }

    EventLog log;
    QStringList lines;
    QStringList statusTexts;
    QStringList messages;
    QStringList notices;
    QStringList questions;
    QString portName;
    QList<bool> connectedStates;
    QList<bool> downloadRunning;
    QList<bool> uploadRunning; // every setUploadRunning call
    QList<bool> frozen;        // every freezeViews call
    QList<int> progressPositions;
    QList<int> shownDevices;
    int progressMaximum = -1;
    int clears = 0;
    bool answer = true; // what AskYesNo returns
    std::function<void()> onQuestion; // runs as a question is asked, before the answer
    std::function<void(const QString &)> onLine;
    std::function<void(const QString &)> onMessage;
};
