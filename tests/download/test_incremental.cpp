// Downloads that end on the marker of the last complete one: whatever
// happened in between (new records, a stopped download, records lost on the
// line, the ring written over, the memory cleared, another logger, records
// the logger sent to the cloud), the database must end up holding exactly
// what full reads would have stored, while reading as few records as it can.
#include "DownloadRun.h"

#include "download/DownloadState.h"

#include <QMap>
#include <QSqlError>
#include <QtTest>

#include <functional>

using DbEngines::MariaDb;
using DbEngines::Sqlite;

namespace {

// The logger's ring as the test writes it: records logged one a minute, the
// record of sequence number n always the same wherever it lands.
struct Ring
{
    struct Slot
    {
        int pid = 0;
        QDateTime time;
        QString value;
        bool sent = false;
    };

    explicit Ring(int capacity)
        : capacity(capacity)
    {}

    void log(int count, int sentEvery = 0)
    {
        for (int k = 0; k < count; ++k) {
            Slot s;
            s.pid = sequence % 30 + 1;
            s.time = clock;
            s.value = QString::number((qint64(sequence) * 7919 % 2000001 - 1000000) / 10000.0, 'f', 4);
            s.sent = sentEvery > 0 && sequence % sentEvery == sentEvery - 1;
            memory[next] = s;
            latest = next;
            next = (next + 1) % capacity;
            clock = clock.addSecs(60);
            ++sequence;
        }
    }
    // Emptied; new records are logged from address 0 again.
    void clear()
    {
        memory.clear();
        next = 0;
        latest = 0;
    }
    // The memory emptied, then `count` records logged, one of which lands
    // where the marker stood and is that very record: the logger's clock was
    // set back, say.
    void clearWithLookAlike(int count, int address)
    {
        const Slot lookAlike = memory.value(address);
        clear();
        log(count);
        memory[address] = lookAlike;
    }
    // The logger passed the newest `count` records to the cloud itself.
    void sendNewest(int count)
    {
        for (int a = latest, k = 0; k < count; ++k, a = (a + capacity - 1) % capacity)
            if (memory.contains(a))
                memory[a].sent = true;
    }

    QStringList simulatorArgs(const QString &csvPath) const
    {
        QFile f(csvPath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        for (auto it = memory.cbegin(); it != memory.cend(); ++it)
            f.write(QStringLiteral("%1,%2,%3,%4,%5\n")
                        .arg(it.key())
                        .arg(it->pid)
                        .arg(it->time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), it->value)
                        .arg(it->sent ? 1 : 0)
                        .toLatin1());
        return {
            "--csv", csvPath, "--capacity", QString::number(capacity), "--latest", QString::number(latest)};
    }

    int capacity;
    int latest = 0;
    int next = 0;
    int sequence = 0;
    QDateTime clock{QDate(2024, 3, 1), QTime(8, 0)};
    QMap<int, Slot> memory;
};

// One download of a scenario: what changes in the logger before it, and
// what happens on the way.
struct Step
{
    Step(std::function<void(Ring &)> change = {}, QStringList faults = {}, int stopAfter = 0,
         bool skipSent = false, QString serial = QStringLiteral("SIM0001"))
        : change(std::move(change))
        , faults(std::move(faults))
        , stopAfter(stopAfter)
        , skipSent(skipSent)
        , serial(std::move(serial))
    {}

