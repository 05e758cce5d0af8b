#include "DownloadRun.h"
#include "ForwardFixture.h"

#include "database/ForwardMarkStore.h"

#include <QElapsedTimer>
#include <QTimer>

// Forwarding stored records to a real mosquitto broker that each test starts
// on 127.0.0.1, from an SQLite file and a MariaDB database.
class TestForward : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_brokers.clear(); }

    void everyDownloadedRecordArrivesOnce_data();
    void everyDownloadedRecordArrivesOnce();
    void brokerGoneMidRunLosesNothing_data();
    void brokerGoneMidRunLosesNothing();
    void refusedOrUntrustedBrokerFails_data();
    void refusedOrUntrustedBrokerFails();
    void testConnection_data();
    void testConnection();
    void lateCommitOnMariaDbIsForwarded();
    void oneCollectorPerBrokerOnMariaDb();
    void eachBrokerKeepsItsMark_data();
    void eachBrokerKeepsItsMark();
    void topicPayloadAndRetain_data();
    void topicPayloadAndRetain();
    void rateCapsTheRun();

    void gapsOfTheMark();

private:
    QMap<QString, std::shared_ptr<MosquittoBroker>> m_brokers;
};

namespace {

const QString User = QStringLiteral("vr30");
const QString Password = QStringLiteral("Br0ker-pa55;word");

void EngineRows(const QStringList &cases = {QString()})
{
    DbEngines::addColumn();
    for (const DbEngines::Engine engine : {DbEngines::Sqlite, DbEngines::MariaDb})
        for (const QString &c : cases)
            DbEngines::newRow(engine, c);
}

QString Tag()
{
    return QString::fromUtf8(QTest::currentDataTag());
}

MqttSubscriber::Options SubscriberFor(const MosquittoBroker &broker, const QString &user = QString(),
                                      const QString &password = QString())
{
    MqttSubscriber::Options o;
    o.port = broker.port();
    o.user = user;
    o.password = password;
    o.caFile = broker.caFile();
    return o;
}

// No line, status text or message of the run shows the password.
bool PasswordShown(const RecordingHost &host, const QString &password)
{
    for (const QStringList *texts : {&host.lines, &host.statusTexts, &host.messages})
        for (const QString &text : *texts)
            if (text.contains(password))
                return true;
    return false;
}

} // namespace

#define REQUIRE_DB(f)                                                                                        \
    do {                                                                                                     \
        DBENGINES_REQUIRE((f).db);                                                                           \
        QVERIFY((f).open());                                                                                 \
    } while (0)

void TestForward::initTestCase()
{
    QVERIFY2(MosquittoBroker::scriptKnown(), "VR30_MOSQUITTO_SCRIPT is not set (run the test through ctest)");
}

void TestForward::everyDownloadedRecordArrivesOnce_data()
{
    EngineRows({QStringLiteral("plain"), QStringLiteral("tls")});
}

