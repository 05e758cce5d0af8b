/*
 * Connects through the data module, then creates table rapor with error messages hidden, because
 * the statement fails once the table exists.
 */
#include "database/Startup.h"

#include "database/DataModule.h"

void StartDatabase(DataModule &dataModule, const DatabaseSettings &settings)
{
    dataModule.connectDatabase(settings);
    if (dataModule.terminationRequested())
        return;
    // The flag goes back to true whatever SqlExec returns, so only this statement runs silenced.
    dataModule.ShowSqlErrors = false;
    dataModule.SqlExec(
        QStringLiteral("CREATE TABLE rapor (tarih DATETIME PRIMARY KEY, maxzaman DATETIME, maxseviye DOUBLE, "
                       "minzaman DATETIME, minseviye DOUBLE, ortalama DOUBLE)"));
    dataModule.ShowSqlErrors = true;
}
