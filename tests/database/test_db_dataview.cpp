// The data view's statement: its text per engine, and the rows it gives
// against real data for the filter cases of the Data tab.
#include "DbEngines.h"
#include "RecordingHost.h"
#include "TempConfig.h"

#include "database/DataPresentation.h"
#include "database/DataView.h"
#include "database/DataModule.h"
#include "host/NullHost.h"

#include <QSqlQuery>
#include <QTest>
#include <QHash>
#include <algorithm>
#include <functional>

using DbEngines::TestDatabase;

namespace {

// Expected-side copy of one inserted record, with the id the database gave it; the rows test
// filters and sorts these in C++ to work out which ids, in which order, the view must return.
struct Row
{
    int id;
    int device;
    int tag;
    // Built from the same day and time that were bound as text, so the C++ comparisons line up
    // with what the engine compares.
    QDateTime time;
    int status;
};

// The view's fields: the record, its device's cloud key and caption, the
// caption of its own device's tag.
#define VIEW_FIELDS                                                                                            \
    "data.*,device.cloud_key,device.caption AS device_caption,(SELECT caption FROM tags WHERE "               \
    "tags.id=data.tag_id AND tags.device_id=data.device_id) AS tag_caption"

// Every statement ends its prefix with WHERE and then always writes (1=1), so each filter only has
// to append " AND ..." whatever else is set.
const QString Head =
    QStringLiteral("SELECT " VIEW_FIELDS " FROM data INNER JOIN device ON data.device_id=device.id WHERE ");

// MySQL with a positive record count: data read newest first, devices by key.
const QString MysqlHead =
    QStringLiteral("SELECT STRAIGHT_JOIN " VIEW_FIELDS " FROM data INNER JOIN device "
                   "FORCE INDEX (PRIMARY) ON data.device_id=device.id WHERE ");

// The test row's engine behind a configuration folder of its own, connected
// with showerrors on, so that a failed statement shows in host.messages.
struct ViewDatabase
{
    // Members are built in declaration order, so the configuration folder exists before the
    // database and module are created and is removed only after them.
    TempConfig config;
    TestDatabase db{DbEngines::currentEngine()};
    RecordingHost host;
    // Takes host by reference, which is why host is declared, and so constructed, before it.
    DataModule dataModule{host};

    // The ini must be written before ReadDatabaseSettings reads it; returns whether the module
    // ended up with an open connection.
    bool connect()
    {
        db.writeDbIni({{QStringLiteral("showerrors"), QStringLiteral("1")}});
        dataModule.connectDatabase(ReadDatabaseSettings());
        return dataModule.isOpen();
    }
};

} // namespace

// Lets DataViewFilter be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(DataViewFilter)

class TestDbDataView : public QObject
{
    Q_OBJECT

private slots:
    void statementText_data();
    void statementText();
    void rows_data();
    void rows();
    void sortedWithLimit_data();
    void sortedWithLimit();
    void cells_data();
    void cells();
    void captionsOfEachRowsOwnDevice_data();
    void captionsOfEachRowsOwnDevice();
};

