/*
 * Runs the command-line tool's collect command as its own process against a temporary
 * configuration folder. Each test uses a real database, either chosen per data row or the current
 * engine, a simulated logger on a pty, and the shared HTTP test server standing in for the cloud.
 * Every test first calls prepare, which starts the simulator and database and writes the cloud
 * settings. It then runs the tool and checks its exit code, whole output lines, row counts in the
 * data table and the requests the server saw. The password must never appear in the output. Two
 * tests read the shipped systemd units and check them with systemd-analyze and by running their
 * command lines.
 */
#include "DbEngines.h"
#include "HttpTestServer.h"
#include "LoggerSimulator.h"
#include "ProgramRun.h"
#include "PrometheusText.h"
#include "SenderFixture.h"
#include "SimulatorFixture.h"
#include "TempConfig.h"

#include "settings/LoggerList.h"
#include "settings/Settings.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

// vr30-cli collect as a timer runs it: its own process on a configuration
// folder of a real database, the simulator on a pty and the test HTTP server
// as the cloud; and the shipped systemd units around it.
class TestCliCollect : public QObject
{
    Q_OBJECT

private slots:
    // The server is started once for all tests; init clears its recorded requests before each one.
    void initTestCase();
    void init();
    void cleanup();
    void outcomes_data();
    void outcomes();
    void stopSkipsTheSend();
    void cloudStep_data();
    void cloudStep();
    void skippedAndDetailSaid_data();
    void skippedAndDetailSaid();
    void listCollectsEveryLogger();
    void unitsVerify();
    void unitCommandCollects();

private:
    using Result = ProgramResult;
    // Points the folder at a new simulator with these arguments and at the
    // cloud path of the test server.
    bool prepare(const QStringList &simArgs, int timeoutMs, const QString &cloudPath);
    Result run(const QString &program, const QStringList &args);
    int count(const QString &sql);
    static QString unitFile(const QString &name);

    HttpServerFixture m_server;
    std::unique_ptr<TempConfig> m_config;
    std::unique_ptr<DbEngines::TestDatabase> m_db;
    std::unique_ptr<LoggerSimulator> m_sim;
};

namespace {
const QString Password = QStringLiteral("S3cr3t!pw");
}

void TestCliCollect::initTestCase()
{
    QVERIFY2(m_server.start(), HttpServerFixture::NotStarted);
}

void TestCliCollect::init()
{
    m_server->clearRequests();
    // Every test gets a fresh folder and passes its path to the tool with --config-dir.
    m_config = std::make_unique<TempConfig>();
}

void TestCliCollect::cleanup()
{
    // Torn down in the reverse order of setup: the simulator, the database, then the folder.
    m_sim.reset();
    m_db.reset();
    m_config.reset();
}

bool TestCliCollect::prepare(const QStringList &simArgs, int timeoutMs, const QString &cloudPath)
{
    // Returns false instead of failing, so each test decides how to verify it; timeoutMs goes on
    // to the simulator and database setup.
    if (!StartSimulatorAndDatabase(m_db, m_sim, DbEngines::currentEngine(), simArgs, timeoutMs))
        return false;
    // Writes the cloud URL, with the test server's path, into the settings; the path chooses how
    // the server answers.
    SenderFixture::cloudSettings(m_server->url(cloudPath), QStringLiteral("F"), QStringLiteral("V2"),
                                 Password);
    return true;
}

TestCliCollect::Result TestCliCollect::run(const QString &program, const QStringList &args)
{
    return RunProgram(program, args);
}

int TestCliCollect::count(const QString &sql)
{
    QSqlQuery q(m_db->check());
    // A failed query or a result with no row gives -1, which no expected count equals, so the
    // comparison fails and shows the value.
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toInt();
}

QString TestCliCollect::unitFile(const QString &name)
{
    // A directory given at build time, joined to the name as a string literal.
    return QStringLiteral(VR30_UNIT_DIR "/") + name;
}