// A download from the simulator, then a forward run over TLS or not: each
// record arrives once, as stored; a second run has nothing to send.
void TestForward::everyDownloadedRecordArrivesOnce()
{
    const bool tls = Tag().endsWith(QLatin1String("tls"));
    DownloadRun run(DbEngines::currentEngine());
    DBENGINES_REQUIRE(run.db);
    QVERIFY(run.connect());
    QVERIFY(run.startLogger({"--records", "150", "--capacity", "1000", "--nan", "7"}));
    run.start();
    const int stored = run.count(QStringLiteral("SELECT COUNT(*) FROM data"));
    QVERIFY2(stored >= 140, qPrintable(QString::number(stored)));

    MosquittoBroker broker;
    QVERIFY(broker.start(tls ? MosquittoBroker::Tls : MosquittoBroker::Plain, User, Password));
    MqttSubscriber subscriber(SubscriberFor(broker, User, Password));
    QVERIFY(subscriber.waitSubscribed());

    MqttSettings settings = ForwardFixture::settingsFor(broker, User, Password);
    RunContext context;
    run.host.lines.clear();
    const ForwardResult result = ForwardToBroker(run.host, *run.dataModule, context, settings);
    QCOMPARE(int(result.outcome), int(ForwardResult::Outcome::AllForwarded));
    QCOMPARE(result.forwarded, qint64(stored));
    QCOMPARE(result.left, qint64(0));
    QVERIFY2(run.host.hasLine(QStringLiteral("INFO"), result.message), qPrintable(run.host.lines.join('\n')));
    QVERIFY(!PasswordShown(run.host, Password));

    QVERIFY(subscriber.waitForCount(stored));
    // The fixture's reading of the rows, on the download's database.
    QSqlQuery q(run.db.check());
    const QString time = run.db.engine() == DbEngines::Sqlite
                             ? QStringLiteral("REPLACE(d.data_time, ' ', 'T')")
                             : QStringLiteral("DATE_FORMAT(d.data_time, '%Y-%m-%dT%H:%i:%s')");
    QVERIFY(q.exec(QStringLiteral("SELECT d.id, v.serino, v.caption, d.pid, t.caption, ") + time +
                   QStringLiteral(", d.data FROM data d LEFT JOIN device v ON v.id=d.device_id "
                                  "LEFT JOIN tags t ON t.id=d.tag_id ORDER BY d.id")));
    QMap<qint64, ForwardFixture::Row> rows;
    while (q.next())
        rows.insert(q.value(0).toLongLong(),
                    {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                     q.value(3).toInt(), q.value(4).toString(), q.value(5).toString(), q.value(6)});
    QMap<qint64, int> arrivals;
    QString problem;
    QVERIFY2(CheckMessages(subscriber.messages(), rows, &arrivals, &problem), qPrintable(problem));
    QCOMPARE(arrivals.size(), stored);
    for (auto it = arrivals.begin(); it != arrivals.end(); ++it)
        QVERIFY2(it.value() == 1,
                 qPrintable(QStringLiteral("record %1 arrived %2 times").arg(it.key()).arg(it.value())));
    // The default topic: serial and tag number.
    const MqttSubscriber::Message first = subscriber.messages().first();
    const QJsonObject o = QJsonDocument::fromJson(first.payload).object();
    QCOMPARE(first.topic,
             QStringLiteral("vr30/%1/%2").arg(o.value("serial").toString()).arg(o.value("pid").toInt()));

    // Nothing new: nothing goes out again.
    const ForwardResult again = ForwardToBroker(run.host, *run.dataModule, context, settings);
    QCOMPARE(int(again.outcome), int(ForwardResult::Outcome::AllForwarded));
    QCOMPARE(again.forwarded, qint64(0));
    QTest::qWait(300);
    QCOMPARE(subscriber.count(), stored);
}

void TestForward::brokerGoneMidRunLosesNothing_data()
{
    EngineRows({QStringLiteral("back within the run"), QStringLiteral("back after the run"),
                QStringLiteral("frozen, then crashed"), QStringLiteral("stop requested")});
}

