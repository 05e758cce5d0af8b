#include "DbEngines.h"
#include "HttpTestServer.h"
#include "LoggerSimulator.h"
#include "MosquittoBroker.h"
#include "MqttSubscriber.h"
#include "PrivateMariaDb.h"
#include "ProgramRun.h"
#include "PrometheusText.h"
#include "SenderFixture.h"
#include "SimulatorFixture.h"
#include "TempConfig.h"

#include "settings/LoggerList.h"
#include "settings/MqttSettings.h"
#include "settings/Settings.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>

// vr30-cli forward and the forward part of collect, each run as a timer runs
// it: its own process on a configuration folder of a real database, records
// downloaded from the simulator, a mosquitto broker of the test's own and a
// subscriber that counts what arrived.
class TestCliForward : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void forwardsEveryRecordOnce_data();
    void forwardsEveryRecordOnce();
    void wrongPassword();
    void tlsAgainstTheGivenCa_data();
    void tlsAgainstTheGivenCa();
    void brokerDownThenBack();
    void refusedBeforeAnyWork_data();
    void refusedBeforeAnyWork();
    void collectForwardsWhenEnabled_data();
    void collectForwardsWhenEnabled();
    void stoppedDownloadSkipsTheForward();
    void stoppedForwardLeavesTheRest();
    void stopWhileTheDatabaseIsFrozen();
    void listCollectForwardsOnce();
    void downloadGoesOnDuringForward_data();
    void downloadGoesOnDuringForward();
    void twoFoldersOneDatabaseForwardOnce();
    void brokerDeniesTheTopic();

private:
    using Result = ProgramResult;
    bool prepare(DbEngines::Engine engine, const QStringList &simArgs, int timeoutMs = 200);
    void setBroker(const QString &url, bool enabled, const QString &user = QString(),
                   const QString &password = QString(), int rate = 0);
    Result cli(const QStringList &args);
    qint64 count(const QString &sql);
    // The ids of the messages' records; false when a payload is not a record.
    static bool recordIds(const QVector<MqttSubscriber::Message> &messages, QList<qint64> *ids);
    QList<qint64> storedIds();
    QString summary(qint64 forwarded, qint64 left) const;
    MqttSubscriber::Options subscriberOptions() const
    {
        MqttSubscriber::Options options;
        options.port = m_broker->port();
        return options;
    }

    HttpServerFixture m_server;
    std::unique_ptr<TempConfig> m_config;
    std::unique_ptr<DbEngines::TestDatabase> m_db;
    std::unique_ptr<LoggerSimulator> m_sim;
    std::unique_ptr<MosquittoBroker> m_broker;
};

namespace {
const QString MqttPassword = QStringLiteral("Br0ker!pw");
}

void TestCliForward::initTestCase()
{
    if (!MosquittoBroker::scriptKnown())
        QSKIP("run under ctest: VR30_MOSQUITTO_SCRIPT names the broker's script");
    QVERIFY2(m_server.start(), HttpServerFixture::NotStarted);
}

void TestCliForward::init()
{
    m_server->clearRequests();
    m_config = std::make_unique<TempConfig>();
    m_broker = std::make_unique<MosquittoBroker>();
}

void TestCliForward::cleanup()
{
    m_broker.reset();
    m_sim.reset();
    m_db.reset();
    m_config.reset();
}

bool TestCliForward::prepare(DbEngines::Engine engine, const QStringList &simArgs, int timeoutMs)
{
    if (!StartSimulatorAndDatabase(m_db, m_sim, engine, simArgs, timeoutMs))
        return false;
    SenderFixture::cloudSettings(m_server->url(QStringLiteral("/ok2/")), QStringLiteral("F"),
                                 QStringLiteral("V2"), QStringLiteral("cloud-pw"));
    return true;
}

void TestCliForward::setBroker(const QString &url, bool enabled, const QString &user, const QString &password,
                               int rate)
{
    MqttSettings mqtt;
    mqtt.rate = rate;
    mqtt.url = url;
    mqtt.enabled = enabled;
    mqtt.username = user;
    mqtt.password = password;
    WriteMqttSettings(mqtt);
}

