#include "log/EventLog.h"

#include "settings/Settings.h"
#include "settings/StrictConvert.h"

#include <QLocale>

namespace {
const QString kSettings = QStringLiteral("SETTINGS");
const QString kShowLog = QStringLiteral("chlog");
const QString kShowSystem = QStringLiteral("chlogsystem");

QString switchText(bool on)
{
    return on ? QStringLiteral("-1") : QStringLiteral("0");
}
} // namespace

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

void EventLog::loadSwitches()
{
    m_showSystem = SettingToBool(kSettings, kShowSystem, ReadIni(kSettings, kShowSystem, QStringLiteral("False")));
    m_showLog = SettingToBool(kSettings, kShowLog, ReadIni(kSettings, kShowLog, QStringLiteral("False")));
}

void EventLog::toggleShowLog()
{
    m_showLog = !m_showLog;
    WriteIni(kSettings, kShowLog, switchText(m_showLog));
}

void EventLog::toggleShowSystem()
{
    m_showSystem = !m_showSystem;
    WriteIni(kSettings, kShowSystem, switchText(m_showSystem));
}