// The broker stops while messages are in flight (or the user stops the run):
// what the broker acknowledged is marked, the rest goes in this run after a
// reconnect or in the next; every record arrives, and no more than the
// unacknowledged window arrives twice. A frozen broker takes messages into its
// socket and acknowledges none: they were never the broker's, and go again
// once it is back after a crash.
void TestForward::brokerGoneMidRunLosesNothing()
{
    const QString tag = Tag();
    ForwardFixture f(DbEngines::currentEngine());
    REQUIRE_DB(f);
    const int total = 3000;
    const int device = f.addDevice(QStringLiteral("SN-1"), QStringLiteral("Boiler"));
    QVERIFY(f.addRecords(device, total));

    MosquittoBroker broker;
    QVERIFY(broker.start());
    MqttSubscriber subscriber(SubscriberFor(broker));
    QVERIFY(subscriber.waitSubscribed());

    MqttSettings settings = ForwardFixture::settingsFor(broker);
    settings.rate = 1500; // two seconds of forwarding: time for the broker to go
    ForwardLimits limits;
    limits.window = 50;
    limits.ackTimeoutMs = 1000;
    limits.connectTimeoutMs = 1000;
    limits.reconnectPauseMs = 300;
    limits.reconnectAttempts = tag.contains(QLatin1String("within")) ? 5 : 1;

    if (tag.contains(QLatin1String("stop")))
        QTimer::singleShot(700, [&f] { f.run->requestStop(); });
    else if (tag.contains(QLatin1String("frozen")))
        QTimer::singleShot(700, [&broker] { QVERIFY(broker.pause()); });
    else
        QTimer::singleShot(700, [&broker] { QVERIFY(broker.kill()); });
    if (tag.contains(QLatin1String("within")))
        QTimer::singleShot(1500, [&broker] { QVERIFY(broker.restart()); });

    const ForwardResult first = f.forward(settings, limits);
    if (tag.contains(QLatin1String("within"))) {
        QCOMPARE(int(first.outcome), int(ForwardResult::Outcome::AllForwarded));
        QVERIFY(f.host.countCaption(QStringLiteral("MQTT")) >= 1); // the loss and the new connection logged
    } else {
        QCOMPARE(int(first.outcome), int(ForwardResult::Outcome::SomeLeft));
        QVERIFY2(first.forwarded > 0 && first.forwarded < total, qPrintable(first.message));
        QCOMPARE(first.left, total - first.forwarded);
        if (tag.contains(QLatin1String("frozen"))) {
            QVERIFY(broker.crash());
            QVERIFY(broker.restart());
            // The broker forgot the subscription with everything else.
            QVERIFY(subscriber.waitSubscribed(2));
        } else if (!tag.contains(QLatin1String("stop"))) {
            QVERIFY(broker.restart());
        }
        settings.rate = 0;
        const ForwardResult second = f.forward(settings, limits);
        QCOMPARE(int(second.outcome), int(ForwardResult::Outcome::AllForwarded));
        QCOMPARE(second.left, qint64(0));
        // What the first run marked does not go again, beyond its unacknowledged window.
        QVERIFY2(second.forwarded <= total - first.forwarded + 2 * limits.window,
                 qPrintable(QStringLiteral("%1 then %2").arg(first.forwarded).arg(second.forwarded)));
    }

    QVERIFY(subscriber.waitForCount(total, 30000));
    QTest::qWait(200);
    QMap<qint64, int> arrivals;
    QString problem;
    QVERIFY2(CheckMessages(subscriber.messages(), f.rows(), &arrivals, &problem), qPrintable(problem));
    QCOMPARE(arrivals.size(), total);
    int duplicates = 0;
    for (const int n : arrivals)
        duplicates += n - 1;
    // The forwarder's bound, plus what the broker itself may deliver again to
    // the subscriber after its restart (at most its 20 in flight).
    QVERIFY2(duplicates <= 2 * limits.window + 20, qPrintable(QString::number(duplicates)));
}

void TestForward::refusedOrUntrustedBrokerFails_data()
{
    EngineRows({QStringLiteral("wrong password"), QStringLiteral("other CA")});
}