// Each row gives an engine name, a filter and the exact statement text expected; no database is
// opened for these.
void TestDbDataView::statementText_data()
{
    QTest::addColumn<QString>("dbType");
    QTest::addColumn<DataViewFilter>("filter");
    QTest::addColumn<QString>("sql");
    // A limit of 0 drops the LIMIT clause entirely.
    DataViewFilter none;
    none.limit = 0;
    QTest::newRow("nothing, no limit") << "access" << none << Head + "(1=1) ORDER BY data.data_time DESC,data.id DESC";
    DataViewFilter start; // the Data tab at start: record count 10000
    QTest::newRow("start values") << "access" << start << Head + "(1=1) ORDER BY data.data_time DESC,data.id DESC LIMIT 10000";
    QTest::newRow("start values, mysql")
        << "mysql" << start << MysqlHead + "(1=1) ORDER BY data.data_time DESC,data.id DESC LIMIT 10000";
    // With no limit MySQL gets the plain prefix: STRAIGHT_JOIN and the device index hint come only
    // with a positive count.
    QTest::newRow("no limit, mysql") << "mysql" << none << Head + "(1=1) ORDER BY data.data_time DESC,data.id DESC";
    // The words "time indexes" in this row's tag are what statementText checks to turn
    // DataTimeIndexes on, which adds the ORDER BY index hint on data.
    QTest::newRow("start values, mysql with the time indexes")
        << "mysql" << start
        << QStringLiteral("SELECT STRAIGHT_JOIN " VIEW_FIELDS " FROM data FORCE INDEX FOR ORDER BY "
                          "(data_time,data_device_time) INNER JOIN device FORCE INDEX (PRIMARY) ON "
                          "data.device_id=device.id WHERE (1=1) ORDER BY data.data_time DESC,data.id DESC LIMIT 10000");
    // Every filter at once; the expected clauses show their fixed order: device, tag, first date,
    // second date, hidden sent records.
    DataViewFilter all;
    all.deviceId = 3;
    all.tagId = 17;
    all.from = QDate(2017, 3, 5);
    all.to = QDate(2017, 3, 6);
    all.hideSent = true;
    all.limit = 50;
    // MySQL dates are literal 'yyyy-MM-dd HH:mm:ss' strings at midnight, and a plain second date
    // is inclusive up to that midnight.
    QTest::newRow("every filter, mysql")
        << "mysql" << all
        << MysqlHead + "(1=1) AND device_id=3 AND tag_id=17 AND data_time>='2017-03-05 00:00:00' AND "
                       "data_time<='2017-03-06 00:00:00' AND status_cloud<>1 ORDER BY data.data_time DESC,data.id DESC LIMIT 50";
    // The embedded engine wraps dates in CVDATE as day.month.year with no leading zero on the day,
    // e.g. 5 March 2017 becomes '5.03.2017'.
    QTest::newRow("every filter, embedded")
        << "access" << all
        << Head + "(1=1) AND device_id=3 AND tag_id=17 AND data_time>=CVDATE('5.03.2017') AND "
                  "data_time<=CVDATE('6.03.2017') AND status_cloud<>1 ORDER BY data.data_time DESC,data.id DESC LIMIT 50";
    DataViewFilter second;
    second.to = QDate(2020, 1, 9);
    second.limit = -5; // not positive: no limit
    // Only the second date is set, so only the upper bound clause appears.
    QTest::newRow("second date only")
        << "access" << second << Head + "(1=1) AND data_time<=CVDATE('9.01.2020') ORDER BY data.data_time DESC,data.id DESC";
    DataViewFilter wholeDay; // vr30-cli's --to: the whole day, up to the next midnight
    wholeDay.from = QDate(2017, 3, 5);
    wholeDay.to = QDate(2017, 3, 5);
    wholeDay.toWholeDay = true;
    wholeDay.limit = 0;
    // The bound turns strict and moves to the next midnight: a second date of 2017-03-05 gives
    // data_time<'2017-03-06 00:00:00'.
    QTest::newRow("second date takes its whole day, mysql")
        << "mysql" << wholeDay
        << Head + "(1=1) AND data_time>='2017-03-05 00:00:00' AND data_time<'2017-03-06 00:00:00' ORDER BY "
                  "data.data_time DESC,data.id DESC";
    DataViewFilter byDate;
    byDate.sortColumn = DataPresentation::Date;
    byDate.limit = 0;
    // ascending is left at its default, which the expected ASC shows to be upward; the tiebreak
    // stays data.id DESC.
    QTest::newRow("sorted by date, ties newest (highest id) first")
        << "access" << byDate << Head + "(1=1) ORDER BY data.data_time ASC,data.id DESC";
    DataViewFilter byValue;
    byValue.sortColumn = DataPresentation::Value;
    byValue.ascending = false;
    // The chosen column leads, then the default newest-first order breaks ties on equal values.
    QTest::newRow("sorted by value, ties newest first, mysql")
        << "mysql" << byValue
        << MysqlHead + "(1=1) ORDER BY data.data DESC,data.data_time DESC,data.id DESC LIMIT 10000";
    DataViewFilter byTag;
    byTag.sortColumn = DataPresentation::Tag;
    byTag.limit = 0;
    // The tag column sorts on a caption subquery rather than on the tag id.
    QTest::newRow("sorted by the tag's caption")
        << "access" << byTag
        << Head + "(1=1) ORDER BY (SELECT caption FROM tags WHERE tags.id=data.tag_id) ASC,data.data_time DESC,data.id DESC";
    DataViewFilter unknown;
    unknown.sortColumn = DataPresentation::ColumnCount;
    unknown.limit = 0;
    // ColumnCount lies past the last real column, so the statement falls back to the default
    // order.
    QTest::newRow("unknown sort column: the view's own order")
        << "access" << unknown << Head + "(1=1) ORDER BY data.data_time DESC,data.id DESC";
}

