#include "DownloadRun.h"
#include "ForwardFixture.h"

#include "database/ForwardMarkStore.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
    void oneCollectorPerBroker_data();
    void oneCollectorPerBroker();
    void refusedRecordLeavesTheMark_data();
    void refusedRecordLeavesTheMark();
    void brokerOfMqtt311Only();
    void eachBrokerKeepsItsMark_data();
    void eachBrokerKeepsItsMark();
    void topicPayloadAndRetain_data();
    void topicPayloadAndRetain();
    void rateCapsTheRun();

    void gapsOfTheMark();
    void topicLevels_data();
    void topicLevels();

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
    QVERIFY2(run.host.hasLine(QStringLiteral("INFO"), ForwardSentence(result.end)),
             qPrintable(run.host.lines.join('\n')));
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
        QVERIFY2(first.forwarded > 0 && first.forwarded < total, qPrintable(ForwardSentence(first.end)));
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
        QCOMPARE(ForwardSentence(result.end),
                 QStringLiteral("MQTT broker %1 refused the user name or password.").arg(broker127));
    else
        QVERIFY2(
            ForwardSentence(result.end)
                .startsWith(QStringLiteral("The TLS connection to MQTT broker %1 failed: ").arg(broker127)),
            qPrintable(ForwardSentence(result.end)));
    QVERIFY(f.host.hasLine(QStringLiteral("MQTT"), ForwardSentence(result.end)));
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
        << "The MQTT url \"http://127.0.0.1:{port}\" (url in section MQTT) is not mqtt://host:port or "
           "mqtts://host:port.";
    // QUrl takes this for no url at all: the text as read, still without its password.
    QTest::newRow("not a url at all") << plain << ""
                                      << ""
                                      << ""
                                      << ""
                                      << "mqtt://u:secret@127.0.0.1:port"
                                      << "The MQTT url \"mqtt://127.0.0.1:port\" (url in section MQTT) is not "
                                         "mqtt://host:port or mqtts://host:port.";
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
    const QString message = ForwardSentence(TestBrokerConnection(settings, 5000));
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

void TestForward::oneCollectorPerBroker_data()
{
    EngineRows();
}

// Another collector's run to the same broker from the same database (another
// configuration folder's, which no folder lock keeps out) holds the broker's
// lock: this run fails at once, sends nothing, and the next goes on. MariaDB:
// the server's named lock; SQLite: the lock file beside the database file.
void TestForward::oneCollectorPerBroker()
{
    ForwardFixture f(DbEngines::currentEngine());
    REQUIRE_DB(f);
    const bool sqlite = f.db.engine() == DbEngines::Sqlite;
    const int device = f.addDevice(QStringLiteral("SN-1"), QStringLiteral("Boiler"));
    QVERIFY(f.addRecords(device, 10));
    MosquittoBroker broker;
    QVERIFY(broker.start());
    const MqttSettings settings = ForwardFixture::settingsFor(broker);
    const QString key = QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port());
    const QString lock = ForwardMarkStore::lockName(f.db.dbName(), key);
    QSqlQuery other(f.db.check()); // another session of the server
    // Another process's flock, as far as the lock file can tell: an open file of its own.
    const QString lockFile = ForwardMarkStore::lockFilePath(f.dataModule->database().databaseName(), key);
    int otherFd = -1;
    const auto closeOther = qScopeGuard([&otherFd] {
        if (otherFd >= 0)
            ::close(otherFd);
    });
    if (sqlite) {
        otherFd = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(otherFd >= 0);
        QCOMPARE(::flock(otherFd, LOCK_EX | LOCK_NB), 0);
    } else {
        QVERIFY(other.exec(QStringLiteral("SELECT GET_LOCK('%1', 0)").arg(lock)) && other.next());
        QCOMPARE(other.value(0).toInt(), 1);
    }

    ForwardResult r = f.forward(settings);
    QCOMPARE(int(r.outcome), int(ForwardResult::Outcome::Failed));
    QCOMPARE(ForwardSentence(r.end),
             QStringLiteral("Another collector is forwarding to MQTT broker 127.0.0.1:%1 from this "
                            "database now.")
                 .arg(broker.port()));
    QCOMPARE(r.forwarded, qint64(0));

    // A wait for the other run ends when it lets go, here 0.5 s on.
    ForwardLimits waiting;
    waiting.lockWaitMs = 20000;
    QTimer::singleShot(500, [&] {
        if (sqlite) {
            ::close(otherFd);
            otherFd = -1;
        } else {
            other.exec(QStringLiteral("SELECT RELEASE_LOCK('%1')").arg(lock));
        }
    });
    r = f.forward(settings, waiting);
    QCOMPARE(int(r.outcome), int(ForwardResult::Outcome::AllForwarded));
    QCOMPARE(r.forwarded, qint64(10));
    // The run gave the lock back.
    if (sqlite) {
        otherFd = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(otherFd >= 0);
        QCOMPARE(::flock(otherFd, LOCK_EX | LOCK_NB), 0);
        // Beside the file the database's path leads to, never in the clear beyond the broker's key.
        QCOMPARE(QFileInfo(lockFile).absolutePath(),
                 QFileInfo(f.dataModule->database().databaseName()).canonicalPath());
    } else {
        QVERIFY(other.exec(QStringLiteral("SELECT IS_FREE_LOCK('%1')").arg(lock)) && other.next());
        QCOMPARE(other.value(0).toInt(), 1);
    }
}

