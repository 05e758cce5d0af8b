/*
 * Runs whole downloads through DownloadRun against the logger simulator and checks what each one
 * leaves behind: the rows in tables device, tags and data, the lines, status texts, progress
 * positions and toolbar states the recording host was given, and the outcome, counts and failure
 * texts of the Download. Most tests connect the data module first, then start the simulator with
 * arguments that shape its memory or its faults, call start once or more, and compare against the
 * simulator's dump of what it served. The rows of fullDownload and tagNumbers run on both database
 * engines; the other tests use SQLite only. Stop is exercised through timers and the host's onLine
 * hook, which fire while start is still running.
 */
#include "DownloadRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QtTest>

#include <cmath>

using DbEngines::MariaDb;
using DbEngines::Sqlite;

namespace {

// The records a download is expected to store from what the simulator served
// (newest first): all of them, or only those not yet sent when the logger skips those.
QVector<LoggerSimulator::Row> expectedRows(const QVector<LoggerSimulator::Row> &served, bool skipSent)
{
    // The served order is kept, so the i-th kept row lines up with the i-th stored row read back
    // by id. Example: sent flags F, T, F with skipSent true give two rows; with skipSent false,
    // all three.
    QVector<LoggerSimulator::Row> rows;
    for (const auto &r : served)
        if (!(skipSent && r.sent))
            rows.append(r);
    return rows;
}

// Example: served 1.23456 is stored as 1.2346, a difference of 0.00004, inside the half-unit of
// the fourth decimal; the 1e-9 absorbs binary rounding at that edge.
bool sameValue(double stored, double served)
{
    // The stored value is the served float rounded to 4 decimals.
    return std::fabs(stored - served) <= 0.00005 + 1e-9;
}

} // namespace

// Each slot pairs with a _data slot where a table of rows is needed; tests build their own
// DownloadRun, so no state passes between them.
class TestDownload : public QObject
{
    Q_OBJECT

private slots:
    void fullDownload_data();
    void fullDownload();
    void tagNumbers_data();
    void tagNumbers();
    void recordsFromCsv();
    void capacity_data();
    void capacity();
    void lineFaults_data();
    void lineFaults();
    void corruptedRecords();
    void failureRows_data();
    void failureRows();
    void readingDataError();
    void stopDuringIdentity();
    void stopDuringRecordLoop();
    void portOpenFailure();
    void deviceRowMissing();
    void settingsWriteFailsAfterPortOpened();
    void skippedAsSentIsCounted_data();
    void skippedAsSentIsCounted();
    void failureNamesTheLikelyCause_data();
    void failureNamesTheLikelyCause();
    void settingsSavedDuringARunReachTheNext();
};

// Three rows per engine: both models with the cloud filter on, and a VR30 with it off, where sent
// records are read and stored too.
void TestDownload::fullDownload_data()
{
    DbEngines::addColumn();
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("skipSent");
    for (const auto engine : {Sqlite, MariaDb}) {
        DbEngines::newRow(engine, QStringLiteral("VR30")) << "VR30" << true;
        DbEngines::newRow(engine, QStringLiteral("VR31")) << "VR31" << true;
        DbEngines::newRow(engine, QStringLiteral("VR30 all records")) << "VR30" << false;
    }
}

