#include "database/Startup.h"

#include "database/Module.h"

void CreateDataModule(Tfm &fm)
{
    fm.DataModuleCreate();
}

void ConnectAtStart(Tfm &fm)
{
    fm.connectDatabase();
    if (fm.terminationRequested())
        return;
    fm.ShowSqlErrors = false;
    fm.SqlExec(
        QStringLiteral("CREATE TABLE rapor (tarih DATETIME PRIMARY KEY, maxzaman DATETIME, maxseviye DOUBLE, "
                       "minzaman DATETIME, minseviye DOUBLE, ortalama DOUBLE)"));
    fm.ShowSqlErrors = true;
}

void StartDatabase(Tfm &fm)
{
    CreateDataModule(fm);
    ConnectAtStart(fm);
}
