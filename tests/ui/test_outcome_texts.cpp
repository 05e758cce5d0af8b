// The sentences of the outcomes the libraries report as codes: English as the
// log, the terminal and the stored files have always had them, whatever
// language the window shows, and the window's language through the catalogue.
#include "TempConfig.h"
#include "report/CloudSendTexts.h"
#include "report/ForwardTexts.h"
#include "report/LockTexts.h"
#include "ui/InterfaceLanguage.h"

#include <QtTest>

#include <functional>

namespace {

using Code = ForwardOutcome::Code;

// Builds an outcome with only the code, broker and detail set; every other field keeps its
// default.
ForwardOutcome Forward(Code code, const QString &broker = QString(), const QString &detail = QString())
{
    ForwardOutcome outcome;
    outcome.code = code;
    outcome.broker = broker;
    outcome.detail = detail;
    return outcome;
}

// Sets withTally so that the sentence ends with the counts; Tallied(outcome, 3, 12) adds "3
// records forwarded, 12 left for the next run."
ForwardOutcome Tallied(ForwardOutcome outcome, qint64 forwarded, qint64 left)
{
    outcome.withTally = true;
    outcome.forwarded = forwarded;
    outcome.left = left;
    return outcome;
}

// Gives the sentence its number of seconds; 0.5 is printed as "0.5" and 10 as "10".
ForwardOutcome WithSeconds(ForwardOutcome outcome, double seconds)
{
    outcome.seconds = seconds;
    return outcome;
}

// A reason code of 0 adds nothing to the sentence; 0x87 appears in it as "(reason code 0x87)".
ForwardOutcome WithTopic(ForwardOutcome outcome, const QString &topic, int reasonCode = 0)
{
    outcome.topic = topic;
    outcome.reasonCode = reasonCode;
    return outcome;
}

CloudSendEnd NotReached(ConnectionFailure failure)
{
    CloudSendEnd end;
    end.code = CloudSendEnd::Code::ServerNotReached;
    end.failure = failure;
    end.server = QStringLiteral("127.0.0.1:80");
    end.inARow = 3;
    end.notTried = 497;
    return end;
}

} // namespace

// Declaring the metatype lets a std::function be stored as a test-data column and read back with
// QFETCH.
Q_DECLARE_METATYPE(std::function<QString(Wording)>)

class TestOutcomeTexts : public QObject
{
    Q_OBJECT

private slots:
    // Each row gets a fresh TempConfig, so a language set by one row does not reach the next.
    void init();
    void cleanup();
    void sentenceOfEachCode_data();
    void sentenceOfEachCode();
    void statusFollowsTheLanguage();

private:
    std::unique_ptr<TempConfig> m_config;
};

void TestOutcomeTexts::init()
{
    m_config = std::make_unique<TempConfig>();
}

void TestOutcomeTexts::cleanup()
{
    // The language is set back to "designed" before the config is removed, so a row that switched
    // to Turkish leaves the default for the next row.
    QVERIFY(ApplyInterfaceLanguage(QStringLiteral("designed")));
    m_config.reset();
}

