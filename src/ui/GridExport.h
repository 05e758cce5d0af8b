#pragma once

#include <QString>

class QTableView;
class DataGridModel;
class DataModule;
struct DataViewFilter;

// What an export wrote: the file (its extension as the format gives it) and
// the rows after the header.
struct ExportedFile
{
    QString path;
    qint64 rows = 0;
};

// Writes what the data grid holds to an .xls workbook: every row of the view,
// the visible columns in their on-screen order with their captions, the shown
// texts of "Tag" and "Cloud", numbers and date-times as native cells. The path
// takes the ".xls" extension. Throws AppError when the file cannot be written.
ExportedFile WriteGridToXls(QTableView &grid, DataGridModel &model, const QString &path);

// The same rows and columns as CSV (UTF-8, ISO date-times, "." decimals,
// RFC 4180 quoting); the path takes the ".csv" extension. Throws AppError when
// the file cannot be written.
ExportedFile WriteGridToCsv(QTableView &grid, DataGridModel &model, const QString &path);

// The records the filter selects, of its device (filter.deviceId is set), as
// a wide table: one row per time stamp oldest first, the Date column and one
// column per tag of the device. Read from the database and written one row at
// a time, not through the grid. The path takes the ".csv" extension. Throws
// AppError when the records cannot be read or the file cannot be written.
ExportedFile WriteWideCsv(const DataModule &dataModule, const DataViewFilter &filter, const QString &path);