// A run that cannot connect fails with the reason, sends nothing and leaves the mark.
void TestForward::refusedOrUntrustedBrokerFails()
{
    const bool wrongPassword = Tag().endsWith(QLatin1String("wrong password"));
    ForwardFixture f(DbEngines::currentEngine());
    REQUIRE_DB(f);
    const int device = f.addDevice(QStringLiteral("SN-1"), QStringLiteral("Boiler"));
    QVERIFY(f.addRecords(device, 20));
    MosquittoBroker broker;
    QVERIFY(broker.start(wrongPassword ? MosquittoBroker::Plain : MosquittoBroker::Tls, User, Password));
    MqttSettings settings = ForwardFixture::settingsFor(broker, User, Password);
    if (wrongPassword)
        settings.password = QStringLiteral("not-the-Password");
    else
        settings.caFile = broker.otherCaFile();
    const ForwardResult result = f.forward(settings);
    QCOMPARE(int(result.outcome), int(ForwardResult::Outcome::Failed));
    QCOMPARE(result.forwarded, qint64(0));
    QCOMPARE(result.left, qint64(20));
    const QString broker127 = QStringLiteral("127.0.0.1:%1").arg(broker.port());
    if (wrongPassword)
        QCOMPARE(result.message,
                 QStringLiteral("MQTT broker %1 refused the user name or password.").arg(broker127));
    else
        QVERIFY2(result.message.startsWith(
                     QStringLiteral("The TLS connection to MQTT broker %1 failed: ").arg(broker127)),
                 qPrintable(result.message));
    QVERIFY(f.host.hasLine(QStringLiteral("MQTT"), result.message));
    QVERIFY(!PasswordShown(f.host, settings.password));
    QCOMPARE(RecordsWaitingForBroker(*f.dataModule, settings, device), qint64(20));
}

void TestForward::testConnection_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("brokerUser");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("caFile");   // "test", "other", "" (system store)
    QTest::addColumn<QString>("url");      // empty: the broker's own
    QTest::addColumn<QString>("expected"); // {hp}: 127.0.0.1:port; ends in ": ": the start of the sentence
    const int plain = MosquittoBroker::Plain, tls = MosquittoBroker::Tls;
    QTest::newRow("anonymous") << plain << ""
                               << ""
                               << ""
                               << ""
                               << ""
                               << "";
    QTest::newRow("user and password") << plain << User << User << Password << ""
                                       << ""
                                       << "";
    QTest::newRow("wrong password") << plain << User << User << "wrong"
                                    << ""
                                    << ""
                                    << "MQTT broker {hp} refused the user name or password.";
    QTest::newRow("no user name")
        << plain << User << ""
        << ""
        << ""
        << ""
        << "MQTT broker {hp} refused the connection: it needs a user name and password.";
    QTest::newRow("TLS, test CA") << tls << User << User << Password << "test"
                                  << ""
                                  << "";
    QTest::newRow("TLS, other CA") << tls << ""
                                   << ""
                                   << ""
                                   << "other"
                                   << ""
                                   << "The TLS connection to MQTT broker {hp} failed: ";
    QTest::newRow("TLS, system CA store") << tls << ""
                                          << ""
                                          << ""
                                          << ""
                                          << ""
                                          << "The TLS connection to MQTT broker {hp} failed: ";
    QTest::newRow("TLS, certificate for another name") << int(MosquittoBroker::TlsOtherName) << ""
                                                       << ""
                                                       << ""
                                                       << "test"
                                                       << ""
                                                       << "The TLS connection to MQTT broker {hp} failed: ";
    QTest::newRow("TLS, missing CA file")
        << tls << ""
        << ""
        << ""
        << "/nonexistent/ca.pem"
        << ""
        << "The CA file /nonexistent/ca.pem for MQTT broker {hp} cannot be read.";
    QTest::newRow("plain client to TLS listener") << tls << ""
                                                  << ""
                                                  << ""
                                                  << ""
                                                  << "mqtt://127.0.0.1:{port}"
                                                  << "";
    QTest::newRow("not an MQTT url")
        << plain << ""
        << ""
        << ""
        << ""
        << "http://u:secret@127.0.0.1:{port}"
        << "The MQTT url \"http://127.0.0.1:{port}\" is not mqtt://host:port or mqtts://host:port.";
    QTest::newRow("nothing listening") << plain << ""
                                       << ""
                                       << ""
                                       << ""
                                       << "mqtt://127.0.0.1:1"
                                       << "Could not connect to MQTT broker 127.0.0.1:1: Connection refused.";
}