    std::function<void(Ring &)> change;
    QStringList faults; // simulator switches for this download only
    int stopAfter;      // the user presses Stop after this many record lines
    bool skipSent;
    QString serial;
};

struct Played
{
    QStringList rows;  // every stored record with its device's serial number, sorted
    int lastReads = 0; // record reads the last download asked of the logger
    bool reachedMarker = false;
    QString gap;
    QString advice;
    DownloadState state; // of the last download's device
    QStringList lines;   // the last download's log
};

Played play(DbEngines::Engine engine, int capacity, const QVector<Step> &steps, bool fullRead)
{
    Played p;
    DownloadRun run(engine);
    if (!run.db.ready() || !run.connect())
        return p;
    WriteIni(QStringLiteral("SETTINGS"), QStringLiteral("fullread"),
             fullRead ? QStringLiteral("1") : QStringLiteral("0"));
    Ring ring(capacity);
    const QString stats = run.config.file(QStringLiteral("reads"));
    for (const Step &step : steps) {
        if (step.change)
            step.change(ring);
        QFile::remove(stats);
        if (!run.startLogger(ring.simulatorArgs(run.config.file(QStringLiteral("ring.csv"))) + step.faults +
                                 QStringList{"--stats", stats, "--serial", step.serial},
                             QStringLiteral("VR30"), 500))
            return p;
        run.setSkipSent(step.skipSent);
        int recordLines = 0;
        run.host.onLine = [&](const QString &line) {
            if (step.stopAfter > 0 && line.contains(QStringLiteral(": PID:")) &&
                ++recordLines == step.stopAfter)
                run.stop();
        };
        run.start();
        run.sim->stop();
    }
    QFile f(stats);
    p.lastReads = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : -1;
    p.reachedMarker = run.download->reachedMarker();
    p.gap = run.download->gapText();
    p.advice = run.download->frequencyAdvice();
    p.lines = run.host.lines;
    DownloadStateStore(*run.dataModule).load(run.download->deviceId(), &p.state);
    QSqlQuery q(run.db.check());
    q.exec(QStringLiteral("SELECT device.serino, data.pid, data.data_time, data.data, data.status_cloud, "
                          "data.memory_address FROM data JOIN device ON device.id=data.device_id"));
    while (q.next())
        p.rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                      .arg(q.value(0).toString())
                      .arg(q.value(1).toInt())
                      .arg(DateText::fromDatabase(q.value(2)).toString(Qt::ISODate))
                      .arg(q.value(3).toDouble(), 0, 'f', 4)
                      .arg(q.value(4).toInt())
                      .arg(q.value(5).toInt());
    p.rows.sort();
    return p;
}

} // namespace

Q_DECLARE_METATYPE(QVector<Step>)

class TestIncremental : public QObject
{
    Q_OBJECT

private slots:
    void sameAsFullRead_data();
    void sameAsFullRead();
    void markerNeedsItsRecord();
    void markerFromAnOlderDatabase_data();
    void markerFromAnOlderDatabase();
};

