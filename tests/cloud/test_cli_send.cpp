/*
 * Tests vr30-cli send by running it as a separate process on a SenderFixture's temporary
 * configuration folder and database, with the shared HTTP test server as the cloud. A typical test
 * starts a fixture, stores records and cloud settings, calls run(), then checks the exit code, the
 * terminal text, the requests the server logged and the status_cloud and cloud_trycount read back
 * through the fixture. The server is started once for the class, and its request log is emptied
 * before each test, so request counts belong to one test only. storeRecords refills m_ids, which
 * later checks index; filterOptions instead calls ParseFilterOptions in-process.
 */
#include "HttpTestServer.h"
#include "ProgramRun.h"
#include "SenderFixture.h"
#include "WithoutRoot.h"
#include "cli/FilterOptions.h"
#include "database/Startup.h"
#include "run/FolderLock.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>
#include <csignal>

// vr30-cli send as a user runs it: a separate process on the configuration
// folder of a real SQLite database, talking to the test HTTP server.
class TestCliSend : public QObject
{
    Q_OBJECT

private slots:
    // Fails the whole class at once when the server is not running, since nearly every test reads
    // its request log.
    void initTestCase();
    // Emptying the log here is what lets each test compare requests().size() with its own count.
    void init();

    void filterOptions_data();
    void filterOptions();
    void sendsTheFilteredView();
    void confirmationOnTheTerminal_data();
    void confirmationOnTheTerminal();
    void usageErrors_data();
    void usageErrors();
    void signalCancels_data();
    void signalCancels();
    void urlCredentialsNotShown();
    void detailShowsRequestsAndReplies_data();
    void detailShowsRequestsAndReplies();
    void readOnlyFolderStillLocks_data();
    void readOnlyFolderStillLocks();
    void exitCodes_data();
    void exitCodes();
    void serverNotReachedIsSaid();
    void unattendedSwitchLeavesSendAlone_data();
    void unattendedSwitchLeavesSendAlone();

private:
    using Run = ProgramResult;
    // Runs send on the fixture's folder with a 30-second limit; input is handed to the program to
    // answer the confirmation question.
    Run run(const SenderFixture &f, const QStringList &args, const QByteArray &input = QByteArray());
    // Fills m_ids and writes the cloud settings; every record starts unsent with a try count of 0.
    void storeRecords(SenderFixture &f, const QString &path);

    HttpServerFixture m_server;
    // Indices 0..2 are the records of 5, 6 and 7 March, so m_ids[2] is the first record sent,
    // because sending goes newest first.
    QList<int> m_ids; // newest last
};

namespace {
// Appears in requests as ddMMyyhhmmss, e.g. 050317140709 for this date, and 070317140709 two days
// on.
const QDateTime March5 = QDateTime(QDate(2017, 3, 5), QTime(14, 7, 9));
// The "!" shows the percent-encoding of the password and is searched for in the output to prove
// masking.
const QString Password = QStringLiteral("S3cr3t!pw");
} // namespace

void TestCliSend::initTestCase()
{
    QVERIFY2(m_server.start(), HttpServerFixture::NotStarted);
}

void TestCliSend::init()
{
    m_server->clearRequests();
}

TestCliSend::Run TestCliSend::run(const SenderFixture &f, const QStringList &args, const QByteArray &input)
{
    // --config-dir comes before the subcommand, so the program reads the settings and database the
    // fixture wrote.
    return RunProgram(QStringLiteral(VR30_CLI_PATH),
                      QStringList{"--config-dir", f.config.path(), "send"} + args, 30000, {}, input);
}

// Three unsent records of one device on 5, 6 and 7 March 2017, the cloud
// settings on the server's `path`, the request lines shown on the terminal.
void TestCliSend::storeRecords(SenderFixture &f, const QString &path)
{
    // Key "K" is what requests carry as c=K.
    const int device = f.addDevice("K");
    m_ids.clear();
    for (int day = 0; day < 3; ++day)
        m_ids << f.addRecord(device, day + 1, day + 1.5, March5.addDays(day));
    SenderFixture::cloudSettings(m_server->url(path), "F", "V2", Password);
    WriteIni("SETTINGS", "chlogsystem", "-1");
}

