#pragma once

#include <QString>

// The one folder that holds both settings files, Log.TXT and the embedded
// database. Chosen in this order: an explicit override (vr30-cli --config-dir),
// the environment variable VR30_CONFIG_DIR, the executable's folder when it can
// be written and is not one of the system's program folders, else the
// platform's per-user configuration folder (~/.config/vr30-collector).
namespace ConfigFolder {

// Sets (or, with an empty text, clears) the explicit override.
void setOverride(const QString &folder);

// The folder in use, absolute, without a trailing separator.
QString path();

// Makes the folder in use when it is not there yet (a folder the user named for
// a first run); false when it is still missing afterwards. The programs call it
// once at start; the folder lock itself never makes a folder.
bool makeIfAbsent();

// True for the folders the system's programs are installed to (/usr/bin,
// /usr/local/bin, /bin and their sbin and games siblings): an installed program
// never keeps its files there.
bool isSystemProgramFolder(const QString &folder);

// A file in that folder.
QString filePath(const QString &fileName);

// The settings file for a base name: empty selects the main settings file
// "vr30-collector.ini", any other base name B selects "B.ini".
QString iniPath(const QString &baseName);

// File name of the main settings file, shared by the program and the command-line tool.
inline constexpr const char *MainIniName = "vr30-collector.ini";

} // namespace ConfigFolder
