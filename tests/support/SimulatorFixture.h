#pragma once

#include "DbEngines.h"
#include "LoggerSimulator.h"

#include "settings/Settings.h"

#include <QStringList>

#include <memory>

// Starts a new logger simulator with `args` and points the line settings of
// the configuration folder in use at it: its pty, 115200 baud and the reply
// time-out `timeoutMs`.
inline bool StartSimulatorOnLine(std::unique_ptr<LoggerSimulator> &sim, const QStringList &args, int timeoutMs)
{
    sim = std::make_unique<LoggerSimulator>();
    if (!sim->start(args))
        return false;
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), sim->portPath());
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("baudrate"), QStringLiteral("115200"));
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QString::number(timeoutMs));
    return true;
}

// What a test of a command needs before it runs the command on the
// configuration folder in use: a fresh database of `engine` in DB.ini, and the
// simulator on the line. False when either is missing (db->ready() tells
// whether it is the database).
inline bool StartSimulatorAndDatabase(std::unique_ptr<DbEngines::TestDatabase> &db,
                                      std::unique_ptr<LoggerSimulator> &sim, DbEngines::Engine engine,
                                      const QStringList &simArgs, int timeoutMs)
{
    db = std::make_unique<DbEngines::TestDatabase>(engine);
    if (!db->ready())
        return false;
    db->writeDbIni();
    return StartSimulatorOnLine(sim, simArgs, timeoutMs);
}
