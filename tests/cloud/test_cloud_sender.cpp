#include "HttpTestServer.h"
#include "PrivateMariaDb.h"
#include "SenderFixture.h"
#include "cloud/CloudUrl.h"
#include "cloud/ConnectionFailureStreak.h"
#include "cloud/SecretMask.h"
#include "database/DataPresentation.h"
#include "log/LogLines.h"
#include "report/CloudSendTexts.h"
#include "settings/CodePage1254.h"

#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <thread>

// The Send to Cloud command against a real SQLite file (and MariaDB where the
// engine matters) and a real HTTP server on 127.0.0.1.
class TestCloudSender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestUrls_data();
    void requestUrls();
    void outcomes_data();
    void outcomes();
    void sixthFailedTryGivesUpAcrossRuns();
    void onlyUnsentRowsAreSent_data();
    void onlyUnsentRowsAreSent();
    void walksTheFilteredViewHighestIdFirst_data();
    void walksTheFilteredViewHighestIdFirst();
    void idOrderNotTimeOrder_data();
    void idOrderNotTimeOrder();
    void cancelDuringPause();
    void databaseTimedOutEndsTheRun();
    void cancelWhileTheDatabaseIsFrozen();
    void filterAndNewRecordsDuringTheRunChangeNothing();
    void failedViewSendsNothing();
    void emptyViewAsksNothing();
    void declinedSendsNothing();
    void defaultUrlWhenStoredUrlIsEmpty();
    void passwordNeverLogged_data();
    void passwordNeverLogged();
    void baseUrlGoesOutInCodePage1254_data();
    void baseUrlGoesOutInCodePage1254();
    void userInfoOfTheUrlNeverLogged();
    void replyWithoutMarkerIsExplained_data();
    void replyWithoutMarkerIsExplained();
    void excerptIsOneLine_data();
    void excerptIsOneLine();
    void keptConnectionCarriesTheWholeSend_data();
    void keptConnectionCarriesTheWholeSend();
    void serverClosingEachConnectionGetsEveryRecord_data();
    void serverClosingEachConnectionGetsEveryRecord();
    void failedConnectionMidSend_data();
    void failedConnectionMidSend();
    void connectionFailuresInARow_data();
    void connectionFailuresInARow();
    void serverNotReachedEndsTheSend_data();
    void serverNotReachedEndsTheSend();
    void failuresAfterConnectingSendOn_data();
    void failuresAfterConnectingSendOn();
    void settingsSavedDuringASendReachTheNext();

private:
    HttpServerFixture m_server;
};

namespace {

const QDateTime March5 = QDateTime(QDate(2017, 3, 5), QTime(14, 7, 9));

QString statusText(int position, int count, int successes, int errors)
{
    return QStringLiteral("Sending to cloud %1/%2 Success: %3  Errors: %4")
        .arg(position)
        .arg(count)
        .arg(successes)
        .arg(errors);
}

// The pid of the record a request carries (V2: "v=pid,time,value").
int pidOf(const HttpTestServer::Request &request)
{
    return QUrlQuery(request.query).queryItemValue("v").section(',', 0, 0).toInt();
}

// Records of pids 1..count on one device of f, ids by pid.
QMap<int, int> addRecords(SenderFixture &f, int count)
{
    const int device = f.addDevice("K");
    QMap<int, int> ids;
    for (int pid = 1; pid <= count; ++pid)
        ids[pid] = f.addRecord(device, pid, pid * 0.5, March5.addSecs(pid));
    return ids;
}

} // namespace

Q_DECLARE_METATYPE(HttpTestServer::Scheme)

void TestCloudSender::initTestCase()
{
    QVERIFY2(m_server.start(), HttpServerFixture::NotStarted);
}

void TestCloudSender::init()
{
    m_server->clearRequests();
}

void TestCloudSender::cleanup()
{
    qunsetenv("http_proxy");
    QLocale::setDefault(QLocale::c());
}

void TestCloudSender::requestUrls_data()
{
    DbEngines::addColumn();
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("cloudKey");
    QTest::addColumn<int>("pid");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("query");

    const QVariant null = QVariant(QMetaType::fromType<double>());
    for (DbEngines::Engine e : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        DbEngines::newRow(e, "V1 12.5")
            << "V1"
            << "F1"
            << "pw"
            << "KEY1" << 7 << QVariant(12.5) << March5 << "f=F1&d=KEY1&v=7;12.5;170305140709;0";
        DbEngines::newRow(e, "V2 12.5")
            << "V2"
            << "F1"
            << "pw"
            << "KEY1" << 7 << QVariant(12.5) << March5 << "f=F1&s=pw&c=KEY1&v=7,050317140709,12.5";
        DbEngines::newRow(e, "V1 -0.25")
            << "V1"
            << "F"
            << ""
            << "K" << 1 << QVariant(-0.25) << QDateTime(QDate(2009, 12, 31), QTime(23, 59, 58))
            << "f=F&d=K&v=1;-0.25;091231235958;0";
        DbEngines::newRow(e, "V2 whole number")
            << "V2"
            << "F"
            << "p"
            << "K" << 110 << QVariant(3.0) << QDateTime(QDate(2021, 1, 2), QTime(3, 4, 5))
            << "f=F&s=p&c=K&v=110,020121030405,3";
        DbEngines::newRow(e, "V1 very small")
            << "V1"
            << "F"
            << ""
            << "K" << 2 << QVariant(1.5e-7) << March5 << "f=F&d=K&v=2;1.5E-7;170305140709;0";
        DbEngines::newRow(e, "V2 very large")
            << "V2"
            << "F"
            << "p"
            << "K" << 2 << QVariant(-2.5e20) << March5 << "f=F&s=p&c=K&v=2,050317140709,-2.5E20";
    }
    const auto sqlite = DbEngines::Sqlite;
    DbEngines::newRow(sqlite, "V1 midnight")
        << "V1"
        << "F"
        << ""
        << "K" << 5 << QVariant(0.0) << QDateTime(QDate(2000, 1, 1), QTime(0, 0))
        << "f=F&d=K&v=5;0;000101000000;0";
    DbEngines::newRow(sqlite, "V1 single-precision value")
        << "V1"
        << "F"
        << ""
        << "K" << 5 << QVariant(double(12.3f)) << March5 << "f=F&d=K&v=5;12.3000001907349;170305140709;0";
    DbEngines::newRow(sqlite, "V1 null value") << "V1"
                                               << "F"
                                               << ""
                                               << "K" << 5 << null << March5 << "f=F&d=K&v=5;;170305140709;0";
    DbEngines::newRow(sqlite, "V2 empty password")
        << "V2"
        << "F"
        << ""
        << "K" << 5 << QVariant(1.0) << March5 << "f=F&s=&c=K&v=5,050317140709,1";
    DbEngines::newRow(sqlite, "v1 in small letters is V2")
        << "v1"
        << "F"
        << "p"
        << "K" << 5 << QVariant(1.0) << March5 << "f=F&s=p&c=K&v=5,050317140709,1";
    DbEngines::newRow(sqlite, "empty company and key")
        << "V1"
        << ""
        << ""
        << "" << 5 << QVariant(1.0) << March5 << "f=&d=&v=5;1;170305140709;0";
}