// "Test connection": empty when the broker took the connection, else the reason.
void TestForward::testConnection()
{
    QFETCH(int, mode);
    QFETCH(QString, brokerUser);
    QFETCH(QString, caFile);
    QFETCH(QString, url);
    QFETCH(QString, expected);
    // One broker of each kind serves every row.
    const QString kind = QString::number(mode) + brokerUser;
    if (!m_brokers.contains(kind)) {
        auto started = std::make_shared<MosquittoBroker>();
        QVERIFY(started->start(MosquittoBroker::Mode(mode), brokerUser, Password));
        m_brokers.insert(kind, started);
    }
    const MosquittoBroker &broker = *m_brokers.value(kind);
    MqttSettings settings;
    const QString port = QString::number(broker.port());
    settings.url = url.isEmpty() ? broker.url() : QString(url).replace(QLatin1String("{port}"), port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    settings.username = user;
    settings.password = password;
    settings.caFile = caFile == QLatin1String("test")    ? broker.caFile()
                      : caFile == QLatin1String("other") ? broker.otherCaFile()
                                                         : caFile;
    QElapsedTimer timer;
    timer.start();
    const QString message = TestBrokerConnection(settings, 5000);
    const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(broker.port());
    if (QString::fromUtf8(QTest::currentDataTag()) == QLatin1String("plain client to TLS listener")) {
        // No CONNACK ever comes from a TLS listener to plain MQTT: the
        // connection fails or times out, never succeeds.
        QVERIFY(!message.isEmpty());
        return;
    }
    const QString want =
        expected.replace(QLatin1String("{hp}"), hostPort).replace(QLatin1String("{port}"), port);
    if (want.endsWith(QLatin1String(": ")))
        QVERIFY2(message.startsWith(want), qPrintable(message));
    else
        QCOMPARE(message, want);
    QVERIFY(!password.isEmpty() || !message.contains(Password));
    QVERIFY(!message.contains(QLatin1String("secret")));
}

// Two collectors on one MariaDB: a transaction takes ids 1..5, another stores
// 6..10 and commits first. The mark passes 6..10 but keeps 1..5 as a gap, so
// they go out once they are committed; every record arrives exactly once.
void TestForward::lateCommitOnMariaDbIsForwarded()
{
    ForwardFixture f(DbEngines::MariaDb);
    if (!f.db.ready()) {
        if (f.db.mustFail())
            QFAIL(qPrintable(f.db.problem()));
        QSKIP(qPrintable(f.db.problem()));
    }
    QVERIFY(f.open());
    const int device = f.addDevice(QStringLiteral("SN-1"), QStringLiteral("Boiler"));
    QSqlDatabase late = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("late-collector"));
    {
        late.setHostName(f.db.serverInfo().host);
        late.setPort(f.db.serverInfo().port);
        late.setUserName(f.db.serverInfo().user);
        late.setPassword(f.db.serverInfo().password);
        late.setDatabaseName(f.db.dbName());
        QVERIFY2(late.open(), qPrintable(late.lastError().text()));
        QVERIFY(f.addRecords(device, 5, 3, late, false)); // ids taken, not committed
        QVERIFY(f.addRecords(device, 5));                 // committed first
        QCOMPARE(f.scalar(QStringLiteral("SELECT MIN(id) FROM data")).toInt(), 6);

        MosquittoBroker broker;
        QVERIFY(broker.start());
        MqttSubscriber subscriber(SubscriberFor(broker));
        QVERIFY(subscriber.waitSubscribed());
        const MqttSettings settings = ForwardFixture::settingsFor(broker);

        ForwardResult r = f.forward(settings);
        QCOMPARE(int(r.outcome), int(ForwardResult::Outcome::AllForwarded));
        QCOMPARE(r.forwarded, qint64(5));
        QVERIFY(late.commit());
        QCOMPARE(RecordsWaitingForBroker(*f.dataModule, settings, device), qint64(5));
        r = f.forward(settings);
        QCOMPARE(r.forwarded, qint64(5));
        r = f.forward(settings);
        QCOMPARE(r.forwarded, qint64(0));
        QCOMPARE(RecordsWaitingForBroker(*f.dataModule, settings, device), qint64(0));

        QVERIFY(subscriber.waitForCount(10));
        QTest::qWait(200);
        QMap<qint64, int> arrivals;
        QString problem;
        QVERIFY2(CheckMessages(subscriber.messages(), f.rows(), &arrivals, &problem), qPrintable(problem));
        QCOMPARE(arrivals.keys(), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        for (const int n : arrivals)
            QCOMPARE(n, 1);
        late.close();
    }
    late = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("late-collector"));
}