void TestForward::refusedRecordLeavesTheMark_data()
{
    EngineRows();
}

// The broker's access list denies one device's topic. Over MQTT 5 its
// acknowledgement says so (mosquitto: reason code 0x87): the run fails with the
// topic, the mark stays before the first refused record (those acknowledged
// before it stay forwarded), and the next run meets the same refusal, sending
// none of it as done.
void TestForward::refusedRecordLeavesTheMark()
{
    ForwardFixture f(DbEngines::currentEngine());
    REQUIRE_DB(f);
    const int allowed = f.addDevice(QStringLiteral("SN-1"), QStringLiteral("Boiler"), 1);
    const int denied = f.addDevice(QStringLiteral("SN-2"), QStringLiteral("Pump"), 1);
    QVERIFY(f.addRecords(allowed, 10, 1));
    QVERIFY(f.addRecords(denied, 5, 1));
    QVERIFY(f.addRecords(allowed, 5, 1));
    MosquittoBroker broker;
    broker.setAcl(QStringLiteral("topic write vr30/SN-1/#\ntopic read #\n"));
    QVERIFY(broker.start());
    MqttSubscriber subscriber(SubscriberFor(broker));
    QVERIFY(subscriber.waitSubscribed());
    const MqttSettings settings = ForwardFixture::settingsFor(broker);

    const QString refusal =
        QStringLiteral("MQTT broker 127.0.0.1:%1 refused the record for topic \"vr30/SN-2/1\": "
                       "not authorized (reason code 0x87).")
            .arg(broker.port());
    for (int run = 0; run < 2; ++run) {
        const ForwardResult r = f.forward(settings);
        QCOMPARE(int(r.outcome), int(ForwardResult::Outcome::Failed));
        QCOMPARE(r.forwarded, qint64(run == 0 ? 10 : 0));
        QCOMPARE(r.left, qint64(10));
        QCOMPARE(
            ForwardSentence(r.end),
            refusal +
                QStringLiteral(" %1 records forwarded, 10 left for the next run.").arg(run == 0 ? 10 : 0));
        QVERIFY(f.host.hasLine(QStringLiteral("MQTT"), ForwardSentence(r.end)));
        QCOMPARE(RecordsWaitingForBroker(*f.dataModule, settings, denied), qint64(5));
        // The allowed records after the refused ones were taken, but stay behind the mark.
        QCOMPARE(RecordsWaitingForBroker(*f.dataModule, settings, allowed), qint64(5));
    }
    QVERIFY(subscriber.waitForCount(10));
    QTest::qWait(200);
    for (const MqttSubscriber::Message &m : subscriber.messages())
        QVERIFY2(m.topic == QLatin1String("vr30/SN-1/1"), qPrintable(m.topic));
}

namespace {

// A broker that knows MQTT 3.1.1 only, as older ones do: it turns an MQTT 5
// CONNECT down with return code 1 (unacceptable protocol version) and
// acknowledges every QoS 1 message, whether it keeps it or not.
class Mqtt311OnlyBroker
{
public:
    bool listen()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(m_server.serverPort()); }

    QList<int> protocolLevels; // of each CONNECT, in order
    int published = 0;

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &in = m_input[socket];
        in += socket->readAll();
        for (;;) {
            int length = 0;
            int at = 1;
            for (int shift = 0;; shift += 7) {
                if (at >= in.size())
                    return;
                const quint8 byte = quint8(in.at(at++));
                length |= (byte & 0x7f) << shift;
                if (!(byte & 0x80))
                    break;
            }
            if (in.size() < at + length)
                return;
            const quint8 type = quint8(in.at(0));
            const QByteArray body = in.mid(at, length);
            in.remove(0, at + length);
            switch (type >> 4) {
            case 1: // CONNECT: "\0\4MQTT", then the protocol level
                protocolLevels.append(quint8(body.at(6)));
                if (body.at(6) != 4) {
                    socket->write(QByteArray::fromHex("20020001"));
                    socket->disconnectFromHost();
                    m_input.remove(socket);
                    return;
                }
                socket->write(QByteArray::fromHex("20020000"));
                break;
            case 3: { // PUBLISH: the topic, then (QoS 1) the message id
                const int topicLength = (quint8(body.at(0)) << 8) | quint8(body.at(1));
                ++published;
                if ((type & 0x06) == 0x02)
                    socket->write(QByteArray::fromHex("4002") + body.mid(2 + topicLength, 2));
                break;
            }
            case 12: // PINGREQ
                socket->write(QByteArray::fromHex("d000"));
                break;
            default:
                break;
            }
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_input;
};

} // namespace