void TestCloudSender::requestUrls()
{
    QFETCH(QString, type);
    QFETCH(QString, company);
    QFETCH(QString, password);
    QFETCH(QString, cloudKey);
    QFETCH(int, pid);
    QFETCH(QVariant, value);
    QFETCH(QDateTime, time);
    QFETCH(QString, query);

    SenderFixture f(DbEngines::currentEngine());
    DBENGINES_REQUIRE(f.db);
    QVERIFY(f.start());
    const int id = f.addRecord(f.addDevice(cloudKey), pid, value, time);
    SenderFixture::cloudSettings(m_server->url("/ok2/sys/ent_data.php"), company, type, password);
    f.send();

    const auto requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].target, "/ok2/sys/ent_data.php?" + query);
    QCOMPARE(f.stored(id), qMakePair(type == "V1" ? 0 : 1, 1)); // "[OK]" is the V2 marker only
    QVERIFY2(f.host.messages.isEmpty(), qPrintable(f.host.messages.join('\n')));
}

void TestCloudSender::outcomes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("loadedTries");
    QTest::addColumn<bool>("success");
    QTest::addColumn<int>("status");

    QTest::newRow("V1 marker") << "/ok1/"
                               << "V1" << 0 << true << 1;
    QTest::newRow("V2 marker") << "/ok2/"
                               << "V2" << 0 << true << 1;
    QTest::newRow("V2 reply with the V1 marker") << "/ok1/"
                                                 << "V2" << 0 << false << 0;
    QTest::newRow("V1 reply with the V2 marker") << "/ok2/"
                                                 << "V1" << 0 << false << 0;
    QTest::newRow("markers in small letters") << "/lower/"
                                              << "V2" << 0 << false << 0;
    QTest::newRow("no marker") << "/nomarker/"
                               << "V1" << 0 << false << 0;
    QTest::newRow("404 with a marker in its body") << "/404/"
                                                   << "V2" << 0 << false << 0;
    QTest::newRow("500 with a marker in its body") << "/500/"
                                                   << "V1" << 0 << false << 0;
    QTest::newRow("302 body counts") << "/302/"
                                     << "V1" << 0 << true << 1;
    QTest::newRow("empty 200") << "/empty/"
                               << "V2" << 0 << false << 0;
    QTest::newRow("marker at the end of 10,000 bytes") << "/big/"
                                                       << "V2" << 0 << true << 1;
    QTest::newRow("marker after a zero byte's piece") << "/zero/"
                                                      << "V2" << 0 << true << 1;
    QTest::newRow("slower than the time-out") << "/slow/3/"
                                              << "V2" << 0 << false << 0;
    QTest::newRow("refused") << "closed"
                             << "V2" << 0 << false << 0;
    QTest::newRow("garbage") << "/garbage/"
                             << "V1" << 0 << false << 0;
    QTest::newRow("one byte per second") << "/drip/"
                                         << "V2" << 0 << false << 0;
    QTest::newRow("50 MB body") << "/hugeclose/"
                                << "V2" << 0 << false << 0;
    QTest::newRow("header over the client's limit") << "/bigheader/"
                                                    << "V2" << 0 << false << 0;
    QTest::newRow("failure at shown count 4 keeps trying") << "/nomarker/"
                                                           << "V1" << 4 << false << 0;
    QTest::newRow("failure at shown count 5 gives up") << "/nomarker/"
                                                       << "V1" << 5 << false << 2;
    QTest::newRow("failure at shown count 9 gives up") << "/404/"
                                                       << "V2" << 9 << false << 2;
    QTest::newRow("success at shown count 5") << "/ok1/"
                                              << "V1" << 5 << true << 1;
}

void TestCloudSender::outcomes()
{
    QFETCH(QString, path);
    QFETCH(QString, type);
    QFETCH(int, loadedTries);
    QFETCH(bool, success);
    QFETCH(int, status);

    SenderFixture f;
    QVERIFY(f.start());
    const int id = f.addRecord(f.addDevice("K"), 1, 1.0, March5, 0, loadedTries);
    const QString base = path == "closed"
                             ? QStringLiteral("http://127.0.0.1:%1/").arg(HttpTestServer::closedPort())
                             : m_server->url(path);
    SenderFixture::cloudSettings(base, "F", type, "pw");
    f.send();

    QCOMPARE(f.stored(id), qMakePair(status, loadedTries + 1));
    QCOMPARE(f.host.statusTexts, QStringList{statusText(1, 1, success ? 1 : 0, success ? 0 : 1)});
    QCOMPARE(f.host.questions, QStringList{"Records that not sended to cloud will send to cloud?"});
    QVERIFY2(f.host.messages.isEmpty(), qPrintable(f.host.messages.join('\n')));
}

void TestCloudSender::sixthFailedTryGivesUpAcrossRuns()
{
    SenderFixture f;
    QVERIFY(f.start());
    const int id = f.addRecord(f.addDevice("K"), 1, 1.0, March5);
    SenderFixture::cloudSettings(m_server->url("/nomarker/"), "F", "V1", "");
    for (int run = 1; run <= 6; ++run) {
        f.send();
        QCOMPARE(f.stored(id), qMakePair(run < 6 ? 0 : 2, run));
    }
    // Given up for good: a seventh run walks the row without a request.
    f.send();
    QCOMPARE(m_server->requests().size(), 6);
    QCOMPARE(f.stored(id), qMakePair(2, 6));
    QCOMPARE(f.host.statusTexts.last(), statusText(1, 1, 0, 0));
}

void TestCloudSender::onlyUnsentRowsAreSent_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("successes");
    QTest::addColumn<int>("errors");
    QTest::newRow("send succeeds") << "/ok1/" << 1 << 0;
    QTest::newRow("send fails") << "/500/" << 0 << 1;
}

