#pragma once

class Tfm;

// The database steps of the program's start, shared by the window and the
// command-line tool.
//
// The window creates the data module first and connects later, in its own
// creation handler, so it calls the two halves at those points; the
// command-line tool calls StartDatabase.

// The data module's creation: reads the two SQL error switches of DB.ini.
void CreateDataModule(Tfm &fm);

// Connects (connectDatabase; its AppError propagates) and, unless the database type
// was undefined (fm.terminationRequested()), creates table rapor with the
// message box switched off, then switches the message box on for the rest of
// the run. The statement fails on every start after the first; that failure
// only reaches the log table, when that is switched on.
void ConnectAtStart(Tfm &fm);

// CreateDataModule, then ConnectAtStart.
void StartDatabase(Tfm &fm);
