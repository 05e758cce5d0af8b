/*
 * Reads one tag's values for a chart, either every record or each bucket's extremes, through the
 * connection the data module gives. read counts the interval's records only up to one past the
 * limit, then picks a plain ordered read or a bucketed one. MySQL ranks each bucket's rows by
 * value in both directions with window functions. SQLite walks a recursive list of bucket starts
 * and calls the CHART_EXTREMES aggregate once per bucket. extent combines several tags' first and
 * last times.
 */
#include "database/ChartSeries.h"

#include "database/DateText.h"
#include "database/DataModule.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

bool isMysql(const DataModule &dataModule)
{
    return dataModule.Engine == DatabaseEngine::MySql;
}

QString stored(const QDateTime &time)
{
    return DateText::storageText(time);
}

// Values are bound by position, so params must follow the placeholders' order; error must not be
// null, since a failed prepare or exec writes the driver's message there.
bool run(QSqlQuery &query, const QString &sql, const QVariantList &params, QString *error)
{
    query.setForwardOnly(true);
    if (query.prepare(sql)) {
        for (const QVariant &value : params)
            query.addBindValue(value);
        if (query.exec())
            return true;
    }
    *error = query.lastError().text();
    return false;
}

// A row whose time cannot be read or whose value is null is dropped rather than drawn.
void appendRows(QSqlQuery &query, QVector<ChartSeries::Point> &points)
{
    while (query.next()) {
        const QDateTime time = DateText::fromDatabase(query.value(0));
        if (time.isValid() && !query.value(1).isNull())
            points.append({time, query.value(1).toDouble()});
    }
}

// One bucket's text from CHART_EXTREMES: its smallest and largest value in time order.
void appendExtremes(const QString &text, QVector<ChartSeries::Point> &points)
{
    const QStringList parts = text.split(QLatin1Char('|'));
    if (parts.size() != 5)
        return;
    const QDateTime minTime = DateText::fromDatabase(parts[1]);
    const QDateTime maxTime = DateText::fromDatabase(parts[3]);
    const ChartSeries::Point low{minTime, parts[2].toDouble()};
    const ChartSeries::Point high{maxTime, parts[4].toDouble()};
    // One point when the first field is "1" or both extremes share time and value; otherwise two,
    // the earlier first, so a maximum before its minimum gives high then low.
    if (parts[0] == QLatin1String("1") || (minTime == maxTime && low.value == high.value)) {
        points.append(low);
    } else if (maxTime < minTime) {
        points.append(high);
        points.append(low);
    } else {
        points.append(low);
        points.append(high);
    }
}

} // namespace

namespace ChartSeries {

// Rounds up so the buckets always cover the interval: 3600 s over 1000 columns gives
// (3600+999)/1000 = 4 s; a zero interval still gives 1.
qint64 bucketSeconds(qint64 seconds, int columns)
{
    const qint64 n = qMax(1, columns);
    return qMax<qint64>(1, (seconds + n - 1) / n);
}

Result read(const DataModule &dataModule, int tagId, const QDateTime &from, const QDateTime &to, int columns)
{
    Result result;
    // An empty or reversed interval returns no points and no error.
    columns = qBound(1, columns, 20000);
    if (!from.isValid() || !to.isValid() || to <= from)
        return result;
    const QString lo = stored(from);
    const QString hi = stored(to);
    QSqlQuery query(dataModule.database());

    // Counting stops one past the most that still draws record by record.
    const int fewest = 2 * columns;
    if (!run(query,
             QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM data WHERE tag_id=? AND data_time>=? AND "
                            "data_time<? AND data IS NOT NULL LIMIT ") +
                 QString::number(fewest + 1) + QStringLiteral(") c"),
             {tagId, lo, hi}, &result.error))
        return result;
    // The LIMIT caps count at fewest+1, so a large tag stops the scan early; finish frees the
    // query for the next statement.
    const int count = query.next() ? query.value(0).toInt() : 0;
    query.finish();
    if (count <= fewest) {
        if (run(query,
                QStringLiteral("SELECT data_time, data FROM data WHERE tag_id=? AND data_time>=? AND "
                               "data_time<? AND data IS NOT NULL ORDER BY data_time, id"),
                {tagId, lo, hi}, &result.error))
            appendRows(query, result.points);
        return result;
    }

