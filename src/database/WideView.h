#pragma once

#include "database/DataView.h"

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

class DataModule;

// The header of the column of a tag number whose records have no tag row:
// "Tag 31". A caption read from a logger never holds a blank (only the bytes
// 34 to 124 are kept), so this header is never also a tag's caption.
QString TagNumberCaption(int number);

// The header of a column of a view of several devices: the device's caption,
// then the tag's caption (or TagNumberCaption), so that devices whose tags
// share captions still have columns of their own.
QString WideViewColumnCaption(const QString &device, const QString &series);

// The records of a device as a wide table reads them: the device's tags as
// columns (in tag-number order, named by their captions), and its records
// oldest first, one at a time, each with the column of its tag. A view of
// several devices (ViewSpansDevices) has each device's columns in turn, in
// the order of the device list, named by WideViewColumnCaption; records of
// several devices at one time stamp share a row. The filters
// are the data view's (tag, dates, hide-sent); a positive limit keeps the
// view's newest records, as the data grid would show them, read oldest first.
// Records without a tag row of the device (a tag beyond the model is stored
// with tag id 0 and its number in pid) have a column per tag number after the
// device's tags, in number order, named by TagNumberCaption; only a record
// with neither is left out (and counted).
class WideView
{
public:
    WideView(const DataModule &dataModule, const DataViewFilter &filter);

    // Reads the tag rows and runs the records' statement. False, with the
    // statement and the database's text in errorString(), when either fails.
    bool openRecords();
    QString errorString() const { return m_error; }

    // One per column.
    const QStringList &captions() const { return m_captions; }

    // The next record that has a column; false after the last.
    bool nextRecord();
    QDateTime recordTime() const; // wall clock, as stored
    int column() const { return m_column; }
    QVariant recordValue() const; // a double, or null for no value

    qint64 recordsRead() const { return m_read; }
    qint64 recordsWithoutColumn() const { return m_withoutColumn; }

private:
    const DataModule &m_dataModule;
    DataViewFilter m_filter;
    QString m_error;
    QStringList m_captions;
    // Keyed by the record's device: a tag row of another device is no tag of the record's.
    QHash<QPair<int, int>, int> m_columnOfTag;    // (device, tag row id) -> column
    QHash<QPair<int, int>, int> m_columnOfNumber; // (device, tag number of a record without a tag row) -> column
    QSqlQuery m_records;
    int m_timeField = -1;
    int m_deviceField = -1;
    int m_tagField = -1;
    int m_numberField = -1;
    int m_valueField = -1;
    int m_column = -1;
    qint64 m_read = 0;
    qint64 m_withoutColumn = 0;
};
