/*
 * Turns a table view's selection into tab-separated text, one line per row in row order with
 * columns in on-screen order, and installs two copy shortcuts on the grid. The shortcuts copy with
 * and without a header line.
 */
#include "ui/GridCopy.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <map>
#include <set>

namespace {

// Tabs and line breaks inside a cell become spaces, so a cell cannot split a field or a line of
// the pasted text.
QString cellText(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

void copyToClipboard(const QTableView &grid, bool withHeader)
{
    const QString text = SelectedCellsAsText(grid, withHeader);
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

} // namespace

QString SelectedCellsAsText(const QTableView &grid, bool withHeader)
{
    const QItemSelectionModel *selection = grid.selectionModel();
    if (!selection)
        return QString();
    const QHeaderView *header = grid.horizontalHeader();
    // Row, then on-screen position: the order the user sees.
    std::map<int, std::map<int, QModelIndex>> cells;
    std::set<int> positions;
    for (const QModelIndex &index : selection->selectedIndexes()) {
        if (grid.isColumnHidden(index.column()) || grid.isRowHidden(index.row()))
            continue;
        // The visual index makes moved columns copy in the order they appear on screen.
        const int position = header->visualIndex(index.column());
        cells[index.row()][position] = index;
        // Positions are collected across all rows. A row missing a cell at some position gets an
        // empty field, so cells (2,A) and (5,B) copy as "a\t" and "\tb".
        positions.insert(position);
    }
    QStringList lines;
    // The header line is written only when it is asked for and every row with selected cells is
    // selected whole.
    bool wholeRows = withHeader && !cells.empty();
    for (const auto &row : cells)
        wholeRows = wholeRows && selection->isRowSelected(row.first, grid.rootIndex());
    if (wholeRows) {
        const QAbstractItemModel *model = grid.model();
        QStringList captions;
        for (const int position : positions)
            captions << cellText(
                model->headerData(header->logicalIndex(position), Qt::Horizontal, Qt::DisplayRole).toString());
        lines << captions.join(QLatin1Char('\t'));
    }
    for (const auto &row : cells) {
        QStringList fields;
        for (const int position : positions) {
            const auto cell = row.second.find(position);
            fields << cellText(cell == row.second.end() ? QString()
                                                        : cell->second.data(Qt::DisplayRole).toString());
        }
        lines << fields.join(QLatin1Char('\t'));
    }
    // Each line, including the last, ends with a newline.
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QAction *AddCopyAction(QTableView *grid)
{
    auto *copy = new QAction(grid);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works while the grid or one of its children has focus.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(copy, &QAction::triggered, grid, [grid] { copyToClipboard(*grid, true); });
    grid->addAction(copy);
    // For pasting below rows copied before, where a second header would be in the way.
    auto *bare = new QAction(grid);
    bare->setObjectName(QStringLiteral("copyWithoutHeader"));
    bare->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    bare->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(bare, &QAction::triggered, grid, [grid] { copyToClipboard(*grid, false); });
    grid->addAction(bare);
    // Only the copy-with-header action is returned. The Ctrl+Shift+C action is found by its object
    // name.
    return copy;
}