    result.decimated = true;
    // Whole seconds of wall-clock time: both engines count them without a time
    // zone, as the stored times have none.
    const qint64 seconds =
        QDateTime(from.date(), from.time(), Qt::UTC).secsTo(QDateTime(to.date(), to.time(), Qt::UTC));
    const qint64 step = bucketSeconds(seconds, columns);
    // Rounded up as well: 3600 s in 4 s steps gives 900 buckets; the last may end past to, which
    // data_time<? keeps out.
    const qint64 buckets = (seconds + step - 1) / step;
    if (isMysql(dataModule)) {
        // The first row of each bucket in two orders: its smallest and its
        // largest value, the earliest of equal ones.
        if (run(query,
                QStringLiteral(
                    "SELECT data_time, data FROM (SELECT id, data_time, data, "
                    "ROW_NUMBER() OVER (PARTITION BY b ORDER BY data, data_time, id) AS rmin, "
                    "ROW_NUMBER() OVER (PARTITION BY b ORDER BY data DESC, data_time, id) AS rmax FROM "
                    "(SELECT id, data_time, data, TIMESTAMPDIFF(SECOND, ?, data_time) DIV ? AS b FROM data "
                    "WHERE tag_id=? AND data_time>=? AND data_time<? AND data IS NOT NULL) r) w "
                    "WHERE rmin=1 OR rmax=1 ORDER BY data_time, id"),
                {lo, step, tagId, lo, hi}, &result.error))
            appendRows(query, result.points);
        return result;
    }
    // SQLite sorts every row for a GROUP BY on a computed bucket; one index
    // range per bucket reads the rows already in order, and the aggregate
    // keeps both extremes with their times in that one pass.
    const QString bucketEnd = QStringLiteral("datetime(?, '+' || ((b.i+1)*?) || ' seconds')");
    // Bucket i starts at from plus i*step seconds, and its end is capped by to. The eight values
    // follow the placeholders in order, and a bucket without rows gives NULL and is skipped.
    if (run(query,
            QStringLiteral("WITH RECURSIVE b(i, lo) AS (SELECT 0, ? UNION ALL SELECT i+1, "
                           "datetime(?, '+' || ((i+1)*?) || ' seconds') FROM b WHERE i+1<?) "
                           "SELECT (SELECT CHART_EXTREMES(data_time, data) FROM data WHERE tag_id=? AND "
                           "data_time>=b.lo AND data_time<") +
                bucketEnd + QStringLiteral(" AND data_time<?) FROM b"),
            {lo, lo, step, buckets, tagId, lo, step, hi}, &result.error)) {
        while (query.next())
            if (!query.value(0).isNull())
                appendExtremes(query.value(0).toString(), result.points);
    }
    return result;
}

std::optional<std::pair<QDateTime, QDateTime>> extent(const DataModule &dataModule, const QVector<int> &tagIds)
{
    std::optional<std::pair<QDateTime, QDateTime>> result;
    QSqlQuery query(dataModule.database());
    QString error;
    // A tag whose query fails or that has no records is skipped, and errors are not returned; the
    // first readable tag seeds the pair, later ones widen it.
    for (const int tag : tagIds) {
        // Two subqueries: each of them is one step down the (tag, time) index.
        if (!run(query,
                 QStringLiteral("SELECT (SELECT MIN(data_time) FROM data WHERE tag_id=?), "
                                "(SELECT MAX(data_time) FROM data WHERE tag_id=?)"),
                 {tag, tag}, &error) ||
            !query.next())
            continue;
        const QDateTime first = DateText::fromDatabase(query.value(0));
        const QDateTime last = DateText::fromDatabase(query.value(1));
        query.finish();
        if (!first.isValid() || !last.isValid())
            continue;
        if (!result)
            result = std::make_pair(first, last);
        result->first = qMin(result->first, first);
        result->second = qMax(result->second, last);
    }
    return result;
}

} // namespace ChartSeries