// A broker that refuses MQTT 5 gets 3.1.1: the run forwards all, and the log
// says once that such a broker cannot tell a refused message from a taken one.
void TestForward::brokerOfMqtt311Only()
{
    ForwardFixture f(DbEngines::Sqlite);
    REQUIRE_DB(f);
    const int device = f.addDevice(QStringLiteral("SN-1"), QStringLiteral("Boiler"));
    QVERIFY(f.addRecords(device, 25));
    Mqtt311OnlyBroker broker;
    QVERIFY(broker.listen());
    MqttSettings settings;
    settings.url = broker.url();
    const ForwardResult r = f.forward(settings);
    QVERIFY2(r.outcome == ForwardResult::Outcome::AllForwarded, qPrintable(ForwardSentence(r.end)));
    QCOMPARE(r.forwarded, qint64(25));
    QCOMPARE(broker.published, 25);
    QCOMPARE(broker.protocolLevels, (QList<int>{5, 4}));
    QCOMPARE(f.host.lines.filter(QStringLiteral("speaks MQTT 3.1.1 only")).size(), 1);

    // The connection test falls back the same way.
    QCOMPARE(ForwardSentence(TestBrokerConnection(settings, 5000)), QString());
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
    QCOMPARE(live.messages().first().topic, QStringLiteral("site/SN_7_/Kazan \"B\" şğü\\1/Sıcaklık__ 1/1"));
    // Each name is one level: a subscriber to the pattern's levels gets every record.
    MqttSubscriber::Options byLevels = SubscriberFor(broker);
    byLevels.topicFilter = QStringLiteral("site/+/+/+/+");
    MqttSubscriber levels(byLevels);
    QVERIFY(levels.waitForCount(1)); // the retained last of the one topic
    QCOMPARE(levels.messages().first().topic, live.messages().first().topic);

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

void TestForward::topicLevels_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("topic");
    const QString all = QStringLiteral("vr30/{serial}/{device}/{tag}/{pid}");
    const auto row = [&](const char *name, const QString &pattern, const QString &serial,
                         const QString &device, const QString &tag, const QString &topic) {
        QTest::newRow(name) << pattern << serial << device << tag << topic;
    };
    row("plain", all, "SN-1", "Boiler", "Flow", "vr30/SN-1/Boiler/Flow/7");
    row("slash", all, "A/B", "Boiler/2", "Flow/m3h", "vr30/A_B/Boiler_2/Flow_m3h/7");
    row("wildcards", all, "SN+1", "#1", "+/#", "vr30/SN_1/_1/___/7");
    row("NUL and control", all, QString(QChar(0)) + "x", "a\tb\nc", "\x1b[1m", "vr30/_x/a_b_c/_[1m/7");
    row("DEL and C1 controls", all, "a\x7f", QString(QChar(0x85)) + "b" + QChar(0x9f), "ok",
        "vr30/a_/_b_/ok/7");
    row("empty texts", all, "", "", "", "vr30/_/_/_/7");
    row("only the tag, empty", "{tag}", "SN-1", "Boiler", "", "_");
    row("non-characters", all, QString(QChar(0xfffe)), QString(QChar(0xfdd0)), QString::fromUcs4(U"🿿"),
        "vr30/_/_/_/7");
    row("lone surrogate", all, QString(QChar(0xd800)) + "x", "Boiler", "Flow", "vr30/_x/Boiler/Flow/7");
    row("letters beyond Latin kept", all, "ŞĞÜ-1", "Kazan ısı", QString::fromUcs4(U"m🌡"),
        QString::fromUcs4(U"vr30/ŞĞÜ-1/Kazan ısı/m🌡/7"));
    row("a name holding a placeholder", all, "{tag}", "{pid}", "Flow", "vr30/{tag}/{pid}/Flow/7");
    row("braces of the pattern", "a/{x}/{serial}}/{", "SN", "", "", "a/{x}/SN}/{");
}

// A substituted name is exactly one topic level, and one the library takes.
void TestForward::topicLevels()
{
    QFETCH(QString, pattern);
    ForwardRecord r;
    QFETCH(QString, serial);
    QFETCH(QString, device);
    QFETCH(QString, tag);
    QFETCH(QString, topic);
    r.serial = serial;
    r.device = device;
    r.tag = tag;
    r.pid = 7;
    const QByteArray made = ForwardTopic(pattern, r);
    QCOMPARE(QString::fromUtf8(made), topic);
    QCOMPARE(mosquitto_pub_topic_check2(made.constData(), size_t(made.size())), int(MOSQ_ERR_SUCCESS));
    QCOMPARE(mosquitto_validate_utf8(made.constData(), made.size()), int(MOSQ_ERR_SUCCESS));
}

QTEST_MAIN(TestForward)
#include "test_forward.moc"