TestCliForward::Result TestCliForward::cli(const QStringList &args)
{
    return RunProgram(QStringLiteral(VR30_CLI), QStringList{"--config-dir", m_config->path()} + args, 120000);
}

qint64 TestCliForward::count(const QString &sql)
{
    QSqlQuery q(m_db->check());
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

bool TestCliForward::recordIds(const QVector<MqttSubscriber::Message> &messages, QList<qint64> *ids)
{
    ids->clear();
    for (const MqttSubscriber::Message &m : messages) {
        const QJsonDocument doc = QJsonDocument::fromJson(m.payload);
        if (!doc.isObject() || !doc.object().contains("id"))
            return false;
        ids->append(qint64(doc.object().value("id").toDouble()));
    }
    std::sort(ids->begin(), ids->end());
    return true;
}

QList<qint64> TestCliForward::storedIds()
{
    QList<qint64> ids;
    QSqlQuery q(m_db->check());
    if (q.exec("SELECT id FROM data ORDER BY id"))
        while (q.next())
            ids.append(q.value(0).toLongLong());
    return ids;
}

QString TestCliForward::summary(qint64 forwarded, qint64 left) const
{
    return QStringLiteral("\nForward: %1 records forwarded to mqtt://127.0.0.1:%2, %3 left.\n")
        .arg(forwarded)
        .arg(m_broker->port())
        .arg(left);
}

void TestCliForward::forwardsEveryRecordOnce_data()
{
    DbEngines::addColumn();
    DbEngines::newRow(DbEngines::Sqlite);
    DbEngines::newRow(DbEngines::MariaDb);
}

// Every record of a download arrives once; a second run with nothing new
// publishes nothing; the health file counts what the broker still owes,
// before and after. enabled=0 does not hold back an explicit forward.
void TestCliForward::forwardsEveryRecordOnce()
{
    const bool prepared = prepare(DbEngines::currentEngine(), {"--records", "20"});
    DBENGINES_REQUIRE(*m_db);
    QVERIFY(prepared);
    QVERIFY(m_broker->start());
    QVERIFY(cli({"download"}).exitCode == 0);
    QCOMPARE(count("SELECT COUNT(*) FROM data"), 20);
    setBroker(m_broker->url(), false);
    MqttSubscriber subscriber(subscriberOptions());
    QVERIFY(subscriber.waitSubscribed());

    const QString health = m_config->file("health.prom");
    const auto brokerOwes = [&]() -> double {
        if (cli({"status", "--prometheus", health}).exitCode != 0)
            return -1;
        const PrometheusText::Report report = PrometheusText::parse(m_config->read("health.prom"));
        const QStringList series = report.series("vr30_device_broker_unsent_records");
        return report.error.isEmpty() && series.size() == 1 ? report.value(series.first()) : -2;
    };
    QCOMPARE(brokerOwes(), 20.0);

    const Result first = cli({"forward"});
    QVERIFY2(first.exitCode == 0, qPrintable(first.out + first.err));
    QVERIFY2(first.out.contains(summary(20, 0)), qPrintable(first.out));
    QVERIFY(subscriber.waitForCount(20));
    QList<qint64> ids;
    QVERIFY(recordIds(subscriber.messages(), &ids));
    QCOMPARE(ids, storedIds());
    QCOMPARE(brokerOwes(), 0.0);

    // A url that carries a user name and password: the summary names the
    // broker without them.
    setBroker(QStringLiteral("mqtt://someone:Url5ecret@127.0.0.1:%1").arg(m_broker->port()), false);
    const Result second = cli({"forward"});
    QVERIFY2(second.exitCode == 0, qPrintable(second.out + second.err));
    QVERIFY2(second.out.contains(summary(0, 0)), qPrintable(second.out));
    QVERIFY(!(second.out + second.err).contains("Url5ecret") &&
            !(second.out + second.err).contains("someone"));
    QTest::qWait(500);
    QCOMPARE(subscriber.count(), 20);
}

// A password the broker refuses: the reason in one sentence, exit 1, nothing
// published, the password nowhere in the output (--detail too), the log or
// the health report; the mark stayed,
// so the right password forwards everything.
void TestCliForward::wrongPassword()
{
    QVERIFY(prepare(DbEngines::Sqlite, {"--records", "10"}));
    QVERIFY(m_broker->start(MosquittoBroker::Plain, "vr30", MqttPassword));
    QVERIFY(cli({"download"}).exitCode == 0);
    const QString wrong = QStringLiteral("Wr0ng!secret");
    setBroker(m_broker->url(), true, "vr30", wrong);

    const Result r = cli({"forward", "--detail"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.out.contains(
                 QStringLiteral("\nForward: failed: 0 records forwarded to mqtt://127.0.0.1:%1, 10 left.\n")
                     .arg(m_broker->port())),
             qPrintable(r.out));
    QVERIFY2(
        r.err.contains(QStringLiteral("vr30-cli forward: MQTT broker 127.0.0.1:%1 refused the user name or "
                                      "password\n")
                           .arg(m_broker->port())),
        qPrintable(r.err));
    QVERIFY(cli({"status", "--prometheus", m_config->file("health.prom")}).exitCode == 0);
    const QStringList texts{r.out, r.err, QString::fromUtf8(m_config->read("Log.TXT")),
                            QString::fromUtf8(m_config->read("health.prom"))};
    QVERIFY(!texts[0].isEmpty() && !texts[3].isEmpty());
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY2(!texts[i].contains(wrong) && !texts[i].contains(MqttPassword),
                 qPrintable(QString::number(i)));

    setBroker(m_broker->url(), true, "vr30", MqttPassword);
    MqttSubscriber::Options withUser = subscriberOptions();
    withUser.user = "vr30";
    withUser.password = MqttPassword;
    MqttSubscriber subscriber(withUser);
    QVERIFY(subscriber.waitSubscribed());
    const Result right = cli({"forward"});
    QVERIFY2(right.exitCode == 0, qPrintable(right.out + right.err));
    QVERIFY2(right.out.contains(summary(10, 0)), qPrintable(right.out));
    QVERIFY(subscriber.waitForCount(10));
    QList<qint64> ids;
    QVERIFY(recordIds(subscriber.messages(), &ids));
    QCOMPARE(ids, storedIds());
}

void TestCliForward::tlsAgainstTheGivenCa_data()
{
    QTest::addColumn<bool>("rightCa");
    QTest::newRow("the CA that signed the broker") << true;
    QTest::newRow("another CA") << false;
}

// mqtts with the settings' CA file: the broker's certificate is checked
// against it, and a certificate it did not sign is a failure, nothing sent.
void TestCliForward::tlsAgainstTheGivenCa()
{
    QFETCH(bool, rightCa);
    QVERIFY(prepare(DbEngines::Sqlite, {"--records", "6"}));
    QVERIFY(m_broker->start(MosquittoBroker::Tls));
    QVERIFY(cli({"download"}).exitCode == 0);
    MqttSettings mqtt;
    mqtt.url = m_broker->url();
    mqtt.caFile = rightCa ? m_broker->caFile() : m_broker->otherCaFile();
    WriteMqttSettings(mqtt);
    MqttSubscriber::Options options = subscriberOptions();
    options.caFile = m_broker->caFile();
    MqttSubscriber subscriber(options);
    QVERIFY(subscriber.waitSubscribed());

    const Result r = cli({"forward"});
    const QString broker = QStringLiteral("mqtts://127.0.0.1:%1").arg(m_broker->port());
    if (rightCa) {
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(
            r.out.contains(QStringLiteral("\nForward: 6 records forwarded to %1, 0 left.\n").arg(broker)),
            qPrintable(r.out));
        QVERIFY(subscriber.waitForCount(6));
    } else {
        QVERIFY2(r.exitCode == 1, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(
                     QStringLiteral("\nForward: failed: 0 records forwarded to %1, 6 left.\n").arg(broker)),
                 qPrintable(r.out));
        QVERIFY2(r.err.contains(QStringLiteral("vr30-cli forward: ")), qPrintable(r.err));
        QTest::qWait(300);
        QCOMPARE(subscriber.count(), 0);
    }
}

// No broker to talk to: exit 1 and nothing marked; once it is back, the next
// run forwards every record.
void TestCliForward::brokerDownThenBack()
{
    QVERIFY(prepare(DbEngines::Sqlite, {"--records", "15"}));
    QVERIFY(m_broker->start());
    QVERIFY(cli({"download"}).exitCode == 0);
    setBroker(m_broker->url(), true);
    QVERIFY(m_broker->kill());

    const Result down = cli({"forward"});
    QVERIFY2(down.exitCode == 1, qPrintable(down.out + down.err));
    QVERIFY2(
        down.out.contains(QStringLiteral("\nForward: failed: 0 records forwarded to mqtt://127.0.0.1:%1, ")
                              .arg(m_broker->port())),
        qPrintable(down.out));
    QVERIFY2(down.err.contains(QStringLiteral("MQTT broker 127.0.0.1:%1").arg(m_broker->port())),
             qPrintable(down.err));

    QVERIFY(m_broker->restart());
    MqttSubscriber subscriber(subscriberOptions());
    QVERIFY(subscriber.waitSubscribed());
    const Result back = cli({"forward"});
    QVERIFY2(back.exitCode == 0, qPrintable(back.out + back.err));
    QVERIFY2(back.out.contains(summary(15, 0)), qPrintable(back.out));
    QVERIFY(subscriber.waitForCount(15));
    QList<qint64> ids;
    QVERIFY(recordIds(subscriber.messages(), &ids));
    QCOMPARE(ids, storedIds());
}

void TestCliForward::refusedBeforeAnyWork_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("no url") << QStringList{"forward"} << QString() << 1
                            << "vr30-cli forward: no MQTT broker is set: give its url";
    QTest::newRow("unknown option") << QStringList{"forward", "--all"} << "mqtt://127.0.0.1:1" << 2
                                    << "vr30-cli forward: unknown option --all";
    QTest::newRow("bad wait") << QStringList{"forward", "--wait", "soon"} << "mqtt://127.0.0.1:1" << 2
                              << "vr30-cli forward: --wait takes whole seconds";
}

// Wrong arguments or no broker at all: told at once, before the folder's
// lock or the database.
void TestCliForward::refusedBeforeAnyWork()
{
    QFETCH(QStringList, args);
    QFETCH(QString, url);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    if (!url.isEmpty())
        setBroker(url, true);
    const Result r = cli(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
    QVERIFY(!QFile::exists(m_config->file("DB.mdb")));
}

void TestCliForward::collectForwardsWhenEnabled_data()
{
    DbEngines::addColumn();
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("url");
    DbEngines::newRow(DbEngines::Sqlite, "enabled") << true << "broker";
    DbEngines::newRow(DbEngines::MariaDb, "enabled") << true << "broker";
    DbEngines::newRow(DbEngines::Sqlite, "disabled") << false << "broker";
    DbEngines::newRow(DbEngines::Sqlite, "enabled without a url") << true << "";
}

// With enabled=1 and a url collect forwards what it downloaded, after the
// send; otherwise its output and outcome are those of a collect without MQTT.
void TestCliForward::collectForwardsWhenEnabled()
{
    QFETCH(bool, enabled);
    QFETCH(QString, url);
    const bool prepared = prepare(DbEngines::currentEngine(), {"--records", "12"});
    DBENGINES_REQUIRE(*m_db);
    QVERIFY(prepared);
    QVERIFY(m_broker->start());
    setBroker(url.isEmpty() ? QString() : m_broker->url(), enabled);
    MqttSubscriber subscriber(subscriberOptions());
    QVERIFY(subscriber.waitSubscribed());

    const Result r = cli({"collect"});
    // Switched on with no broker: everything else as before, and one line that
    // says why nothing was forwarded, with the status of a forward without a url.
    const bool noBroker = enabled && url.isEmpty();
    QVERIFY2(r.exitCode == (noBroker ? 1 : 0), qPrintable(r.out + r.err));
    QCOMPARE(r.err.contains("vr30-cli collect: forwarding to MQTT is on (enabled=1 in section MQTT) but has no "
                            "broker URL: give url=mqtt://host:port there, or set enabled=0\n"),
             noBroker);
    QVERIFY2(r.out.contains("\nDownload: read 12 records, saved 12.\n"), qPrintable(r.out));
    QVERIFY2(r.out.contains("\nSend: 12 unsent records of device 1, 0 not accepted.\n"), qPrintable(r.out));
    QCOMPARE(m_server->requests().size(), 12);
    const bool forwards = enabled && !url.isEmpty();
    if (!forwards) {
        QVERIFY2(!r.out.contains("Forward:"), qPrintable(r.out));
        QTest::qWait(300);
        QCOMPARE(subscriber.count(), 0);
        return;
    }
    // The forward is the last part.
    QVERIFY2(r.out.endsWith(summary(12, 0).mid(1)), qPrintable(r.out));
    QVERIFY(r.out.indexOf("\nSend: ") < r.out.indexOf("\nForward: "));
    QVERIFY(subscriber.waitForCount(12));
    QList<qint64> ids;
    QVERIFY(recordIds(subscriber.messages(), &ids));
    QCOMPARE(ids, storedIds());

    // A broker gone with a record waiting for it (stored by another
    // collector, already sent to the cloud): the run failed, the worse part.
    QVERIFY(m_broker->kill());
    QSqlQuery q(m_db->check());
    QVERIFY(q.exec("INSERT INTO data (data_time, device_id, tag_id, pid, data, status_cloud, cloud_trycount, "
                   "memory_address) VALUES ('2026-12-10 08:45:00', 1, 1, 1, 2.5, 1, 0, 999)"));
    const Result down = cli({"collect"});
    QVERIFY2(down.exitCode == 1, qPrintable(QString::number(down.exitCode) + down.out.right(600) + down.err));
    QVERIFY2(down.out.contains(
                 QStringLiteral("\nForward: failed: 0 records forwarded to mqtt://127.0.0.1:%1, 1 left.\n")
                     .arg(m_broker->port())),
             qPrintable(down.out));
    QVERIFY2(down.err.contains(QStringLiteral("vr30-cli collect: ")), qPrintable(down.err));
}

// Like the send, the forward does not follow a download stopped by Ctrl-C.
void TestCliForward::stoppedDownloadSkipsTheForward()
{
    QVERIFY(prepare(DbEngines::Sqlite, {"--records", "100", "--silent-reads", "20-1000"}, 30000));
    QVERIFY(m_broker->start());
    setBroker(m_broker->url(), true);
    MqttSubscriber subscriber(subscriberOptions());
    QVERIFY(subscriber.waitSubscribed());
    const ProgramResult r =
        InterruptWhenShown(QStringLiteral(VR30_CLI), {"--config-dir", m_config->path(), "collect"},
                           QStringLiteral("\n81: PID:"));
    const QString &out = r.out;
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(out.contains(
                 "\nSend: skipped, the download was stopped.\nForward: skipped, the download was stopped.\n"),
             qPrintable(out));
    QTest::qWait(300);
    QCOMPARE(subscriber.count(), 0);
}

// Ctrl-C in a forward held back by its rate: the records acknowledged are
// marked, the rest left for later (exit 3); the next run brings every record
// still missing, none lost.
void TestCliForward::stoppedForwardLeavesTheRest()
{
    QVERIFY(prepare(DbEngines::Sqlite, {"--records", "30"}));
    QVERIFY(m_broker->start());
    QVERIFY(cli({"download"}).exitCode == 0);
    setBroker(m_broker->url(), false, QString(), QString(), 10);
    MqttSubscriber subscriber(subscriberOptions());
    QVERIFY(subscriber.waitSubscribed());

    QProcess p;
    p.start(QStringLiteral(VR30_CLI), {"--config-dir", m_config->path(), "forward"});
    QVERIFY(p.waitForStarted());
    QVERIFY(subscriber.waitForCount(5, 10000));
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(15000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 3, qPrintable(out + p.readAllStandardError()));
    const QRegularExpression line(
        QStringLiteral("\nForward: (\\d+) records forwarded to mqtt://127\\.0\\.0\\.1:%1, "
                       "(\\d+) left for a later run\\.\\n")
            .arg(m_broker->port()));
    const QRegularExpressionMatch m = line.match(out);
    QVERIFY2(m.hasMatch(), qPrintable(out));
    const int forwarded = m.captured(1).toInt();
    QVERIFY2(forwarded >= 5 && forwarded < 30, qPrintable(out));
    QCOMPARE(forwarded + m.captured(2).toInt(), 30);

    setBroker(m_broker->url(), false);
    const Result rest = cli({"forward"});
    QVERIFY2(rest.exitCode == 0, qPrintable(rest.out + rest.err));
    QVERIFY2(rest.out.contains(summary(30 - forwarded, 0)), qPrintable(rest.out));
    QVERIFY(subscriber.waitForCount(30));
    QList<qint64> ids;
    QVERIFY(recordIds(subscriber.messages(), &ids));
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QCOMPARE(ids, storedIds());
}

// Ctrl-C while the forward's mark waits for a frozen MariaDB server (the
// default querytimeout of 10 s): the statement is abandoned and the run ends
// at once, with the records it could not mark left for a later run (exit 3);
// with the server back, the next run brings every record still missing.
void TestCliForward::stopWhileTheDatabaseIsFrozen()
{
    PrivateMariaDb server;
    PRIVATE_MARIADB_START(server);
    auto dropDatabase = qScopeGuard([this] { m_db.reset(); }); // before the server stops
    const bool prepared = prepare(DbEngines::MariaDb, {"--records", "30"});
    DBENGINES_REQUIRE(*m_db);
    QVERIFY(prepared);
    QVERIFY(m_broker->start());
    QVERIFY(cli({"download"}).exitCode == 0);
    setBroker(m_broker->url(), false, QString(), QString(), 10);
    MqttSubscriber subscriber(subscriberOptions());
    QVERIFY(subscriber.waitSubscribed());

    QProcess p;
    p.start(QStringLiteral(VR30_CLI), {"--config-dir", m_config->path(), "forward"});
    QVERIFY(p.waitForStarted());
    auto killCli = qScopeGuard([&p] {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
    });
    QVERIFY(subscriber.waitForCount(5, 10000));
    auto resume = server.resumeAtExit();
    QVERIFY(server.pause());
    // The mark is stored every 2 s: by then the forward waits for the server.
    QTest::qWait(2500);
    QCOMPARE(p.state(), QProcess::Running);
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(30000));
    const qint64 took = sinceSignal.elapsed();
    qInfo("the forward ended %lld ms after Ctrl-C", took);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(took < 2500, qPrintable(QString::number(took) + QLatin1Char('\n') + out + err));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 3, qPrintable(out + err));
    QVERIFY2(out.contains(QStringLiteral(" left for a later run.\n")), qPrintable(out + err));
    QVERIFY2(err.contains("vr30-cli forward: stopped: the database statement in flight was abandoned"),
             qPrintable(out + err));

    QVERIFY(server.resume());
    resume.dismiss();
    setBroker(m_broker->url(), false);
    const Result rest = cli({"forward"});
    QVERIFY2(rest.exitCode == 0, qPrintable(rest.out + rest.err));
    QVERIFY(subscriber.waitForCount(30));
    QList<qint64> ids;
    QVERIFY(recordIds(subscriber.messages(), &ids));
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QCOMPARE(ids, storedIds());
}

