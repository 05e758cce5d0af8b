#pragma once

#include "database/DataPresentation.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QSqlQueryModel>
#include <QVector>

// The grid columns of the data view over qData: fields picked by name, shown
// texts for "Tag" (caption of the row's own tag), "Device" and "Cloud" (status words
// with a picture), dates and numbers in the regional formats. The columns and
// the values of their cells are those of every presentation of the view. Rows
// are fetched from the query as the grid scrolls, so a view of a million
// records opens at once.
class DataGridModel : public QAbstractTableModel, public DataPresentation
{
    Q_OBJECT

public:
    explicit DataGridModel(QSqlQueryModel &data, QObject *parent = nullptr);

    // The value a cell holds for export: a number, a date-time or the shown text.
    QVariant cellValue(int row, int column) const;
    // The value as the database gave it, before any conversion (null for the Tag column's caption).
    QVariant storedValue(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // After a change of the interface language: the header and the cloud words are shown anew.
    void retranslate();

    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    void remapColumns();

    QSqlQueryModel &m_data;
    QVector<int> m_sourceColumn; // per grid column, the query's column, -1 when absent
    int m_tagCaptionColumn = -1; // the query's column of the row's tag caption
    QIcon m_cloudIcons[3];
};
