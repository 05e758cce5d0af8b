#pragma once

#include "settings/LoggerList.h"

#include <QString>
#include <QStringList>

// The window's sentences for a list of loggers that could not be read in
// full, in the program's English (the log keeps them so); the window shows
// them through TranslatedReport, whose forms hold each of them.

// "Entry 3 of the list is left out: its address "0" is not a whole number from 1 to 247"
QString LeftOutSentence(const LeftOutLogger &entry);
// How the list was taken when its count was not believed; empty when it was.
QString CountSentence(const LoggerList &list);
// Every sentence the list gives reason for: the count's, then each entry left out.
QStringList ListSentences(const LoggerList &list);
// "Left out of the list: entries 3, 5", to follow a run's summary; empty when none.
QString LeftOutSummary(const LoggerList &list);