void TestCliCollect::outcomes_data()
{
    // Adds the engine column, which DbEngines::newRow fills with the engine of each row.
    DbEngines::addColumn();
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("cloudPath");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("accepted");
    QTest::addColumn<QString>("sendLine");

    const QStringList fiveRecords{"--records", "5"};
    // Only the clean run is repeated on both engines; the failure rows use SQLite alone.
    for (const DbEngines::Engine engine : {DbEngines::Sqlite, DbEngines::MariaDb})
        DbEngines::newRow(engine, "both parts clean")
            << fiveRecords << "/ok2/" << 0 << 5 << 5 << 5
            << "Send: 5 unsent records of device 1, 0 not accepted.";
    // The "/nomarker/" path gets a reply without the success marker: all 5 records are stored and
    // tried, none are accepted, and the run exits with 3.
    DbEngines::newRow(DbEngines::Sqlite, "the cloud refuses")
        << fiveRecords << "/nomarker/" << 3 << 5 << 5 << 0
        << "Send: 5 unsent records of device 1, 5 not accepted.";
    // The logger never answers: no device, nothing to send.
    DbEngines::newRow(DbEngines::Sqlite, "no logger")
        << QStringList{"--silent"} << "/ok2/" << 1 << 0 << 0 << 0
        << "Send: skipped, the download did not identify a logger.";
    // Identified, then the memory state cannot be read: the send still runs.
    DbEngines::newRow(DbEngines::Sqlite, "download fails after the identity")
        << QStringList{"--records", "5", "--silent-request", "3:10003"} << "/ok2/" << 1 << 0 << 0 << 0
        << "Send: 0 unsent records of device 1, 0 not accepted.";
}

void TestCliCollect::outcomes()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QString, cloudPath);
    QFETCH(int, exitCode);
    QFETCH(int, stored);
    QFETCH(int, requests);
    QFETCH(int, accepted);
    QFETCH(QString, sendLine);
    const bool prepared = prepare(simArgs, 200, cloudPath);
    DBENGINES_REQUIRE(*m_db);
    QVERIFY(prepared);

    const Result r = run(QStringLiteral(VR30_CLI), {"--config-dir", m_config->path(), "collect"});
    QVERIFY2(r.exitCode == exitCode, qPrintable(QString::number(r.exitCode) + '\n' + r.out + r.err));
    // Exit code 1 expects a failed download line; any other code expects read and saved counts
    // equal to `stored`. MultilineOption makes ^ and $ match at each line.
    const QRegularExpression downloadLine(
        exitCode == 1 ? QStringLiteral("^Download: failed: .+$")
                      : QStringLiteral("^Download: read %1 records, saved %1\\.$").arg(stored),
        QRegularExpression::MultilineOption);
    QVERIFY2(r.out.contains(downloadLine), qPrintable(r.out));
    // The newlines on both sides require the send line to stand alone, not merely appear inside a
    // longer line.
    QVERIFY2(r.out.contains(QLatin1Char('\n') + sendLine + QLatin1Char('\n')), qPrintable(r.out));
    QCOMPARE(count("SELECT COUNT(*) FROM data"), stored);
    QCOMPARE(m_server->requests().size(), requests);
    QCOMPARE(count("SELECT COUNT(*) FROM data WHERE status_cloud=1"), accepted);
    // Checked on both output streams, whatever the outcome.
    QVERIFY(!r.out.contains(Password) && !r.err.contains(Password));
}

void TestCliCollect::skippedAndDetailSaid_data()
{
    QTest::addColumn<bool>("detail");
    QTest::newRow("plain") << false;
    QTest::newRow("--detail") << true;
}

// The records the logger kept back follow the download's line; every refused
// send says why; --detail adds the frames and each request and reply, never
// the password.
void TestCliCollect::skippedAndDetailSaid()
{
    QFETCH(bool, detail);
    // The expected output shows 5 of the 20 records kept back as already sent and the other 15
    // saved.
    QVERIFY(prepare({"--records", "20", "--sent-every", "4"}, 200, "/nomarker/"));
    QStringList args{"--config-dir", m_config->path(), "collect"};
    if (detail)
        args << "--detail";
    const Result r = run(QStringLiteral(VR30_CLI), args);
    QVERIFY2(r.exitCode == 3, qPrintable(QString::number(r.exitCode) + '\n' + r.out + r.err));
    QVERIFY2(
        r.out.contains("\nDownload: read 15 records, saved 15.\nSkipped 5 records already sent to the cloud "
                       "(setting \"Don't receive data from device that sended to cloud\").\n"),
        qPrintable(r.out.right(2000)));
    QVERIFY(r.out.contains("\nSend: 15 unsent records of device 1, 15 not accepted.\n"));
    // One warning for each of the 15 refused sends, with or without --detail.
    QCOMPARE(r.out.count(QRegularExpression(
                 R"(WARNING +Cloud +No success marker "\[OK\]" in the reply \(HTTP 200\): "ERROR"\n)")),
             15);
    // The detail log shows the request URL with the password replaced by stars.
    const QString url = m_server->url("/nomarker/?f=F&s=***&c=");
    QCOMPARE(r.out.count(QRegularExpression("Web >>> +" + QRegularExpression::escape(url))), detail ? 15 : 0);
    QCOMPARE(r.out.count(QRegularExpression("HTTP status +HTTP 200\n")), detail ? 15 : 0);
    // Frame dump lines appear only with --detail.
    QCOMPARE(r.out.count(QRegularExpression(" SEND +01 ?03")) > 0, detail);
    // Checks both the password as written and its percent-encoded form, as it would appear in a
    // URL.
    for (const QString &secret : {Password, QString("S3cr3t%21pw")})
        QVERIFY(!r.out.contains(secret) && !r.err.contains(secret));
}