void TestCliSend::filterOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("summary"); // device tag from to hideSent limit | rest
    QTest::addColumn<QStringList>("rest");

    // With no options nothing is filtered, hideSent is 0 and the limit is the default of 10000.
    QTest::newRow("none") << QStringList{} << ""
                          << "- - - - 0 10000" << QStringList{};
    QTest::newRow("all, both forms") << QStringList{"--device",    "3",          "--tag=4",
                                                    "--from",      "2017-03-05", "--to=2017-03-06",
                                                    "--hide-sent", "--limit",    "0",
                                                    "--yes"}
                                     << ""
                                     << "3 4 2017-03-05 2017-03-06 1 0" << QStringList{"--yes"};
    // Options are removed from the list and anything else is passed back in its original order.
    QTest::newRow("other arguments kept in order") << QStringList{"a.xls", "--limit=5", "--x"} << ""
                                                   << "- - - - 0 5" << QStringList{"a.xls", "--x"};
    // Each error row only needs the returned problem to begin with the offending option's name.
    QTest::newRow("device not a number") << QStringList{"--device", "x"} << "--device"
                                         << "" << QStringList{};
    QTest::newRow("device without value") << QStringList{"--device"} << "--device"
                                          << "" << QStringList{};
    QTest::newRow("date in another form") << QStringList{"--from", "05.03.2017"} << "--from"
                                          << "" << QStringList{};
    QTest::newRow("impossible date") << QStringList{"--to=2017-02-30"} << "--to"
                                     << "" << QStringList{};
    QTest::newRow("negative limit") << QStringList{"--limit", "-1"} << "--limit"
                                    << "" << QStringList{};
}

void TestCliSend::filterOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QFETCH(QString, summary);
    QFETCH(QStringList, rest);

    DataViewFilter filter;
    QStringList left;
    // An empty result means success; filter gets the options and left gets every argument that was
    // not one of them.
    const QString problem = ParseFilterOptions(args, &filter, &left);
    if (!error.isEmpty()) {
        QVERIFY2(problem.startsWith(error), qPrintable(problem));
        return;
    }
    QCOMPARE(problem, QString());
    // Unset optional fields print as "-", so an unset filter is told apart from a zero.
    auto orDash = [](bool has, const QString &text) { return has ? text : QStringLiteral("-"); };
    const QString got =
        QStringList{orDash(bool(filter.deviceId), QString::number(filter.deviceId.value_or(0))),
                    orDash(bool(filter.tagId), QString::number(filter.tagId.value_or(0))),
                    orDash(!filter.from.isNull(), filter.from.toString(Qt::ISODate)),
                    orDash(!filter.to.isNull(), filter.to.toString(Qt::ISODate)),
                    QString::number(filter.hideSent),
                    QString::number(filter.limit)}
            .join(' ');
    QCOMPARE(got, summary);
    QCOMPARE(left, rest);
}

void TestCliSend::sendsTheFilteredView()
{
    SenderFixture f;
    QVERIFY(f.start());
    storeRecords(f, "/ok2/");
    // --from 2017-03-06 leaves only the records of the 6th and 7th; --yes skips the question.
    const Run r = run(f, {"--from", "2017-03-06", "--yes"});
    QCOMPARE(r.exitCode, 0);

    // Newest first, only the two records from the 6th on.
    const auto requests = m_server->requests();
    QCOMPARE(requests.size(), 2);
    // "!" goes percent-encoded, as every character of a value but letters, digits and "-._~".
    QCOMPARE(requests[0].query, "f=F&s=S3cr3t%21pw&c=K&v=3,070317140709,3.5");
    QCOMPARE(requests[1].query, "f=F&s=S3cr3t%21pw&c=K&v=2,060317140709,2.5");
    // The record of the 5th lies outside the view and stays unsent with no tries.
    QCOMPARE(f.stored(m_ids[0]), qMakePair(0, 0));
    // One accepted try leaves status 1 and a try count of 1.
    QCOMPARE(f.stored(m_ids[2]), qMakePair(1, 1));
    // Progress is reported after each record as a status line counting successes and errors.
    QVERIFY2(r.out.contains("[status] Sending to cloud 1/2 Success: 1  Errors: 0\n"), qPrintable(r.out));
    QVERIFY2(r.out.contains("[status] Sending to cloud 2/2 Success: 2  Errors: 0\n"), qPrintable(r.out));
    // The logged request line keeps the query but shows the password as ***, in both plain and
    // encoded form.
    QVERIFY2(r.out.contains("&s=***&c=K"), qPrintable(r.out));
    QVERIFY(!r.out.contains(Password) && !r.err.contains(Password));
    QVERIFY(!r.out.contains("S3cr3t%21pw") && !r.err.contains("S3cr3t%21pw"));
}