void TestDbDataView::statementText()
{
    QFETCH(QString, dbType);
    QFETCH(DataViewFilter, filter);
    QFETCH(QString, sql);
    // A non-English default locale checks that dates in the statement text come out the same
    // whatever the locale; the system locale is put back afterwards.
    QLocale::setDefault(QLocale(QStringLiteral("tr_TR")));
    NullHost host;
    DataModule dataModule(host);
    dataModule.Engine = *DatabaseEngineOf(dbType);
    // Only the row whose tag mentions time indexes gets the index hint.
    dataModule.DataTimeIndexes = QByteArray(QTest::currentDataTag()).contains("time indexes");
    // Compares statement text only; nothing is executed.
    QCOMPARE(BuildDataViewSql(filter, dataModule), sql);
    QLocale::setDefault(QLocale::system());
}

void TestDbDataView::rows_data()
{
    // Runs rows once on SQLite and once on MariaDB.
    DbEngines::addColumn();
    DbEngines::newRow(DbEngines::Sqlite);
    DbEngines::newRow(DbEngines::MariaDb);
}

void TestDbDataView::rows()
{
    ViewDatabase v;
    DBENGINES_REQUIRE(v.db);
    QVERIFY(v.connect());
    DataModule &dataModule = v.dataModule;

    // Two devices (the second without a cloud key); 10,050 records over five
    // days, every fifth one at midnight, every third one sent, one of a device
    // that has no row (the join drops it).
    QVERIFY(
        dataModule.SqlExec(QStringLiteral("INSERT INTO device (serino,caption,cloud_key) VALUES ('A','a','KEY1')")));
    const int deviceA = dataModule.lastInsertId().toInt();
    QVERIFY(dataModule.SqlExec(QStringLiteral("INSERT INTO device (serino,caption) VALUES ('B','b')")));
    const int deviceB = dataModule.lastInsertId().toInt();
    QVector<Row> rows;
    const QDate firstDay(2021, 6, 1);
    // Records are inserted through a separate connection in one transaction, committed before the
    // view reads them through the module's connection.
    QSqlDatabase check = v.db.check();
    QVERIFY(check.transaction());
    QSqlQuery insert(check);
    QVERIFY(
        insert.prepare(QStringLiteral("INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,"
                                      "cloud_trycount,memory_address) VALUES (?,?,?,?,?,?,0,?)")));
    // More than the default count of 10000, so the "count 10000" case really cuts rows off.
    const int total = 10050;
    for (int i = 0; i < total; ++i) {
        // Odd i goes to device B, even to A; i 77 points at device 999, which has no row, so the
        // inner join must drop it.
        const int device = i == 77 ? 999 : (i % 2 ? deviceB : deviceA);
        // Tags cycle 1 to 4 and the same number is stored as pid.
        const int tag = 1 + i % 4;
        const QDate day = firstDay.addDays(i % 5);
        // Every fifth record sits at midnight; the others take 17·i seconds past midnight modulo a
        // day, e.g. i 6001 falls on June 2 (6001 mod 5 is 1) at 04:20:17.
        const QTime time = i % 5 == 0 ? QTime(0, 0) : QTime(0, 0).addSecs(17 * i % 86400);
        // Multiples of 3 are sent (1); of the rest, multiples of 7 are given up (2), e.g. 21 gives
        // 1 and 14 gives 2; all others 0.
        const int status = i % 3 == 0 ? 1 : (i % 7 == 0 ? 2 : 0);
        insert.addBindValue(day.toString(QStringLiteral("yyyy-MM-dd")) +
                            time.toString(QStringLiteral(" HH:mm:ss")));
        insert.addBindValue(device);
        insert.addBindValue(tag);
        insert.addBindValue(tag);
        insert.addBindValue(i * 0.5);
        insert.addBindValue(status);
        insert.addBindValue(i);
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        // The id comes from the prepared insert itself, so the expected rows carry the ids the
        // engine gave.
        rows.append({insert.lastInsertId().toInt(), device, tag, QDateTime(day, time), status});
    }
    QVERIFY(check.commit());

    struct Case
    {
        const char *name;
        DataViewFilter filter;
    };
    std::vector<Case> cases;
    // Starts from a default filter, so every case keeps the 10000 limit unless its lambda changes
    // it.
    auto add = [&cases](const char *name, std::function<void(DataViewFilter &)> set) {
        DataViewFilter f;
        set(f);
        cases.push_back({name, f});
    };
    add("everything, count 0", [](DataViewFilter &f) { f.limit = 0; });
    add("count 10000", [](DataViewFilter &) {});
    add("count 3", [](DataViewFilter &f) { f.limit = 3; });
    add("device", [&](DataViewFilter &f) {
        f.deviceId = deviceB;
        f.limit = 0;
    });
    add("device and tag", [&](DataViewFilter &f) {
        f.deviceId = deviceA;
        f.tagId = 3;
        f.limit = 0;
    });
    // Without the whole-day flag both bounds sit at midnight of June 3, so only that day's
    // midnight records match.
    add("same-day dates", [&](DataViewFilter &f) {
        f.from = f.to = firstDay.addDays(2);
        f.limit = 0;
    });
    // Everything up to and including midnight of June 3.
    add("only second date", [&](DataViewFilter &f) {
        f.to = firstDay.addDays(2);
        f.limit = 0;
    });
    add("same-day dates, whole day", [&](DataViewFilter &f) {
        f.from = f.to = firstDay.addDays(2);
        f.toWholeDay = true;
        f.limit = 0;
    });
    add("only second date, whole day", [&](DataViewFilter &f) {
        f.to = firstDay.addDays(2);
        f.toWholeDay = true;
        f.limit = 0;
    });
    add("interval", [&](DataViewFilter &f) {
        f.from = firstDay.addDays(1);
        f.to = firstDay.addDays(3);
        f.limit = 0;
    });
    add("hide sent", [](DataViewFilter &f) { f.hideSent = true; });
    // The first date lies past every stored day, so nothing matches.
    add("no match", [&](DataViewFilter &f) { f.from = firstDay.addDays(30); });

    for (const Case &c : cases) {
        const DataViewFilter &f = c.filter;
        // Newest reading first, equal times by the highest id: the times do
        // not follow the ids (as after a download, which reads newest first).
        QVector<Row> matching;
        for (const Row &r : rows) {
            // The bounds are rebuilt per record but depend only on the filter; invalid dates give
            // bounds that the isValid checks below skip.
            const QDateTime from(f.from, QTime(0, 0));
            const QDateTime to(f.to, QTime(0, 0));
            const QDateTime nextDay(f.to.addDays(1), QTime(0, 0));
            // deviceId and tagId are tested for presence before being dereferenced; device 999 is
            // always left out, as the join does.
            if (r.device == 999 || (f.deviceId && r.device != *f.deviceId) || (f.tagId && r.tag != *f.tagId) ||
                (f.from.isValid() && r.time < from) ||
                (f.to.isValid() && (f.toWholeDay ? r.time >= nextDay : r.time > to)) ||
                (f.hideSent && r.status == 1))
                continue;
            matching << r;
        }
        std::sort(matching.begin(), matching.end(), [](const Row &a, const Row &b) {
            return a.time != b.time ? a.time > b.time : a.id > b.id;
        });
        QVector<int> expected;
        for (const Row &r : matching)
            expected << r.id;
        // Only a positive limit truncates, matching the statement, which writes LIMIT only then.
        if (f.limit > 0 && expected.size() > f.limit)
            expected.resize(f.limit);

        QSqlQuery view(dataModule.database());
        // Rows are read once in order, so a forward-only query is enough.
        view.setForwardOnly(true);
        QVERIFY2(view.exec(BuildDataViewSql(f, dataModule)), qPrintable(view.lastError().text()));
        QVector<int> got;
        QString keyOfA;
        while (view.next()) {
            got << view.value(QStringLiteral("id")).toInt();
            // Keeps the cloud key of the first device A row seen, to show that the join brings the
            // device's columns along.
            if (view.value(QStringLiteral("device_id")).toInt() == deviceA && keyOfA.isEmpty())
                keyOfA = view.value(QStringLiteral("cloud_key")).toString();
        }
        QVERIFY2(got == expected, qPrintable(QStringLiteral("%1: %2 rows, expected %3")
                                                 .arg(QLatin1String(c.name))
                                                 .arg(got.size())
                                                 .arg(expected.size())));
        // Checked only when rows matched and the filter does not single out another device.
        if (!expected.isEmpty() && (!f.deviceId || *f.deviceId == deviceA))
            QCOMPARE(keyOfA, QStringLiteral("KEY1"));
    }
    // showerrors is on, so any statement the module failed would have left a message here.
    QVERIFY(v.host.messages.isEmpty());
}

