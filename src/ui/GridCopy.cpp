#include "ui/GridCopy.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <map>
#include <set>

QString SelectedCellsAsText(const QTableView &grid)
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
        const int position = header->visualIndex(index.column());
        cells[index.row()][position] = index;
        positions.insert(position);
    }
    QStringList lines;
    for (const auto &row : cells) {
        QStringList fields;
        for (const int position : positions) {
            const auto cell = row.second.find(position);
            QString text = cell == row.second.end() ? QString() : cell->second.data(Qt::DisplayRole).toString();
            text.replace(QLatin1Char('\t'), QLatin1Char(' '))
                .replace(QLatin1Char('\r'), QLatin1Char(' '))
                .replace(QLatin1Char('\n'), QLatin1Char(' '));
            fields << text;
        }
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QAction *AddCopyAction(QTableView *grid)
{
    auto *copy = new QAction(grid);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(copy, &QAction::triggered, grid, [grid] {
        const QString text = SelectedCellsAsText(*grid);
        if (!text.isEmpty())
            QGuiApplication::clipboard()->setText(text);
    });
    grid->addAction(copy);
    return copy;
}
