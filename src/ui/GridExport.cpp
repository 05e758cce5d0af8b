#include "ui/GridExport.h"

#include "host/AppError.h"

void WriteGridToXls(QTableView &, DataGridModel &, const QString &) { throw AppError(QStringLiteral("Export is not available yet")); }