void TestCliSend::confirmationOnTheTerminal_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("requests");
    // Only a "y" answer sends; "n" and an empty standard input both send nothing and still end
    // with exit 0.
    QTest::newRow("yes") << QByteArray("y\n") << 3;
    QTest::newRow("no") << QByteArray("n\n") << 0;
    QTest::newRow("no answer at all") << QByteArray() << 0;
}

void TestCliSend::confirmationOnTheTerminal()
{
    QFETCH(QByteArray, input);
    QFETCH(int, requests);
    SenderFixture f;
    QVERIFY(f.start());
    storeRecords(f, "/ok2/");
    const Run r = run(f, {}, input);
    QCOMPARE(r.exitCode, 0);
    // The question goes to standard error, keeping standard output for the run's report.
    QVERIFY2(r.err.contains("Records that not sended to cloud will send to cloud?"), qPrintable(r.err));
    QCOMPARE(m_server->requests().size(), requests);
}

void TestCliSend::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("bad limit") << QStringList{"--limit", "many"} << "--limit";
    QTest::newRow("unknown option") << QStringList{"--yes", "--force"} << "--force";
}

void TestCliSend::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    SenderFixture f;
    QVERIFY(f.start());
    storeRecords(f, "/ok2/");
    const Run r = run(f, args);
    // Exit status 2 marks a usage error; the message names the bad option, the usage text follows,
    // and no request is made.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message) && r.err.contains("Usage:"), qPrintable(r.err));
    QVERIFY(m_server->requests().isEmpty());
}