// Same two engines as rows.
void TestDbDataView::sortedWithLimit_data()
{
    DbEngines::addColumn();
    DbEngines::newRow(DbEngines::Sqlite);
    DbEngines::newRow(DbEngines::MariaDb);
}

// The order applies before the limit: the rows shown are the first of the
// chosen order among all that match, not a re-sort of the newest ones.
void TestDbDataView::sortedWithLimit()
{
    ViewDatabase v;
    DBENGINES_REQUIRE(v.db);
    QVERIFY(v.connect());
    DataModule &dataModule = v.dataModule;

    QVERIFY(dataModule.SqlExec(QStringLiteral("INSERT INTO device (serino,caption,cloud_key) VALUES ('A','a','K')")));
    const int device = dataModule.lastInsertId().toInt();
    QHash<int, QString> captions;
    // Captions are inserted out of alphabetical order so a caption sort differs from an id sort.
    for (const QString &caption : {QStringLiteral("Zeta"), QStringLiteral("Alfa"), QStringLiteral("Mu")}) {
        QVERIFY(dataModule.SqlExec(QStringLiteral("INSERT INTO tags (device_id,pid,caption) VALUES (?,1,?)"),
                           {device, caption}));
        captions.insert(dataModule.lastInsertId().toInt(), caption);
    }
    // QHash order is unspecified; these ids only spread records over the tags.
    const QList<int> tagIds = captions.keys();

    // 60 records whose times, values and statuses do not follow their ids,
    // with ties in every column; one refers to a tag that has no row.
    struct Stored
    {
        int id;
        QDateTime time;
        int tag;
        double value;
        int status;
        int address;
    };
    QVector<Stored> stored;
    for (int i = 0; i < 60; ++i) {
        // Day 1+(7i mod 10), hour 5i mod 24, e.g. i 3 gives March 2 at 15:00; 60 records over far
        // fewer distinct times forces ties.
        const QDateTime time(QDate(2022, 3, 1 + (i * 7) % 10), QTime((i * 5) % 24, 0));
        // Tag 999 has no row, so its caption subquery yields NULL.
        const int tag = i == 13 ? 999 : tagIds[i % tagIds.size()];
        // Values run from -3 to 9 in steps of 1.5, e.g. i 1 gives (11 mod 9)·1.5−3 = 0.
        const double value = ((i * 11) % 9) * 1.5 - 3;
        const int status = (i * 2) % 3;
        // e.g. i 0 gives 240 mod 50 = 40; repeats give ties.
        const int address = (60 - i) * 4 % 50;
        QVERIFY(dataModule.SqlExec(
            QStringLiteral("INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,cloud_trycount,"
                           "memory_address) VALUES (?,?,?,1,?,?,0,?)"),
            {time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), device, tag, value, status, address}));
        stored.append({dataModule.lastInsertId().toInt(), time, tag, value, status, address});
    }

    // Each entry pairs a sortable column with the value it orders by in C++; the Tag key is the
    // caption or a null variant for an unknown tag.
    const struct
    {
        DataPresentation::Column column;
        std::function<QVariant(const Stored &)> key;
    } columns[] = {
        {DataPresentation::Id, [](const Stored &s) { return QVariant(s.id); }},
        {DataPresentation::Date, [](const Stored &s) { return QVariant(s.time); }},
        {DataPresentation::Tag,
         [&](const Stored &s) { return captions.contains(s.tag) ? QVariant(captions[s.tag]) : QVariant(); }},
        {DataPresentation::Value, [](const Stored &s) { return QVariant(s.value); }},
        {DataPresentation::Cloud, [](const Stored &s) { return QVariant(s.status); }},
        {DataPresentation::MemoryAddress, [](const Stored &s) { return QVariant(s.address); }},
    };
    for (const auto &column : columns) {
        for (const bool ascending : {true, false}) {
            for (const int limit : {0, 7}) {
                // NULL first going up and last going down, as both engines order it.
                QVector<Stored> expected = stored;
                // The comparator settles every tie itself, so the result does not depend on the
                // stable sort's input order.
                std::stable_sort(expected.begin(), expected.end(), [&](const Stored &a, const Stored &b) {
                    const QVariant ka = column.key(a), kb = column.key(b);
                    // A null key counts as below any other value, which puts it first upward and
                    // last downward.
                    const QPartialOrdering order = ka.isNull() || kb.isNull()
                                                       ? (ka.isNull() == kb.isNull() ? QPartialOrdering::Equivalent
                                                          : ka.isNull()              ? QPartialOrdering::Less
                                                                                     : QPartialOrdering::Greater)
                                                       : QVariant::compare(ka, kb);
                    if (order != QPartialOrdering::Equivalent)
                        return ascending ? order == QPartialOrdering::Less : order == QPartialOrdering::Greater;
                    // Ties: newest reading first, then the highest id.
                    if (a.time != b.time)
                        return a.time > b.time;
                    return a.id > b.id;
                });
                // 7 is below 60, so the resize only ever shortens.
                if (limit > 0)
                    expected.resize(limit);
                QVector<int> expectedIds;
                for (const Stored &s : expected)
                    expectedIds << s.id;

                // Default filter apart from sort column, direction and limit, so every record is a
                // candidate.
                DataViewFilter filter;
                filter.sortColumn = column.column;
                filter.ascending = ascending;
                filter.limit = limit;
                QSqlQuery view(dataModule.database());
                QVERIFY2(view.exec(BuildDataViewSql(filter, dataModule)), qPrintable(view.lastError().text()));
                QVector<int> got;
                while (view.next())
                    got << view.value(QStringLiteral("id")).toInt();
                QVERIFY2(got == expectedIds,
                         qPrintable(QStringLiteral("%1 %2, limit %3")
                                        .arg(DataPresentation::caption(column.column),
                                             ascending ? QStringLiteral("up") : QStringLiteral("down"))
                                        .arg(limit)));
            }
        }
    }
    QVERIFY(v.host.messages.isEmpty());
}

