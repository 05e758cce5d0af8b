#pragma once

#include <QDate>
#include <QString>
#include <optional>

class DataModule;

// The filters of the data view, as the Data tab (or vr30-cli) sets them.
struct DataViewFilter
{
    std::optional<int> deviceId;
    std::optional<int> tagId;
    QDate from; // null: no lower bound
    QDate to;   // null: no upper bound
    // The upper bound takes its whole day (records before the next midnight)
    // instead of ending at the midnight that starts it.
    bool toWholeDay = false;
    bool hideSent = false;
    int limit = 10000; // 0: no limit
    // The column the user sorted the view by (a DataPresentation::Column), or
    // -1 for the view's own order: newest reading first (time, then id).
    int sortColumn = -1;
    bool ascending = true;
};

// The data view's statement: records newest first (by time stamp, then id), joined with
// their device's cloud key and caption and with the caption of their own tag
// (the fields DataPresentation names), restricted by the filters and, for a positive
// limit, to that many rows. A sort column orders by that column instead (the
// Tag column by the tag's caption), equal values newest first, and the limit
// takes the first rows of that order.
QString BuildDataViewSql(const DataViewFilter &filter, const DataModule &dataModule);

// The number of rows of the data view's statement (under its limit).
QString BuildDataViewCountSql(const DataViewFilter &filter, const DataModule &dataModule);

// Whether the view of these filters can hold the records of more than one
// device: no device or tag chosen, and more than one device stored. Such a
// view and its exports show each row's device. False when the database
// cannot be read.
bool ViewSpansDevices(const DataViewFilter &filter, const DataModule &dataModule);

// The rows Send to Cloud walks: those of the same filters, always highest id
// first, and for a positive limit the first rows of that order (the highest
// ids), whatever order or sort column the grid uses. This is the order and
// the choice the cloud service has always received.
QString BuildCloudSendSql(const DataViewFilter &filter, const DataModule &dataModule);
