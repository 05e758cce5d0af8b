/*
 * Reads and writes the MQTT section of the main settings file through ReadMqttSettings and
 * WriteMqttSettings, each test in its own TempConfig folder. The tests check the defaults of a
 * file without that section, and that every field survives a write followed by a read. They check
 * that the password is stored enciphered with the installation's key. They also check how stored
 * texts for retain, rate and enabled are read, or rejected with an AppError.
 */
#include "TempConfig.h"
#include "settings/AppError.h"
#include "settings/ConfigFolder.h"
#include "settings/MqttSettings.h"
#include "settings/SecretCipher.h"
#include "settings/Settings.h"

#include <QFile>
#include <QtTest>

// Section MQTT of the main settings file.
class TestMqttSettings : public QObject
{
    Q_OBJECT

private slots:
    void freshFileGivesDefaultsAndStaysUntouched();
    void roundTrip();
    void passwordIsNotInTheClear();
    void storedTexts_data();
    void storedTexts();
};

void TestMqttSettings::freshFileGivesDefaultsAndStaysUntouched()
{
    TempConfig config;
    // A key in another section gives the file content to compare against, so the check below shows
    // that the read added nothing.
    WriteIni(QStringLiteral("SETTINGS"), QStringLiteral("cxurl"), QStringLiteral("http://x"));
    const QByteArray before = config.read(QString::fromLatin1(ConfigFolder::MainIniName));
    const MqttSettings s = ReadMqttSettings();
    QCOMPARE(s.url, QString());
    QCOMPARE(s.caFile, QString());
    QCOMPARE(s.topic, QStringLiteral("vr30/{serial}/{pid}"));
    QCOMPARE(s.username, QString());
    QCOMPARE(s.password, QString());
    QCOMPARE(s.retain, false);
    QCOMPARE(s.enabled, false);
    QCOMPARE(s.rate, 0);
    // Reading wrote nothing: no MQTT section until the settings are saved.
    QCOMPARE(config.read(QString::fromLatin1(ConfigFolder::MainIniName)), before);
    QVERIFY(!before.contains("MQTT"));
}

void TestMqttSettings::roundTrip()
{
    TempConfig config;
    MqttSettings s;
    s.url = QStringLiteral("mqtts://broker.example:8883");
    // Non-ASCII characters in the path, and ';', '=' and non-ASCII in the password, must all come
    // back unchanged.
    s.caFile = QStringLiteral("/etc/vr30/ca şğ.pem");
    s.topic = QStringLiteral("plant/{device}/{tag}");
    s.username = QStringLiteral("collector");
    s.password = QStringLiteral("p@ss;wörd=1");
    s.retain = true;
    s.enabled = true;
    s.rate = 250;
    WriteMqttSettings(s);
    const MqttSettings r = ReadMqttSettings();
    QCOMPARE(r.url, s.url);
    QCOMPARE(r.caFile, s.caFile);
    QCOMPARE(r.topic, s.topic);
    QCOMPARE(r.username, s.username);
    QCOMPARE(r.password, s.password);
    QCOMPARE(r.retain, true);
    QCOMPARE(r.enabled, true);
    QCOMPARE(r.rate, 250);

    // Switched off again, and an empty password stays empty.
    s.retain = false;
    s.enabled = false;
    s.password.clear();
    WriteMqttSettings(s);
    const MqttSettings off = ReadMqttSettings();
    QCOMPARE(off.retain, false);
    QCOMPARE(off.enabled, false);
    QCOMPARE(off.password, QString());
}

void TestMqttSettings::passwordIsNotInTheClear()
{
    TempConfig config;
    // An installation's own cipher key applies to this password as to the cloud's.
    WriteIni(QStringLiteral("SETTINGS"), QStringLiteral("cxsifre_key"), QStringLiteral("own key"));
    MqttSettings s;
    s.password = QStringLiteral("Very-Secret-42");
    WriteMqttSettings(s);
    const QByteArray file = config.read(QString::fromLatin1(ConfigFolder::MainIniName));
    QVERIFY(!file.contains("Very-Secret-42"));
    // PeekIni returns the raw stored text, which must decipher with the installation's key to the
    // same password.
    const QString stored = PeekIni(QStringLiteral("MQTT"), QStringLiteral("password"), QString());
    QCOMPARE(DecryptSetting(stored, QStringLiteral("own key")), s.password);
    QCOMPARE(ReadMqttSettings().password, s.password);
}

void TestMqttSettings::storedTexts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("throws");
    QTest::addColumn<bool>("retain");
    QTest::addColumn<int>("rate");
    QTest::newRow("retain as a boolean word") << "retain"
                                              << "True" << false << true << 0;
    QTest::newRow("retain -1") << "retain"
                               << "-1" << false << true << 0;
    QTest::newRow("retain junk") << "retain"
                                 << "sometimes" << true << false << 0;
    // A blank before the number is accepted, and a negative rate reads as 0, meaning no cap.
    QTest::newRow("rate") << "rate"
                          << " 40" << false << false << 40;
    QTest::newRow("negative rate is no cap") << "rate"
                                             << "-5" << false << false << 0;
    QTest::newRow("rate junk") << "rate"
                               << "fast" << true << false << 0;
    // The settings files have no inline comments: the comment is part of the value.
    QTest::newRow("enabled with a comment after it") << "enabled"
                                                     << "0   ; 1: the broker keeps it" << true << false << 0;
}

void TestMqttSettings::storedTexts()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(bool, throws);
    TempConfig config;
    WriteIni(QStringLiteral("MQTT"), key, text);
    // Only one path may pass: a read that succeeds fails the row if it was meant to throw, and an
    // AppError fails it if it was not.
    try {
        const MqttSettings s = ReadMqttSettings();
        QVERIFY(!throws);
        // QTEST compares against the row's retain and rate columns, which hold the defaults for
        // rows that set another key.
        QTEST(s.retain, "retain");
        QTEST(s.rate, "rate");
    } catch (const AppError &e) {
        QVERIFY(throws);
        // Where to mend it: the section, the key and the text as read.
        QVERIFY2(e.text().startsWith(QStringLiteral("[MQTT] %1: '%2' is not a valid ").arg(key, text)),
                 qPrintable(e.text()));
    }
}

QTEST_GUILESS_MAIN(TestMqttSettings)
#include "test_mqtt_settings.moc"
