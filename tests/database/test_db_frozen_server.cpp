// A MariaDB server that stops answering in the middle of a download (its
// process frozen with SIGSTOP). Left alone, one statement fails after
// querytimeout and the run ends without another on that session. Ctrl-C,
// SIGTERM or SIGHUP end the run within a second whatever querytimeout is: the
// statement in flight is abandoned (its connection closed) and the run says
// so. Either way no record is stored twice, none stored is lost, and the next
// download stores those the frozen server did not take.
#include "DbEngines.h"
#include "LoggerSimulator.h"
#include "PrivateMariaDb.h"
#include "TempConfig.h"

#include "database/DateText.h"
#include "settings/Settings.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSqlQuery>
#include <QTest>

#include <csignal>

using DbEngines::TestDatabase;

class TestDbFrozenServer : public QObject
{
    Q_OBJECT

private slots:
    void frozenMidDownload_data();
    void frozenMidDownload();
};

namespace {

// What the CLI wrote so far, both channels, read until `done` holds or the
// deadline passes.
template <typename Done> QString readUntil(QProcess &cli, QString &seen, int ms, Done done)
{
    QDeadlineTimer deadline(ms);
    while (!done(seen) && cli.state() == QProcess::Running && !deadline.hasExpired()) {
        cli.waitForReadyRead(200);
        seen += QString::fromLocal8Bit(cli.readAllStandardOutput() + cli.readAllStandardError());
    }
    return seen;
}

} // namespace

void TestDbFrozenServer::frozenMidDownload_data()
{
    QTest::addColumn<int>("signal");       // 0: left alone
    QTest::addColumn<int>("queryTimeout"); // 0: DB.ini leaves it out (10 s)
    QTest::newRow("left alone, querytimeout 3") << 0 << 3;
    QTest::newRow("Ctrl-C, default querytimeout") << int(SIGINT) << 0;
    QTest::newRow("SIGTERM, default querytimeout") << int(SIGTERM) << 0;
    QTest::newRow("SIGHUP, default querytimeout") << int(SIGHUP) << 0;
    QTest::newRow("Ctrl-C, querytimeout 3") << int(SIGINT) << 3;
    QTest::newRow("Ctrl-C, querytimeout 3600") << int(SIGINT) << 3600;
}

