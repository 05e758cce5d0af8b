// The chart's reading of a tag on both engines: the extremes of every pixel
// column with their own time stamps (a spike survives), the bucket and
// interval bounds, and a small interval that comes back record by record.
#include "DbEngines.h"
#include "RecordingHost.h"
#include "TempConfig.h"

#include "database/ChartSeries.h"
#include "database/DateText.h"
#include "database/DataModule.h"

#include <QSqlQuery>
#include <QTest>
#include <optional>

using DbEngines::TestDatabase;

namespace {

struct Record
{
    QDateTime time; // wall clock, as stored
    std::optional<double> value;
};

const QDate Day(2024, 3, 1);

QDateTime at(int minutes, int seconds = 0)
{
    return DateText::wallClock(Day, QTime(0, 0)).addSecs(minutes * 60 + seconds);
}

// Tag 1: a record a minute from 23:58 of the day before to 00:41, small values
// with spikes up and down, a flat stretch, a record without a value, extreme
// values just outside both ends of the interval 00:00-00:40, and a spike on the
// first second of a bucket. Tag 2 has huge values at the same times: none may leak.
QVector<Record> tagOneRecords()
{
    QVector<Record> records;
    for (int m = -2; m <= 41; ++m) {
        std::optional<double> value = 10.0 + (m % 3) * 0.5;
        if (m >= 20 && m < 30)
            value = 4.25; // flat
        records.append({at(m), value});
    }
    const auto set = [&records](int minute, std::optional<double> value) {
        records[minute + 2].value = value;
    };
    set(-1, 7777);  // before the interval
    set(40, 8888);  // the interval's end is not in it
    set(41, -8888); // after it
    set(3, 500);    // spike up
    set(7, -500);   // and down, in the same pixel column for few columns
    set(33, std::nullopt);
    set(34, -0.125);
    records.append({at(10), 900.0}); // a second record at 00:10:00, the first second of a bucket
    records.append({at(9, 59), -900.0});
    records.append({at(0), 3.0}); // on the interval's first second, beside the record at 00:00
    return records;
}

// What the chart must get: per bucket of `step` seconds from `from`, the first
// smallest and the first largest value, in time order (one point when they are
// the same record); every record when there are at most two per column.
QVector<ChartSeries::Point> expected(QVector<Record> records, const QDateTime &from, const QDateTime &to,
                                     int columns)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const Record &a, const Record &b) { return a.time < b.time; });
    QVector<Record> inside;
    for (const Record &r : records)
        if (r.value && r.time >= from && r.time < to)
            inside.append(r);
    QVector<ChartSeries::Point> points;
    if (inside.size() <= 2 * columns) {
        for (const Record &r : inside)
            points.append({r.time, *r.value});
        return points;
    }
    const qint64 step = ChartSeries::bucketSeconds(from.secsTo(to), columns);
    for (qint64 start = 0; start < from.secsTo(to); start += step) {
        const Record *low = nullptr;
        const Record *high = nullptr;
        for (const Record &r : inside) {
            const qint64 s = from.secsTo(r.time);
            if (s < start || s >= start + step)
                continue;
            if (!low || *r.value < *low->value)
                low = &r;
            if (!high || *r.value > *high->value)
                high = &r;
        }
        if (!low)
            continue;
        if (low == high) {
            points.append({low->time, *low->value});
        } else if (high->time < low->time) {
            points.append({high->time, *high->value});
            points.append({low->time, *low->value});
        } else {
            points.append({low->time, *low->value});
            points.append({high->time, *high->value});
        }
    }
    return points;
}

QString describe(const QVector<ChartSeries::Point> &points)
{
    QStringList out;
    for (const ChartSeries::Point &p : points)
        out << DateText::storageText(p.time) + QLatin1Char('=') + QString::number(p.value);
    return out.join(QStringLiteral(", "));
}

struct ChartDatabase
{
    TempConfig config;
    TestDatabase db{DbEngines::currentEngine()};
    RecordingHost host;
    DataModule dataModule{host};

    bool connect()
    {
        db.writeDbIni({{QStringLiteral("showerrors"), QStringLiteral("1")}});
        dataModule.connectDatabase(ReadDatabaseSettings());
        return dataModule.isOpen();
    }

    bool insert(int tag, const QVector<Record> &records)
    {
        for (const Record &r : records)
            if (!dataModule.SqlExec(QStringLiteral("INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,"
                                           "cloud_trycount,memory_address) VALUES (?,1,?,?,?,0,0,0)"),
                            {DateText::storageText(r.time), tag, tag, r.value ? QVariant(*r.value) : QVariant()}))
                return false;
        return true;
    }
};

} // namespace