void TestCloudSender::onlyUnsentRowsAreSent()
{
    QFETCH(QString, path);
    QFETCH(int, successes);
    QFETCH(int, errors);

    SenderFixture f;
    QVERIFY(f.start());
    const int device = f.addDevice("K");
    // Newest first: the view shows status 0, then 1, then 2; a null status reads as 0.
    const int givenUp = f.addRecord(device, 3, 3.0, March5, 2, 6);
    const int sent = f.addRecord(device, 2, 2.0, March5, 1, 1);
    const int unsent = f.addRecord(device, 1, 1.0, March5, QVariant(QMetaType::fromType<int>()), 0);
    SenderFixture::cloudSettings(m_server->url(path), "F", "V1", "");
    f.send();

    const auto requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    QVERIFY(requests[0].query.endsWith("&v=1;1;170305140709;0"));
    QCOMPARE(f.stored(unsent), qMakePair(successes ? 1 : 0, 1));
    QCOMPARE(f.stored(sent), qMakePair(1, 1));
    QCOMPARE(f.stored(givenUp), qMakePair(2, 6));
    QCOMPARE(f.host.statusTexts,
             (QStringList{statusText(1, 3, successes, errors), statusText(2, 3, successes, errors),
                          statusText(3, 3, successes, errors)}));
    QCOMPARE(f.host.progressMaximum, 3);
    QCOMPARE(f.host.progressPositions, (QList<int>{1, 2, 3}));
    QCOMPARE(f.host.uploadRunning, (QList<bool>{true, false}));
    QCOMPARE(f.host.frozen, (QList<bool>{true, false}));
}

void TestCloudSender::walksTheFilteredViewHighestIdFirst_data()
{
    DbEngines::addColumn();
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("sentValues");

    // Device A holds values 1, 3, 4 (oldest to newest, ids in that order) and
    // 0.5 sent already; the grid's sort changes nothing.
    for (DbEngines::Engine e : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        DbEngines::newRow(e, "no sort, limit 2") << 2 << -1 << true << QStringList{"4", "3"};
        DbEngines::newRow(e, "no sort, no limit") << 0 << -1 << true << QStringList{"4", "3", "1"};
        DbEngines::newRow(e, "sorted by value, the limit takes the highest ids")
            << 3 << int(DataPresentation::Value) << true << QStringList{"4", "3"};
        DbEngines::newRow(e, "sorted by value descending")
            << 0 << int(DataPresentation::Value) << false << QStringList{"4", "3", "1"};
        DbEngines::newRow(e, "sorted by id ascending")
            << 2 << int(DataPresentation::Id) << true << QStringList{"4", "3"};
    }
}

// The rows are those the grid shows for the same filters, walked highest id
// first: the order the cloud service has always received.
void TestCloudSender::walksTheFilteredViewHighestIdFirst()
{
    QFETCH(int, limit);
    QFETCH(int, sortColumn);
    QFETCH(bool, ascending);
    QFETCH(QStringList, sentValues);

    SenderFixture f(DbEngines::currentEngine());
    DBENGINES_REQUIRE(f.db);
    QVERIFY(f.start());
    const int a = f.addDevice("A");
    const int b = f.addDevice("B");
    const int oldest = f.addRecord(a, 1, 1.0, March5);
    f.addRecord(a, 5, 0.5, March5.addSecs(1), 1, 1);
    f.addRecord(b, 2, 2.0, March5.addSecs(2));
    f.addRecord(a, 3, 3.0, March5.addSecs(3));
    const int newest = f.addRecord(a, 4, 4.0, March5.addSecs(4));
    SenderFixture::cloudSettings(m_server->url("/ok2/"), "F", "V2", "");
    f.filter.deviceId = a;
    f.filter.limit = limit;
    f.filter.sortColumn = sortColumn;
    f.filter.ascending = ascending;
    f.send();

    QStringList sent;
    for (const auto &r : m_server->requests())
        sent << r.query.section(',', -1);
    QCOMPARE(sent, sentValues);
    QCOMPARE(f.stored(newest).first, sentValues.contains("4") ? 1 : 0);
    QCOMPARE(f.stored(oldest).first, sentValues.contains("1") ? 1 : 0);
}

void TestCloudSender::idOrderNotTimeOrder_data()
{
    DbEngines::addColumn();
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<QList<int>>("sentIds"); // by the row's place in the table, 1 first inserted

    // Six rows inserted as a first download stores them: the logger's newest
    // reading first, so the highest id holds the oldest reading.
    for (DbEngines::Engine e : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        DbEngines::newRow(e, "no limit") << 0 << -1 << QList<int>{6, 5, 4, 3, 2, 1};
        DbEngines::newRow(e, "limit 2: the highest ids, not the newest readings")
            << 2 << -1 << QList<int>{6, 5};
        DbEngines::newRow(e, "limit 3, the grid sorted by date")
            << 3 << int(DataPresentation::Date) << QList<int>{6, 5, 4};
        DbEngines::newRow(e, "limit 3, the grid sorted by value")
            << 3 << int(DataPresentation::Value) << QList<int>{6, 5, 4};
    }
}

// What the cloud service receives does not follow the grid's newest-reading
// order: where readings and ids run opposite ways, the records still go out
// highest id first, and a record count picks the highest ids.
void TestCloudSender::idOrderNotTimeOrder()
{
    QFETCH(int, limit);
    QFETCH(int, sortColumn);
    QFETCH(QList<int>, sentIds);

    SenderFixture f(DbEngines::currentEngine());
    DBENGINES_REQUIRE(f.db);
    QVERIFY(f.start());
    const int device = f.addDevice("K");
    QList<int> ids; // ids[k]: the (k+1)th row inserted, pid k+1, reading 6-k minutes after March5
    for (int k = 0; k < 6; ++k)
        ids << f.addRecord(device, k + 1, double(k + 1), March5.addSecs(60 * (6 - k)));
    SenderFixture::cloudSettings(m_server->url("/ok2/"), "F", "V2", "");
    f.filter.deviceId = device;
    f.filter.limit = limit;
    f.filter.sortColumn = sortColumn;
    f.filter.ascending = false;
    f.send();

    QList<int> sent;
    for (const auto &r : m_server->requests())
        sent << pidOf(r);
    QCOMPARE(sent, sentIds);
    for (int k = 0; k < 6; ++k)
        QCOMPARE(f.stored(ids.at(k)).first, sentIds.contains(k + 1) ? 1 : 0);
}