// What each engine gives back for a stored value, as every presentation of
// the view (grid, its export, the command-line export) turns it into a cell.
void TestDbDataView::cells_data()
{
    // Each row names a column, the raw value stored in it and the cell expected back, for each
    // engine.
    DbEngines::addColumn();
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("cell");

    const QVariant none;
    // Expected date cells are UTC date-times holding the stored wall-clock time.
    const QDateTime morning(QDate(2026, 12, 3), QTime(8, 30, 15), Qt::UTC);
    const QDateTime midnight(QDate(2026, 12, 2), QTime(0, 0), Qt::UTC);
    struct Case
    {
        const char *name;
        DataPresentation::Column column;
        QVariant stored;
        QVariant cell;
    };
    const Case cases[] = {
        {"not sent", DataPresentation::Cloud, 0, QStringLiteral("Gönderilmedi")},
        {"sent", DataPresentation::Cloud, 1, QStringLiteral("Gönderildi")},
        {"given up", DataPresentation::Cloud, 2, QStringLiteral("Hata! Gönderilemedi")},
        {"status NULL counts as not sent", DataPresentation::Cloud, none, QStringLiteral("Gönderilmedi")},
        {"unknown status shows nothing", DataPresentation::Cloud, 7, QString()},
        {"value", DataPresentation::Value, -4.25, -4.25},
        {"value NULL is an empty cell", DataPresentation::Value, none, none},
        {"memory address", DataPresentation::MemoryAddress, 65535, 65535.0},
        {"time of day", DataPresentation::Date, QStringLiteral("2026-12-03 08:30:15"), morning},
        {"midnight", DataPresentation::Date, QStringLiteral("2026-12-02 00:00:00"), midnight},
        {"time NULL is an empty cell", DataPresentation::Date, none, none},
    };
    // Every case runs on both engines under the same case name.
    for (const DbEngines::Engine engine : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        for (const Case &c : cases)
            DbEngines::newRow(engine, QString::fromUtf8(c.name)) << int(c.column) << c.stored << c.cell;
    }
}