class TestDbChartSeries : public QObject
{
    Q_OBJECT

private slots:
    void points_data();
    void points();
    void extent_data();
    void extent();
};

void TestDbChartSeries::points_data()
{
    DbEngines::addColumn();
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("decimated");
    struct Case
    {
        const char *name;
        QDateTime from;
        QDateTime to;
        int columns;
        bool decimated;
    };
    const Case cases[] = {
        {"one column holds both spikes", at(0), at(40), 1, true},
        {"four columns of ten minutes", at(0), at(40), 4, true},
        {"columns that do not divide the interval", at(0), at(40), 7, true},
        {"columns of one second", at(0), at(40), 3000, false},
        {"few records come back as they are", at(0), at(7), 4, false},
        {"as many records as twice the columns", at(30), at(39), 4, false},
        {"one more than twice the columns", at(29), at(39), 4, true},
        {"an interval between two records", at(5, 10), at(5, 50), 4, false},
    };
    for (const DbEngines::Engine engine : {DbEngines::Sqlite, DbEngines::MariaDb})
        for (const Case &c : cases)
            DbEngines::newRow(engine, QString::fromUtf8(c.name)) << c.from << c.to << c.columns << c.decimated;
}

void TestDbChartSeries::points()
{
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(int, columns);
    QFETCH(bool, decimated);
    ChartDatabase c;
    DBENGINES_REQUIRE(c.db);
    QVERIFY(c.connect());
    const QVector<Record> records = tagOneRecords();
    QVERIFY(c.insert(1, records));
    QVector<Record> other;
    for (const Record &r : records)
        other.append({r.time, 99999.0});
    QVERIFY(c.insert(2, other));

    const ChartSeries::Result got = ChartSeries::read(c.dataModule, 1, from, to, columns);
    QVERIFY2(got.error.isEmpty(), qPrintable(got.error));
    QCOMPARE(got.decimated, decimated);
    const QVector<ChartSeries::Point> want = expected(records, from, to, columns);
    QVERIFY2(got.points.size() == want.size() && describe(got.points) == describe(want),
             qPrintable(QStringLiteral("\n got  %1\n want %2").arg(describe(got.points), describe(want))));
    for (int i = 0; i < want.size(); ++i) {
        QCOMPARE(got.points[i].time, want[i].time);
        QCOMPARE(got.points[i].value, want[i].value);
    }
    QVERIFY(got.points.size() <= 2 * columns);
    // The largest and the smallest record are there whenever they are in the
    // interval, however many records share their column.
    for (const double spike : {900.0, -900.0}) {
        bool inside = false;
        for (const Record &r : records)
            inside = inside || (r.value == spike && r.time >= from && r.time < to);
        bool drawn = false;
        for (const ChartSeries::Point &p : got.points)
            drawn = drawn || p.value == spike;
        QCOMPARE(drawn, inside);
    }
    QVERIFY(c.host.messages.isEmpty());
}

void TestDbChartSeries::extent_data()
{
    DbEngines::addColumn();
    DbEngines::newRow(DbEngines::Sqlite);
    DbEngines::newRow(DbEngines::MariaDb);
}

void TestDbChartSeries::extent()
{
    ChartDatabase c;
    DBENGINES_REQUIRE(c.db);
    QVERIFY(c.connect());
    QVERIFY(c.insert(1, {{at(5), 1.0}, {at(-3), 2.0}, {at(7), 3.0}}));
    QVERIFY(c.insert(2, {{at(90), 1.0}}));

    QVERIFY(!ChartSeries::extent(c.dataModule, {3}));
    QVERIFY(!ChartSeries::extent(c.dataModule, {}));
    const auto one = ChartSeries::extent(c.dataModule, {1});
    QVERIFY(one);
    QCOMPARE(one->first, at(-3));
    QCOMPARE(one->second, at(7));
    const auto both = ChartSeries::extent(c.dataModule, {3, 2, 1});
    QVERIFY(both);
    QCOMPARE(both->first, at(-3));
    QCOMPARE(both->second, at(90));

    // An empty or reversed interval reads nothing.
    QVERIFY(ChartSeries::read(c.dataModule, 1, at(7), at(7), 10).points.isEmpty());
    QVERIFY(ChartSeries::read(c.dataModule, 1, at(8), at(0), 10).points.isEmpty());
    QVERIFY(c.host.messages.isEmpty());
}

QTEST_GUILESS_MAIN(TestDbChartSeries)
#include "test_db_chartseries.moc"