// Checks one download end to end, then a second full read of the same memory, which must store
// nothing new.
void TestDownload::fullDownload()
{
    QFETCH(QString, model);
    QFETCH(bool, skipSent);
    DownloadRun run(DbEngines::currentEngine());
    DBENGINES_REQUIRE(run.db);
    QVERIFY(run.connect());
    // 120 records fill addresses 119 down to 0 of a 1000-slot memory, every 4th marked sent; the
    // name's space is gone from the stored caption.
    QVERIFY(run.startLogger({"--model", model, "--records", "120", "--capacity", "1000", "--sent-every", "4",
                             "--name", "Kazan Dairesi", "--serial", "SN-4711"},
                            model));
    run.setSkipSent(skipSent);
    run.start();

    // The dump is read only after start returns, once the simulator has served everything this
    // download asked for.
    const auto expected = expectedRows(run.served(), skipSent);
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    // Read and saved both equal the expected count: with the filter on, sent records are never
    // read, so they are not counted as reads.
    QCOMPARE(run.download->readCount(), expected.size());
    QCOMPARE(run.download->savedCount(), expected.size());

    // The device and its tags.
    QCOMPARE(run.count("SELECT COUNT(*) FROM device"), 1);
    QCOMPARE(run.count("SELECT COUNT(*) FROM device WHERE serino='SN-4711' AND caption='KazanDairesi'"), 1);
    // count returns the first column of the first row, so with one device row this is its id.
    const int deviceId = run.count("SELECT id FROM device");
    // The model decides how many tag rows are made: 30 for a VR30, 110 for a VR31; the last one is
    // named Tag plus its number.
    const int tagCount = model == "VR30" ? 30 : 110;
    QCOMPARE(run.count("SELECT COUNT(*) FROM tags"), tagCount);
    QCOMPARE(
        run.count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE pid=%1 AND caption='Tag%1'").arg(tagCount)),
        1);
    QCOMPARE(run.host.shownDevices, QList<int>{deviceId});

    // Every record as served: value, time stamp, cloud status, address, tag.
    const auto stored = run.rows();
    QCOMPARE(stored.size(), expected.size());
    // Stored rows come back ordered by id, so this also checks that records were inserted in the
    // order they were read, newest first.
    for (int i = 0; i < stored.size(); ++i) {
        const auto &s = stored[i];
        const auto &e = expected[i];
        QCOMPARE(s.memoryAddress, e.address);
        QCOMPARE(s.pid, e.pid);
        QCOMPARE(s.time, e.time);
        QVERIFY2(sameValue(s.value, e.value), qPrintable(QString("%1 vs %2").arg(s.value).arg(e.value)));
        QCOMPARE(s.statusCloud, e.sent ? 1 : 0);
        QCOMPARE(s.deviceId, deviceId);
        // Each record's tag_id must be the id of the tag row with its pid; with one device each
        // pid has one row.
        QCOMPARE(s.tagId, run.count(QStringLiteral("SELECT id FROM tags WHERE pid=%1").arg(e.pid)));
    }

    // What the user saw.
    const QStringList order = {"Device Name",  "Serial Number",         "Tag",
                               "Capacity",     "Latest memory address", "Start of read address written",
                               "End of memory"};
    // The captions must appear in this order: each search starts where the previous caption was
    // found; mid(21) skips the columns before the caption.
    int at = 0;
    for (const QString &caption : order) {
        while (at < run.host.lines.size() && !run.host.lines[at].mid(21).startsWith(caption))
            ++at;
        QVERIFY2(at < run.host.lines.size(), qPrintable(caption));
    }
    QVERIFY(run.host.hasLine("Device Name", "KazanDairesi"));
    QVERIFY(run.host.hasLine("Tag", QStringLiteral("%1. Tag Name: Tag%1").arg(tagCount)));
    QCOMPARE(run.host.countCaption("Tag "), tagCount);
    QVERIFY(run.host.hasLine("Capacity", "1000"));
    // The newest of 120 records sits at address 119, the top of the filled range.
    QVERIFY(run.host.hasLine("Latest memory address", "119"));
    // The beginning-of-memory line appears exactly when the oldest record kept is the one at
    // address 0.
    QCOMPARE(run.host.hasLine("Reached to beginning of memory, scanning other memory locations...", ""),
             expected.last().address == 0);
    // Every record read gets one line starting with its address and PID.
    QCOMPARE(run.host.lines.filter(QRegularExpression("^\\d+: PID:\\d+ ")).size(), expected.size());
    QCOMPARE(run.host.statusTexts.first(), QStringLiteral("Connecting..."));
    QVERIFY(run.host.statusTexts.contains("Reading data..."));
    QVERIFY(run.host.statusTexts.contains("Read Count: 50 Saved Count: 50   (0 mn. 0 sc.)"));
    // Every 50 records, then once more with the counts the download ended with.
    const QStringList progress = run.host.statusTexts.filter("Read Count: ");
    // One progress text per 50 records plus one more for a remainder: 90 records give 1 + 1 = 2,
    // 120 give 2 + 1 = 3.
    QCOMPARE(progress.size(), expected.size() / 50 + (expected.size() % 50 != 0));
    QVERIFY2(progress.last().startsWith(
                 QStringLiteral("Read Count: %1 Saved Count: %1   (").arg(expected.size())),
             qPrintable(progress.last()));
    QCOMPARE(run.host.progressMaximum, 1000);
    // The first position is how many slots the 50th record lies below the latest address; with all
    // 120 records it is at 70, giving 49.
    QCOMPARE(run.host.progressPositions.first(), 119 - expected[49].address);
    QCOMPARE(run.host.progressPositions.last(), 0); // the download's end
    // The toolbar is switched to running once at the start and back once at the end.
    QCOMPARE(run.host.downloadRunning, (QList<bool>{true, false}));
    QVERIFY(!run.link.lineIsOpen());
    QVERIFY(!run.link.PortOpen());

    // A second full read stores nothing new and still updates the device.
    run.download->setFullRead(true);
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    QCOMPARE(run.download->readCount(), expected.size());
    QCOMPARE(run.download->savedCount(), 0);
    QCOMPARE(run.host.countCaption("This record is already exists in database"), expected.size());
    QCOMPARE(run.count("SELECT COUNT(*) FROM data"), expected.size());
    QCOMPARE(run.count("SELECT COUNT(*) FROM device"), 1);
    QCOMPARE(run.count("SELECT COUNT(*) FROM tags"), tagCount);
    QVERIFY(run.host.statusTexts.contains("Read Count: 50 Saved Count: 0   (0 mn. 0 sc.)"));
    QVERIFY(run.host.statusTexts.filter("Read Count: ")
                .last()
                .startsWith(QStringLiteral("Read Count: %1 Saved Count: 0   (").arg(expected.size())));
}

