#pragma once

class DataModule;

// The database steps of the program's start, shared by the window and the
// command-line tool.
//
// The window creates the data module first and connects later, in its own
// creation handler, so it calls the two halves at those points; the
// command-line tool calls StartDatabase.

// The data module's creation: reads the two SQL error switches of DB.ini.
void CreateDataModule(DataModule &dataModule);

// Connects (connectDatabase; its AppError propagates) and, unless the database type
// was undefined (dataModule.terminationRequested()), creates table rapor with the
// message box switched off, then switches the message box on for the rest of
// the run. The statement fails on every start after the first; that failure
// only reaches the log table, when that is switched on.
void ConnectAtStart(DataModule &dataModule);

// CreateDataModule, then ConnectAtStart.
void StartDatabase(DataModule &dataModule);
