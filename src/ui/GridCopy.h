#pragma once

#include <QString>

class QAction;
class QTableView;

// The selected cells of a grid as tab-separated text, the way spreadsheets
// paste it: one line per selected row (top to bottom), the visible selected
// columns in their on-screen order, each cell as the grid shows it. Tabs and
// line breaks inside a cell become blanks so they cannot split it.
QString SelectedCellsAsText(const QTableView &grid);

// Ctrl+C (the platform's Copy key) on the grid puts its selected cells on the
// clipboard. The action is returned for a context menu.
QAction *AddCopyAction(QTableView *grid);