void TestDbDataView::cells()
{
    QFETCH(int, column);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, cell);
    ViewDatabase v;
    DBENGINES_REQUIRE(v.db);
    QVERIFY(v.connect());
    DataModule &dataModule = v.dataModule;

    QVERIFY(dataModule.SqlExec(QStringLiteral("INSERT INTO device (serino,caption,cloud_key) VALUES ('A','a','K')")));
    const int device = dataModule.lastInsertId().toInt();
    // One record with fixed values; the column under test is then overwritten with the case's
    // value, NULL included.
    QVERIFY(dataModule.SqlExec(QStringLiteral("INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,"
                                      "cloud_trycount,memory_address) VALUES (?,?,1,1,1.5,0,0,8)"),
                       {QStringLiteral("2026-12-01 10:00:00"), device}));
    const QString field = DataPresentation::field(column);
    // The field name from DataPresentation is placed in the statement text; the value itself is
    // bound.
    QVERIFY(dataModule.SqlExec(QStringLiteral("UPDATE data SET %1=?").arg(field), {stored}));

    DataViewFilter all;
    QSqlQuery view(dataModule.database());
    view.setForwardOnly(true);
    // The default filter with a single stored record gives exactly that record first.
    QVERIFY2(view.exec(BuildDataViewSql(all, dataModule)), qPrintable(view.lastError().text()));
    QVERIFY(view.next());
    const QVariant got = DataPresentation::cellValue(column, view.value(field));
    // Nullness is compared on its own, then type and value, so an int where a double is expected
    // fails.
    QCOMPARE(got.isNull(), cell.isNull());
    if (!cell.isNull()) {
        QCOMPARE(got.metaType(), cell.metaType());
        QCOMPARE(got, cell);
    }
    QVERIFY(v.host.messages.isEmpty());
}

