#pragma once

#include "cli/CliHost.h"
#include "database/DataModule.h"

// What every vr30-cli command starts with: the terminal as its host and the
// data module connected the way the program's start connects it.
class CommandSession
{
public:
    enum class LogView { Hidden, OnTerminal };

    // Connects the database and creates table rapor; a database that cannot be
    // used throws AppError (exit status 1 in main). False when DB.ini names an
    // undefined database type: the message is out and the command ends with 1.
    // OnTerminal then shows the event log's lines on standard output.
    [[nodiscard]] bool startSession(LogView log);

    // After a run: when a stop abandoned the database statement in flight
    // (the server did not answer), says so on standard error and returns
    // true. What was stored before stays; the next run connects anew.
    bool sayIfAbandoned(const QString &command);

    CliHost host;
    DataModule dataModule{host};
};
