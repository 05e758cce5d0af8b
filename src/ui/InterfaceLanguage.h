#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// The language of the window's texts. "designed" keeps the program's own
// mixed English and Turkish texts (the source texts of every tr() call);
// "en" and "tr" load a translation of them. Log lines, stored values, exported
// files and the command-line tool never go through a translation.

// The codes the settings file stores, in the order the dialog offers them.
QStringList InterfaceLanguageCodes();
// The language chosen in the settings file; read with its default, so a fresh
// file receives the key.
QString StoredInterfaceLanguage();
// Installs the translation of a code (an unknown code counts as "designed")
// and takes out the one installed before. Every open window is told through
// QEvent::LanguageChange. Returns false when a translation could not be
// loaded; the program's own texts stay then.
bool ApplyInterfaceLanguage(const QString &code);
// The code of the translation installed now.
QString CurrentInterfaceLanguage();
// The locale of the dates a user reads in the window (month and day names,
// the order of day and month): the system's where no language is chosen or
// where the system speaks the chosen one, else the chosen language's own, so
// Türkçe reads Turkish month names on any system. What the program writes for
// itself (statements, files, log lines) never takes it.
QLocale InterfaceLocale();