void TestIncremental::sameAsFullRead_data()
{
    DbEngines::addColumn();
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QVector<Step>>("steps");
    QTest::addColumn<int>("reads"); // record reads of the last download, -1: not checked
    QTest::addColumn<bool>("reachedMarker");
    QTest::addColumn<bool>("gap");
    QTest::addColumn<int>("advised"); // records the advice to download more often names; 0: no advice

    const auto log = [](int n, int sentEvery = 0) { return [=](Ring &r) { r.log(n, sentEvery); }; };
    for (const auto engine : {Sqlite, MariaDb}) {
        // 10 new records and the marker: 11 reads.
        DbEngines::newRow(engine, QStringLiteral("new records"))
            << 1000 << QVector<Step>{{log(100)}, {log(10)}} << 12 << true << false << 0;
        DbEngines::newRow(engine, QStringLiteral("nothing new"))
            << 1000 << QVector<Step>{{log(100)}, {}} << 2 << true << false << 0;
    }
    // Stopped halfway through the new records: the marker stays, and the next
    // download reads down to it, past the records the stopped one stored.
    DbEngines::newRow(Sqlite, QStringLiteral("last download stopped"))
        << 1000 << QVector<Step>{{log(100)}, {log(50), {}, 20}, {log(10)}} << 62 << true << false << 0;
    // A reply lost and the read pointer not put back: one record never
    // arrived, so that download may not move the marker.
    DbEngines::newRow(Sqlite, QStringLiteral("record lost on the line"))
        << 1000
        << QVector<Step>{{log(100)},
                         {log(40), {"--lost-reads", "5,17", "--silent-pointer-writes", "2-1000"}},
                         {log(10)}}
        << 52 << true << false << 0;
    // More records than the ring holds since the last download.
    DbEngines::newRow(Sqlite, QStringLiteral("ring written over"))
        << 100 << QVector<Step>{{log(80)}, {log(150)}} << 101 << false << true << 150;
    // Nearly a whole ring, not quite: nothing lost, but a warning.
    DbEngines::newRow(Sqlite, QStringLiteral("ring nearly full"))
        << 100 << QVector<Step>{{log(50)}, {log(90)}} << 92 << true << false << 90;
    // Whatever was logged between the marker and the clearing is gone: the
    // download cannot tell that from records written over, and warns.
    DbEngines::newRow(Sqlite, QStringLiteral("memory cleared and refilled"))
        << 200 << QVector<Step>{{log(100)}, {[](Ring &r) {
                                    r.clear();
                                    r.log(120);
                                }}}
        << 121 << false << true << 0;
    DbEngines::newRow(Sqlite, QStringLiteral("another logger with the same name"))
        << 1000 << QVector<Step>{{log(100)}, {log(10), {}, 0, false, QStringLiteral("SIM0002")}} << 111
        << false << false << 0;
    // The same serial number on a logger with other records at the marker's address.
    DbEngines::newRow(Sqlite, QStringLiteral("replaced logger, same serial"))
        << 1000 << QVector<Step>{{log(100)}, {[](Ring &r) {
                                     r.clock = r.clock.addDays(-30);
                                     r.clear();
                                     r.log(100);
                                 }}}
        << 101 << false << false << 0;
    // The filter on; the logger then sent the marker and others itself.
    DbEngines::newRow(Sqlite, QStringLiteral("records sent by the logger in between"))
        << 1000
        << QVector<Step>{{log(100, 3), {}, 0, true},
                         {[](Ring &r) {
                              r.sendNewest(20);
                              r.log(10, 3);
                          },
                          {},
                          0,
                          true}}
        << -1 << false << false << 0;
    DbEngines::newRow(Sqlite, QStringLiteral("filter on, marker still unsent"))
        << 1000 << QVector<Step>{{log(100, 3), {}, 0, true}, {log(10, 3), {}, 0, true}} << 9 << true
        << false << 0;
    // The last download skipped sent records; this one wants them all.
    DbEngines::newRow(Sqlite, QStringLiteral("filter turned off"))
        << 1000 << QVector<Step>{{log(100, 3), {}, 0, true}, {log(10, 3), {}, 0, false}} << 111 << false
        << false << 0;

    // The marker's record alone is no proof: the record after it must be as
    // it was too, or still stored as read now.
    for (const auto engine : {Sqlite, MariaDb})
        DbEngines::newRow(engine, QStringLiteral("cleared, the marker's record again in its slot"))
            << 1000 << QVector<Step>{{log(100)}, {[](Ring &r) { r.clearWithLookAlike(249, 99); }}} << 250
            << false << true << 0;
    // Nothing followed the marker then, nor does now: the end of the memory
    // is its confirmation.
    DbEngines::newRow(Sqlite, QStringLiteral("marker was the oldest record"))
        << 1000 << QVector<Step>{{log(1)}, {log(5)}} << 7 << true << false << 0;
    // The record after the marker sent since and skipped: the next one served
    // is stored as it stands, and that is enough.
    DbEngines::newRow(Sqlite, QStringLiteral("record after the marker sent by the logger"))
        << 1000
        << QVector<Step>{{log(100), {}, 0, true}, {[](Ring &r) {
                                                        r.memory[98].sent = true;
                                                        r.log(10);
                                                    },
                                                    {},
                                                    0,
                                                    true}}
        << 12 << true << false << 0;
    // Records logged count, not records served: sent ones skipped were
    // neither overwritten unread nor absent from the ring's filling.
    DbEngines::newRow(Sqlite, QStringLiteral("whole ring sent, then 5 new"))
        << 100 << QVector<Step>{{log(100), {}, 0, true}, {[](Ring &r) {
                                                              r.sendNewest(100);
                                                              r.log(5);
                                                          },
                                                          {},
                                                          0,
                                                          true}}
        << -1 << false << false << 0;
    DbEngines::newRow(Sqlite, QStringLiteral("ring nearly full, half of it sent"))
        << 100 << QVector<Step>{{log(50), {}, 0, true}, {log(90, 2), {}, 0, true}} << 47 << true << false
        << 90;
    // The pointer went back without the ring coming round: 40 logged since
    // the memory was cleared, not 170.
    DbEngines::newRow(Sqlite, QStringLiteral("memory cleared, 40 logged"))
        << 200 << QVector<Step>{{log(70)}, {[](Ring &r) {
                                   r.clear();
                                   r.log(40);
                               }}}
        << 41 << false << true << 0;
}

void TestIncremental::sameAsFullRead()
{
    QFETCH(int, capacity);
    QFETCH(QVector<Step>, steps);
    QFETCH(int, reads);
    QFETCH(bool, reachedMarker);
    QFETCH(bool, gap);
    QFETCH(int, advised);
    {
        DbEngines::TestDatabase probe(DbEngines::currentEngine());
        DBENGINES_REQUIRE(probe);
    }
    const Played full = play(DbEngines::currentEngine(), capacity, steps, true);
    const Played incremental = play(DbEngines::currentEngine(), capacity, steps, false);
    QVERIFY(!full.rows.isEmpty());
    QCOMPARE(incremental.rows, full.rows);
    if (reads >= 0)
        QCOMPARE(incremental.lastReads, reads);
    QVERIFY(incremental.lastReads <= full.lastReads);
    QCOMPARE(incremental.reachedMarker, reachedMarker);
    // A full read warns as the incremental one does.
    for (const Played *p : {&incremental, &full}) {
        QVERIFY2(p->gap.isEmpty() != gap, qPrintable(p->gap));
        QCOMPARE(p->state.lastGap, p->gap);
        const QString count = QStringLiteral(": %1 records were logged since the last download").arg(advised);
        QVERIFY2(advised > 0 ? p->advice.contains(count) : p->advice.isEmpty(), qPrintable(p->advice));
    }
    QVERIFY(incremental.state.marker.valid);
    QVERIFY(incremental.state.lastSuccess.isValid());
    if (reachedMarker)
        QVERIFY(incremental.state.lastOutcome.startsWith("Reached records downloaded on "));
}