void TestCliCollect::cloudStep_data()
{
    QTest::addColumn<QString>("cxurl"); // "server", "closed" (a port nobody listens on) or the stored text
    QTest::addColumn<QString>("unattendedsend");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("sendLine");
    QTest::addColumn<int>("tried"); // records whose try count went up

    const QString example = "Send: skipped, the cloud URL is still the shipped example (set cxurl in section "
                            "SETTINGS of vr30-collector.ini).";
    const QString off =
        "Send: skipped, the cloud send of unattended runs is off (unattendedsend=0 in section "
        "SETTINGS of vr30-collector.ini).";
    // Both shipped example URLs, like an empty URL, skip the send with exit code 0 and touch no
    // record.
    QTest::newRow("the settings dialog's example") << "http://vr30cloud.example.com/api/port.php"
                                                   << "" << 0 << example << 0;
    QTest::newRow("the sender's example") << "http://vr30cloud.example.com/sys/ent_data.php"
                                          << "" << 0 << example << 0;
    QTest::newRow("no URL: the sender's example") << ""
                                                  << "" << 0 << example << 0;
    QTest::newRow("switched off") << "server"
                                  << "0" << 0 << off << 0;
    QTest::newRow("switched off, example URL") << ""
                                               << "0" << 0 << off << 0;
    // With the switch on, all 5 records are sent and their try count goes to 1.
    QTest::newRow("switched on") << "server"
                                 << "1" << 0 << "Send: 5 unsent records of device 1, 0 not accepted." << 5;
    // Against a closed port, 3 records are tried and the run exits with 3.
    QTest::newRow("a cloud that is not there")
        << "closed"
        << "" << 3 << "Send: 5 unsent records of device 1, 3 not accepted." << 3;
}

