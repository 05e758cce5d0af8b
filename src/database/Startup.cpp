#include "database/Startup.h"

#include "database/DataModule.h"

void CreateDataModule(DataModule &dataModule)
{
    dataModule.DataModuleCreate();
}

void ConnectAtStart(DataModule &dataModule)
{
    dataModule.connectDatabase();
    if (dataModule.terminationRequested())
        return;
    dataModule.ShowSqlErrors = false;
    dataModule.SqlExec(
        QStringLiteral("CREATE TABLE rapor (tarih DATETIME PRIMARY KEY, maxzaman DATETIME, maxseviye DOUBLE, "
                       "minzaman DATETIME, minseviye DOUBLE, ortalama DOUBLE)"));
    dataModule.ShowSqlErrors = true;
}

void StartDatabase(DataModule &dataModule)
{
    CreateDataModule(dataModule);
    ConnectAtStart(dataModule);
}
