#pragma once

#include "log/EventLog.h"

#include <QStringList>

// The log lines kept in memory, newest last, with no limit: the sink of the
// command-line tool's and the tests' event log.
class LogLines : public LogSink
{
public:
    void appendLine(const QString &line) override { m_lines.append(line); }
    const QStringList &lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};

// "Log.TXT" in the configuration folder.
QString LogTxtPath();

// Writes every line followed by CR LF, no byte-order mark; an existing file is
// replaced whole or not at all. The text is UTF-8, unless the file there holds
// code page 1254 (an existing installation's, not valid UTF-8): then it stays
// in that code page while every character fits, so that whatever reads the
// file goes on reading one encoding. Throws AppError naming the file when it
// cannot be written.
void SaveLogTxt(const QStringList &lines, const QString &path);