void TestCloudSender::cancelDuringPause()
{
    SenderFixture f;
    QVERIFY(f.start());
    const int device = f.addDevice("K");
    const int older = f.addRecord(device, 1, 1.0, March5);
    const int middle = f.addRecord(device, 2, 2.0, March5);
    const int newest = f.addRecord(device, 3, 3.0, March5);
    SenderFixture::cloudSettings(m_server->url("/ok2/"), "F", "V2", "");
    f.run.durations().uploadPause = 60000;
    // Cancel is clicked while the first row's pause runs; the pause must end
    // at once (the run would otherwise take a minute per row).
    QTimer::singleShot(200, [&f] { f.run.requestStop(); });
    f.send();

    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(f.stored(newest), qMakePair(1, 1));
    QCOMPARE(f.stored(middle), qMakePair(0, 0));
    QCOMPARE(f.stored(older), qMakePair(0, 0));
    // The window's status text and log say that the run stopped, and where.
    const QString stopped =
        QStringLiteral("Sending to cloud stopped after 1 of 3 records. Success: 1  Errors: 0");
    QCOMPARE(f.host.statusTexts, (QStringList{statusText(1, 3, 1, 0), stopped}));
    QVERIFY2(f.host.lines.last().endsWith(QStringLiteral("INFO              ") + stopped),
             qPrintable(f.host.lines.join('\n')));
    QCOMPARE(f.host.uploadRunning, (QList<bool>{true, false}));
    QCOMPARE(f.host.frozen, (QList<bool>{true, false}));
}

// A MariaDB server that stops answering once the records to send were read:
// the first status update fails after querytimeout, and no further record
// goes out whose outcome could not be kept (it would be sent again next time).
void TestCloudSender::databaseTimedOutEndsTheRun()
{
    PrivateMariaDb server;
    PRIVATE_MARIADB_START(server);
    SenderFixture f(DbEngines::MariaDb);
    DBENGINES_REQUIRE(f.db);
    f.db.writeDbIni({{QStringLiteral("querytimeout"), QStringLiteral("1")}});
    QVERIFY(f.start());
    const int device = f.addDevice("K");
    for (int i = 0; i < 5; ++i)
        f.addRecord(device, i + 1, double(i), March5.addSecs(i));
    SenderFixture::cloudSettings(m_server->url("/ok2/"), "F", "V2", "");
    auto resume = server.resumeAtExit();
    bool paused = false;
    f.host.onQuestion = [&] { paused = server.pause(); };
    QElapsedTimer timer;
    timer.start();
    f.send();
    QVERIFY(paused);
    const qint64 took = timer.elapsed();
    qInfo("the send ended %lld ms after it began", took);
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY2(took < 2500, qPrintable(QString::number(took)));
    QVERIFY(server.resume());
    resume.dismiss();
    // The next command connects again.
    f.dataModule.newCommand();
    // The update left waiting may have been applied once the server went
    // on; the four records never sent are unsent still.
    const int unsent = f.dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM data WHERE status_cloud=0"));
    QVERIFY2(!f.dataModule.lastStatementFailed() && (unsent == 4 || unsent == 5), qPrintable(QString::number(unsent)));
}

// Cancel while the first status update waits for a frozen MariaDB server,
// with the default querytimeout (10 s): the statement is abandoned a moment
// after the stop (its connection closed), not waited out; no message box
// reports it, one log line says so, and the records never sent stay unsent.
// The stop comes from another thread, as a signal's watcher raises it while
// the run's own thread is blocked in the client library.
void TestCloudSender::cancelWhileTheDatabaseIsFrozen()
{
    PrivateMariaDb server;
    PRIVATE_MARIADB_START(server);
    SenderFixture f(DbEngines::MariaDb);
    DBENGINES_REQUIRE(f.db);
    QVERIFY(f.start());
    // A failed statement would show its box: the abandoned one must not.
    f.dataModule.ShowSqlErrors = true;
    const int device = f.addDevice("K");
    for (int i = 0; i < 5; ++i)
        f.addRecord(device, i + 1, double(i), March5.addSecs(i));
    SenderFixture::cloudSettings(m_server->url("/ok2/"), "F", "V2", "");
    auto resume = server.resumeAtExit();
    bool paused = false;
    QElapsedTimer timer;
    std::atomic<qint64> cancelledAt{-1};
    std::thread cancel;
    f.host.onQuestion = [&] {
        paused = server.pause();
        cancel = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            cancelledAt = timer.elapsed();
            f.run.requestStop();
        });
    };
    timer.start();
    f.send();
    const qint64 ended = timer.elapsed();
    if (cancel.joinable())
        cancel.join();
    QVERIFY(paused);
    const qint64 took = ended - cancelledAt;
    qInfo("the send ended %lld ms after Cancel", took);
    QVERIFY2(cancelledAt >= 0 && took < 2500, qPrintable(QString::number(took)));
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY(f.dataModule.statementAbandoned());
    QVERIFY2(f.host.messages.isEmpty(), qPrintable(f.host.messages.join('\n')));
    QVERIFY2(f.host.lines.join('\n').contains("The database statement in flight was abandoned"),
             qPrintable(f.host.lines.join('\n')));
    QVERIFY(f.host.statusTexts.last().startsWith("Sending to cloud stopped after 1 of 5 records."));
    QVERIFY(server.resume());
    resume.dismiss();
    // The next command connects anew. The update left waiting may have been
    // applied once the server went on; the four records never sent are unsent still.
    f.dataModule.newCommand();
    QVERIFY(!f.dataModule.statementAbandoned());
    const int unsent = f.dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM data WHERE status_cloud=0"));
    QVERIFY2(!f.dataModule.lastStatementFailed() && (unsent == 4 || unsent == 5),
             qPrintable(QString::number(unsent)));
}

// The run's rows are read as it begins: the filters changing under it (Filter
// pressed in the window) and a record stored meanwhile leave it as it was.
void TestCloudSender::filterAndNewRecordsDuringTheRunChangeNothing()
{
    SenderFixture f;
    QVERIFY(f.start());
    const int a = f.addDevice("A");
    const int b = f.addDevice("B");
    const int older = f.addRecord(b, 1, 1.0, March5);
    const int middle = f.addRecord(b, 2, 2.0, March5.addSecs(1));
    const int newest = f.addRecord(a, 3, 3.0, March5.addSecs(2));
    SenderFixture::cloudSettings(m_server->url("/ok2/"), "F", "V2", "");
    f.run.durations().uploadPause = 300;
    int stored = 0;
    QTimer::singleShot(100, [&] {
        f.filter.deviceId = a;
        stored = f.addRecord(b, 4, 4.0, March5.addSecs(3));
    });
    f.send();

    QVERIFY(stored > 0); // the record came while the run went on
    QStringList sent;
    for (const auto &r : m_server->requests())
        sent << r.query.section(',', -1);
    QCOMPARE(sent, (QStringList{"3", "2", "1"}));
    QCOMPARE(f.stored(newest), qMakePair(1, 1));
    QCOMPARE(f.stored(middle), qMakePair(1, 1));
    QCOMPARE(f.stored(older), qMakePair(1, 1));
    QCOMPARE(f.stored(stored), qMakePair(0, 0));
    QCOMPARE(f.host.statusTexts,
             (QStringList{statusText(1, 3, 1, 0), statusText(2, 3, 2, 0), statusText(3, 3, 3, 0)}));
}