// Only the engine column: one row per engine.
void TestDownload::tagNumbers_data()
{
    DbEngines::addColumn();
    DbEngines::newRow(Sqlite);
    DbEngines::newRow(MariaDb);
}

void TestDownload::tagNumbers()
{
    DownloadRun run(DbEngines::currentEngine());
    DBENGINES_REQUIRE(run.db);
    QVERIFY(run.connect());
    // Newest first: 19 .. 6 are read; 15 has tag 40 (beyond a VR30's 30), 12 tag 200, 5 tag 0 (the end).
    const QStringList records = {"--records", "20", "--capacity", "100", "--pid", "15:40,12:200,5:0"};
    QVERIFY(run.startLogger(records));
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    // Of addresses 19 to 6 (14 reads), the tag-200 record at 12 is read but not stored, so 13 are
    // saved; tag 0 at 5 ends the memory.
    QCOMPARE(run.download->readCount(), 14);
    QCOMPARE(run.download->savedCount(), 13);
    QCOMPARE(run.count("SELECT COUNT(*) FROM data"), 13);
    // Tag 40 lies past a VR30's 30 tags, so no tag row exists for it and its record is stored with
    // tag id 0.
    QCOMPARE(run.count("SELECT COUNT(*) FROM data WHERE pid=40 AND tag_id=0 AND memory_address=15"), 1);
    QCOMPARE(run.count("SELECT COUNT(*) FROM data WHERE memory_address IN (12, 5)"), 0);
    // Tag 200 gets its record line and nothing else; the end record gets none.
    QVERIFY(run.host.lines.filter(QRegularExpression("^12: PID:200 ")).size() == 1);
    QVERIFY(run.host.lines.filter(QRegularExpression("^5: PID:")).isEmpty());
    QVERIFY(run.host.hasLine("End of memory", ""));

    // Another logger with the same records: its tag-40 record is not hidden by
    // the first logger's, though both carry tag id 0.
    QVERIFY(run.startLogger(records + QStringList{"--serial", "SECOND"}));
    run.start();
    QCOMPARE(run.download->savedCount(), 13);
    QCOMPARE(run.count("SELECT COUNT(*) FROM data WHERE pid=40 AND tag_id=0"), 2);
    QCOMPARE(run.count("SELECT COUNT(DISTINCT device_id) FROM data WHERE pid=40"), 2);
    // And the same logger again: now it is a duplicate.
    run.start();
    QCOMPARE(run.download->savedCount(), 0);
}

void TestDownload::recordsFromCsv()
{
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    // Each line is address, pid, time, value, sent; --latest 9 points the download at the first
    // line.
    run.config.write("records.csv", "# address,pid,time,value,sent\n"
                                    "9,1,2024-12-31 23:59:59,1.23456,0\n"
                                    "8,2,2024-12-31 23:59:59,-0.00004,1\n"
                                    "7,30,2000-01-01 00:00:00,12.5,0\n"
                                    "6,7,2255-02-28 12:00:00,-123456.789,0\n");
    QVERIFY(run.startLogger({"--csv", run.config.file("records.csv"), "--capacity", "10", "--latest", "9"}));
    // The filter is off so the sent record at 8 is stored, with status 1.
    run.setSkipSent(false);
    run.start();
    QCOMPARE(run.download->savedCount(), 4);
    const auto stored = run.rows();
    QCOMPARE(stored.size(), 4);
    // Values are rounded to 4 decimals: 1.23456 gives 1.2346, -0.00004 gives 0, and -123456.789
    // served as a float gives -123456.7891.
    QCOMPARE(stored[0].value, 1.2346);
    QCOMPARE(stored[0].time, QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)));
    QCOMPARE(stored[0].statusCloud, 0);
    QCOMPARE(stored[1].value, 0.0);
    QCOMPARE(stored[1].statusCloud, 1);
    QCOMPARE(stored[2].value, 12.5);
    // Times far from now, in 2000 and 2255, read back unchanged.
    QCOMPARE(stored[2].time, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    QCOMPARE(stored[2].pid, 30);
    QCOMPARE(stored[3].value, -123456.7891);
    QCOMPARE(stored[3].time, QDateTime(QDate(2255, 2, 28), QTime(12, 0)));
}

