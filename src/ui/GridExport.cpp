#include "ui/GridExport.h"

#include "database/DataPresentation.h"
#include "database/WideView.h"
#include "export/CsvWriter.h"
#include "export/ExportPath.h"
#include "export/WideCsvWriter.h"
#include "export/XlsWriter.h"
#include "settings/AppError.h"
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

// How the workbook stores a column's cells: native numbers and date-times,
// the shown texts of Tag and Cloud. The data module knows the kinds of its
// columns, not the writer.
XlsCellType workbookType(int column)
{
    const DataPresentation::Kind kind = DataGridModel::kind(column);
    return kind == DataPresentation::NumberCell     ? XlsCellType::Number
           : kind == DataPresentation::DateTimeCell ? XlsCellType::DateTime
                                                    : XlsCellType::Text;
}

// The grid's visible columns in on-screen order, every row of the view fetched.
QVector<int> shownColumns(QTableView &grid, DataGridModel &model)
{
    // Every row the view holds, not only those fetched for the screen so far.
    while (model.canFetchMore({}))
        model.fetchMore({});
    const QHeaderView *header = grid.horizontalHeader();
    QVector<int> order;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && !grid.isColumnHidden(logical))
            order.append(logical);
    }
    return order;
}

} // namespace

ExportedFile WriteGridToXls(QTableView &grid, DataGridModel &model, const QString &path)
{
    const QVector<int> order = shownColumns(grid, model);
    QList<XlsColumn> columns;
    for (const int logical : order) {
        XlsColumn column;
        column.caption = DataGridModel::caption(logical);
        column.type = workbookType(logical);
        column.width = qMax(8, grid.columnWidth(logical) / 7);
        columns.append(column);
    }
    XlsWriter writer;
    const QString file = XlsPathFor(path);
    if (!writer.write(file, columns, GridRows(model, order)))
        throw AppError(writer.errorString());
    return {file, model.rowCount()};
}

ExportedFile WriteGridToCsv(QTableView &grid, DataGridModel &model, const QString &path)
{
    const QVector<int> order = shownColumns(grid, model);
    QStringList header;
    for (const int logical : order)
        header << DataGridModel::caption(logical);
    const QString file = CsvPathFor(path);
    CsvWriter writer(file);
    if (!writer.write(header, GridRows(model, order)))
        throw AppError(writer.errorString());
    return {file, model.rowCount()};
}

ExportedFile WriteWideCsv(const DataModule &dataModule, const DataViewFilter &filter, const QString &path)
{
    WideView view(dataModule, filter);
    if (!view.openRecords())
        throw AppError(view.errorString());
    const QString file = CsvPathFor(path);
    WideCsvWriter writer(file);
    bool ok = writer.open(DataPresentation::caption(DataPresentation::Date), view.captions());
    while (ok && view.nextRecord())
        ok = writer.add(view.recordTime(), view.column(), view.recordValue());
    if (!ok || !writer.commit()) {
        writer.cancel();
        throw AppError(writer.errorString());
    }
    return {file, writer.rowsWritten()};
}
