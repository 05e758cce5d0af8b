#include "DownloadRun.h"
#include "PrivateMariaDb.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>
#include <sqlite3.h>

using DbEngines::MariaDb;
using DbEngines::Sqlite;

namespace {

bool sameValue(double stored, double served)
{
    // The stored value is the served float rounded to 4 decimals.
    return std::fabs(stored - served) <= 0.00005 + 1e-9;
}

// What a download stored, held against what the logger served: a row that
// differs from the served record at its address is corrupted, a second row of
// one address is a duplicate, a served record without a row is missing.
struct Check
{
    int corrupted = 0;
    int duplicates = 0;
    int missing = 0;
    QString firstProblem;
};

Check checkAgainstDump(const QVector<DownloadRun::StoredRow> &stored,
                       const QVector<LoggerSimulator::Row> &served)
{
    QHash<int, LoggerSimulator::Row> byAddress;
    for (const auto &r : served)
        byAddress.insert(r.address, r);
    Check c;
    QSet<int> seen;
    for (const auto &s : stored) {
        const auto it = byAddress.constFind(s.memoryAddress);
        if (it == byAddress.constEnd() || it->pid != s.pid || it->time != s.time ||
            !sameValue(s.value, it->value) || s.statusCloud != (it->sent ? 1 : 0)) {
            if (c.firstProblem.isEmpty())
                c.firstProblem = QStringLiteral("row at %1: %2 %3 %4")
                                     .arg(s.memoryAddress)
                                     .arg(s.pid)
                                     .arg(s.time.toString(Qt::ISODate))
                                     .arg(s.value);
            ++c.corrupted;
        }
        if (seen.contains(s.memoryAddress))
            ++c.duplicates;
        seen.insert(s.memoryAddress);
    }
    for (const auto &r : served)
        if (!seen.contains(r.address))
            ++c.missing;
    return c;
}

// Every table's rows as text, the columns in `skip` left out.
QString dumpTables(QSqlDatabase db, const QStringList &skip = {})
{
    QString text;
    QStringList tables = db.tables();
    tables.sort();
    for (const QString &table : tables) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY 1"));
        text += QStringLiteral("[%1]\n").arg(table);
        while (q.next()) {
            const QSqlRecord rec = q.record();
            for (int i = 0; i < rec.count(); ++i)
                if (!skip.contains(table + QLatin1Char('.') + rec.fieldName(i)))
                    text += rec.fieldName(i) + QLatin1Char('=') + q.value(i).toString() + QLatin1Char(';');
            text += QLatin1Char('\n');
        }
    }
    return text;
}

// The text the logger carries for `raw` in `bytes` bytes of registers: only
// the printable bytes 0x22..0x7C survive the decoding.
QString carried(const QByteArray &raw, int bytes)
{
    QString text;
    for (const char ch : raw.left(bytes)) {
        const quint8 b = quint8(ch);
        if (b > 33 && b < 125)
            text += QLatin1Char(char(b));
    }
    return text;
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void unpluggedLogger();
    void lineNoise_data();
    void lineNoise();
    void noisyDownloadLosesNothing();
    void cleanLineWritesPointerOnce_data();
    void cleanLineWritesPointerOnce();
    void databaseServerStopsDuringDownload();
    void databaseFailsWhileTagsAreStored_data();
    void databaseFailsWhileTagsAreStored();
    void hostileLoggerTexts_data();
    void hostileLoggerTexts();
    void hostileCloudKey_data();
    void hostileCloudKey();
};