// A view the database refuses sends nothing and asks nothing, and the sender
// tells which statement failed.
void TestCloudSender::failedViewSendsNothing()
{
    SenderFixture f;
    QVERIFY(f.start());
    f.addRecord(f.addDevice("K"), 1, 1.0, March5);
    SenderFixture::cloudSettings(m_server->url("/ok2/"), "F", "V2", "");
    QSqlQuery(f.db.check()).exec("ALTER TABLE device RENAME TO device_gone");
    CloudSender sender(f.host, f.dataModule, ReadCloudSettings(SenderDefaultUrl()));
    sender.sendAfterAsking(f.run, f.filter);

    QVERIFY(!sender.viewOpened());
    QVERIFY(sender.viewError().isValid());
    QCOMPARE(sender.viewStatement(), BuildCloudSendSql(f.filter, f.dataModule));
    QCOMPARE(sender.viewRecords(), 0);
    QVERIFY(f.host.questions.isEmpty());
    QVERIFY(f.host.uploadRunning.isEmpty());
    QVERIFY(m_server->requests().isEmpty());
}

void TestCloudSender::emptyViewAsksNothing()
{
    SenderFixture f;
    QVERIFY(f.start());
    f.send();
    QVERIFY(f.host.questions.isEmpty());
    QVERIFY(f.host.statusTexts.isEmpty());
    QVERIFY(f.host.uploadRunning.isEmpty());
    QVERIFY(m_server->requests().isEmpty());
}

void TestCloudSender::declinedSendsNothing()
{
    SenderFixture f;
    QVERIFY(f.start());
    const int id = f.addRecord(f.addDevice("K"), 1, 1.0, March5);
    f.host.answer = false;
    f.send();
    QCOMPARE(f.host.questions.size(), 1);
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(f.stored(id), qMakePair(0, 0));
    QVERIFY(f.host.uploadRunning.isEmpty());
    // The cloud settings are read only after a Yes.
    QVERIFY(!f.config.read(QStringLiteral("vr30-collector.ini")).contains("cxurl"));
}

void TestCloudSender::defaultUrlWhenStoredUrlIsEmpty()
{
    SenderFixture f;
    QVERIFY(f.start());
    f.addRecord(f.addDevice("K"), 1, 1.0, March5);
    SenderFixture::cloudSettings("", "F", "", "");
    // The default host is not ours to call: the proxy (the test server) takes the request.
    qputenv("http_proxy", m_server->url("").toLatin1());
    f.send();

    const auto requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    const QString defaultUrl = QStringLiteral("http://vr30cloud.example.com/sys/ent_data.php");
    QCOMPARE(requests[0].target, defaultUrl + "?f=F&d=K&v=1;1;170305140709;0");
    QCOMPARE(PeekIni("SETTINGS", "cxurl", "none"), defaultUrl);
    QCOMPARE(PeekIni("SETTINGS", "cxtype", "none"), "V1");
}

void TestCloudSender::passwordNeverLogged_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("echo"); // how the server shows the request in its reply

    const QStringList passwords{"pass word", "a&b=c", "1+1", "pa#ss", "100%", "şifre123", "OK"};
    for (const char *echo : {"", "bytes/", "utf8/", "html/", "json/", "words/"})
        for (const QString &password : passwords)
            QTest::addRow("%s echo %s", qPrintable(password), *echo ? echo : "raw")
                << password << QString(echo);
}

namespace {

QString percent(const QByteArray &bytes, bool lower, bool plusForBlank)
{
    QString out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (plusForBlank && b == ' ')
            out += '+';
        else if (isalnum(b))
            out += QChar(b);
        else if (lower)
            out += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

// The forms a reply may show the password in: plain, percent-encoded from
// code page 1254 or UTF-8 in either hex case, "+" for a blank, HTML, JSON.
QStringList formsOf(const QString &password)
{
    QStringList forms{password, password.toHtmlEscaped()};
    for (const QByteArray &bytes : {CodePage1254::encode(password), password.toUtf8()})
        for (bool lower : {false, true})
            for (bool plus : {false, true})
                forms << percent(bytes, lower, plus);
    QString json;
    for (const QChar c : password)
        json += c.unicode() < 0x80 ? QString(c)
                                   : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    forms << json;
    forms.removeDuplicates();
    return forms;
}

// Each value of the received query, percent-decoded and read as code page 1254.
QMap<QString, QString> receivedValues(const QString &query)
{
    QMap<QString, QString> values;
    for (const QString &pair : query.split('&')) {
        const QString key = pair.section('=', 0, 0);
        values[key] = CodePage1254::decode(QByteArray::fromPercentEncoding(pair.section('=', 1).toLatin1()));
    }
    return values;
}

} // namespace

void TestCloudSender::passwordNeverLogged()
{
    QFETCH(QString, password);
    QFETCH(QString, echo);

    SenderFixture f;
    QVERIFY(f.start());
    // Company ID and cloud key hold the characters that would split or cut the query too.
    const QString company = "Acme & Sons+1 #ş";
    const QString cloudKey = "K&+ ş#%";
    const int id = f.addRecord(f.addDevice(cloudKey), 1, 1.0, March5);
    SenderFixture::cloudSettings(m_server->url("/echo/" + echo), company, "V2", password);
    f.send();

    SaveLogTxt(f.host.lines, LogTxtPath());
    QString everything = f.host.lines.join('\n') + f.host.statusTexts.join('\n') +
                         f.host.messages.join('\n') + f.host.questions.join('\n') +
                         QString::fromUtf8(f.config.read("Log.TXT"));
    QVERIFY(everything.contains("[OK]"));
    // A password "OK" is no reason to hide the service's markers; they are all it may match.
    everything.remove("[OK]").remove("<s>OK</s>");
    // Nor is the random name of the test's folder, which the "New database" line shows ("...-jkOKsE").
    everything.remove(f.config.path());
    for (const QString &form : formsOf(password))
        QVERIFY2(!everything.contains(form), qPrintable(form + " in\n" + everything));
    // The settings file holds it encrypted (Base64: a password with other characters cannot turn up by
    // chance).
    if (password.contains(QRegularExpression("[^A-Za-z0-9+/=]")))
        QVERIFY(!QString::fromUtf8(f.config.read("vr30-collector.ini")).contains(password));

    QStringList webLines;
    for (const QString &line : f.host.lines)
        if (line.contains("Web "))
            webLines << line;
    QCOMPARE(webLines.size(), 2);
    QVERIFY2(webLines[0].contains("Web >>>  ") &&
                 webLines[0].endsWith("?f=Acme%20%26%20Sons%2B1%20%23%FE&s=***&c=K%26%2B%20%FE%23%25"
                                      "&v=1,050317140709,1"),
             qPrintable(webLines[0]));
    // The echo is logged, with its success marker, less the password.
    QVERIFY2(webLines[1].contains("Web <<<  ") && webLines[1].endsWith("[OK]") && webLines[1].contains("***"),
             qPrintable(webLines[1]));

    // The service receives every value exactly as stored.
    const auto requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    const QMap<QString, QString> received = receivedValues(requests[0].query);
    QCOMPARE(received.keys(), (QStringList{"c", "f", "s", "v"}));
    QCOMPARE(received["f"], company);
    QCOMPARE(received["s"], password);
    QCOMPARE(received["c"], cloudKey);
    QCOMPARE(received["v"], "1,050317140709,1");
    QCOMPARE(f.stored(id), qMakePair(1, 1));
}

void TestCloudSender::baseUrlGoesOutInCodePage1254_data()
{
    DbEngines::addColumn();
    DbEngines::newRow(DbEngines::Sqlite);
    DbEngines::newRow(DbEngines::MariaDb);
}

// A Turkish letter in the stored URL reaches the service as the code page's
// byte, as the values after "?f=" do, not as UTF-8.
void TestCloudSender::baseUrlGoesOutInCodePage1254()
{
    SenderFixture f(DbEngines::currentEngine());
    DBENGINES_REQUIRE(f.db);
    QVERIFY(f.start());
    const int id = f.addRecord(f.addDevice(QStringLiteral("ş")), 1, 1.0, March5);
    SenderFixture::cloudSettings(m_server->url(QStringLiteral("/echo/bytes/şehir.php")), "F", "V2", "");
    f.send();

    const auto requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].target, "/echo/bytes/%FEehir.php?f=F&s=&c=%FE&v=1,050317140709,1");
    // The bytes the server decoded: one code page byte each, read back as the letter.
    QCOMPARE(f.stored(id), qMakePair(1, 1));
    QVERIFY2(
        f.host.lines.last().endsWith(QStringLiteral("/echo/bytes/şehir.php?f=F&s=&c=ş&v=1,050317140709,1"
                                                       "[OK]")),
        qPrintable(f.host.lines.join('\n')));
}

