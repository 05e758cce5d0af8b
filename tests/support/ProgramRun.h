#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// What a program a test ran left behind: its exit status (-1 when it crashed
// or did not end in time) and what it wrote on its two streams.
struct ProgramResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end. `prepare` sets the process up before it starts
// (its environment, a child-process modifier).
inline ProgramResult RunProgram(const QString &program, const QStringList &args, int timeoutMs = 60000,
                                const std::function<void(QProcess &)> &prepare = {})
{
    QProcess p;
    if (prepare)
        prepare(p);
    p.start(program, args);
    ProgramResult r;
    if (!p.waitForFinished(timeoutMs))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