void TestDbFrozenServer::frozenMidDownload()
{
    QFETCH(int, signal);
    QFETCH(int, queryTimeout);
    const bool interrupt = signal != 0;
    PrivateMariaDb server;
    PRIVATE_MARIADB_START(server);

    TempConfig config;
    TestDatabase db(DbEngines::MariaDb);
    DBENGINES_REQUIRE(db);
    // Errors logged to table log as well: that row must not wait for the server too.
    QMap<QString, QString> dbIni{{QStringLiteral("sql_logerror"), QStringLiteral("1")}};
    if (queryTimeout > 0)
        dbIni.insert(QStringLiteral("querytimeout"), QString::number(queryTimeout));
    db.writeDbIni(dbIni);

    const QString dump = config.file(QStringLiteral("served.csv"));
    LoggerSimulator sim;
    QVERIFY(sim.start({"--records", "400", "--dump", dump}));
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), sim.portPath());
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QStringLiteral("300"));
    QSet<QString> served;
    for (const LoggerSimulator::Row &row : LoggerSimulator::readDump(dump))
        served << QString::number(row.pid) + QLatin1Char(' ') + DateText::storageText(row.time);
    QCOMPARE(served.size(), 400);

    QProcess cli;
    cli.setProgram(QStringLiteral(VR30_CLI));
    cli.setArguments({QStringLiteral("--config-dir"), config.path(), QStringLiteral("download")});
    auto killCli = qScopeGuard([&cli] {
        if (cli.state() != QProcess::NotRunning) {
            cli.kill();
            cli.waitForFinished();
        }
    });
    cli.start();
    QVERIFY(cli.waitForStarted());
    QString seen;
    readUntil(cli, seen, 20000,
              [](const QString &s) { return s.contains(QLatin1String("Read Count: 50 ")); });
    QVERIFY2(seen.contains(QLatin1String("Read Count: 50 ")), qPrintable(seen));
    // Whatever happens below, the server goes on before the test's own
    // connections (declared above, so closed after this) drop the database.
    auto resume = server.resumeAtExit();
    const qint64 pid = cli.processId();
    QVERIFY(pid > 0);
    QVERIFY(server.pause());
    QElapsedTimer sinceFreeze;
    sinceFreeze.start();
    qint64 took = 0;
    if (interrupt) {
        // The download meets the frozen server within milliseconds (a record
        // is stored as soon as it is read); the signal finds it waiting there.
        readUntil(cli, seen, 500, [](const QString &) { return false; });
        QVERIFY2(cli.state() == QProcess::Running, qPrintable(seen.right(2000)));
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ::kill(pid_t(pid), signal);
        // The statement in flight is abandoned a moment after the signal and
        // the run ends: within a second, whatever querytimeout says (before:
        // 8 s with the default of 10 s, as the statement waited it out). The
        // bound leaves room for a loaded machine.
        QVERIFY2(cli.waitForFinished(30000), "the download did not end while the server was frozen");
        took = sinceSignal.elapsed();
        qInfo("the download ended %lld ms after the signal (querytimeout %d s)", took,
              queryTimeout > 0 ? queryTimeout : 10);
        seen += QString::fromLocal8Bit(cli.readAllStandardOutput() + cli.readAllStandardError());
        QVERIFY2(took < 2500, qPrintable(QString::number(took) + QLatin1Char('\n') + seen.right(2000)));
        // The run says it was stopped and why it did not wait for the server;
        // the abandoned statement is no failure to report.
        QVERIFY2(seen.contains(QLatin1String("The database statement in flight was abandoned")),
                 qPrintable(seen.right(2000)));
        QVERIFY2(seen.contains(QLatin1String("vr30-cli download: stopped: the database statement in flight "
                                             "was abandoned")),
                 qPrintable(seen.right(2000)));
        QVERIFY2(seen.contains(QLatin1String("Stopped before the end")), qPrintable(seen.right(2000)));
        QVERIFY2(!seen.contains(QLatin1String("Lost connection to server")), qPrintable(seen.right(2000)));
        QVERIFY2(!seen.contains(QLatin1String("The database does not answer")), qPrintable(seen.right(2000)));
        // 0, or 3 when the record whose statement was abandoned is not known to be stored.
        QVERIFY2(cli.exitCode() == 0 || cli.exitCode() == 3, qPrintable(QString::number(cli.exitCode())));
    } else {
        // One statement waits querytimeout and fails, reported; none follows
        // it on that session: not a log row, not the download's state.
        // Before, each of them waited querytimeout in turn, and a run left
        // alone went on failing every record.
        QVERIFY2(cli.waitForFinished(30000), "the download did not end while the server was frozen");
        took = sinceFreeze.elapsed();
        qInfo("the download ended %lld ms after the freeze (querytimeout %d s)", took, queryTimeout);
        seen += QString::fromLocal8Bit(cli.readAllStandardOutput() + cli.readAllStandardError());
        QVERIFY2(took < queryTimeout * 1000 * 2, qPrintable(QString::number(took)));
        QVERIFY2(seen.contains(QLatin1String("Lost connection to server")), qPrintable(seen.right(2000)));
        QVERIFY2(seen.contains(QLatin1String("The database does not answer: the download ends")),
                 qPrintable(seen.right(2000)));
        QCOMPARE(cli.exitCode(), 3); // a record read was not stored
    }
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QVERIFY2(seen.count(QLatin1String("Record could not be saved")) <= 1, qPrintable(seen.right(2000)));

    QVERIFY(server.resume());
    const auto stored = [&db](int *rows) {
        QSet<QString> set;
        *rows = 0;
        QSqlQuery q(db.check());
        if (q.exec(QStringLiteral("SELECT pid,data_time FROM data")))
            while (q.next()) {
                ++*rows;
                set << q.value(0).toString() + QLatin1Char(' ') +
                           DateText::storageText(DateText::fromDatabase(q.value(1)));
            }
        return set;
    };
    int rows = 0;
    QSet<QString> afterFreeze = stored(&rows);
    QCOMPARE(rows, int(afterFreeze.size())); // none twice
    QVERIFY(served.contains(afterFreeze));
    QVERIFY2(afterFreeze.size() < served.size(), "the run was stopped before the end of the memory");
    // Every record the run counted as saved is there (the one whose statement
    // was abandoned may be too, once the server went on).
    const QRegularExpressionMatch saved =
        QRegularExpression(QStringLiteral("Read (\\d+) records, saved (\\d+)\\.")).match(seen);
    if (interrupt) {
        QVERIFY2(saved.hasMatch(), qPrintable(seen.right(2000)));
        QVERIFY2(
            afterFreeze.size() >= saved.captured(2).toInt(),
            qPrintable(QStringLiteral("%1 stored, %2 saved").arg(afterFreeze.size()).arg(saved.captured(2))));
    }

    // The next download connects anew and, with the server answering, stores the rest.
    cli.start();
    QVERIFY(cli.waitForFinished(60000));
    const QString second = QString::fromLocal8Bit(cli.readAllStandardOutput() + cli.readAllStandardError());
    QVERIFY2(second.contains(QLatin1String("Read 400 records")), qPrintable(second.right(2000)));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(stored(&rows), served);
    QCOMPARE(rows, 400);
}

QTEST_GUILESS_MAIN(TestDbFrozenServer)
#include "test_db_frozen_server.moc"