// A user name and password in the stored URL go to the server, and nowhere
// else: not into the log view, Log.TXT, a status text or a message.
void TestCloudSender::userInfoOfTheUrlNeverLogged()
{
    SenderFixture f;
    QVERIFY(f.start());
    const int id = f.addRecord(f.addDevice("K"), 1, 1.0, March5);
    const QString url = m_server->url("/ok2/api/port.php").replace("://", "://u:secretpw@");
    SenderFixture::cloudSettings(url, "F", "V2", "apipw");
    f.send();

    const auto requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].headers.value("Authorization").toString(),
             "Basic " + QByteArray("u:secretpw").toBase64());
    QCOMPARE(f.stored(id), qMakePair(1, 1));

    SaveLogTxt(f.host.lines, LogTxtPath());
    const QString everything = f.host.lines.join('\n') + f.host.statusTexts.join('\n') +
                               f.host.messages.join('\n') + QString::fromUtf8(f.config.read("Log.TXT"));
    QVERIFY2(!everything.contains("secretpw") && !everything.contains("apipw"), qPrintable(everything));
    QVERIFY2(everything.contains(
                 QStringLiteral("Web >>>           http://***@127.0.0.1:%1/ok2/api/port.php?f=F&s=***&c=K")
                     .arg(m_server->port())),
             qPrintable(everything));
}

void TestCloudSender::replyWithoutMarkerIsExplained_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("explained"); // "%1": the server's port; empty: accepted, nothing said
    QTest::newRow("no marker") << "/nomarker/" << "V2"
                               << R"(No success marker "[OK]" in the reply (HTTP 200): "ERROR")";
    QTest::newRow("the other format's marker")
        << "/ok1/" << "V2" << R"(No success marker "[OK]" in the reply (HTTP 200): "<s>OK</s>")";
    QTest::newRow("V1") << "/ok2/" << "V1" << R"(No success marker "<s>OK</s>" in the reply (HTTP 200): "[OK]")";
    QTest::newRow("empty") << "/empty/" << "V2" << R"(No success marker "[OK]" in the reply (HTTP 200): "")";
    QTest::newRow("HTTP status") << "/404/" << "V2"
                                 << R"(No success marker "[OK]" in the reply (HTTP 404): "Status:404")";
    QTest::newRow("control characters")
        << "/lines/" << "V2"
        << R"(No success marker "[OK]" in the reply (HTTP 200): "Line one\r\nline\ttwo\x01 ERROR")";
    // A reply that echoes the request shows no password.
    QTest::newRow("echo, masked")
        << "/echoerror/" << "V2"
        << R"(No success marker "[OK]" in the reply (HTTP 200): "/echoerror/?f=F&s=***&c=K&v=1,050317140709,1ERROR")";
    QTest::newRow("accepted") << "/ok2/" << "V2" << QString();
}

// Counted as an error either way; the log must say what came instead.
void TestCloudSender::replyWithoutMarkerIsExplained()
{
    QFETCH(QString, path);
    QFETCH(QString, type);
    QFETCH(QString, explained);
    SenderFixture f;
    QVERIFY(f.start());
    const int id = f.addRecord(f.addDevice("K"), 1, 1.0, March5);
    SenderFixture::cloudSettings(m_server->url(path), "F", type, "S3cr3t!pw");
    f.send();
    const QStringList lines = f.host.lines.filter(QRegularExpression("^\\S+ WARNING +Cloud "));
    if (explained.isEmpty()) {
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
        QCOMPARE(f.stored(id), qMakePair(1, 1));
        return;
    }
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].endsWith(explained), qPrintable(lines[0]));
    QCOMPARE(f.stored(id), qMakePair(0, 1));
    QVERIFY(!f.host.lines.join('\n').contains("S3cr3t!pw"));
}