void TestFaults::unpluggedLogger()
{
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    const int timeoutMs = 100;
    QVERIFY(run.startLogger({"--records", "60", "--hangup-after-reads", "20"}, "VR30", timeoutMs));
    QElapsedTimer clock;
    clock.start();
    run.start();
    const qint64 elapsed = clock.elapsed();
    // Three ladders of three reads, the first at the download's time-out, the
    // other two at the long retry time-out; before every retry a pointer
    // write at the download's time-out (two within each ladder, one before
    // each of the last two).
    const qint64 ladderBound = 3 * timeoutMs + 6 * run.durations.longRetryTimeout + 8 * timeoutMs;
    qInfo("unplugged: download ended after %lld ms (ladder bound %lld ms)", elapsed, ladderBound);
    QVERIFY2(elapsed < ladderBound + 1500, qPrintable(QString::number(elapsed)));
    QCOMPARE(run.download->outcome(), Download::Outcome::Failed);
    QCOMPARE(run.download->failureText(), QStringLiteral("Reading data error"));
    QVERIFY(!run.link.lineIsOpen());
    QVERIFY(!run.link.PortOpen());
    QCOMPARE(run.host.downloadRunning, (QList<bool>{true, false}));
    // The logger answers 20 record reads. On a loaded machine a reply can
    // come after the time-out; the download then reads that record again,
    // which spends one of the 20, so fewer may be stored: but always the
    // newest ones, in order, none skipped.
    const auto stored = run.rows();
    QVERIFY2(stored.size() >= 1 && stored.size() <= 20, qPrintable(QString::number(stored.size())));
    const Check c = checkAgainstDump(stored, run.served().mid(0, stored.size()));
    QVERIFY2(c.corrupted == 0, qPrintable(c.firstProblem));
    QCOMPARE(c.duplicates, 0);
    QCOMPARE(c.missing, 0);
}

void TestFaults::lineNoise_data()
{
    QTest::addColumn<QStringList>("faults");
    const QString reads = QStringLiteral("2,5,9-10,17");
    QTest::newRow("random bytes") << QStringList{"--garbage-reads", reads};
    QTest::newRow("truncated") << QStringList{"--truncated-reads", reads};
    QTest::newRow("over-long") << QStringList{"--overlong-reads", reads};
    QTest::newRow("wrong CRC") << QStringList{"--bad-crc-reads", reads};
    QTest::newRow("wrong address") << QStringList{"--wrong-address-reads", reads};
    QTest::newRow("wrong function") << QStringList{"--wrong-function-reads", reads};
    QTest::newRow("every kind at random") << QStringList{"--noise", "25", "--seed", "11"};
    // The logger passes over records already sent to the cloud: after a
    // retry it must still start from the right slot and skip them again.
    QTest::newRow("at random, sent records skipped by the logger")
        << QStringList{"--noise", "25", "--seed", "12", "--sent-every", "3"};
}

void TestFaults::lineNoise()
{
    QFETCH(QStringList, faults);
    const bool skipSent = faults.contains(QStringLiteral("--sent-every"));
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    QVERIFY(run.startLogger(QStringList{"--records", "30"} + faults, "VR30", 150));
    run.setSkipSent(skipSent);
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    auto served = run.served();
    if (skipSent)
        served.erase(std::remove_if(served.begin(), served.end(), [](const auto &r) { return r.sent; }),
                     served.end());
    const Check c = checkAgainstDump(run.rows(), served);
    QVERIFY2(c.corrupted == 0, qPrintable(c.firstProblem));
    QCOMPARE(c.duplicates, 0);
    QCOMPARE(c.missing, 0);
}

void TestFaults::noisyDownloadLosesNothing()
{
    // A line that spoils a fifth of the record replies, in every way it can.
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    QVERIFY(run.startLogger({"--records", "200", "--capacity", "300", "--noise", "20", "--seed", "3"}, "VR30",
                            100));
    run.setSkipSent(false);
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    const auto served = run.served();
    Check c = checkAgainstDump(run.rows(), served);
    qInfo("noisy download: %d records served, %d stored, %d skipped, %d corrupted, %d twice",
          int(served.size()), run.download->savedCount(), c.missing, c.corrupted, c.duplicates);
    QVERIFY2(c.corrupted == 0, qPrintable(c.firstProblem));
    QCOMPARE(c.duplicates, 0);
    QCOMPARE(c.missing, 0);

    // A later download on a clean line adds nothing twice.
    QVERIFY(run.startLogger({"--records", "200", "--capacity", "300"}, "VR30", 100));
    run.setSkipSent(false);
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    c = checkAgainstDump(run.rows(), served);
    QCOMPARE(c.corrupted, 0);
    QCOMPARE(c.duplicates, 0);
    QCOMPARE(c.missing, 0);
}

void TestFaults::cleanLineWritesPointerOnce_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("reads");
    QTest::newRow("clean line") << QStringList{} << 41;
    // A busy logger answers with exceptions: it sent no record, so the
    // pointer stays where it is (a write could restart its memory scan).
    QTest::newRow("busy logger") << QStringList{"--exception-first", "3"} << 44;
}