// The cloud step of a collection: skipped with one line, and no failure,
// while the URL is the shipped example or the switch is off; against a
// server that is not there it ends after three tries and says why.
void TestCliCollect::cloudStep()
{
    QFETCH(QString, cxurl);
    QFETCH(QString, unattendedsend);
    QFETCH(int, exitCode);
    QFETCH(QString, sendLine);
    QFETCH(int, tried);
    QVERIFY(prepare({"--records", "5"}, 200, "/ok2/"));
    // Asked for on every row but written only for the "closed" case.
    const int port = HttpTestServer::closedPort();
    if (cxurl == "closed")
        WriteIni("SETTINGS", "cxurl", QStringLiteral("http://127.0.0.1:%1/api").arg(port));
    else if (cxurl != "server")
        WriteIni("SETTINGS", "cxurl", cxurl);
    // An empty value leaves the setting as prepare wrote it.
    if (!unattendedsend.isEmpty())
        WriteIni("SETTINGS", "unattendedsend", unattendedsend);

    const Result r = run(QStringLiteral(VR30_CLI), {"--config-dir", m_config->path(), "collect"});
    QVERIFY2(r.exitCode == exitCode, qPrintable(QString::number(r.exitCode) + '\n' + r.out + r.err));
    QVERIFY2(r.out.contains("\nDownload: read 5 records, saved 5.\n"), qPrintable(r.out));
    QVERIFY2(r.out.contains('\n' + sendLine + '\n'), qPrintable(r.out));
    // Exactly one send line, whether the send was skipped or ran.
    QCOMPARE(r.out.count("\nSend: "), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM data WHERE cloud_trycount=1"), tried);
    // The server hears requests only when the URL points at it.
    QCOMPARE(m_server->requests().size(), cxurl == "server" ? tried : 0);
    const bool notThere = cxurl == "closed";
    QCOMPARE(
        r.err.contains(QStringLiteral("vr30-cli collect: Sending to cloud stopped: cloud server 127.0.0.1:%1 "
                                      "could not be reached (connection refused) on 3 records in a row; 2 "
                                      "records were not tried.\n")
                           .arg(port)),
        notThere);
    // The closed-port run reports a missing success marker once for each of its three tries.
    QCOMPARE(r.out.count("No success marker"), notThere ? 3 : 0);
}

// Ctrl-C ends the download where it stands; the send of a run someone
// stopped does not start.
void TestCliCollect::stopSkipsTheSend()
{
    // A longer setup timeout than the other tests; the simulator arguments give the run time to be
    // interrupted partway through the download.
    const bool prepared = prepare({"--records", "100", "--silent-reads", "20-1000"}, 30000, "/ok2/");
    QVERIFY(prepared);
    // InterruptWhenShown interrupts the tool once its output shows the given text.
    const ProgramResult r = InterruptWhenShown(
        QStringLiteral(VR30_CLI), {"--config-dir", m_config->path(), "collect"}, QStringLiteral("\n81: PID:"));
    const QString &out = r.out;
    QCOMPARE(r.exitCode, 0);
    // Exit code 0, 19 saved records and "(stopped)" show the run ended early, and not as a
    // failure.
    QVERIFY2(out.contains("\nDownload: read 19 records, saved 19 (stopped).\n"), qPrintable(out));
    QVERIFY2(out.contains("\nSend: skipped, the download was stopped.\n"), qPrintable(out));
    QCOMPARE(count("SELECT COUNT(*) FROM data"), 19);
    // The send never started, so the server received nothing.
    QCOMPARE(m_server->requests().size(), 0);
}

// A list of loggers: a bus of two and a silent address. Each logger that was
// identified has its records sent; the silent one is named, and the run
// counts as incomplete.
void TestCliCollect::listCollectsEveryLogger()
{
    // One simulator answers for two addresses with different serials and record counts.
    const bool prepared = prepare({"--address", "1", "--serial", "ONE", "--records", "4", "--next",
                                   "--address", "2", "--serial", "TWO", "--records", "3"},
                                  200, "/ok2/");
    QVERIFY(prepared);
    // All three list entries share the simulator's port; nothing answers at address 6.
    WriteLoggerList(
        {{m_sim->portPath(), 1, "VR30"}, {m_sim->portPath(), 2, "VR30"}, {m_sim->portPath(), 6, "VR30"}});
    const Result r = run(QStringLiteral(VR30_CLI), {"--config-dir", m_config->path(), "collect"});
    QVERIFY2(r.exitCode == 3, qPrintable(QString::number(r.exitCode) + '\n' + r.out + r.err));
    QVERIFY2(r.out.contains(": Send: 4 unsent records of device 1, 0 not accepted.\n"), qPrintable(r.out));
    QVERIFY2(r.out.contains(": Send: 3 unsent records of device 2, 0 not accepted.\n"), qPrintable(r.out));
    QVERIFY2(r.err.contains(QStringLiteral(" #6 failed: Cannot read device name")), qPrintable(r.err));
    // 4 + 3 = 7: each record of the two identified loggers is sent once and accepted.
    QCOMPARE(m_server->requests().size(), 7);
    QCOMPARE(count("SELECT COUNT(*) FROM data WHERE status_cloud=1"), 7);
}

void TestCliCollect::unitsVerify()
{
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    // Skipped rather than failed on machines without the tool.
    if (analyze.isEmpty())
        QSKIP("systemd-analyze is not installed (package systemd)");
    // verify insists that the command exists: the units point at this build's tool.
    QTemporaryDir dir;
    for (const QString &name :
         {QStringLiteral("vr30-collect.service"), QStringLiteral("vr30-collect.timer")}) {
        QFile in(unitFile(name));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QFile out(dir.filePath(name));
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Only the copies in the temporary folder are changed; the shipped files are left as they
        // are.
        out.write(in.readAll().replace("/usr/bin/vr30-cli", VR30_CLI));
    }
    QProcess p;
    p.start(analyze, {"verify", dir.filePath("vr30-collect.service"), dir.filePath("vr30-collect.timer")});
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(err));
    // Other warnings may appear; none may name these units.
    QVERIFY2(!err.contains(QStringLiteral("vr30-collect")), qPrintable(err));

    // Every 15 minutes, as the timer's comment and the README say.
    QProcess calendar;
    // Checks that systemd parses the calendar expression; the timer file must hold it as a whole
    // line of its own.
    calendar.start(analyze, {"calendar", "--iterations=3", "*:0/15"});
    QVERIFY(calendar.waitForFinished(30000));
    QFile timer(unitFile("vr30-collect.timer"));
    QVERIFY(timer.open(QIODevice::ReadOnly));
    QVERIFY(timer.readAll().contains("\nOnCalendar=*:0/15\n"));
    QVERIFY2(calendar.exitCode() == 0, calendar.readAllStandardError().constData());
}