void TestCloudSender::excerptIsOneLine_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("excerpt");
    QTest::newRow("short") << "ERROR" << 80 << "ERROR";
    QTest::newRow("cut") << QString(100, 'x') << 80 << QString(80, 'x') + "...";
    QTest::newRow("exactly the limit") << QString(80, 'x') << 80 << QString(80, 'x');
    QTest::newRow("controls") << QString("a\r\nb\tc\x1b[0m\\") << 80 << R"(a\r\nb\tc\x1B[0m\\)";
    QTest::newRow("cut counts characters, not escapes") << QString("\n\n\n") << 2 << R"(\n\n...)";
    QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b" << 80 << R"(a\x2028b)";
    QTest::newRow("non-ASCII stays") << QString("Şifre hatalı") << 80 << QString("Şifre hatalı");
}

void TestCloudSender::excerptIsOneLine()
{
    QFETCH(QString, reply);
    QFETCH(int, maxChars);
    QFETCH(QString, excerpt);
    QCOMPARE(SecretMask::excerpt(reply, maxChars), excerpt);
}

void TestCloudSender::keptConnectionCarriesTheWholeSend_data()
{
    DbEngines::addColumn();
    QTest::addColumn<HttpTestServer::Scheme>("scheme");
    for (DbEngines::Engine e : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        DbEngines::newRow(e, "HTTP") << HttpTestServer::Http;
        DbEngines::newRow(e, "HTTPS") << HttpTestServer::Https;
    }
}

// A server that keeps its connections open gets the 50 records of a send on
// one TCP connection, each request byte for byte as a one-shot GetUrl sends it.
void TestCloudSender::keptConnectionCarriesTheWholeSend()
{
    QFETCH(HttpTestServer::Scheme, scheme);
    SenderFixture f(DbEngines::currentEngine());
    DBENGINES_REQUIRE(f.db);
    QVERIFY(f.start());
    HttpServerOptions options;
    options.keepAlive = true;
    HttpTestServer server(scheme, options);
    QVERIFY2(server.isRunning(), HttpServerFixture::NotStarted);
    if (scheme == HttpTestServer::Https)
        f.limits.caFile = server.certificateFile();
    const QMap<int, int> ids = addRecords(f, 50);
    SenderFixture::cloudSettings(server.url("/ok2/sys/ent_data.php"), "F", "V2", "pw");
    f.send();

    const auto requests = server.requests();
    QCOMPARE(requests.size(), 50);
    QCOMPARE(server.connections(), 1);
    for (int id : ids)
        QCOMPARE(f.stored(id), qMakePair(1, 1));
    QCOMPARE(f.host.statusTexts.last(), statusText(50, 50, 50, 0));

    for (const auto &request : requests) {
        QString reply;
        GetUrl(server.url(request.target), reply, f.limits);
        QCOMPARE(reply, "[OK]");
        QCOMPARE(server.requests().last().raw, request.raw);
    }
}

void TestCloudSender::serverClosingEachConnectionGetsEveryRecord_data()
{
    DbEngines::addColumn();
    QTest::addColumn<bool>("keepAlive");
    QTest::addColumn<QString>("path");
    for (DbEngines::Engine e : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        DbEngines::newRow(e, "HTTP/1.0") << false << "/ok2/";
        DbEngines::newRow(e, "HTTP/1.1, Connection: close") << true << "/close/";
    }
}

void TestCloudSender::serverClosingEachConnectionGetsEveryRecord()
{
    QFETCH(bool, keepAlive);
    QFETCH(QString, path);
    SenderFixture f(DbEngines::currentEngine());
    DBENGINES_REQUIRE(f.db);
    QVERIFY(f.start());
    HttpServerOptions options;
    options.keepAlive = keepAlive;
    HttpTestServer server(HttpTestServer::Http, options);
    QVERIFY2(server.isRunning(), HttpServerFixture::NotStarted);
    const QMap<int, int> ids = addRecords(f, 20);
    SenderFixture::cloudSettings(server.url(path), "F", "V2", "pw");
    f.send();

    const auto requests = server.requests();
    QCOMPARE(requests.size(), 20);
    QCOMPARE(server.connections(), 20);
    QSet<int> pids;
    for (const auto &request : requests)
        pids.insert(pidOf(request));
    QCOMPARE(pids.size(), 20);
    for (int id : ids)
        QCOMPARE(f.stored(id), qMakePair(1, 1));
}

void TestCloudSender::failedConnectionMidSend_data()
{
    DbEngines::addColumn();
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("fifthSucceeds");
    // A kept connection that ends before any reply byte may have been closed
    // as idle: the request goes again on a new connection. A time-out does not.
    for (DbEngines::Engine e : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        DbEngines::newRow(e, "closed without a reply") << "close" << true;
        DbEngines::newRow(e, "reset") << "reset" << true;
        DbEngines::newRow(e, "no reply within the time-out") << "stall" << false;
    }
}

// The connection that failed under the fifth request carries nothing more:
// the records after it go on a new one, and each outcome is the right one.
void TestCloudSender::failedConnectionMidSend()
{
    QFETCH(QString, how);
    QFETCH(bool, fifthSucceeds);
    SenderFixture f(DbEngines::currentEngine());
    DBENGINES_REQUIRE(f.db);
    QVERIFY(f.start());
    HttpServerOptions options;
    options.keepAlive = true;
    options.failures << "5:" + how;
    HttpTestServer server(HttpTestServer::Http, options);
    QVERIFY2(server.isRunning(), HttpServerFixture::NotStarted);
    const QMap<int, int> ids = addRecords(f, 10);
    SenderFixture::cloudSettings(server.url("/ok2/"), "F", "V2", "pw");
    f.send();

    const auto requests = server.requests();
    QCOMPARE(requests.size(), fifthSucceeds ? 11 : 10);
    const int failedPid = pidOf(requests[4]);
    QCOMPARE(requests[4].connection, 1);
    for (int i = 5; i < requests.size(); ++i)
        QCOMPARE(requests[i].connection, 2);
    QCOMPARE(server.connections(), 2);
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        const bool ok = it.key() != failedPid || fifthSucceeds;
        QCOMPARE(f.stored(it.value()), qMakePair(ok ? 1 : 0, 1));
    }
    QCOMPARE(f.host.statusTexts.last(), statusText(10, 10, fifthSucceeds ? 10 : 9, fifthSucceeds ? 0 : 1));
}

void TestCloudSender::connectionFailuresInARow_data()
{
    // One letter per record, in the order sent: R refused, U unreachable, N
    // no such host, T TLS handshake, C certificate, "." reached the server
    // (accepted or not).
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("givesUpAt"); // 1-based record; 0: never
    QTest::newRow("three refused") << "RRR.." << 3;
    QTest::newRow("refused, success, refused, refused") << "R.RR" << 0;
    QTest::newRow("success after two") << "RR.RR.RR" << 0;
    QTest::newRow("refused after a success") << "..RRRR" << 5;
    QTest::newRow("two ways of not reaching it") << "RRNN" << 0;
    QTest::newRow("the way changes, then stays") << "RNNN" << 4;
    QTest::newRow("TLS, then its certificate") << "TCTC" << 0;
    QTest::newRow("no such host") << "NNN" << 3;
    QTest::newRow("unreachable") << "UUU" << 3;
    QTest::newRow("certificate") << ".CCC" << 4;
}

