#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <optional>

class DataModule;

// Value over time of one tag, read for a chart that is `columns` pixels wide.
//
// An interval that holds few records (at most two per pixel column) comes back
// record by record. A larger one is cut into `columns` equal buckets of whole
// seconds and each bucket gives its smallest and its largest value, each at its
// own time stamp and in time order: a spike is never lost, however many records
// share its pixel column, and a tag of a million records still draws fast. The
// buckets are formed by the database, which sends back a few thousand rows.
namespace ChartSeries {

struct Point
{
    QDateTime time; // the stored wall-clock time, as a local date-time
    double value;
};

struct Result
{
    QVector<Point> points; // in time order
    bool decimated = false; // true when points are bucket extremes, not every record
    QString error;          // the database's message when the statement failed
};

// The points of `tagId` with from <= data_time < to. Records without a value
// are left out.
Result read(const DataModule &dataModule, int tagId, const QDateTime &from, const QDateTime &to, int columns);

// The times of the tags' first and last records; nothing when they have none.
std::optional<std::pair<QDateTime, QDateTime>> extent(const DataModule &dataModule, const QVector<int> &tagIds);

// The width of one bucket in seconds for an interval of `seconds` over
// `columns` pixel columns: whole seconds, at least one.
qint64 bucketSeconds(qint64 seconds, int columns);

} // namespace ChartSeries
