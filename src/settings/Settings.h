#pragma once

#include <QPair>
#include <QString>
#include <QVector>

// The settings store of the program: two INI files in the configuration folder,
// the main settings file (empty base name) and "DB.ini" (base name "DB").

// The stored value, or the default when it is absent or empty; in that case the
// default is also written back, so a fresh file fills with the first reader's defaults.
// Throws AppError("Unable to write to ...") when that write-back fails.
QString ReadIni(const QString &section, const QString &key, const QString &defaultValue,
                const QString &baseName = QString());

// Stores the value; it is on disk when the call returns. Throws AppError on failure.
void WriteIni(const QString &section, const QString &key, const QString &value,
              const QString &baseName = QString());

// Reads a value without writing anything back: for optional keys that a fresh
// installation must not receive (the cipher key texts).
QString PeekIni(const QString &section, const QString &key, const QString &defaultValue,
                const QString &baseName = QString());

// Every key of a section with its value, read as PeekIni reads each one (a
// key that comes twice counts once, with its first value), in file order:
// for a section whose keys are numbered, such as the list of loggers.
QVector<QPair<QString, QString>> PeekIniSection(const QString &section, const QString &baseName = QString());