// The service's own command line, with this build's tool and a temporary
// folder in place of the installed ones, collects end to end; the command
// after it writes the health report into the unit's own cache folder.
void TestCliCollect::unitCommandCollects()
{
    QFile unit(unitFile("vr30-collect.service"));
    QVERIFY(unit.open(QIODevice::ReadOnly));
    QString execStart;
    QString execStopPost;
    QString cacheDirectory;
    // The offsets 10, 13 and 15 are the lengths of the three prefixes; if a key appears twice, its
    // last line wins.
    for (const QByteArray &line : unit.readAll().split('\n')) {
        if (line.startsWith("ExecStart="))
            execStart = QString::fromUtf8(line.mid(10).trimmed());
        if (line.startsWith("ExecStopPost="))
            execStopPost = QString::fromUtf8(line.mid(13).trimmed());
        if (line.startsWith("CacheDirectory="))
            cacheDirectory = QStringLiteral("/var/cache/") + QString::fromUtf8(line.mid(15).trimmed());
    }
    QVERIFY(execStart.startsWith(QStringLiteral("/usr/bin/vr30-cli ")));
    // The spaces on both sides make sure the folder is a separate argument, so replacing it below
    // changes the whole argument.
    QVERIFY(execStart.contains(QStringLiteral(" /var/lib/vr30-collector ")));
    execStart.replace(QStringLiteral("/usr/bin/vr30-cli"), QStringLiteral(VR30_CLI));
    execStart.replace(QStringLiteral("/var/lib/vr30-collector"), m_config->path());

    QVERIFY(prepare({"--records", "8"}, 200, "/ok2/"));
    // splitCommand splits on spaces and keeps quoted arguments whole; the first word is the
    // program.
    QStringList args = QProcess::splitCommand(execStart);
    const QString program = args.takeFirst();
    const Result r = run(program, args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QCOMPARE(count("SELECT COUNT(*) FROM data"), 8);
    QCOMPARE(count("SELECT COUNT(*) FROM data WHERE status_cloud=1"), 8);
    QCOMPARE(m_server->requests().size(), 8);

    // A failure of the report must not fail the unit ("-"); it goes where
    // ProtectSystem=strict lets the service write and the exporter read.
    QVERIFY2(execStopPost.startsWith(QStringLiteral("-/usr/bin/vr30-cli ")), qPrintable(execStopPost));
    QVERIFY(execStopPost.contains(QStringLiteral(" /var/lib/vr30-collector ")));
    QCOMPARE(cacheDirectory, QStringLiteral("/var/cache/vr30-collector"));
    QVERIFY(
        execStopPost.endsWith(QStringLiteral(" ") + cacheDirectory + QStringLiteral("/vr30-collector.prom")));
    QTemporaryDir cache;
    // Drops the leading "-" that tells systemd to ignore a failure, leaving a runnable command.
    execStopPost.remove(0, 1);
    execStopPost.replace(QStringLiteral("/usr/bin/vr30-cli"), QStringLiteral(VR30_CLI));
    execStopPost.replace(QStringLiteral("/var/lib/vr30-collector"), m_config->path());
    // The cache folder is swapped for a temporary one, so the report is written where the test can
    // read it.
    execStopPost.replace(cacheDirectory, cache.path());
    args = QProcess::splitCommand(execStopPost);
    const Result health = run(args.takeFirst(), args);
    QVERIFY2(health.exitCode == 0, qPrintable(health.out + health.err));
    QFile file(cache.filePath(QStringLiteral("vr30-collector.prom")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The report must parse without error and hold one vr30_device_records series, equal to the 8
    // collected records.
    const PrometheusText::Report report = PrometheusText::parse(file.readAll());
    QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
    const QStringList records = report.series(QStringLiteral("vr30_device_records"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(report.value(records.first()), 8.0);
}

QTEST_GUILESS_MAIN(TestCliCollect)
#include "test_cli_collect.moc"
