#pragma once

#include "download/PlantDownload.h"

#include <QStringList>
#include <QTextStream>
#include <QVector>

// Which loggers a download or collect takes: the settings' one logger (an
// empty list, exactly as before the list), or the loggers of the list, all
// or the one that --logger N names.
struct LoggerSelection
{
    bool fromList = false;
    QVector<LoggerEntry> loggers;
    QVector<int> numbers;
    // The list as read, with the entries it leaves out.
    LoggerList list;
    // Only logger N was asked for: the entries left out are named, but do
    // not count against the run.
    bool oneLogger = false;
};

// Downloads the settings' one logger with the settings read now, at the
// command's start; a setting that cannot be read ends it as failed, before
// the port is touched, as a download does.
void DownloadSettingsLogger(Download &download, RunContext &run);

// Takes "--logger N" out of `args`. False (with the reason on standard
// error) when N is not a number of the list.
[[nodiscard]] bool TakeLoggerOption(const QString &command, QStringList *args, LoggerSelection *selection);

// Names on `err` each entry of the list that is left out, and why, and a
// count that was not taken as it stands. True when a listed logger was left
// out of a run over the whole list (the run then cannot end with 0).
bool PrintLeftOut(const QString &command, const LoggerSelection &selection, QTextStream &err);

// The exit status of a run over the list: PlantDownload::ExitStatus, and
// never 0 when a listed logger was left out (3, or 1 when no logger was
// downloaded even in part).
int ListExitStatus(const QVector<LoggerOutcome> &outcomes, bool leftOut);

// Whether the run's Stop ended a logger's download or came before its turn.
bool AnyStopped(const QVector<LoggerOutcome> &outcomes);

// One line per logger on `out` ("ttyUSB0 #2 (A-Kazan): Completed: read 40,
// saved 40"), and on `err` each failed logger, each possible gap and each
// piece of advice, named by its port and address.
void PrintOutcomes(const QString &command, const QVector<LoggerOutcome> &outcomes, QTextStream &out,
                   QTextStream &err);
