/*
 * Formats event-log lines in fixed columns and passes them to the sink set by setSink. Log drops
 * SYSTEM lines unless the detail switch is on, and every line needs showLog and a sink.
 * loadSwitches lets a reader callback overwrite both switches.
 */
#include "log/EventLog.h"

#include <QLocale>

QString LevelWord(quint8 level)
{
    switch (level) {
    case WARNING:
        return QStringLiteral("WARNING");
    case ERROR:
        return QStringLiteral("ERROR");
    case SYSTEM:
        return QStringLiteral("SYSTEM");
    default:
        return QStringLiteral("NORMAL");
    }
}

QChar EventLog::TimeSeparator()
{
    // The first character of the regional time format that is not part of a field.
    const QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Example: a format of "HH.mm.ss" gives '.'. A format made only of letters, blanks and quotes
    // falls back to ':'.
    for (const QChar c : format)
        if (!c.isLetter() && c != QLatin1Char(' ') && c != QLatin1Char('\''))
            return c;
    return QLatin1Char(':');
}

QString EventLog::BuildLine(const QTime &time, const QString &caption, const QString &message, quint8 level)
{
    const QChar sep = TimeSeparator();
    QString line;
    line.reserve(40 + caption.size() + message.size());
    line += QStringLiteral("%1%2%3%4%5 ")
                .arg(time.hour(), 2, 10, QLatin1Char('0'))
                .arg(sep)
                .arg(time.minute(), 2, 10, QLatin1Char('0'))
                .arg(sep)
                .arg(time.second(), 2, 10, QLatin1Char('0'));
    line += LevelWord(level).leftJustified(12);
    line += caption.leftJustified(18);
    line += message;
    return line;
}

void EventLog::Log(const QString &caption, const QString &message, quint8 level)
{
    // The line is not even built for a SYSTEM line that would be dropped.
    if (level == SYSTEM && !m_showSystem)
        return;
    const QString line = BuildLine(QTime::currentTime(), caption, message, level);
    if (m_showLog && m_sink)
        m_sink->appendLine(line);
}

void EventLog::appendDirect(const QString &line)
{
    if (m_showLog && m_sink)
        m_sink->appendLine(line);
}

void EventLog::loadSwitches(const std::function<void(LogSwitches *)> &read)
{
    // Starts from the current values, so a switch that `read` leaves untouched keeps its value.
    LogSwitches switches{m_showSystem, m_showLog};
    struct Take
    {
        EventLog &log;
        const LogSwitches &switches;
        // Runs on a normal return and also while an exception from `read` unwinds, so values
        // written before the throw are still applied.
        ~Take()
        {
            log.m_showSystem = switches.showSystem;
            log.m_showLog = switches.showLog;
        }
    } take{*this, switches};
    read(&switches);
}
