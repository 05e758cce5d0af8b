#pragma once

#include <QString>

class QTableView;
class DataGridModel;

// Writes what the data grid holds to an .xls workbook: every row of the view,
// the visible columns in their on-screen order with their captions, the shown
// texts of "Tag" and "Cloud", numbers and date-times as native cells. The path
// takes the ".xls" extension. Throws AppError when the file cannot be written.
void WriteGridToXls(QTableView &grid, DataGridModel &model, const QString &path);
