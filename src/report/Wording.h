#pragma once

#include <QString>
#include <QStringList>

// Which words an outcome's sentence is made of. English: the system's own,
// for the log, Log.TXT, the terminal and whatever a test compares; they never
// pass through a catalogue, so the window's Turkish never reaches them.
// Shown: the window's language, through the catalogue the window installed
// (English where none is).
enum class Wording { English, Shown };

// The form (a QT_TRANSLATE_NOOP of context "Outcomes") in the wording asked
// for, its marks "%1".."%9" filled in one pass: an argument that holds "%1"
// stays as it is, and a translation may put the arguments in its own order.
QString Worded(const char *form, Wording wording, const QStringList &arguments = {});
// A text's marks "%1".."%9" filled in one pass; a mark with no argument stays.
QString FilledMarks(const QString &text, const QStringList &arguments);

// A count as both wordings write it, "1,500": the same digits in either language.
QString CountText(qint64 n);