// With a list of loggers, one forward follows the downloads and sends of all.
void TestCliForward::listCollectForwardsOnce()
{
    QVERIFY(prepare(DbEngines::Sqlite, {"--address", "1", "--serial", "ONE", "--records", "4", "--next",
                                        "--address", "2", "--serial", "TWO", "--records", "3"}));
    WriteLoggerList({{m_sim->portPath(), 1, "VR30"}, {m_sim->portPath(), 2, "VR30"}});
    QVERIFY(m_broker->start());
    setBroker(m_broker->url(), true);
    MqttSubscriber subscriber(subscriberOptions());
    QVERIFY(subscriber.waitSubscribed());
    const Result r = cli({"collect"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QCOMPARE(r.out.count("\nForward: "), 1);
    QVERIFY2(r.out.endsWith(summary(7, 0).mid(1)), qPrintable(r.out));
    QVERIFY(subscriber.waitForCount(7));
    QList<qint64> ids;
    QVERIFY(recordIds(subscriber.messages(), &ids));
    QCOMPARE(ids, storedIds());
}

void TestCliForward::downloadGoesOnDuringForward_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("forward") << QStringLiteral("forward");
    QTest::newRow("collect") << QStringLiteral("collect");
}

// A forward held back by its rate (300 records at 10 a second: 30 s) keeps
// no download of the folder out: neither vr30-cli forward nor the forward
// part of collect holds the folder, and the database takes the download's
// records and the forward's mark side by side. Stopped, the forward leaves
// the rest for a later run (exit 3).
void TestCliForward::downloadGoesOnDuringForward()
{
    QFETCH(QString, command);
    QVERIFY(prepare(DbEngines::Sqlite, {"--records", "300"}));
    QVERIFY(m_broker->start());
    QVERIFY(cli({"download"}).exitCode == 0);
    // Taken as sent to the cloud: collect's own parts before the forward are over at once.
    QVERIFY(QSqlQuery(m_db->check()).exec(QStringLiteral("UPDATE data SET status_cloud=1")));
    setBroker(m_broker->url(), true, QString(), QString(), 10);
    MqttSubscriber subscriber(subscriberOptions());
    QVERIFY(subscriber.waitSubscribed());

    QProcess forward;
    forward.start(QStringLiteral(VR30_CLI), {"--config-dir", m_config->path(), command});
    QVERIFY(forward.waitForStarted());
    QVERIFY(subscriber.waitForCount(5, 60000));
    QElapsedTimer waited;
    waited.start();
    // A download that found the folder held would give up after 10 s with exit 4.
    const Result download = cli({"download", "--wait", "10"});
    qInfo("download beside a rate-limited %s: exit %d after %lld ms", qPrintable(command), download.exitCode,
          waited.elapsed());
    QVERIFY2(download.exitCode == 0, qPrintable(download.out + download.err));
    QVERIFY2(!download.err.contains(QLatin1String("in use by")), qPrintable(download.err));

    QCOMPARE(forward.state(), QProcess::Running);
    ::kill(pid_t(forward.processId()), SIGINT);
    QVERIFY(forward.waitForFinished(15000));
    const QString out = QString::fromUtf8(forward.readAllStandardOutput());
    QVERIFY2(forward.exitCode() == 3, qPrintable(out + forward.readAllStandardError()));
    QVERIFY2(out.contains(QLatin1String(" left for a later run.\n")), qPrintable(out));
}

// Two configuration folders whose DB.ini name one SQLite file (by two paths)
// forward to one broker: while one runs, the other is refused as on MariaDB;
// a forward killed outright leaves no lock behind, and the next run sends
// only what the killed one had not had acknowledged.
void TestCliForward::twoFoldersOneDatabaseForwardOnce()
{
    QVERIFY(prepare(DbEngines::Sqlite, {"--records", "300"}));
    QVERIFY(m_broker->start());
    QVERIFY(cli({"download"}).exitCode == 0);
    setBroker(m_broker->url(), false, QString(), QString(), 50);
    QTemporaryDir other;
    QVERIFY(other.isValid());
    const QString dbFile = m_db->dbName();
    for (const QString &name : {QStringLiteral("DB.ini"), QStringLiteral("vr30-collector.ini")}) {
        QByteArray text = m_config->read(name);
        QVERIFY(!text.isEmpty());
        // The same file by another path.
        text.replace(QFile::encodeName(dbFile),
                     QFile::encodeName(QFileInfo(dbFile).path() + QStringLiteral("/./") +
                                       QFileInfo(dbFile).fileName()));
        QFile copy(other.filePath(name));
        QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write(text) == text.size());
    }
    MqttSubscriber subscriber(subscriberOptions());
    QVERIFY(subscriber.waitSubscribed());

    QProcess first;
    first.start(QStringLiteral(VR30_CLI), {"--config-dir", m_config->path(), "forward"});
    QVERIFY(first.waitForStarted());
    QVERIFY(subscriber.waitForCount(5, 30000));
    const Result refused =
        RunProgram(QStringLiteral(VR30_CLI), {"--config-dir", other.path(), "forward", "--wait", "0"}, 60000);
    QVERIFY2(refused.exitCode == 1, qPrintable(refused.out + refused.err));
    QVERIFY2(refused.err.contains(QStringLiteral("vr30-cli forward: Another collector is forwarding to MQTT "
                                                 "broker 127.0.0.1:%1 from this database now\n")
                                      .arg(m_broker->port())),
             qPrintable(refused.err));
    QVERIFY2(refused.out.contains(QLatin1String("Forward: failed: 0 records forwarded")),
             qPrintable(refused.out));

    ::kill(pid_t(first.processId()), SIGKILL);
    QVERIFY(first.waitForFinished(15000));
    setBroker(m_broker->url(), false);
    const Result rest =
        RunProgram(QStringLiteral(VR30_CLI), {"--config-dir", other.path(), "forward", "--wait", "0"}, 60000);
    QVERIFY2(rest.exitCode == 0, qPrintable(rest.out + rest.err));
    QVERIFY(subscriber.waitForCount(300));
    QTest::qWait(300);
    QList<qint64> ids;
    QVERIFY(recordIds(subscriber.messages(), &ids));
    // Twice only what the killed run had in flight or had acknowledged since its
    // last commit of the mark (every 2 s: 100 records at 50 a second).
    QVERIFY2(ids.size() <= 300 + 150, qPrintable(QString::number(ids.size())));
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QCOMPARE(ids, storedIds());
}

