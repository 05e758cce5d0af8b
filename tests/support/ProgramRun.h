#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <functional>
#include <optional>
#include <sys/types.h>

// What a program a test ran left behind: its exit status (-1 when it crashed
// or did not end in time) and what it wrote on its two streams.
struct ProgramResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits for the end of a program the test started itself and takes what it left behind.
inline ProgramResult FinishProgram(QProcess &p, int timeoutMs = 60000)
{
    ProgramResult r;
    if (!p.waitForFinished(timeoutMs))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Runs a program to its end. `prepare` sets the process up before it starts
// (its environment, a child-process modifier); `input`, when given, is what
// it reads on its standard input, which is closed after it.
inline ProgramResult RunProgram(const QString &program, const QStringList &args, int timeoutMs = 60000,
                                const std::function<void(QProcess &)> &prepare = {},
                                const std::optional<QByteArray> &input = std::nullopt)
{
    QProcess p;
    if (prepare)
        prepare(p);
    p.start(program, args);
    if (input) {
        if (!p.waitForStarted(5000))
            return ProgramResult{};
        p.write(*input);
        p.closeWriteChannel();
    }
    return FinishProgram(p, timeoutMs);
}

// Sets NAME=value entries on top of the test's own environment, for RunProgram's `prepare`.
inline std::function<void(QProcess &)> WithEnvironment(const QStringList &settings)
{
    return [settings](QProcess &p) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &setting : settings)
            env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        p.setProcessEnvironment(env);
    };
}

// Runs a program and sends it `signal` once its output shows `marker`, a
// moment later so the line after it has begun; then waits up to `endMs` for its end.
inline ProgramResult SignalWhenShown(const QString &program, const QStringList &args, const QString &marker,
                                     int signal, int timeoutMs = 15000, int endMs = 10000)
{
    QProcess p;
    p.start(program, args);
    ProgramResult r;
    if (!p.waitForStarted())
        return r;
    QDeadlineTimer deadline(timeoutMs);
    while (!r.out.contains(marker) && p.state() == QProcess::Running && !deadline.hasExpired()) {
        p.waitForReadyRead(5000);
        r.out += QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    // A program that already ended has no pid, and kill(0) would interrupt
    // the test's own process group.
    QThread::msleep(100);
    if (p.state() == QProcess::Running && p.processId() > 0)
        ::kill(pid_t(p.processId()), signal);
    if (!p.waitForFinished(endMs))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out += QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Runs a program and presses Ctrl-C (SIGINT) once its output shows `marker`.
inline ProgramResult InterruptWhenShown(const QString &program, const QStringList &args,
                                        const QString &marker, int timeoutMs = 15000)
{
    return SignalWhenShown(program, args, marker, SIGINT, timeoutMs);
}