void TestDownload::capacity_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("reads");
    QTest::addColumn<int>("saved");
    // The capacity the logger reports bounds the read: 0 lets one record through, a negative one
    // none.
    QTest::newRow("capacity 0: one record at most") << QStringList{"--reported-capacity", "0"} << 1 << 1;
    QTest::newRow("negative capacity: none") << QStringList{"--reported-capacity", "-3"} << 0 << 0;
    // A full ring: the read after the last slot is the newest record again.
    QTest::newRow("full ring") << QStringList{"--capacity", "60", "--records", "60"} << 61 << 60;
    // --latest 3 in 50 slots: addresses 3, 2, 1, 0, then 49 down to 46, eight reads in all.
    QTest::newRow("memory address 0 then the top")
        << QStringList{"--capacity", "50", "--records", "8", "--latest", "3"} << 8 << 8;
}

void TestDownload::capacity()
{
    QFETCH(QStringList, args);
    QFETCH(int, reads);
    QFETCH(int, saved);
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    QVERIFY(run.startLogger(QStringList{"--records", "20", "--capacity", "100"} + args));
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    QCOMPARE(run.download->readCount(), reads);
    QCOMPARE(run.download->savedCount(), saved);
    QCOMPARE(run.count("SELECT COUNT(*) FROM data"), saved);
    QCOMPARE(run.host.shownDevices.size(), 1);
    // Only the last row passes --latest, so only it checks the wrap.
    if (args.contains("--latest")) {
        // 3, 2, 1, 0, then 49, 48 ...: the line about the beginning follows the record at 0.
        const int zero = run.host.lines.indexOf(QRegularExpression("^0: PID:.*"));
        QVERIFY(zero > 0);
        QVERIFY(run.host.lines[zero + 1].contains(
            "Reached to beginning of memory, scanning other memory locations..."));
        QCOMPARE(run.count("SELECT COUNT(*) FROM data WHERE memory_address=49"), 1);
    }
}

void TestDownload::lineFaults_data()
{
    QTest::addColumn<QStringList>("faults");
    // pauses counts the "Wait while scanning memory" lines: one per exception reply, none for CRC
    // faults or split replies.
    QTest::addColumn<int>("pauses");
    QTest::newRow("exception replies") << QStringList{"--exception-first", "2"} << 2;
    QTest::newRow("bad CRC") << QStringList{"--bad-crc-reads", "3"} << 0;
    QTest::newRow("replies in pieces") << QStringList{"--split-reads", "all"} << 0;
}

void TestDownload::lineFaults()
{
    QFETCH(QStringList, faults);
    QFETCH(int, pauses);
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    QVERIFY(run.startLogger(QStringList{"--records", "12"} + faults));
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    QCOMPARE(run.host.countCaption("Wait while scanning memory..."), pauses);
    // A spoilt reply is retried from where the logger's read pointer is put
    // back: its record is read again, and nothing of the spoilt reply is stored.
    const auto expected = run.served();
    const auto stored = run.rows();
    QCOMPARE(stored.size(), expected.size());
    for (int i = 0; i < stored.size(); ++i) {
        QCOMPARE(stored[i].memoryAddress, expected[i].address);
        QVERIFY(sameValue(stored[i].value, expected[i].value));
    }
}

void TestDownload::corruptedRecords()
{
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    // Two records are spoilt, at addresses 7 and 4: they are read and get their record line, but
    // each gives an ERROR line instead of a row, so 10 reads save 8.
    QVERIFY(run.startLogger({"--records", "10", "--month0", "7", "--nan", "4"}));
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    QCOMPARE(run.download->readCount(), 10);
    QCOMPARE(run.download->savedCount(), 8);
    QCOMPARE(run.host.countCaption("ERROR"), 2);
    QVERIFY(run.host.hasLine("ERROR", "Corrupted record"));
    QCOMPARE(run.count("SELECT COUNT(*) FROM data WHERE memory_address IN (7, 4)"), 0);
    QCOMPARE(run.host.lines.filter(QRegularExpression("^(7|4): PID:")).size(), 2);
}

