// A MariaDB server that stops answering in the middle of a download (its
// process frozen with SIGSTOP): one statement fails after querytimeout and the
// run ends without another on that session, with or without Ctrl-C; no record
// is stored twice, and the next download stores those the frozen server did
// not take.
#include "DbEngines.h"
#include "LoggerSimulator.h"
#include "PrivateMariaDb.h"
#include "TempConfig.h"

#include "database/DateText.h"
#include "settings/Settings.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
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
    QTest::addColumn<bool>("interrupt");
    QTest::newRow("Ctrl-C at once") << true;
    QTest::newRow("left alone") << false;
}

void TestDbFrozenServer::frozenMidDownload()
{
    QFETCH(bool, interrupt);
    if (!PrivateMariaDb::scriptKnown())
        QSKIP("VR30_MARIADB_SCRIPT is not set (run the test through ctest)");
    PrivateMariaDb server;
    QVERIFY(server.start());

    TempConfig config;
    TestDatabase db(DbEngines::MariaDb);
    DBENGINES_REQUIRE(db);
    // Errors logged to table log as well: that row must not wait for the server too.
    const int queryTimeout = 3;
    db.writeDbIni({{QStringLiteral("querytimeout"), QString::number(queryTimeout)},
                   {QStringLiteral("sql_logerror"), QStringLiteral("1")}});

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
    auto resume = qScopeGuard([&server] { server.resume(); });
    const qint64 pid = cli.processId();
    QVERIFY(pid > 0);
    QVERIFY(server.pause());
    QElapsedTimer sinceFreeze;
    sinceFreeze.start();
    if (interrupt)
        ::kill(pid_t(pid), SIGINT);

    // One statement waits querytimeout and fails, reported; none follows it
    // on that session: not a log row, not the download's state. Before, each
    // of them waited querytimeout in turn (four of them after Ctrl-C), and a
    // run left alone went on failing every record.
    QVERIFY2(cli.waitForFinished(30000), "the download did not end while the server was frozen");
    const qint64 took = sinceFreeze.elapsed();
    qInfo("the download ended %lld ms after the freeze (querytimeout %d s)", took, queryTimeout);
    seen += QString::fromLocal8Bit(cli.readAllStandardOutput() + cli.readAllStandardError());
    QVERIFY2(took < queryTimeout * 1000 * 2, qPrintable(QString::number(took)));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QVERIFY2(seen.count(QLatin1String("Record could not be saved")) <= 1, qPrintable(seen.right(2000)));
    // Ctrl-C may also be seen before a statement meets the frozen server.
    if (!interrupt) {
        QVERIFY2(seen.contains(QLatin1String("Lost connection to server")), qPrintable(seen.right(2000)));
        QVERIFY2(seen.contains(QLatin1String("The database does not answer: the download ends")),
                 qPrintable(seen.right(2000)));
        QCOMPARE(cli.exitCode(), 3); // a record read was not stored
    }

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
