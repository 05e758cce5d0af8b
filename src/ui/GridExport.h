#pragma once

#include <QString>

class QTableView;
class DataGridModel;

// Writes what the data grid holds to an .xls workbook: every row of the view,
// the visible columns in their on-screen order with their captions, the shown
// texts of "Tag" and "Cloud", numbers and date-times as native cells. The path
// takes the ".xls" extension. Throws AppError when the file cannot be written.
void WriteGridToXls(QTableView &grid, DataGridModel &model, const QString &path);

// The same rows and columns as CSV (UTF-8, ISO date-times, "." decimals,
// RFC 4180 quoting); the path takes the ".csv" extension. Throws AppError when
// the file cannot be written.
void WriteGridToCsv(QTableView &grid, DataGridModel &model, const QString &path);