void TestDownload::failureRows_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("status");
    // status is the last status text; errors are the ERROR lines in order, and the first of them
    // is the failure text.
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("device name") << QStringList{"--silent-request", "3:1"} << "Cannot read device name"
                                 << QStringList{"Cannot read device name"};
    QTest::newRow("serial number") << QStringList{"--silent-request", "3:5130"} << "Cannot read serial number"
                                   << QStringList{"Cannot read serial number"};
    QTest::newRow("empty serial number")
        << QStringList{"--serial", " "} << "Serial Number is empty" << QStringList{"Serial number is empty"};
    // A tag name that cannot be read is logged, and the download then fails on the capacity, which
    // gives the status.
    QTest::newRow("tag name") << QStringList{"--silent-request", "3:328"} << "Device Capacity"
                              << QStringList{"Cannot read tag name", "Reading Device Capacity Error"};
    QTest::newRow("capacity") << QStringList{"--silent-request", "3:10001"} << "Device Capacity"
                              << QStringList{"Reading Device Capacity Error"};
    QTest::newRow("latest memory address")
        << QStringList{"--silent-request", "3:10003"} << "Reading latest memory address"
        << QStringList{"Cannot read latest memory address"};
    QTest::newRow("cloud-status filter")
        << QStringList{"--silent-request", "6:10005"} << "Writing cloud status error"
        << QStringList{"Writing cloud status error"};
    QTest::newRow("read pointer") << QStringList{"--silent-request", "16:10006"}
                                  << "Cannot write start of read address"
                                  << QStringList{"Cannot write start of read address"};
}

void TestDownload::failureRows()
{
    QFETCH(QStringList, args);
    QFETCH(QString, status);
    QFETCH(QStringList, errors);
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    QVERIFY(run.startLogger(QStringList{"--records", "5"} + args, "VR30", 150));
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Failed);
    QCOMPARE(run.download->failureText(), errors.first());
    QCOMPARE(run.host.statusTexts.last(), status);
    QStringList logged;
    // Keeps the lines whose level and caption columns are both ERROR, and takes the text after
    // them, from column 39.
    for (const QString &line : run.host.lines)
        if (line.mid(9, 12) == QLatin1String("ERROR       ") &&
            line.mid(21, 18) == QLatin1String("ERROR             "))
            logged << line.mid(39);
    QCOMPARE(logged, errors);
    QCOMPARE(run.count("SELECT COUNT(*) FROM data"), 0);
    QVERIFY(run.host.shownDevices.isEmpty());
    QCOMPARE(run.host.downloadRunning, (QList<bool>{true, false}));
    QVERIFY(!run.link.lineIsOpen());
    QVERIFY(!run.context->stopRequested()); // a download that ends by itself requests no Stop
}

void TestDownload::readingDataError()
{
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    // From the 4th read on nothing answers: three records are stored before the retries give up.
    QVERIFY(run.startLogger({"--records", "10", "--silent-reads", "4-1000"}, "VR30", 100));
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Failed);
    QCOMPARE(run.download->failureText(), QStringLiteral("Reading data error"));
    QCOMPARE(run.download->readCount(), 3);
    QCOMPARE(run.count("SELECT COUNT(*) FROM data"), 3);
    QVERIFY(run.host.hasLine("INFO", "Secont try...."));
    QVERIFY(run.host.hasLine("INFO", "Third try...."));
    QVERIFY(run.host.hasLine("ERROR", "Reading data error"));
    // The second try is logged at level ERROR, the third at NORMAL.
    QVERIFY(run.host.lines.filter("Secont try....").first().contains("ERROR       INFO"));
    QVERIFY(run.host.lines.filter("Third try....").first().contains("NORMAL      INFO"));
    QCOMPARE(run.host.shownDevices.size(), 1); // the data read so far is still shown
    QVERIFY(!run.link.lineIsOpen());
}

