/*
 * Puts a long command's status texts, log lines and progress on standard output and its messages
 * and questions on standard error, flushing after each write. The constructor makes this object
 * the event log's sink, so log lines arrive through appendLine.
 */
#include "cli/CliHost.h"

#include <QTextStream>
#include <cstdio>

CliHost::CliHost()
    : m_out(stdout)
    , m_err(stderr)
{
    m_log.setSink(this);
}

void CliHost::appendLine(const QString &line)
{
    m_out << line << '\n';
    m_out.flush();
}

void CliHost::BarBilgi(const QString &text)
{
    m_lastStatus = text;
    m_out << "[status] " << text << '\n';
    m_out.flush();
}

void CliHost::setProgressPosition(int position)
{
    if (position == m_lastProgress)
        return;
    m_lastProgress = position;
    // Nothing is printed until a maximum is set and the position passes zero, and a repeated
    // position is skipped earlier.
    if (m_progressMaximum > 0 && position > 0) {
        m_out << "[progress] " << position << '/' << m_progressMaximum << '\n';
        m_out.flush();
    }
}

bool CliHost::AskYesNo(const QString &text)
{
    if (m_assumeYes)
        return true;
    m_err << text << " [y/N] ";
    m_err.flush();
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

void CliHost::showMessage(const QString &text)
{
    m_lastMessage = text;
    m_err << text << '\n';
    m_err.flush();
}