void TestDbDataView::captionsOfEachRowsOwnDevice_data()
{
    DbEngines::addColumn();
    DbEngines::newRow(DbEngines::Sqlite);
    DbEngines::newRow(DbEngines::MariaDb);
}

// Three loggers store a record at the same time with the same value: the
// device and tag captions are all that tells the rows apart. A tag id is
// looked up among the row's own device's tags only, and only a view that can
// hold several devices asks for the Device column.
void TestDbDataView::captionsOfEachRowsOwnDevice()
{
    ViewDatabase v;
    DBENGINES_REQUIRE(v.db);
    QVERIFY(v.connect());
    DataModule &dataModule = v.dataModule;
    DataViewFilter all;
    all.limit = 0;
    // Gets id 1 in the fresh database; the literal device ids in the inserts below rely on this
    // numbering.
    QVERIFY(dataModule.SqlExec(QStringLiteral("INSERT INTO device (serino,caption) VALUES ('S1','Kazan')")));
    // With only one device stored, even an unfiltered view does not span devices.
    QVERIFY2(!ViewSpansDevices(all, dataModule), "one device stored");
    // Devices Depo and Su get ids 2 and 3; tags Seviye, Sicaklik, Basinc get ids 1, 2, 3 on
    // devices 3, 1, 2.
    for (const char *sql : {"INSERT INTO device (serino,caption) VALUES ('S2','Depo')",
                            "INSERT INTO device (serino,caption) VALUES ('S3','Su')",
                            // Each device's tag number 1 under its own caption; the tag
                            // ids do not follow the devices.
                            "INSERT INTO tags (device_id,pid,caption) VALUES (3,1,'Seviye')",
                            "INSERT INTO tags (device_id,pid,caption) VALUES (1,1,'Sicaklik')",
                            "INSERT INTO tags (device_id,pid,caption) VALUES (2,1,'Basinc')"})
        QVERIFY(dataModule.SqlExec(QString::fromLatin1(sql)));
    const struct
    {
        int device, tag;
    } records[] = {{1, 2}, {2, 3}, {3, 1}, {3, 2}}; // the last: a tag id of another device
    for (const auto &r : records)
        QVERIFY(dataModule.SqlExec(
            QStringLiteral("INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,cloud_trycount,"
                           "memory_address) VALUES ('2024-03-05 10:00:00',?,?,1,5.5,0,0,0)"),
            {r.device, r.tag}));

    QSqlQuery view(dataModule.database());
    QVERIFY2(view.exec(BuildDataViewSql(all, dataModule)), qPrintable(view.lastError().text()));
    QStringList got;
    while (view.next())
        got << view.value(DataPresentation::field(DataPresentation::Device)).toString() + QLatin1Char('/') +
                   view.value(DataPresentation::tagCaptionField()).toString();
    // All times are equal, so the default order is by highest id: 4, 3, 2, 1.
    QCOMPARE(got, QStringList({"Su/", "Su/Seviye", "Depo/Basinc", "Kazan/Sicaklik"}));

    DataViewFilter byDevice = all;
    byDevice.sortColumn = DataPresentation::Device;
    QVERIFY2(view.exec(BuildDataViewSql(byDevice, dataModule)), qPrintable(view.lastError().text()));
    QVector<int> ids;
    while (view.next())
        ids << view.value(QStringLiteral("id")).toInt();
    // Sorting by device caption ascending, with the two Su records ordered by highest id.
    QCOMPARE(ids, QVector<int>({2, 1, 4, 3})); // Depo, Kazan, Su (newest first)

    // Three devices are stored now, so the unfiltered view spans them, while a device or tag
    // filter narrows it to one.
    QVERIFY(ViewSpansDevices(all, dataModule));
    DataViewFilter one = all;
    one.deviceId = 2;
    QVERIFY(!ViewSpansDevices(one, dataModule));
    DataViewFilter tag = all;
    tag.tagId = 3;
    QVERIFY2(!ViewSpansDevices(tag, dataModule), "a tag belongs to one device");
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestDbDataView)
#include "test_db_dataview.moc"