// Another collector's run to the same broker from the same MariaDB holds the
// broker's lock: this run fails at once, sends nothing, and the next goes on.
void TestForward::oneCollectorPerBrokerOnMariaDb()
{
    ForwardFixture f(DbEngines::MariaDb);
    if (!f.db.ready()) {
        if (f.db.mustFail())
            QFAIL(qPrintable(f.db.problem()));
        QSKIP(qPrintable(f.db.problem()));
    }
    QVERIFY(f.open());
    const int device = f.addDevice(QStringLiteral("SN-1"), QStringLiteral("Boiler"));
    QVERIFY(f.addRecords(device, 10));
    MosquittoBroker broker;
    QVERIFY(broker.start());
    const MqttSettings settings = ForwardFixture::settingsFor(broker);
    const QString lock =
        ForwardMarkStore::lockName(f.db.dbName(), QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()));
    QSqlQuery other(f.db.check()); // another session of the server
    QVERIFY(other.exec(QStringLiteral("SELECT GET_LOCK('%1', 0)").arg(lock)) && other.next());
    QCOMPARE(other.value(0).toInt(), 1);

    ForwardResult r = f.forward(settings);
    QCOMPARE(int(r.outcome), int(ForwardResult::Outcome::Failed));
    QCOMPARE(r.message,
             QStringLiteral("Another collector is forwarding to MQTT broker 127.0.0.1:%1 from this "
                            "database now.")
                 .arg(broker.port()));
    QCOMPARE(r.forwarded, qint64(0));

    QVERIFY(other.exec(QStringLiteral("SELECT RELEASE_LOCK('%1')").arg(lock)));
    r = f.forward(settings);
    QCOMPARE(int(r.outcome), int(ForwardResult::Outcome::AllForwarded));
    QCOMPARE(r.forwarded, qint64(10));
    // The run gave the lock back.
    QVERIFY(other.exec(QStringLiteral("SELECT IS_FREE_LOCK('%1')").arg(lock)) && other.next());
    QCOMPARE(other.value(0).toInt(), 1);
}

void TestForward::eachBrokerKeepsItsMark_data()
{
    EngineRows();
}