void TestDownload::stopDuringIdentity()
{
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    // The simulator never answers and the time-out is 5 s; Stop after 150 ms must end the wait, so
    // the whole run takes under 3 s.
    QVERIFY(run.startLogger({"--silent"}, "VR30", 5000));
    QTimer::singleShot(150, [&run] { run.stop(); });
    QElapsedTimer clock;
    clock.start();
    run.start();
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    // The read Stop cut short is no failure of the logger: the download says
    // it was stopped, not "Cannot read device name".
    QCOMPARE(run.download->outcome(), Download::Outcome::Stopped);
    QVERIFY(run.download->stopped());
    QCOMPARE(run.download->failureText(), QString());
    QCOMPARE(run.host.statusTexts.last(), QStringLiteral("Stopped"));
    QVERIFY(!run.host.hasLine("ERROR", "Cannot read device name"));
    QCOMPARE(run.download->readCount(), 0);
    QCOMPARE(run.host.downloadRunning, (QList<bool>{true, false}));
    QVERIFY(!run.link.lineIsOpen());
}

void TestDownload::stopDuringRecordLoop()
{
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    // The 11th read gets no answer; Stop comes while it waits (time-out 5 s).
    QVERIFY(run.startLogger({"--records", "40", "--silent-reads", "11"}, "VR30", 5000));
    int recordLines = 0;
    // On the 10th record line Stop is scheduled 100 ms later, while the 11th read waits for its
    // answer.
    run.host.onLine = [&](const QString &line) {
        if (line.contains(QStringLiteral(": PID:")) && ++recordLines == 10)
            QTimer::singleShot(100, [&run] { run.stop(); });
    };
    QElapsedTimer clock;
    clock.start();
    run.start();
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(run.download->outcome(), Download::Outcome::Stopped);
    QCOMPARE(run.download->readCount(), 10);
    QCOMPARE(run.count("SELECT COUNT(*) FROM data"), 10);
    // The counts it stopped with, then why it ended.
    QVERIFY(run.download->stopped());
    QCOMPARE(run.host.statusTexts.last(), QStringLiteral("Stopped"));
    // The last progress text carries the counts the download stopped with, before the Stopped
    // status.
    QVERIFY2(run.host.statusTexts.filter("Read Count: ").last().startsWith("Read Count: 10 Saved Count: 10   ("),
             qPrintable(run.host.statusTexts.join('|')));
    QVERIFY(!run.host.hasLine("INFO", "Secont try...."));
    QCOMPARE(run.host.shownDevices.size(), 1);
    QCOMPARE(run.host.downloadRunning, (QList<bool>{true, false}));
    QVERIFY(!run.link.lineIsOpen());
}

void TestDownload::portOpenFailure()
{
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    // The port names a file that does not exist in the test's config folder.
    WriteIni("CONNECTION", "comport", run.config.file("ttyNothing"));
    // A context with Stop already requested: the failure must leave the flag as it was.
    RunContext stopped(run.durations);
    stopped.requestStop();
    // run is called directly instead of start, so the settings are read here without start's
    // handling of a settings error.
    run.download->run(stopped, ReadDownloadSettings(DownloadTarget::SettingsLogger));
    QCOMPARE(run.download->outcome(), Download::Outcome::Failed);
    QCOMPARE(run.host.messages.size(), 1);
    QVERIFY(run.host.messages.first().startsWith("Serial Port Connection Error"));
    // The download never started: toolbar and Stop flag as they were.
    QVERIFY(run.host.downloadRunning.isEmpty());
    QVERIFY(run.host.statusTexts.isEmpty());
    QVERIFY(stopped.stopRequested());
    QCOMPARE(run.host.clears, 1);
}

void TestDownload::deviceRowMissing()
{
    // A database that lost table device: the device id cannot be read back,
    // so no tag row can be made and no record could be stored under it. The
    // download ends through the tag row's failure with the port closed.
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    // Dropped through the test's own connection, after the data module has connected.
    QVERIFY(QSqlQuery(run.db.check()).exec("DROP TABLE device"));
    QVERIFY(run.startLogger({"--records", "5"}));
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Failed);
    QVERIFY2(run.download->failureText().startsWith("Tag could not be saved: 1. Tag Name: "),
             qPrintable(run.download->failureText()));
    QCOMPARE(run.download->readCount(), 0);
    QCOMPARE(run.download->savedCount(), 0);
    QVERIFY(run.host.hasLine("ERROR", "Cannot read tag name"));
    QVERIFY(run.host.hasLine("ERROR", "Reading Device Capacity Error"));
    QVERIFY(run.host.shownDevices.isEmpty());
    QCOMPARE(run.host.downloadRunning, (QList<bool>{true, false}));
    QVERIFY(!run.link.lineIsOpen());
}

