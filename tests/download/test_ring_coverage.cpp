/*
 * Checks the arithmetic of RingCoverage through table-driven Qt tests, each fed by its own `_data`
 * table: the slots between two ring positions, when new records pass 80 % of the ring, and how
 * long the logger takes to fill half the ring at the observed rate, with the text for that
 * interval.
 */
#include "download/RingCoverage.h"

#include <QtTest>

// The ring arithmetic behind the warnings of a download: records logged
// since a known slot, the 80 % threshold, and the suggested interval.
class TestRingCoverage : public QObject
{
    Q_OBJECT

private slots:
    void distance_data();
    void distance();
    void nearlyFull_data();
    void nearlyFull();
    void suggestedInterval_data();
    void suggestedInterval();
};

// Each row gives `from` and `latest` as slot numbers and the records between them. When `latest`
// is behind `from`, the count wraps past the top, so 90 to 5 in 100 slots gives 5 − 90 + 100 = 15.
void TestRingCoverage::distance_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("latest");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("same slot") << 40 << 40 << 100 << qint64(0);
    QTest::newRow("ahead") << 40 << 55 << 100 << qint64(15);
    QTest::newRow("wrapped past the top") << 90 << 5 << 100 << qint64(15);
    QTest::newRow("one short of a full turn") << 6 << 5 << 100 << qint64(99);
    // With one slot, or with no slots at all, nothing can lie between two positions, so the count
    // is 0.
    QTest::newRow("capacity 1") << 0 << 0 << 1 << qint64(0);
    QTest::newRow("no capacity") << 3 << 7 << 0 << qint64(0);
    // Slot 2147483646 to slot 0 in a ring of 2147483647 gives 0 − 2147483646 + 2147483647 = 1,
    // with the ring at the largest int capacity.
    QTest::newRow("largest ring") << 2147483646 << 0 << 2147483647 << qint64(1);
}

void TestRingCoverage::distance()
{
    QFETCH(int, from);
    QFETCH(int, latest);
    QFETCH(int, capacity);
    QFETCH(qint64, expected);
    QCOMPARE(RingCoverage::distance(from, latest, capacity), expected);
}

// The threshold is strictly above 80 %: 800 of 1000 and 4 of 5 sit exactly on it and give false,
// while 801 of 1000 gives true.
void TestRingCoverage::nearlyFull_data()
{
    QTest::addColumn<qint64>("newRecords");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<bool>("expected");
    QTest::newRow("exactly 80 %") << qint64(800) << 1000 << false;
    QTest::newRow("one more") << qint64(801) << 1000 << true;
    QTest::newRow("half") << qint64(500) << 1000 << false;
    QTest::newRow("more than the ring") << qint64(2500) << 1000 << true;
    // A one-slot ring is over the threshold with a single record, since 1 of 1 is 100 %.
    QTest::newRow("capacity 1, one record") << qint64(1) << 1 << true;
    QTest::newRow("capacity 1, none") << qint64(0) << 1 << false;
    QTest::newRow("exactly 80 % of 5") << qint64(4) << 5 << false;
    // With zero capacity the ring is never reported as nearly full, however many records are
    // counted.
    QTest::newRow("no capacity") << qint64(10) << 0 << false;
    QTest::newRow("largest ring, all of it") << qint64(2147483647) << 2147483647 << true;
}

void TestRingCoverage::nearlyFull()
{
    QFETCH(qint64, newRecords);
    QFETCH(int, capacity);
    QFETCH(bool, expected);
    QCOMPARE(RingCoverage::nearlyFull(newRecords, capacity), expected);
}

// The expected seconds are the time to fill half the capacity at the observed rate. Above an hour
// they are cut to whole hours; below an hour they are cut to whole minutes, with at least one
// minute.
void TestRingCoverage::suggestedInterval_data()
{
    QTest::addColumn<qint64>("newRecords");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // 900 records in 9 hours into 1000 slots: 500 slots in 5 hours.
    QTest::newRow("whole hours") << qint64(900) << qint64(9 * 3600) << 1000 << qint64(5 * 3600) << "5 hours";
    // 900 records in 9 hours 50 minutes: 500 in 5 h 27 min 46 s, down to 5 hours.
    QTest::newRow("hours rounded down")
        << qint64(900) << qint64(9 * 3600 + 50 * 60) << 1000 << qint64(5 * 3600) << "5 hours";
    // 900 records in 90 minutes: 500 in 50 minutes.
    QTest::newRow("minutes") << qint64(900) << qint64(90 * 60) << 1000 << qint64(50 * 60) << "50 minutes";
    // 100 records in 7200 s is 50 an hour, so 50 slots, half of 100, take 3600 s, which reads "1
    // hour".
    QTest::newRow("one hour") << qint64(100) << qint64(7200) << 100 << qint64(3600) << "1 hour";
    // 59 min 59 s stays below the hour: whole minutes.
    QTest::newRow("just under an hour")
        << qint64(1000) << qint64(7199) << 1000 << qint64(59 * 60) << "59 minutes";
    // 1000 records in 60 s fill 500 slots in 30 s, and that is raised to the one-minute minimum of
    // 60 s.
    QTest::newRow("faster than a minute") << qint64(1000) << qint64(60) << 1000 << qint64(60) << "1 minute";
    // One record in 600 s fills half a slot in 300 s, which is 5 minutes.
    QTest::newRow("capacity 1") << qint64(1) << qint64(600) << 1 << qint64(300) << "5 minutes";
    // Zero or negative elapsed time, or no new records, give 0 seconds with no text.
    QTest::newRow("zero elapsed time") << qint64(900) << qint64(0) << 1000 << qint64(0) << "";
    QTest::newRow("clock went back") << qint64(900) << qint64(-60) << 1000 << qint64(0) << "";
    QTest::newRow("nothing new") << qint64(0) << qint64(3600) << 1000 << qint64(0) << "";
    // The largest ring over the 250 years a time stamp can span: capacity
    // times seconds passes 2^63.
    QTest::newRow("no overflow") << qint64(2000000000) << qint64(7884000000) << 2147483647
                                 << qint64(4232689200) << "1175747 hours";
}

void TestRingCoverage::suggestedInterval()
{
    QFETCH(qint64, newRecords);
    QFETCH(qint64, elapsed);
    QFETCH(int, capacity);
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    // The text is checked only for rows that expect a text; the rows that expect 0 seconds leave
    // it empty and skip it.
    QCOMPARE(RingCoverage::suggestedIntervalSeconds(newRecords, elapsed, capacity), seconds);
    if (!text.isEmpty())
        QCOMPARE(RingCoverage::intervalText(seconds), text);
}

QTEST_GUILESS_MAIN(TestRingCoverage)
#include "test_ring_coverage.moc"
