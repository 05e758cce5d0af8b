#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// How the values of one column are stored in the workbook.
enum class XlsCellType {
    Number,   // a native number cell
    DateTime, // a native number cell (days since 1899-12-30) with a date-time format
    Text      // a string cell
};

struct XlsColumn
{
    QString caption;
    XlsCellType type = XlsCellType::Text;
    // Display width in characters; 0 leaves the reader's default width.
    int width = 0;
    // Number format of a DateTime column (Excel format codes); empty: "yyyy-mm-dd hh:mm:ss".
    QString format;
};

// The rows under the header. Random access, so that a view's own model can be
// exported without copying it first; the writer reads every cell twice (once
// to collect the texts, once to write).
//
// A cell's value: a null or invalid QVariant is an empty cell. Number columns
// take anything that converts to double; DateTime columns take QDateTime (its
// wall-clock date and time), QDate, or a number that already counts days since
// 1899-12-30. A value the column's type cannot hold is written as its text, so
// nothing is lost.
class XlsRowSource
{
public:
    virtual ~XlsRowSource() = default;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int column) const = 0;
};

// A table held in memory: one QVariantList per row, one value per column.
class XlsTable : public XlsRowSource
{
public:
    QList<XlsColumn> columns;
    QList<QVariantList> rows;

    int rowCount() const override { return int(rows.size()); }
    QVariant value(int row, int column) const override
    {
        const QVariantList &r = rows.at(row);
        return column < r.size() ? r.at(column) : QVariant();
    }
};