// Each broker has its own mark, kept under scheme, host and port only: a url
// that differs in letter case or carries a user names the same broker.
void TestForward::eachBrokerKeepsItsMark()
{
    ForwardFixture f(DbEngines::currentEngine());
    REQUIRE_DB(f);
    const int one = f.addDevice(QStringLiteral("SN-1"), QStringLiteral("Boiler"));
    const int two = f.addDevice(QStringLiteral("SN-2"), QStringLiteral("Pump"));
    QVERIFY(f.addRecords(one, 30));
    QVERIFY(f.addRecords(two, 12));
    MosquittoBroker a, b;
    QVERIFY(a.start());
    QVERIFY(b.start());
    MqttSubscriber toA(SubscriberFor(a)), toB(SubscriberFor(b));
    QVERIFY(toA.waitSubscribed());
    QVERIFY(toB.waitSubscribed());
    const MqttSettings settingsA = ForwardFixture::settingsFor(a);
    const MqttSettings settingsB = ForwardFixture::settingsFor(b);

    QCOMPARE(RecordsWaitingForBroker(*f.dataModule, settingsA, one), qint64(30));
    QCOMPARE(RecordsWaitingForBroker(*f.dataModule, settingsA, two), qint64(12));
    QCOMPARE(f.forward(settingsA).forwarded, qint64(42));
    QCOMPARE(RecordsWaitingForBroker(*f.dataModule, settingsA, one), qint64(0));
    QCOMPARE(RecordsWaitingForBroker(*f.dataModule, settingsB, one), qint64(30));

    QVERIFY(f.addRecords(two, 8));
    QCOMPARE(RecordsWaitingForBroker(*f.dataModule, settingsA, two), qint64(8));
    QCOMPARE(f.forward(settingsB).forwarded, qint64(50));
    MqttSettings sameAsA = settingsA;
    sameAsA.url = QStringLiteral("MQTT://someone:pw@127.0.0.1:%1").arg(a.port());
    QCOMPARE(f.forward(sameAsA).forwarded, qint64(8));
    QCOMPARE(f.forward(settingsA).forwarded, qint64(0));

    QVERIFY(toA.waitForCount(50));
    QVERIFY(toB.waitForCount(50));
    QTest::qWait(200);
    QCOMPARE(toA.count(), 50);
    QCOMPARE(toB.count(), 50);
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM forward_mark")).toInt(), 2);
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM forward_mark WHERE broker='mqtt://127.0.0.1:%1'")
                          .arg(a.port()))
                 .toInt(),
             1);
}

void TestForward::topicPayloadAndRetain_data()
{
    EngineRows();
}

// Texts that JSON must escape and MQTT must not read as wildcards, a value
// that needs 17 digits, a missing value; retain keeps each topic's last.
void TestForward::topicPayloadAndRetain()
{
    ForwardFixture f(DbEngines::currentEngine());
    REQUIRE_DB(f);
    const int device = f.addDevice(QStringLiteral("SN+7#"), QStringLiteral("Kazan \"B\" şğü\\1"), 1);
    QSqlQuery q(f.db.check());
    QVERIFY(q.exec(QStringLiteral("UPDATE tags SET caption='Sıcaklık/+ 1' WHERE device_id=%1").arg(device)));
    QVERIFY(f.addRecords(device, 3, 1));
    QVERIFY(q.exec(QStringLiteral("UPDATE data SET data=0.30000000000000004 WHERE id=(SELECT MIN(id) FROM "
                                  "(SELECT id FROM data) x)")));
    QVERIFY(q.exec(
        QStringLiteral("UPDATE data SET data=NULL WHERE id=(SELECT MAX(id) FROM (SELECT id FROM data) x)")));

    MosquittoBroker broker;
    QVERIFY(broker.start());
    MqttSubscriber live(SubscriberFor(broker));
    QVERIFY(live.waitSubscribed());
    MqttSettings settings = ForwardFixture::settingsFor(broker);
    settings.topic = QStringLiteral("site/{serial}/{device}/{tag}/{pid}");
    settings.retain = true;
    QCOMPARE(f.forward(settings).forwarded, qint64(3));
    QVERIFY(live.waitForCount(3));
    QMap<qint64, int> arrivals;
    QString problem;
    const QMap<qint64, ForwardFixture::Row> rows = f.rows();
    QVERIFY2(CheckMessages(live.messages(), rows, &arrivals, &problem), qPrintable(problem));
    QCOMPARE(rows.first().value.toDouble(), 0.30000000000000004);
    QVERIFY(rows.last().value.isNull());
    QCOMPARE(live.messages().first().topic, QStringLiteral("site/SN_7_/Kazan \"B\" şğü\\1/Sıcaklık/_ 1/1"));

    // A subscriber that comes later gets the topic's last record, retained.
    MqttSubscriber later(SubscriberFor(broker));
    QVERIFY(later.waitForCount(1));
    QVERIFY(later.messages().first().retain);
    QCOMPARE(QJsonDocument::fromJson(later.messages().first().payload).object().value("id").toInteger(),
             rows.lastKey());
}

