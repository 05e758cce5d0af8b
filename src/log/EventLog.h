#pragma once

#include "settings/RunSettings.h"

#include <QString>
#include <QTime>

#include <functional>

// Level of an event-log line. The words are also those of the database's log table.
enum LogLevel : quint8 { NORMAL = 0, WARNING = 1, ERROR = 2, SYSTEM = 3 };

// "NORMAL", "WARNING", "ERROR", "SYSTEM"; any other value gives "NORMAL".
QString LevelWord(quint8 level);

// Receives the lines that pass the switches: the window's log view, standard
// output of the command-line tool, or a test's list.
class LogSink
{
public:
    virtual ~LogSink() = default;
    virtual void appendLine(const QString &line) = 0;
};

// The running event log: builds each line in its fixed columns and hands it to
// the sink while "Log Göster" is on; SYSTEM lines also need the detail switch
// "Haberleşme Detayını Göster". Lines are never buffered for later display.
class EventLog
{
public:
    // Time with the regional separator, a blank, the level word filled to 12,
    // the caption filled to 18 (a longer caption whole), the message unchanged.
    static QString BuildLine(const QTime &time, const QString &caption, const QString &message, quint8 level);
    static QChar TimeSeparator();

    void setSink(LogSink *sink) { m_sink = sink; }

    void Log(const QString &caption, const QString &message, quint8 level);
    // A line of the caller's own format (the download's record line), shown while "Log Göster" is on.
    void appendDirect(const QString &line);

    bool showLog() const { return m_showLog; }
    bool showSystem() const { return m_showSystem; }
    void setShowLog(bool on) { m_showLog = on; }
    void setShowSystem(bool on) { m_showSystem = on; }

    // Takes the switches as `read` (ReadLogSwitches, at the command's start)
    // fills them from the current ones. When it throws, what it took before
    // the faulty key counts, and the error goes on.
    void loadSwitches(const std::function<void(LogSwitches *)> &read);
    // Flip a switch; the window stores it (WriteShowLog, WriteShowSystem).
    void toggleShowLog() { m_showLog = !m_showLog; }
    void toggleShowSystem() { m_showSystem = !m_showSystem; }

private:
    LogSink *m_sink = nullptr;
    bool m_showLog = true; // the view's design default; loadSwitches() overrides it
    bool m_showSystem = false;
};
