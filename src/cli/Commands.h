#pragma once

#include <QStringList>

// The subcommands of vr30-cli. Each takes the arguments after its name and
// returns the process exit code. The configuration folder is already chosen.
int runDownload(const QStringList &args);
int runSend(const QStringList &args);
int runExport(const QStringList &args);
int runCollect(const QStringList &args);
int runStatus(const QStringList &args);
int runLoggers(const QStringList &args);
int runScan(const QStringList &args);
int runForward(const QStringList &args);
