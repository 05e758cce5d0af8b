#include "ui/GridExport.h"

#include "export/XlsPath.h"
#include "export/XlsWriter.h"
#include "host/AppError.h"
#include "ui/DataGridModel.h"

#include <QHeaderView>
#include <QTableView>

namespace {

// The grid's visible columns, in on-screen order, as rows for the writer.
class GridRows : public XlsRowSource
{
public:
    GridRows(DataGridModel &model, QVector<int> columns)
        : m_model(model)
        , m_columns(std::move(columns))
    {}
    int rowCount() const override { return m_model.rowCount(); }
    QVariant value(int row, int column) const override { return m_model.cellValue(row, m_columns[column]); }

private:
    DataGridModel &m_model;
    QVector<int> m_columns;
};

} // namespace

void WriteGridToXls(QTableView &grid, DataGridModel &model, const QString &path)
{
    // Every row the view holds, not only those fetched for the screen so far.
    while (model.canFetchMore({}))
        model.fetchMore({});

    const QHeaderView *header = grid.horizontalHeader();
    QVector<int> order;
    QList<XlsColumn> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || grid.isColumnHidden(logical))
            continue;
        order.append(logical);
        XlsColumn column;
        column.caption = DataGridModel::caption(logical);
        column.type = DataGridModel::workbookType(logical);
        column.width = qMax(8, grid.columnWidth(logical) / 7);
        columns.append(column);
    }

    XlsWriter writer;
    if (!writer.write(XlsPathFor(path), columns, GridRows(model, order)))
        throw AppError(writer.errorString());
}