void TestCliSend::signalCancels_data()
{
    QTest::addColumn<int>("signal");
    // Each signal row expects the same graceful stop: exit 0 with a normal exit status, not death
    // by the signal.
    QTest::newRow("Ctrl-C") << int(SIGINT);
    // The terminal closed: the run must not die with its records half-sent
    // and its lock left behind.
    QTest::newRow("terminal closed") << int(SIGHUP);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestCliSend::signalCancels()
{
    QFETCH(int, signal);
    SenderFixture f;
    QVERIFY(f.start());
    // Each reply takes a second: the signal arrives while the first request is
    // in flight and takes effect in the pause after it.
    storeRecords(f, "/slow/1/");
    // A raw QProcess is used instead of run() because the test must signal the program while it is
    // still running.
    QProcess p;
    p.start(QStringLiteral(VR30_CLI_PATH), QStringList{"--config-dir", f.config.path(), "send", "--yes"});
    QVERIFY(p.waitForStarted(5000));
    // Waits up to 10 s until the first request reached the server, so the signal lands during the
    // run, not before it.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, 10000);
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The stop line counts the records done out of all records in the view, here 1 of 3.
    const QString stopped = "Sending to cloud stopped after 1 of 3 records. Success: 1  Errors: 0";
    QVERIFY2(out.contains("[status] Sending to cloud 1/3 Success: 1  Errors: 0\n[status] " + stopped + "\n"),
             qPrintable(out));
    // The stop report is the last thing printed; no further record is sent after it.
    QVERIFY2(out.trimmed().endsWith(stopped), qPrintable(out));
    QCOMPARE(m_server->requests().size(), 1);
    // Newest first: the 7th was sent and stored as sent, the 6th never tried and left as it was.
    QCOMPARE(f.stored(m_ids[2]), qMakePair(1, 1));
    QCOMPARE(f.stored(m_ids[1]), qMakePair(0, 0));
    // The lock went with the run: nothing stale for the next one.
    QVERIFY(!QFile::exists(FolderLock::lockPath()));
    // A fresh lock on the same folder finds no holder, so a later run can start at once.
    QCOMPARE(FolderLock(QStringLiteral("probe")).holder(), QString());
}

// A user name and password in the stored URL reach the server, never the terminal.
void TestCliSend::urlCredentialsNotShown()
{
    SenderFixture f;
    QVERIFY(f.start());
    storeRecords(f, "/ok2/");
    // Inserts user u and password secretpw as userinfo right after the scheme of the stored URL.
    WriteIni("SETTINGS", "cxurl", m_server->url("/ok2/").replace("://", "://u:secretpw@"));
    const Run r = run(f, {"--yes"});
    QCOMPARE(r.exitCode, 0);
    const auto requests = m_server->requests();
    QCOMPARE(requests.size(), 3);
    // The userinfo reaches the server as Basic authentication of "u:secretpw" in base64.
    QCOMPARE(requests[0].headers.value("Authorization").toString(),
             "Basic " + QByteArray("u:secretpw").toBase64());
    QVERIFY2(!r.out.contains("secretpw") && !r.err.contains("secretpw"), qPrintable(r.out + r.err));
    // The whole userinfo is masked as *** where the URL is printed, as is the s= password.
    QVERIFY2(
        r.out.contains(QStringLiteral("http://***@127.0.0.1:%1/ok2/?f=F&s=***&c=K").arg(m_server->port())),
        qPrintable(r.out));
}

void TestCliSend::detailShowsRequestsAndReplies_data()
{
    QTest::addColumn<bool>("detail");
    QTest::newRow("plain") << false;
    QTest::newRow("--detail") << true;
}

// The server echoes each request, password included, and leaves out the
// success marker: the terminal tells why each record failed, and with
// --detail what went out and came back, never the password.
void TestCliSend::detailShowsRequestsAndReplies()
{
    QFETCH(bool, detail);
    SenderFixture f;
    QVERIFY(f.start());
    storeRecords(f, "/echoerror/");
    // With chlogsystem 0 the request and reply lines appear only under --detail, so the plain row
    // expects none of them.
    WriteIni("SETTINGS", "chlogsystem", "0");
    WriteIni("SETTINGS", "cxurl", m_server->url("/echoerror/").replace("://", "://u:secretpw@"));
    const Run r = run(f, detail ? QStringList{"--yes", "--detail"} : QStringList{"--yes"});
    // Exit 3 because no record was accepted.
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(m_server->requests().size(), 3);
    const QString all = r.out + r.err;
    for (const QString &secret : {Password, QString("S3cr3t%21pw"), QString("secretpw")})
        QVERIFY2(!all.contains(secret), qPrintable(secret + " in\n" + all));
    const QRegularExpression noMarker(
        R"(WARNING +Cloud +No success marker "\[OK\]" in the reply \(HTTP 200\): "/echoerror/\?f=F&s=\*\*\*&c=K&v=\d,\d{12},\d\.5ERROR"\n)");
    QCOMPARE(r.out.count(noMarker), 3);
    const QString url = QStringLiteral("http://***@127.0.0.1:%1/echoerror/?f=F&s=***&c=K").arg(m_server->port());
    QCOMPARE(r.out.count(QRegularExpression("Web >>> +" + QRegularExpression::escape(url))), detail ? 3 : 0);
    QCOMPARE(r.out.count(QRegularExpression("HTTP status +HTTP 200\n")), detail ? 3 : 0);
    QCOMPARE(r.out.count(QRegularExpression("Web <<< +/echoerror/\\?f=F&s=\\*\\*\\*&c=K")), detail ? 3 : 0);
}

void TestCliSend::readOnlyFolderStillLocks_data()
{
    // The same check runs once per database engine.
    DbEngines::addColumn();
    DbEngines::newRow(DbEngines::Sqlite);
    DbEngines::newRow(DbEngines::MariaDb);
}

// A configuration folder its user cannot write (an installation's shared
// settings, a read-only mount) holds no lock file. Two sends started at once
// there must still not both run: one sends each record once, the other finds
// the folder in use and ends with exit status 4.
void TestCliSend::readOnlyFolderStillLocks()
{
    SenderFixture f(DbEngines::currentEngine());
    // Leaves the test early when the fixture's engine is not there.
    DBENGINES_REQUIRE(f.db);
    // The embedded database lives in a folder of its own that stays writable:
    // SQLite writes its journal beside the file.
    const QString dataFolder = f.config.file("data");
    QVERIFY(QDir().mkpath(dataFolder));
    f.db.writeDbIni();
    if (f.db.engine() == DbEngines::Sqlite)
        WriteIni("DB", "dbname", dataFolder + "/DB.mdb", "DB");
    StartDatabase(f.dataModule, ReadDatabaseSettings());
    QVERIFY(f.dataModule.isOpen());
    constexpr int Records = 5;
    QSqlQuery q(f.dataModule.database());
    QVERIFY(q.exec(
        "INSERT INTO device (serino, caption, lastconnection, cloud_key) VALUES ('S1', 'L', NULL, 'K')"));
    const QString device = q.lastInsertId().toString();
    // Stored as already sent (status_cloud 1), so the preparatory run finds nothing to send.
    for (int i = 0; i < Records; ++i)
        QVERIFY2(
            q.exec("INSERT INTO data (data_time, device_id, tag_id, pid, data, status_cloud, cloud_trycount, "
                   "memory_address) VALUES ('" +
                   DateText::storageText(March5.addDays(i)) + "', " + device + ", 1, 1, " +
                   QString::number(i) + ", 1, 0, 0)"),
            qPrintable(q.lastError().text()));
    // Each reply takes 0.3 s, so five records keep a send busy long enough for the two runs to
    // overlap.
    SenderFixture::cloudSettings(m_server->url("/slow/0.3/"), "F", "V2", Password);
    // A first run while the folder can be written stores every key the send
    // reads: nothing is unsent yet, so nothing goes out.
    const Run first = run(f, {"--yes"});
    QCOMPARE(first.exitCode, 0);
    QVERIFY(m_server->requests().isEmpty());
    // Marks all five unsent again for the two competing runs.
    QVERIFY(q.exec("UPDATE data SET status_cloud=0"));
    f.dataModule.database().close();

    QVERIFY(WithoutRoot::handOver(f.config.path()));
    // Read and execute for everyone but no write: the runs cannot create a lock file in the
    // folder.
    QVERIFY(QFile::setPermissions(f.config.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                       QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    // Write access comes back on leaving the test, whether it passed or failed.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(f.config.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });

    const WithoutRoot::ReachableCopy cli(QStringLiteral(VR30_CLI_PATH));
    QVERIFY(!cli.path().isEmpty());
    QProcess sends[2];
    qint64 pids[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        // Each child runs WithoutRoot::becomeNobody before the program starts, so the read-only
        // folder really is read-only to it.
        sends[i].setChildProcessModifier(WithoutRoot::becomeNobody);
        sends[i].start(cli.path(),
                       QStringList{"--config-dir", f.config.path(), "send", "--yes", "--wait", "0"});
        QVERIFY(sends[i].waitForStarted(5000));
        pids[i] = sends[i].processId();
    }
    int exits[2] = {-1, -1};
    QString errors[2];
    for (int i = 0; i < 2; ++i) {
        QVERIFY(sends[i].waitForFinished(30000));
        // A crash maps to -1, which can match neither 0 nor 4.
        exits[i] = sends[i].exitStatus() == QProcess::NormalExit ? sends[i].exitCode() : -1;
        errors[i] = QString::fromUtf8(sends[i].readAllStandardError());
    }
    QVERIFY2(exits[0] != WithoutRoot::CannotDrop, "the sends could not give up root rights");
    // One ran to its end, the other found the folder in use by it.
    QVERIFY2((exits[0] == 0 && exits[1] == 4) || (exits[0] == 4 && exits[1] == 0),
             qPrintable(QStringLiteral("exit statuses %1 and %2\n%3\n%4")
                            .arg(exits[0])
                            .arg(exits[1])
                            .arg(errors[0], errors[1])));
    // Index of the run that gave up; its message must name the pid of the other one.
    const int refused = exits[0] == 4 ? 0 : 1;
    QVERIFY2(
        errors[refused].contains(QStringLiteral("is in use by another run (pid %1)").arg(pids[1 - refused])),
        qPrintable(errors[refused]));
    // Five requests in all: each record was sent once, by one run only.
    QCOMPARE(m_server->requests().size(), Records);
    // Nothing could be written there, so nothing was left behind either.
    QCOMPARE(QDir(f.config.path()).entryList(QDir::Files).filter("lock"), QStringList());
}

void TestCliSend::exitCodes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("loadedTries");
    // Stored records start with this status and with loadedTries tries.
    QTest::addColumn<int>("status"); // status_cloud of the stored records
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");

    // Exit 0 when every try was accepted, when the user declined, or when nothing was unsent; 3 in
    // each other case.
    QTest::newRow("every try accepted") << "/ok2/" << 0 << 0 << QByteArray("y\n") << 0;
    // Sent again at the next run: a cron job must hear of it.
    QTest::newRow("accepted, outcome not stored") << "/ok2/" << 0 << 0 << QByteArray("y\n") << 3;
    QTest::newRow("no marker: kept for a later try") << "/nomarker/" << 0 << 0 << QByteArray("y\n") << 3;
    // Records loaded with 5 tries that meet a 404 still make the run end with 3.
    QTest::newRow("404: given up") << "/404/" << 5 << 0 << QByteArray("y\n") << 3;
    QTest::newRow("server not reached") << "closed" << 0 << 0 << QByteArray("y\n") << 3;
    QTest::newRow("declined") << "/nomarker/" << 0 << 0 << QByteArray("n\n") << 0;
    QTest::newRow("nothing unsent in the view") << "/nomarker/" << 1 << 1 << QByteArray("y\n") << 0;
}

void TestCliSend::exitCodes()
{
    QFETCH(QString, path);
    QFETCH(int, loadedTries);
    QFETCH(int, status);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    // Only this row installs the trigger, keyed by its data tag.
    const bool updatesRefused = QTest::currentDataTag() == QByteArray("accepted, outcome not stored");

    SenderFixture f;
    QVERIFY(f.start());
    const int device = f.addDevice("K");
    f.addRecord(device, 1, 1.0, March5, status, loadedTries);
    f.addRecord(device, 2, 2.0, March5, status, loadedTries);
    if (updatesRefused) {
        QSqlQuery q(f.db.check());
        // Every UPDATE on data now aborts: the server accepts the records but their outcome cannot
        // be written, which must still give exit 3.
        QVERIFY2(q.exec("CREATE TRIGGER refuse_update BEFORE UPDATE ON data "
                        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"),
                 qPrintable(q.lastError().text()));
    }
    // The "closed" row points at a port on which nothing listens.
    const QString base = path == "closed"
                             ? QStringLiteral("http://127.0.0.1:%1/").arg(HttpTestServer::closedPort())
                             : m_server->url(path);
    SenderFixture::cloudSettings(base, "F", "V2", Password);
    const Run r = run(f, {}, input);
    QCOMPARE(r.exitCode, exitCode);
    // The "could not be stored" message appears in that row only.
    QCOMPARE(r.err.contains("could not be stored"), updatesRefused);
}

// A cloud that is not there costs three tries, not one per record: the rest
// keep their try counts, and one line on standard error says where and why.
void TestCliSend::serverNotReachedIsSaid()
{
    SenderFixture f;
    QVERIFY(f.start());
    const int device = f.addDevice("K");
    QList<int> ids; // newest last
    // One second apart, so the newest-first order is ids[4] down to ids[0].
    for (int pid = 1; pid <= 5; ++pid)
        ids << f.addRecord(device, pid, pid, March5.addSecs(pid));
    const int port = HttpTestServer::closedPort();
    SenderFixture::cloudSettings(QStringLiteral("http://127.0.0.1:%1/api").arg(port), "F", "V2", Password);
    const Run r = run(f, {"--yes"});
    QCOMPARE(r.exitCode, 3);
    const QString sentence =
        QStringLiteral("vr30-cli send: Sending to cloud stopped: cloud server 127.0.0.1:%1 "
                       "could not be reached (connection refused) on 3 records in a row; 2 "
                       "records were not tried.\n")
            .arg(port);
    // One line names the host and port, the reason, the three failures in a row and the two
    // records never tried.
    QVERIFY2(r.err.contains(sentence), qPrintable(r.err));
    QCOMPARE(r.err.count("Sending to cloud stopped"), 1);
    for (int i = 0; i < ids.size(); ++i)
        QCOMPARE(f.stored(ids[i]), qMakePair(0, i >= 2 ? 1 : 0));
    QVERIFY(!r.out.contains(Password) && !r.err.contains(Password));
}

void TestCliSend::unattendedSwitchLeavesSendAlone_data()
{
    QTest::addColumn<QString>("unattendedsend");
    QTest::newRow("off") << "0";
    QTest::newRow("on") << "1";
}

// unattendedsend is for the runs nobody watches; send is asked for.
void TestCliSend::unattendedSwitchLeavesSendAlone()
{
    QFETCH(QString, unattendedsend);
    SenderFixture f;
    QVERIFY(f.start());
    storeRecords(f, "/ok2/");
    // Either value must give all three requests and no "skipped" in the output.
    WriteIni("SETTINGS", "unattendedsend", unattendedsend);
    const Run r = run(f, {"--yes"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(m_server->requests().size(), 3);
    QVERIFY2(!r.out.contains("skipped"), qPrintable(r.out));
}

QTEST_GUILESS_MAIN(TestCliSend)
#include "test_cli_send.moc"