void TestFaults::cleanLineWritesPointerOnce()
{
    QFETCH(QStringList, args);
    QFETCH(int, reads);
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    QVERIFY(run.startLogger(QStringList{"--records", "40", "--verbose"} + args));
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    QCOMPARE(run.download->savedCount(), 40);
    run.sim->stop();
    const QByteArray requests = run.sim->errors();
    QCOMPARE(requests.count("request function 16 register 10006"), 1);
    QCOMPARE(requests.count("request function 3 register 10006"), reads);
}

void TestFaults::databaseServerStopsDuringDownload()
{
    PrivateMariaDb server;
    PRIVATE_MARIADB_START(server);
    DownloadRun run(MariaDb);
    DBENGINES_REQUIRE(run.db);
    QVERIFY(run.connect());
    QVERIFY(run.startLogger({"--records", "150"}));
    run.setSkipSent(false);

    // The server goes away after the 40th record line and is back after the 90th.
    int records = 0;
    bool stopped = false, restarted = false;
    const QRegularExpression recordLine(QStringLiteral("^\\d+: PID:"));
    run.host.onLine = [&](const QString &line) {
        if (!recordLine.match(line).hasMatch())
            return;
        ++records;
        if (records == 40)
            stopped = server.kill();
        else if (records == 90)
            restarted = server.restart();
    };
    run.start();
    run.host.onLine = nullptr;
    QVERIFY(stopped);
    QVERIFY(restarted);
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    const int notSaved = run.host.lines.filter(QStringLiteral("Record could not be saved: ")).size();
    qInfo("server away for 50 of 150 records: %d saved, %d reported not saved, %d failed statements shown",
          run.download->savedCount(), notSaved, int(run.host.messages.size()));
    QVERIFY(notSaved >= 50);
    QCOMPARE(run.download->savedCount() + notSaved, 150);
    QVERIFY(run.host.messages.size() >= notSaved);

    // The test's own session was cut too.
    QSqlDatabase check = run.db.check();
    check.close();
    QVERIFY(check.open());
    Check c = checkAgainstDump(run.rows(), run.served());
    QCOMPARE(c.corrupted, 0);
    QCOMPARE(c.duplicates, 0);
    QCOMPARE(c.missing, notSaved);

    // A later download completes the data.
    run.host.messages.clear();
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    QCOMPARE(run.download->savedCount(), notSaved);
    QVERIFY2(run.host.messages.isEmpty(), qPrintable(run.host.messages.join(QLatin1Char('\n'))));
    c = checkAgainstDump(run.rows(), run.served());
    QCOMPARE(c.corrupted + c.duplicates + c.missing, 0);

    // Away for one statement only: the duplicate test of a record already
    // stored fails, and the server is back for what follows it. Without an
    // answer the record must not be inserted again. The records are all
    // stored by now: only a full read meets them again.
    run.download->setFullRead(true);
    records = 0;
    bool back = false;
    run.host.onLine = [&](const QString &line) {
        if (recordLine.match(line).hasMatch() && ++records == 20)
            stopped = server.kill();
    };
    run.host.onMessage = [&](const QString &) {
        if (!back)
            back = server.restart();
    };
    run.host.messages.clear();
    run.start();
    run.host.onLine = nullptr;
    run.host.onMessage = nullptr;
    QVERIFY(back);
    QCOMPARE(run.host.messages.size(), 1);
    // The first statement of the step: the lock around the test, or the test.
    QVERIFY2(run.host.messages[0].contains(QLatin1String("GET_LOCK")) ||
                 run.host.messages[0].contains(QLatin1String("SELECT COUNT(*) FROM data")),
             qPrintable(run.host.messages[0]));
    QCOMPARE(run.download->savedCount(), 0);
    check.close();
    QVERIFY(check.open());
    c = checkAgainstDump(run.rows(), run.served());
    QCOMPARE(c.corrupted + c.duplicates + c.missing, 0);
}

void TestFaults::databaseFailsWhileTagsAreStored_data()
{
    DbEngines::addColumn();
    DbEngines::newRow(Sqlite);
    DbEngines::newRow(MariaDb);
}

