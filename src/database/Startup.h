#pragma once

class DataModule;
struct DatabaseSettings;

// The database step of the program's start, shared by the window (in its
// creation handler) and the command-line tool (as a command starts). Each
// reads DB.ini into DatabaseSettings (ReadDatabaseSettings) and passes it.
//
// Connects (connectDatabase; its AppError propagates) and, unless the database type
// was undefined (dataModule.terminationRequested()), creates table rapor with the
// message box switched off, then switches the message box on for the rest of
// the run. The statement fails on every start after the first; that failure
// only reaches the log table, when that is switched on.
void StartDatabase(DataModule &dataModule, const DatabaseSettings &settings);