void TestOutcomeTexts::sentenceOfEachCode_data()
{
    QTest::addColumn<std::function<QString(Wording)>>("sentence");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");   // exactly; empty: only "translated, parts kept"
    QTest::addColumn<QStringList>("parts"); // what the Turkish sentence must still hold
    const auto forward = [](const char *name, const ForwardOutcome &outcome, const char *english,
                            const char *turkish = "", const QStringList &parts = {}) {
        QTest::newRow(name) << std::function<QString(Wording)>(
                                   [outcome](Wording w) { return ForwardSentence(outcome, w); })
                            << QString::fromUtf8(english) << QString::fromUtf8(turkish) << parts;
    };
    const QString b = QStringLiteral("127.0.0.1:1883");
    const QStringList broker{b};

    // Both wordings keep the English thousands separator, 1,500, and the Turkish wording puts "/"
    // between the two counts.
    QTest::newRow("forward progress")
        << std::function<QString(Wording)>([](Wording w) { return ForwardProgressSentence(1500, 20000, w); })
        << QStringLiteral("Forwarding to MQTT: 1,500 of 20,000")
        << QStringLiteral("MQTT'ye iletiliyor: 1,500 / 20,000") << QStringList();
    // Code::None gives an empty sentence in every wording; sentenceOfEachCode returns early for
    // it.
    forward("accepted", Forward(Code::None), "", "");
    ForwardOutcome forwarded = Forward(Code::Forwarded, b);
    // The count is set directly without Tallied, so the sentence states only the number forwarded
    // and no tally.
    forwarded.forwarded = 1234;
    forward("forwarded", forwarded, "Forwarded 1,234 records to MQTT broker 127.0.0.1:1883.", "",
            {b, QStringLiteral("1,234")});
    forward("nothing waits", Forward(Code::NothingWaits, b),
            "No records wait for MQTT broker 127.0.0.1:1883.", "", broker);
    // Here the tally is part of the code's own sentence; in the ConnectFailed row the same tally
    // follows the error sentence.
    forward(
        "forward stopped", Tallied(Forward(Code::Stopped, b), 3, 12),
        "Forwarding to MQTT broker 127.0.0.1:1883 stopped: 3 records forwarded, 12 left for the next run.",
        "127.0.0.1:1883 MQTT sunucusuna iletme durdu: 3 kayıt iletildi, 12 kayıt sonraki çalışmaya kaldı.");
    forward("no url", Forward(Code::NoUrl), "No MQTT broker is set (url in section MQTT).");
    forward("bad url", Forward(Code::BadUrl, QString(), QStringLiteral("http://x")),
            "The MQTT url \"http://x\" (url in section MQTT) is not mqtt://host:port or mqtts://host:port.",
            "", {QStringLiteral("http://x")});
    forward("client", Forward(Code::ClientNotCreated), "The MQTT client could not be created.");
    forward("tls not set up", Forward(Code::TlsNotSetUp, b, QStringLiteral("Unknown error")),
            "TLS for MQTT broker 127.0.0.1:1883 could not be set up: Unknown error.", "",
            {b, QStringLiteral("Unknown error")});
    forward("ca file", Forward(Code::CaFileUnreadable, b, QStringLiteral("/etc/ca.pem")),
            "The CA file /etc/ca.pem for MQTT broker 127.0.0.1:1883 cannot be read.", "",
            {b, QStringLiteral("/etc/ca.pem")});
    forward(
        "broker gone, then the tally",
        Tallied(Forward(Code::ConnectFailed, b, QStringLiteral("Connection refused")), 1500, 20),
        "Could not connect to MQTT broker 127.0.0.1:1883: Connection refused. 1,500 records forwarded, 20 "
        "left "
        "for the next run.",
        "127.0.0.1:1883 MQTT sunucusuna bağlanılamadı: Connection refused. 1,500 kayıt iletildi, 20 kayıt "
        "sonraki çalışmaya kaldı.");
    forward("tls failed", Forward(Code::TlsFailed, b, QStringLiteral("certificate verify failed")),
            "The TLS connection to MQTT broker 127.0.0.1:1883 failed: certificate verify failed.", "",
            {b, QStringLiteral("certificate verify failed")});
    forward("name", Forward(Code::NameNotResolved, QStringLiteral("nowhere.invalid:1883")),
            "The name of MQTT broker nowhere.invalid:1883 could not be resolved.", "",
            {QStringLiteral("nowhere.invalid:1883")});
    forward("lost", Forward(Code::ConnectionLost, b, QStringLiteral("The connection was lost")),
            "The connection to MQTT broker 127.0.0.1:1883 was lost (The connection was lost).", "",
            {b, QStringLiteral("The connection was lost")});
    // 0.5 checks that the seconds are printed with their fraction.
    forward("no answer", WithSeconds(Forward(Code::NoAnswer, b), 0.5),
            "MQTT broker 127.0.0.1:1883 did not answer within 0.5 seconds.", "", {b, QStringLiteral("0.5")});
    forward("credentials needed", Forward(Code::CredentialsNeeded, b),
            "MQTT broker 127.0.0.1:1883 refused the connection: it needs a user name and password.", "",
            broker);
    forward("broker refused", Forward(Code::CredentialsRefused, QStringLiteral("broker.local:8883")),
            "MQTT broker broker.local:8883 refused the user name or password.",
            "broker.local:8883 MQTT sunucusu kullanıcı adını veya şifreyi kabul etmedi.");
    forward("connection refused", Forward(Code::ConnectionRefused, b, QStringLiteral("Server unavailable")),
            "MQTT broker 127.0.0.1:1883 refused the connection: Server unavailable.", "",
            {b, QStringLiteral("Server unavailable")});
    forward("topic", WithTopic(Forward(Code::TopicNotTaken, b, QStringLiteral("Malformed UTF-8")), "vr30/a"),
            "MQTT broker 127.0.0.1:1883 cannot take topic \"vr30/a\": Malformed UTF-8.", "",
            {b, QStringLiteral("vr30/a"), QStringLiteral("Malformed UTF-8")});
    // The reason code is printed in hexadecimal, and the tally still follows after it.
    forward(
        "record refused, then the tally",
        Tallied(WithTopic(Forward(Code::RecordRefused, b, QStringLiteral("not authorized")),
                          QStringLiteral("vr30/SN-2/1"), 0x87),
                10, 10),
        "MQTT broker 127.0.0.1:1883 refused the record for topic \"vr30/SN-2/1\": not authorized (reason "
        "code "
        "0x87). 10 records forwarded, 10 left for the next run.",
        "127.0.0.1:1883 MQTT sunucusu \"vr30/SN-2/1\" konusundaki kaydı reddetti: not authorized (neden kodu "
        "0x87). 10 kayıt iletildi, 10 kayıt sonraki çalışmaya kaldı.");
    forward("no acknowledgement, then the tally",
            Tallied(WithSeconds(Forward(Code::NoAcknowledgement, b), 10), 3, 7),
            "MQTT broker 127.0.0.1:1883 acknowledged nothing for 10 seconds. 3 records forwarded, 7 left for "
            "the next "
            "run.",
            "127.0.0.1:1883 MQTT sunucusu 10 saniye boyunca hiçbir onay vermedi. 3 kayıt iletildi, 7 kayıt "
            "sonraki "
            "çalışmaya kaldı.");
    forward("forward refused by the lock", Forward(Code::BrokerBusy, b),
            "Another collector is forwarding to MQTT broker 127.0.0.1:1883 from this database now.",
            "Şu anda başka bir toplayıcı bu veritabanından 127.0.0.1:1883 MQTT sunucusuna iletiyor.");
    const QString error = QStringLiteral("database is locked");
    // These database errors are appended after a colon with no closing full stop.
    forward("lock not asked", Forward(Code::LockNotAsked, b, error),
            "The database could not be asked for MQTT broker 127.0.0.1:1883: database is locked", "",
            {b, error});
    forward("mark not read", Forward(Code::MarkNotRead, b, error),
            "The mark of MQTT broker 127.0.0.1:1883 could not be read: database is locked", "", {b, error});
    forward("mark not stored", Forward(Code::MarkNotStored, b, error),
            "The mark of MQTT broker 127.0.0.1:1883 could not be stored: database is locked", "", {b, error});
    forward("not counted", Forward(Code::NotCounted, b, error),
            "The records for MQTT broker 127.0.0.1:1883 could not be counted: database is locked", "",
            {b, error});
    forward("not read", Forward(Code::NotRead, b, error),
            "The records for MQTT broker 127.0.0.1:1883 could not be read: database is locked", "",
            {b, error});

    const auto lock = [](const char *name, const LockOutcome &outcome, const char *english,
                         const char *turkish, const QStringList &parts = {}) {
        QTest::newRow(name) << std::function<QString(Wording)>(
                                   [outcome](Wording w) { return LockSentence(outcome, w); })
                            << QString::fromUtf8(english) << QString::fromUtf8(turkish) << parts;
    };
    const QString holder = QStringLiteral("vr30-cli collect (pid 4242 on box) since 2026-12-13 10:15:00");
    // Without a holder the wait names no run; with one, the holder's text follows "Waiting for".
    lock("lock wait", {LockOutcome::Code::Waiting, QString(), QString()}, "Waiting for another run",
         "Bekleniyor: başka bir çalışma");
    lock("lock wait, holder named", {LockOutcome::Code::Waiting, holder, QString()},
         "Waiting for vr30-cli collect (pid 4242 on box) since 2026-12-13 10:15:00", "", {holder});
    // A mark in an argument stays as it is.
    lock("mark in argument", {LockOutcome::Code::CannotRun, QString(), QStringLiteral("folder %1 locked")},
         "Cannot run: folder %1 locked", "Çalıştırılamıyor: folder %1 locked");
    lock("in use", {LockOutcome::Code::InUse, holder, QString()},
         "Another run uses the port and the database: vr30-cli collect (pid 4242 on box) since 2026-12-13 "
         "10:15:00",
         "", {holder});
    // With no holder the InUse sentence says the other run has just ended, in place of naming it.
    lock("in use, just ended", {LockOutcome::Code::InUse, QString(), QString()},
         "Another run uses the port and the database: it has just ended, try again", "");

    const auto send = [](const char *name, const CloudSendEnd &end, const char *english,
                         const char *turkish) {
        QTest::newRow(name) << std::function<QString(Wording)>(
                                   [end](Wording w) { return CloudSendEndSentence(end, w); })
                            << QString::fromUtf8(english) << QString::fromUtf8(turkish)
                            << QStringList{QStringLiteral("127.0.0.1:80"), QStringLiteral("497")};
    };
    send("cloud not reached", NotReached(ConnectionFailure::Refused),
         "Sending to cloud stopped: cloud server 127.0.0.1:80 could not be reached (connection refused) on 3 "
         "records "
         "in a row; 497 records were not tried.",
         "Buluta gönderme durdu: bulut sunucusuna (127.0.0.1:80) art arda 3 kayıtta ulaşılamadı (bağlantı "
         "reddedildi); 497 kayıt denenmedi.");
    // Each other failure in its place; its Turkish words come from the catalogue.
    const struct
    {
        ConnectionFailure failure;
        const char *words;
    } failures[] = {{ConnectionFailure::Unreachable, "host unreachable"},
                    {ConnectionFailure::NoSuchHost, "no such host"},
                    {ConnectionFailure::TlsHandshake, "TLS handshake failed"},
                    {ConnectionFailure::Certificate, "certificate not accepted"}};
    for (const auto &f : failures) {
        // The English sentence is the refused one with the failure's words put in its brackets.
        const QByteArray english =
            QStringLiteral("Sending to cloud stopped: cloud server 127.0.0.1:80 could not be "
                           "reached (%1) on 3 records in a row; 497 records were not tried.")
                .arg(QLatin1String(f.words))
                .toUtf8();
        // The pointer stays valid for this call because send turns it into a QString before the
        // loop moves on.
        send(f.words, NotReached(f.failure), english.constData(), "");
    }
    // A default end with only a server set gives an empty sentence in every wording.
    CloudSendEnd walked;
    walked.server = QStringLiteral("127.0.0.1:80");
    QTest::newRow("send walked") << std::function<QString(Wording)>([walked](Wording w) {
        return CloudSendEndSentence(walked, w);
    }) << QString() << QString() << QStringList();
}