void TestFaults::databaseFailsWhileTagsAreStored()
{
    // The database fails for a moment after two tag rows: on SQLite another
    // connection holds the write lock, on MariaDB the server goes away and
    // comes back. No record may go in under a wrong tag id, and a later
    // download must not store any record twice.
    const DbEngines::Engine engine = DbEngines::currentEngine();
    std::unique_ptr<PrivateMariaDb> server;
    if (engine == MariaDb) {
        server = std::make_unique<PrivateMariaDb>();
        PRIVATE_MARIADB_START(*server);
    }
    DownloadRun run(engine);
    DBENGINES_REQUIRE(run.db);
    QVERIFY(run.connect());
    QVERIFY(run.startLogger({"--records", "90"}));
    run.setSkipSent(false);

    const QString lockerName = QStringLiteral("another-writer");
    std::function<bool()> fail, recover;
    if (engine == Sqlite) {
        // The program waits 5 s for a lock; a shorter wait fails the same way, sooner.
        const QVariant handle = run.dataModule->database().driver()->handle();
        QCOMPARE(handle.typeName(), "sqlite3*");
        sqlite3_busy_timeout(*static_cast<sqlite3 *const *>(handle.constData()), 200);
        QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), lockerName);
        locker.setDatabaseName(run.db.dbName());
        QVERIFY(locker.open());
        fail = [&] {
            return QSqlQuery(QSqlDatabase::database(lockerName)).exec(QStringLiteral("BEGIN IMMEDIATE"));
        };
        recover = [&] {
            return QSqlQuery(QSqlDatabase::database(lockerName)).exec(QStringLiteral("COMMIT"));
        };
    } else {
        fail = [&] { return server->kill(); };
        recover = [&] { return server->restart(); };
    }
    bool failed = false, recovered = false;
    run.host.onLine = [&](const QString &line) {
        if (!failed && line.contains(QStringLiteral("3. Tag Name:")))
            failed = fail();
        else if (failed && !recovered &&
                 (line.contains(QStringLiteral("6. Tag Name:")) ||
                  line.contains(QStringLiteral("Cannot read tag name"))))
            recovered = recover();
    };
    run.start();
    run.host.onLine = nullptr;
    QSqlDatabase::removeDatabase(lockerName);
    QVERIFY(failed);
    QVERIFY(recovered);
    QCOMPARE(run.download->outcome(), Download::Outcome::Failed);
    QVERIFY2(run.download->failureText().startsWith(QLatin1String("Tag could not be saved: 3. Tag Name: ")),
             qPrintable(run.download->failureText()));
    QVERIFY(run.host.hasLine("ERROR", "Cannot read tag name"));
    QVERIFY(!run.link.lineIsOpen());
    if (engine == MariaDb) {
        // The test's own session was cut too.
        QSqlDatabase check = run.db.check();
        check.close();
        QVERIFY(check.open());
    }
    QCOMPARE(run.count("SELECT COUNT(*) FROM data WHERE tag_id=0"), 0);

    // The database is back: the next download stores every record once, each under its tag's row.
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    QCOMPARE(run.download->unsavedCount(), 0);
    QCOMPARE(run.count("SELECT COUNT(*) FROM tags"), 30);
    QCOMPARE(run.count("SELECT COUNT(*) FROM data d WHERE NOT EXISTS (SELECT 1 FROM tags t WHERE "
                       "t.id=d.tag_id AND t.device_id=d.device_id AND t.pid=d.pid)"),
             0);
    const Check c = checkAgainstDump(run.rows(), run.served());
    QVERIFY2(c.corrupted == 0, qPrintable(c.firstProblem));
    QCOMPARE(c.duplicates, 0);
    QCOMPARE(c.missing, 0);
}

void TestFaults::hostileLoggerTexts_data()
{
    DbEngines::addColumn();
    DbEngines::newRow(Sqlite);
    DbEngines::newRow(MariaDb);
}

