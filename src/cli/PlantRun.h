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
};

// Takes "--logger N" out of `args`. False (with the reason on standard
// error) when N is not a number of the list.
[[nodiscard]] bool TakeLoggerOption(const QString &command, QStringList *args, LoggerSelection *selection);

// One line per logger on `out` ("ttyUSB0 #2 (A-Kazan): Completed: read 40,
// saved 40"), and on `err` each failed logger, each possible gap and each
// piece of advice, named by its port and address.
void PrintOutcomes(const QString &command, const QVector<LoggerOutcome> &outcomes, QTextStream &out,
                   QTextStream &err);
