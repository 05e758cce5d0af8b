#pragma once

#include "DbEngines.h"

#include "database/DataModule.h"
#include "database/Startup.h"
#include "settings/DatabaseSettings.h"

// Puts the test's database into DB.ini and starts the data module on it as
// the program's start does. False when the engine is missing (see
// DBENGINES_REQUIRE) or the start failed.
inline bool StartOnTestDatabase(const DbEngines::TestDatabase &db, DataModule &dataModule)
{
    if (!db.ready())
        return false;
    db.writeDbIni();
    StartDatabase(dataModule, ReadDatabaseSettings());
    return dataModule.isOpen();
}