void TestDownload::settingsWriteFailsAfterPortOpened()
{
    // The cloud-status switch is read (and its default written back) with
    // the port open; a settings file that has turned into a folder then
    // raises an error, which must not leave the port open and the toolbar on Stop.
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    QVERIFY(run.startLogger({"--records", "5"}));
    // After the "Latest memory address" line the main ini is replaced by a folder, once, so the
    // next settings access fails with the port open.
    const QString mainIni = run.config.file(QString::fromLatin1(ConfigFolder::MainIniName));
    bool replaced = false;
    run.host.onLine = [&](const QString &line) {
        if (!replaced && line.contains(QStringLiteral("Latest memory address")))
            replaced = QFile::remove(mainIni) && QDir().mkdir(mainIni);
    };
    run.start();
    // Cleared so the hook touches no later test step.
    run.host.onLine = nullptr;
    QVERIFY(replaced);
    QCOMPARE(run.download->outcome(), Download::Outcome::Failed);
    QCOMPARE(run.host.messages.size(), 1);
    QVERIFY2(run.host.messages[0].startsWith("Unable to read " + mainIni), qPrintable(run.host.messages[0]));
    QCOMPARE(run.host.downloadRunning, (QList<bool>{true, false}));
    QVERIFY(!run.link.lineIsOpen());
    QVERIFY(!run.link.PortOpen());
    QVERIFY(!run.context->stopRequested()); // a download that ends by itself requests no Stop
    // The progress bar is put back to 0 on this failure as on any end.
    QCOMPARE(run.host.progressPositions.last(), 0);
    QCOMPARE(run.count("SELECT COUNT(*) FROM data"), 0);
}


void TestDownload::skippedAsSentIsCounted_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("skipSent");
    QTest::addColumn<int>("skipped");
    // 500 records, every 4th sent: the oldest is one of them, so the count
    // must reach the empty slot that ends the memory.
    QTest::newRow("every 4th of 500") << QStringList{"--records", "500", "--sent-every", "4"} << true << 125;
    // The records run on past address 0 to the top of the ring.
    QTest::newRow("wrapped past address 0")
        << QStringList{"--records", "60", "--capacity", "100", "--latest", "10", "--sent-every", "3"} << true
        << 20;
    QTest::newRow("filter off") << QStringList{"--records", "100", "--sent-every", "4"} << false << 0;
    QTest::newRow("nothing sent") << QStringList{"--records", "100"} << true << 0;
}

// The logger passes over the records sent to the cloud without a word: the
// download counts the slots it jumped and says so once at its end.
void TestDownload::skippedAsSentIsCounted()
{
    QFETCH(QStringList, args);
    QFETCH(bool, skipSent);
    QFETCH(int, skipped);
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    QVERIFY(run.startLogger(args));
    run.setSkipSent(skipSent);
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    // The sent records in the dump are exactly those the logger jumped when the filter is on.
    int sentServed = 0;
    for (const auto &row : run.served())
        sentServed += row.sent ? 1 : 0;
    QCOMPARE(run.download->skippedSentCount(), skipSent ? sentServed : 0);
    QCOMPARE(run.download->skippedSentCount(), skipped);
    // Every served slot is either read or jumped.
    QCOMPARE(run.download->readCount() + skipped, run.served().size());

    const QString sentence = run.download->skippedSentText();
    const QString lastStatus = run.host.statusTexts.last();
    // Nothing skipped: no sentence, no INFO line at all, and no end status text.
    if (skipped == 0) {
        QVERIFY(sentence.isEmpty());
        QVERIFY(run.download->endStatusText().isEmpty());
        QCOMPARE(run.host.countCaption("INFO"), 0);
        return;
    }
    QCOMPARE(sentence, QStringLiteral("Skipped %1 records already sent to the cloud (setting \"Don't receive "
                                      "data from device that sended to cloud\")")
                           .arg(skipped));
    QVERIFY(run.host.hasLine("INFO", sentence));
    // The specified progress text stays as it was; the sentence follows it.
    QVERIFY2(lastStatus.startsWith(QStringLiteral("Read Count: %1 Saved Count: %1   (")
                                       .arg(run.download->readCount())),
             qPrintable(lastStatus));
    // The end status is the last progress text, a full stop and the sentence.
    QCOMPARE(run.download->endStatusText(), lastStatus + QStringLiteral(". ") + sentence);
}

