#pragma once

#include <QString>

class QAction;
class QTableView;

// The selected cells of a grid as tab-separated text, the way spreadsheets
// paste it: one line per selected row (top to bottom), the visible selected
// columns in their on-screen order, each cell as the grid shows it. Tabs and
// line breaks inside a cell become blanks so they cannot split it.
// With `withHeader`, whole selected rows come after a line of the column
// captions, so the pasted table says what each column is; a selection of
// some cells only never gets one.
QString SelectedCellsAsText(const QTableView &grid, bool withHeader = false);

// Ctrl+C (the platform's Copy key) on the grid puts its selected cells on the
// clipboard, with the captions when whole rows are selected; Ctrl+Shift+C
// copies them without. The Copy action is returned for a context menu.
QAction *AddCopyAction(QTableView *grid);