void TestCloudSender::connectionFailuresInARow()
{
    QFETCH(QString, pattern);
    QFETCH(int, givesUpAt);
    const QMap<QChar, ConnectionFailure> failures{
        {'R', ConnectionFailure::Refused},     {'U', ConnectionFailure::Unreachable},
        {'N', ConnectionFailure::NoSuchHost},  {'T', ConnectionFailure::TlsHandshake},
        {'C', ConnectionFailure::Certificate}, {'.', ConnectionFailure::None}};
    ConnectionFailureStreak streak(CloudSender::ConnectionFailuresInARow);
    int gaveUp = 0;
    for (int i = 0; i < pattern.size() && gaveUp == 0; ++i) {
        if (streak.add(failures.value(pattern.at(i))))
            gaveUp = i + 1;
    }
    QCOMPARE(gaveUp, givesUpAt);
}

void TestCloudSender::serverNotReachedEndsTheSend_data()
{
    DbEngines::addColumn();
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    for (DbEngines::Engine e : {DbEngines::Sqlite, DbEngines::MariaDb})
        DbEngines::newRow(e, "refused") << "refused"
                                        << "connection refused";
    DbEngines::newRow(DbEngines::Sqlite, "certificate not trusted") << "untrusted"
                                                                    << "certificate not accepted";
    DbEngines::newRow(DbEngines::Sqlite, "TLS to a plain HTTP server") << "plain"
                                                                       << "TLS handshake failed";
}

// Three records in a row fail to reach the server the same way: the send
// ends there, the records after them keep their try counts, and the end
// names the server by host and port alone.
void TestCloudSender::serverNotReachedEndsTheSend()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);
    SenderFixture f(DbEngines::currentEngine());
    DBENGINES_REQUIRE(f.db);
    QVERIFY(f.start());
    const int device = f.addDevice("K");
    QList<int> ids; // newest last
    for (int pid = 1; pid <= 6; ++pid)
        ids << f.addRecord(device, pid, pid, March5.addSecs(pid), 0, 2);

    std::unique_ptr<HttpTestServer> tls;
    int port = HttpTestServer::closedPort();
    if (how == "untrusted") {
        tls = std::make_unique<HttpTestServer>(HttpTestServer::Https);
        QVERIFY2(tls->isRunning(), HttpServerFixture::NotStarted);
        port = tls->port();
    } else if (how == "plain") {
        port = m_server->port();
    }
    const QString scheme = how == "refused" ? "http" : "https";
    // The user-info and the query carry secrets; the end names neither.
    SenderFixture::cloudSettings(
        QStringLiteral("%1://user:UrlSecret@127.0.0.1:%2/api?k=QuerySecret").arg(scheme).arg(port), "F", "V2",
        "pw");
    CloudSender sender(f.host, f.dataModule, ReadCloudSettings(SenderDefaultUrl()));
    sender.setFetchLimits(f.limits);
    sender.sendAfterAsking(f.run, f.filter);

    const CloudSendEnd &end = sender.end();
    QCOMPARE(int(end.code), int(CloudSendEnd::Code::ServerNotReached));
    QCOMPARE(end.server, QStringLiteral("127.0.0.1:%1").arg(port));
    QCOMPARE(
        CloudSendEndSentence(end),
        QStringLiteral("Sending to cloud stopped: cloud server 127.0.0.1:%1 could not be reached (%2) on 3 "
                       "records in a row; 3 records were not tried.")
            .arg(port)
            .arg(reason));
    QCOMPARE(sender.failedTries(), 3);
    for (int i = 0; i < ids.size(); ++i)
        QCOMPARE(f.stored(ids[i]), qMakePair(0, i >= 3 ? 3 : 2));
    QCOMPARE(f.host.statusTexts.last(), statusText(3, 6, 0, 3));
    QCOMPARE(f.host.uploadRunning, (QList<bool>{true, false}));
    if (tls)
        QCOMPARE(tls->requests().size(), 0);
    QVERIFY(m_server->requests().isEmpty());
}

void TestCloudSender::failuresAfterConnectingSendOn_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("reply without a marker") << "/nomarker/";
    QTest::newRow("404") << "/404/";
    QTest::newRow("closed without a reply") << "/cutoff/";
    QTest::newRow("no HTTP") << "/garbage/";
}

// A server that was reached, whatever it answered, is no reason to stop:
// every record is tried.
void TestCloudSender::failuresAfterConnectingSendOn()
{
    QFETCH(QString, path);
    SenderFixture f;
    QVERIFY(f.start());
    const QMap<int, int> ids = addRecords(f, 5);
    SenderFixture::cloudSettings(m_server->url(path), "F", "V2", "pw");
    CloudSender sender(f.host, f.dataModule, ReadCloudSettings(SenderDefaultUrl()));
    sender.setFetchLimits(f.limits);
    sender.sendAfterAsking(f.run, f.filter);

    QCOMPARE(int(sender.end().code), int(CloudSendEnd::Code::Walked));
    QCOMPARE(m_server->requests().size(), 5);
    for (int id : ids)
        QCOMPARE(f.stored(id), qMakePair(0, 1));
}

// Settings saved while a send waits for its answer (the dialog's Save,
// another program) reach the next send: this one goes where it began to.
void TestCloudSender::settingsSavedDuringASendReachTheNext()
{
    SenderFixture f;
    QVERIFY(f.start());
    addRecords(f, 3);
    SenderFixture::cloudSettings(m_server->url("/ok2/"), "F", "V2", "pw");
    CloudSender sender(f.host, f.dataModule, ReadCloudSettings(SenderDefaultUrl()));
    sender.setFetchLimits(f.limits);
    f.host.onQuestion = [&] { SenderFixture::cloudSettings(m_server->url("/moved/"), "G", "V1", "other"); };
    sender.sendAfterAsking(f.run, f.filter);

    QCOMPARE(m_server->requests().size(), 3);
    for (const auto &request : m_server->requests())
        QVERIFY2(request.path.startsWith(QStringLiteral("/ok2/")), qPrintable(request.path));
}

QTEST_GUILESS_MAIN(TestCloudSender)
#include "test_cloud_sender.moc"