// "rate": at most that many records a second.
void TestForward::rateCapsTheRun()
{
    ForwardFixture f(DbEngines::Sqlite);
    REQUIRE_DB(f);
    const int device = f.addDevice(QStringLiteral("SN-1"), QStringLiteral("Boiler"));
    QVERIFY(f.addRecords(device, 120));
    MosquittoBroker broker;
    QVERIFY(broker.start());
    MqttSettings settings = ForwardFixture::settingsFor(broker);
    settings.rate = 100;
    QElapsedTimer timer;
    timer.start();
    const ForwardResult r = f.forward(settings);
    QCOMPARE(r.forwarded, qint64(120));
    // 120 records at 100 a second: the last leaves 1.19 s after the first.
    QVERIFY2(timer.elapsed() >= 1150, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(f.host.progressMaximum, 120);
    QCOMPARE(f.host.progressPositions.last(), 120);
    QStringList progress = f.host.statusTexts.filter(QStringLiteral("Forwarding to MQTT:"));
    QCOMPARE(progress.first(), QStringLiteral("Forwarding to MQTT: 0 of 120"));
    QCOMPARE(progress.last(), QStringLiteral("Forwarding to MQTT: 120 of 120"));
    QCOMPARE(progress.removeDuplicates(), 0);

    // Nothing waits: the run says so and shows no progress line.
    f.host.statusTexts.clear();
    QCOMPARE(f.forward(settings).forwarded, qint64(0));
    QCOMPARE(f.host.statusTexts,
             QStringList{QStringLiteral("No records wait for MQTT broker 127.0.0.1:%1.").arg(broker.port())});
}

// The mark's gaps: ids passed without a record, filled as late records go out, given up after an hour.
void TestForward::gapsOfTheMark()
{
    ForwardMark mark;
    mark.passRecord(1, 100);
    mark.passRecord(2, 100);
    QVERIFY(mark.gaps.isEmpty());
    mark.passRecord(10, 200); // 3..9 not seen
    mark.passRecord(12, 300); // 11
    QCOMPARE(mark.lastId, qint64(12));
    QCOMPARE(mark.gapsText(), QStringLiteral("3-9@200,11-11@300"));
    mark.fillGap(5);
    mark.fillGap(3);
    mark.fillGap(9);
    mark.fillGap(11);
    mark.fillGap(42); // in no gap: nothing
    QCOMPARE(mark.gapsText(), QStringLiteral("4-4@200,6-8@200"));
    QCOMPARE(ForwardMark::parseGaps(mark.gapsText()).size(), 2);
    QCOMPARE(ForwardMark::parseGaps(QStringLiteral("junk,4-4@200,3-2@1,6-8@200,5-9@1")).size(), 2);
    QCOMPARE(mark.dropOldGaps(200 + ForwardMark::GapKeepSeconds), qint64(0));
    QCOMPARE(mark.dropOldGaps(201 + ForwardMark::GapKeepSeconds), qint64(4));
    QVERIFY(mark.gaps.isEmpty());
    // The list stays bounded: the oldest go first.
    for (int i = 0; i < ForwardMark::MaxGaps + 10; ++i)
        mark.passRecord(mark.lastId + 2, 1000 + i);
    QCOMPARE(mark.gaps.size(), ForwardMark::MaxGaps);
    QCOMPARE(mark.gaps.first().seenAt, qint64(1010));
}

QTEST_MAIN(TestForward)
#include "test_forward.moc"