// The marker's record deleted from the database: the next download cannot
// rely on the records older than it and reads the whole memory.
void TestIncremental::markerNeedsItsRecord()
{
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    Ring ring(1000);
    ring.log(100);
    const QString stats = run.config.file(QStringLiteral("reads"));
    const QStringList args =
        ring.simulatorArgs(run.config.file(QStringLiteral("ring.csv"))) + QStringList{"--stats", stats};
    QVERIFY(run.startLogger(args, QStringLiteral("VR30"), 500));
    run.start();
    QCOMPARE(run.count("SELECT COUNT(*) FROM data"), 100);
    // Nothing new: one read, and the status bar says where it stopped rather
    // than keeping "Reading data..." after the end.
    QVERIFY(run.startLogger(args, QStringLiteral("VR30"), 500));
    run.start();
    QVERIFY(run.download->reachedMarker());
    QVERIFY(run.host.statusTexts.last().startsWith("Reached records downloaded on "));
    QSqlQuery(run.db.check()).exec(QStringLiteral("DELETE FROM data"));

    QVERIFY(run.startLogger(args, QStringLiteral("VR30"), 500));
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    QVERIFY(!run.download->reachedMarker());
    QCOMPARE(run.count("SELECT COUNT(*) FROM data"), 100);
    QVERIFY(run.host.hasLine("Reading the whole memory",
                             "the last record downloaded is no longer in the database"));
    QFile f(stats);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll().trimmed().toInt(), 101);
}

void TestIncremental::markerFromAnOlderDatabase_data()
{
    DbEngines::addColumn();
    DbEngines::newRow(Sqlite);
    DbEngines::newRow(MariaDb);
}

// A download_state made before the record after the marker was kept: the
// start adds its columns, and a marker without that record is confirmed by
// the database alone.
void TestIncremental::markerFromAnOlderDatabase()
{
    DownloadRun run(DbEngines::currentEngine());
    DBENGINES_REQUIRE(run.db);
    const bool sqlite = DbEngines::currentEngine() == Sqlite;
    const QString integer = sqlite ? QStringLiteral("INTEGER") : QStringLiteral("INT");
    const QString text = sqlite ? QStringLiteral("TEXT") : QStringLiteral("VARCHAR(255)");
    QSqlQuery old(run.db.check());
    QVERIFY2(old.exec(QStringLiteral("CREATE TABLE download_state (device_id %1 NOT NULL PRIMARY KEY, "
                                     "marker_address %1, marker_pid %1, marker_time %2, marker_value %2, "
                                     "marker_latest %1, marker_capacity %1, marker_filter %1, last_run %2, "
                                     "last_outcome %2, last_success %2, last_gap %2)")
                          .arg(integer, text)),
             qPrintable(old.lastError().text()));
    QVERIFY(run.connect());
    Ring ring(1000);
    ring.log(100);
    const QString stats = run.config.file(QStringLiteral("reads"));
    const auto download = [&] {
        const QStringList args =
            ring.simulatorArgs(run.config.file(QStringLiteral("ring.csv"))) + QStringList{"--stats", stats};
        // A long time-out: a retry on a busy machine would be one read more.
        if (run.startLogger(args, QStringLiteral("VR30"), 3000))
            run.start();
        QFile f(stats);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : -1;
    };
    download();
    QCOMPARE(run.count("SELECT COUNT(*) FROM data"), 100);
    QCOMPARE(run.count("SELECT COUNT(*) FROM download_state WHERE marker_next_pid=9 AND marker_next_address=98"), 1);
    QVERIFY(QSqlQuery(run.db.check())
                .exec(QStringLiteral("UPDATE download_state SET marker_next_address=NULL, marker_next_pid=NULL, "
                                     "marker_next_time=NULL, marker_next_value=NULL")));

    ring.log(10);
    QCOMPARE(download(), 12);
    QVERIFY(run.download->reachedMarker());
    QCOMPARE(run.count("SELECT COUNT(*) FROM data"), 110);
    QCOMPARE(run.count("SELECT COUNT(*) FROM download_state WHERE marker_next_address=108"), 1);
}

QTEST_GUILESS_MAIN(TestIncremental)
#include "test_incremental.moc"