void TestOutcomeTexts::sentenceOfEachCode()
{
    QFETCH(std::function<QString(Wording)>, sentence);
    QFETCH(QString, english);
    QFETCH(QString, turkish);
    QFETCH(QStringList, parts);
    QCOMPARE(sentence(Wording::English), english);
    // Before any language change the shown wording equals the English one.
    QCOMPARE(sentence(Wording::Shown), english);

    QVERIFY(ApplyInterfaceLanguage(QStringLiteral("tr")));
    // The log and the terminal keep English under the window's Turkish.
    QCOMPARE(sentence(Wording::English), english);
    const QString shown = sentence(Wording::Shown);
    if (!turkish.isEmpty())
        QCOMPARE(shown, turkish);
    // An empty English sentence must also be empty when shown; nothing else is checked for it.
    if (english.isEmpty()) {
        QCOMPARE(shown, QString());
        return;
    }
    // The Turkish sentence must differ from the English one and still contain each listed part,
    // such as the broker address or the error text.
    QVERIFY2(shown != english, qPrintable(shown));
    for (const QString &part : std::as_const(parts))
        QVERIFY2(shown.contains(part), qPrintable(shown + QStringLiteral(" lacks ") + part));
}

void TestOutcomeTexts::statusFollowsTheLanguage()
{
    // The window asks the status's maker again after a change of language.
    const StatusText status = LockStatus({LockOutcome::Code::Waiting, QString(), QString()});
    QCOMPARE(status.english, QStringLiteral("Waiting for another run"));
    QVERIFY(ApplyInterfaceLanguage(QStringLiteral("tr")));
    QCOMPARE(status.shown(), QStringLiteral("Bekleniyor: başka bir çalışma"));
    QVERIFY(ApplyInterfaceLanguage(QStringLiteral("en")));
    QCOMPARE(status.shown(), QStringLiteral("Waiting for another run"));
    QCOMPARE(status.english, QStringLiteral("Waiting for another run"));
}

QTEST_MAIN(TestOutcomeTexts)
#include "test_outcome_texts.moc"