// A broker whose access list denies the topic: over MQTT 5 it says so, and
// the forward fails naming the topic, marks nothing and sends it again next time.
void TestCliForward::brokerDeniesTheTopic()
{
    QVERIFY(prepare(DbEngines::Sqlite, {"--records", "30", "--serial", "SN-9"}));
    m_broker->setAcl(QStringLiteral("topic read #\n"));
    QVERIFY(m_broker->start());
    QVERIFY(cli({"download"}).exitCode == 0);
    setBroker(m_broker->url(), false);
    MqttSubscriber subscriber(subscriberOptions());
    QVERIFY(subscriber.waitSubscribed());
    for (int run = 0; run < 2; ++run) {
        const Result r = cli({"forward"});
        QVERIFY2(r.exitCode == 1, qPrintable(r.out + r.err));
        QVERIFY2(
            r.out.contains(
                QStringLiteral("\nForward: failed: 0 records forwarded to mqtt://127.0.0.1:%1, 30 left.\n")
                    .arg(m_broker->port())),
            qPrintable(r.out));
        QVERIFY2(
            r.err.contains(QStringLiteral("vr30-cli forward: MQTT broker 127.0.0.1:%1 refused the record for "
                                          "topic \"vr30/SN-9/")
                               .arg(m_broker->port())) &&
                r.err.contains(QLatin1String("\": not authorized (reason code 0x87). 0 records forwarded, 30 "
                                             "left for the next run\n")),
            qPrintable(r.err));
    }
    QTest::qWait(300);
    QCOMPARE(subscriber.count(), 0);
}

QTEST_GUILESS_MAIN(TestCliForward)
#include "test_cli_forward.moc"