void TestDownload::failureNamesTheLikelyCause_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("cause"); // empty: none named
    // %1 is the port, filled in below with the simulator's port path.
    const QString noReply = QStringLiteral("No reply came from address 1 on %1: check the Modbus address, the "
                                           "baud rate (115200) and parity (none) against the logger's, the "
                                           "wiring and the adapter");
    const QString model = QStringLiteral("Check the device model in the settings (VR30): the VR31 keeps its "
                                         "serial number in another register");
    QTest::newRow("silent") << QStringList{"--silent"} << "VR30" << "Cannot read device name" << noReply;
    // A logger at another address answers nothing, which looks the same as a silent one.
    QTest::newRow("logger at another address")
        << QStringList{"--address", "3"} << "VR30" << "Cannot read device name" << noReply;
    QTest::newRow("VR31 read as VR30") << QStringList{"--model", "VR31"} << "VR30" << "Serial number is empty"
                                       << model;
    QTest::newRow("serial number register silent")
        << QStringList{"--silent-request", "3:5130"} << "VR30" << "Cannot read serial number" << model;
    // The logger answered until then: a poor line, which the reply summary tells.
    QTest::newRow("record reads silent")
        << QStringList{"--records", "10", "--silent-reads", "4-1000"} << "VR30" << "Reading data error"
        << QString();
    QTest::newRow("capacity silent") << QStringList{"--silent-request", "3:10001"} << "VR30"
                                     << "Reading Device Capacity Error" << QString();
}

void TestDownload::failureNamesTheLikelyCause()
{
    QFETCH(QStringList, args);
    QFETCH(QString, model);
    QFETCH(QString, failure);
    QFETCH(QString, cause);
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    QVERIFY(run.startLogger(QStringList{"--records", "5"} + args, model, 100));
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Failed);
    QCOMPARE(run.download->failureText(), failure);
    // arg is applied only when the template has a place for the port.
    const QString expected = cause.contains(QLatin1String("%1")) ? cause.arg(run.sim->portPath()) : cause;
    QCOMPARE(run.download->failureHint(), expected);
    if (expected.isEmpty()) {
        QCOMPARE(run.host.countCaption("Likely cause"), 0);
        QVERIFY(run.download->endStatusText().isEmpty());
        return;
    }
    // After the specified error line and the reply summary.
    int errorAt = -1;
    int causeAt = -1;
    for (int i = 0; i < run.host.lines.size(); ++i) {
        // mid(9) drops the first column, leaving level and caption; the cause line must come after
        // the error line.
        const QString line = run.host.lines.at(i).mid(9);
        if (line.startsWith(QLatin1String("ERROR       ERROR")) && line.endsWith(failure))
            errorAt = i;
        if (line.startsWith(QLatin1String("WARNING     Likely cause")) && line.endsWith(expected))
            causeAt = i;
    }
    QVERIFY2(errorAt >= 0 && causeAt > errorAt, qPrintable(run.host.lines.join('\n')));
    QCOMPARE(run.download->endStatusText(), run.host.statusTexts.last() + QStringLiteral(". ") + expected);
    // The next download that is heard says nothing of it.
    run.sim.reset();
    QVERIFY(run.startLogger({"--records", "5"}, model, 100));
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    QVERIFY(run.download->failureHint().isEmpty());
}

// Settings saved while a download runs (the dialog's Save, another
// program) reach the next download, never the rest of this one: it keeps
// the port, the model, the cloud filter and the full-read switch it began with.
void TestDownload::settingsSavedDuringARunReachTheNext()
{
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    QVERIFY(run.startLogger({"--records", "100", "--sent-every", "4"}));
    run.setSkipSent(true);
    // Full read is set off before the run so the change made during it is a real change.
    WriteIni(QStringLiteral("SETTINGS"), QStringLiteral("fullread"), QStringLiteral("0"));
    // Saved at the download's first pass of the event loop.
    QTimer::singleShot(0, [&run] {
        WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), run.config.file("ttyGone"));
        WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("devicemodel"), QStringLiteral("VR31"));
        WriteIni(QStringLiteral("SETTINGS"), QStringLiteral("chweb"), QStringLiteral("0"));
        WriteIni(QStringLiteral("SETTINGS"), QStringLiteral("fullread"), QStringLiteral("1"));
    });
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    QCOMPARE(run.download->readCount(), expectedRows(run.served(), true).size());
    // 100 records, every 4th sent, gives 25 skipped: the filter the run began with still held.
    QCOMPARE(run.download->skippedSentCount(), 25);
    QCOMPARE(run.count("SELECT COUNT(*) FROM tags"), 30); // the VR30's tags

    // The next download reads the saved settings and fails on the port that does not exist.
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Failed);
    QCOMPARE(run.download->failureText(), QStringLiteral("Serial Port Connection Error"));
}

QTEST_GUILESS_MAIN(TestDownload)
#include "test_download.moc"