void TestFaults::hostileLoggerTexts()
{
    // What an attacker can put into the logger's registers: quotes,
    // semicolons, SQL keywords, Turkish letters (UTF-8 bytes), over-long texts.
    const QByteArray name = "x');DROP TABLE data;-- ş";
    const QByteArray serial = "S'1\";DELETE FROM";
    const QList<QByteArray> tags = {"' OR '1'='1", "\";--", "\\'; UPDATE tags", "Işık Ğüşöç",
                                    "DROP TABLE device; SELECT"};
    QStringList args{
        "--records", "20", "--name", QString::fromUtf8(name), "--serial", QString::fromUtf8(serial)};
    for (int i = 0; i < tags.size(); ++i)
        args << "--tag-name" << QString::number(i + 1) + QLatin1Char(':') + QString::fromUtf8(tags[i]);

    DownloadRun run(DbEngines::currentEngine());
    DBENGINES_REQUIRE(run.db);
    QVERIFY(run.connect());
    QVERIFY(run.startLogger(args));
    run.setSkipSent(false);
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    QCOMPARE(run.download->savedCount(), 20);

    QSqlQuery q(run.db.check());
    QVERIFY(q.exec("SELECT serino, caption FROM device"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), carried(serial, 16));
    QCOMPARE(q.value(1).toString(), carried(name, 18));
    QVERIFY(!q.next());
    for (int i = 0; i < tags.size(); ++i) {
        QVERIFY(q.exec(QStringLiteral("SELECT caption FROM tags WHERE pid=%1").arg(i + 1)));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), carried(tags[i], 16)); // the last register is not used
    }
    QCOMPARE(run.count("SELECT COUNT(*) FROM tags"), 30);
    const Check c = checkAgainstDump(run.rows(), run.served());
    QCOMPARE(c.corrupted + c.duplicates + c.missing, 0);

    // The same logger again: nothing in the database changes but the time of the last connection.
    // download_state keeps how each download went: it is the run's own record.
    const QStringList skip{"device.lastconnection", "log.log_time", "download_state.last_run",
                           "download_state.last_outcome", "download_state.last_success"};
    const QString before = dumpTables(run.db.check(), skip);
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    QCOMPARE(dumpTables(run.db.check(), skip), before);
}

void TestFaults::hostileCloudKey_data()
{
    DbEngines::addColumn();
    QTest::addColumn<QString>("key");
    const QString hostile =
        QStringLiteral("a'b\"c;DROP TABLE data;--ĞÜŞİÖÇğüşıöç' OR '1'='1; DELETE FROM device");
    QString long75 = hostile;
    while (long75.size() < 75)
        long75 += QLatin1Char('x');
    long75.truncate(75);
    for (const auto engine : {Sqlite, MariaDb}) {
        DbEngines::newRow(engine, QStringLiteral("ten characters")) << QStringLiteral("'ş;--\"OR'1");
        DbEngines::newRow(engine, QStringLiteral("75 characters")) << long75;
    }
}

void TestFaults::hostileCloudKey()
{
    QFETCH(QString, key);
    DownloadRun run(DbEngines::currentEngine());
    DBENGINES_REQUIRE(run.db);
    QVERIFY(run.connect());
    QVERIFY(run.startLogger({"--records", "10"}));
    run.start();
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    const QString id = run.download->deviceId();
    const QStringList skip{"device.cloud_key", "log.log_time"};
    const QString before = dumpTables(run.db.check(), skip);
    const QStringList messagesBefore = run.host.messages;

    // What the device window does with the typed cloud ID.
    const bool stored =
        run.dataModule->SqlExec(QStringLiteral("UPDATE device SET cloud_key=? WHERE id=") + id, {key});
    QSqlQuery q(run.db.check());
    QVERIFY(q.exec(QStringLiteral("SELECT cloud_key FROM device WHERE id=") + id));
    QVERIFY(q.next());
    const QString kept = q.value(0).toString();
    qInfo("cloud key of %d characters on %s: statement %s, %d characters stored", int(key.size()),
          qPrintable(DbEngines::name(DbEngines::currentEngine())), stored ? "succeeded" : "failed",
          int(kept.size()));
    if (stored) {
        // Stored means stored whole: never cut short without a word.
        QCOMPARE(kept, key);
    } else {
        // Refused: the column keeps what it had, and the user is told.
        QVERIFY(kept.isEmpty());
        QVERIFY(run.host.messages.size() > messagesBefore.size() || run.host.countCaption("ERROR") > 0);
    }
    QCOMPARE(dumpTables(run.db.check(), skip), before);
}

QTEST_GUILESS_MAIN(TestFaults)
#include "test_faults.moc"
