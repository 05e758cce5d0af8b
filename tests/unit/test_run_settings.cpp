/*
 * Checks the settings a command reads when it starts, each in an empty TempConfig folder.
 * ReadDownloadSettings and ReadLogSwitches are run together, and taken flattens their results into
 * "name=value" strings, so one list comparison covers every key. freshFolder checks each default
 * and the exact INI text written back. storedTexts writes one key with WriteIni, then either finds
 * the taken value in the list or compares the AppError text. cloudSettings checks that the
 * password is deciphered and that the default URL is stored only once keepDefaults is called.
 */
#include "TempConfig.h"
#include "link/LinkSettings.h"
#include "settings/AppError.h"
#include "settings/RunSettings.h"
#include "settings/SecretCipher.h"
#include "settings/Settings.h"

#include <QtTest>

// The settings a command reads at its start: each key's default, what a good
// stored text becomes, and the text of the error a bad one ends the command with.
class TestRunSettings : public QObject
{
    Q_OBJECT

private slots:
    void freshFolder();
    void storedTexts_data();
    void storedTexts();
    void cloudSettings();
};

namespace {

// The values a command takes, one "name=value" each.
QStringList taken(const DownloadSettings &s, const LogSwitches &log)
{
    // LinkSettingsOf derives data bits, parity and stop bits from the line settings; they are
    // printed as enum integers, so "parity=2" is what the text pteven becomes, not anything stored
    // in the file.
    const LinkSettings link = LinkSettingsOf(s.line);
    return {QStringLiteral("port=") + s.line.portName,
            QStringLiteral("baud=%1").arg(s.line.baud),
            QStringLiteral("databits=%1").arg(int(link.dataBits)),
            QStringLiteral("parity=%1").arg(int(link.parity)),
            QStringLiteral("stopbits=%1").arg(int(link.stopBits)),
            QStringLiteral("reply=%1").arg(s.line.replyTimeout),
            QStringLiteral("downloadreply=%1").arg(s.line.downloadReplyTimeout),
            QStringLiteral("address=%1").arg(s.line.deviceAddress),
            QStringLiteral("model=") + s.model,
            QStringLiteral("skipsent=%1").arg(s.skipSent),
            QStringLiteral("fullread=%1").arg(s.fullRead),
            QStringLiteral("showsystem=%1").arg(log.showSystem),
            QStringLiteral("showlog=%1").arg(log.showLog)};
}

// Reads both groups the way a logger download does; an AppError raised by a bad stored text is not
// caught here, and storedTexts relies on it reaching its own catch.
QStringList readAll()
{
    const DownloadSettings download = ReadDownloadSettings(DownloadTarget::SettingsLogger);
    LogSwitches log;
    ReadLogSwitches(&log);
    return taken(download, log);
}

} // namespace

// Every default, written back in the order the keys are read; chweb only
// where the download takes it, and fullread never.
void TestRunSettings::freshFolder()
{
    TempConfig dir;
    QCOMPARE(readAll(), (QStringList{"port=COM1", "baud=9600", "databits=8", "parity=0", "stopbits=1",
                                     "reply=100", "downloadreply=100", "address=1", "model=VR30",
                                     "skipsent=1", "fullread=0", "showsystem=0", "showlog=0"}));
    // The file keeps its own spellings (ptNONE, sbONE, False) where the taken list has numbers,
    // and a single timeout key feeds both reply and downloadreply.
    QCOMPARE(dir.read("vr30-collector.ini"),
             QByteArray("[CONNECTION]\r\ncomport=COM1\r\nbaudrate=9600\r\ndatabits=8\r\nparity=ptNONE\r\n"
                        "stopbit=sbONE\r\ntimeout=100\r\naddress=1\r\ndevicemodel=VR30\r\n"
                        "[SETTINGS]\r\nchlogsystem=False\r\nchlog=False\r\n"));
    // Only keepDefaults, called on the read result, adds chweb; before that call the taken
    // skipsent=1 comes from the default and the file is left without the key.
    ReadDownloadSettings(DownloadTarget::SettingsLogger).keepDefaults();
    QVERIFY(dir.read("vr30-collector.ini").endsWith("chlog=False\r\nchweb=1\r\n"));

    // A list's loggers carry their own model: devicemodel is not read.
    TempConfig list;
    // The LoggerList read must leave devicemodel out of the file entirely, not merely store a
    // default for it.
    ReadDownloadSettings(DownloadTarget::LoggerList);
    QVERIFY(!list.read("vr30-collector.ini").contains("devicemodel"));
}

void TestRunSettings::storedTexts_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // a taken value, or the error's text
    // Each call adds one row of four QString columns built from the C strings.
    const auto row = [](const char *name, const char *section, const char *key, const char *text,
                        const char *expected) { QTest::newRow(name) << section << key << text << expected; };
    row("port", "CONNECTION", "comport", "/dev/ttyUSB3", "port=/dev/ttyUSB3");
    // The leading blank is accepted: the integer conversion allows blanks before the digits.
    row("baud", "CONNECTION", "baudrate", " 19200", "baud=19200");
    // A text that is not an integer ends the read with an error naming section and key; a number
    // that is out of range gets the longer "Invalid setting" message instead.
    row("baud not a number", "CONNECTION", "baudrate", "fast",
        "[CONNECTION] baudrate: 'fast' is not a valid integer value");
    row("seven data bits", "CONNECTION", "databits", "7", "databits=7");
    row("nine data bits", "CONNECTION", "databits", "9",
        "Invalid setting databits=9 in section CONNECTION: it must be from 5 to 8.");
    row("even parity, any case", "CONNECTION", "parity", "pteven", "parity=2");
    // An unknown parity name raises no error; the taken parity stays at none, 0.
    row("unknown parity keeps none", "CONNECTION", "parity", "ptMAYBE", "parity=0");
    row("two stop bits", "CONNECTION", "stopbit", "sbTWO", "stopbits=2");
    // timeout is stored once and used for both time-outs; this row checks downloadreply.
    row("time-out for both", "CONNECTION", "timeout", "250", "downloadreply=250");
    row("time-out zero", "CONNECTION", "timeout", "0",
        "Invalid setting timeout=0 in section CONNECTION: it must be from 1 to 60000.");
    row("address", "CONNECTION", "address", "247", "address=247");
    row("address 300", "CONNECTION", "address", "300",
        "Invalid setting address=300 in section CONNECTION: it must be from 1 to 247.");
    row("address not a number", "CONNECTION", "address", "two",
        "[CONNECTION] address: 'two' is not a valid integer value");
    row("model as written", "CONNECTION", "devicemodel", "VR31", "model=VR31");
    row("cloud filter off", "SETTINGS", "chweb", "0", "skipsent=0");
    // chweb counts as on only for the exact text 1, so True reads as off, unlike chlog and
    // chlogsystem, which accept TRUE and -1.
    row("cloud filter only as 1", "SETTINGS", "chweb", "True", "skipsent=0");
    row("full read", "SETTINGS", "fullread", "1", "fullread=1");
    row("full read only as 1", "SETTINGS", "fullread", "-1", "fullread=0");
    row("system lines on", "SETTINGS", "chlogsystem", "-1", "showsystem=1");
    row("log as a word", "SETTINGS", "chlog", "TRUE", "showlog=1");
    row("log switch not a switch", "SETTINGS", "chlog", "maybe",
        "[SETTINGS] chlog: 'maybe' is not a valid boolean value");
}

void TestRunSettings::storedTexts()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    TempConfig dir;
    WriteIni(section, key, text);
    QString error;
    QStringList values;
    try {
        values = readAll();
    } catch (const AppError &e) {
        error = e.text();
    }
    // A taken value contains "=" and a conversion error does not, but range errors also contain it
    // (for example "databits=9"), hence the check for the leading "Invalid".
    if (expected.contains(QLatin1Char('=')) && !expected.startsWith(QLatin1String("Invalid"))) {
        QCOMPARE(error, QString());
        // contains compares whole entries, so the expected "name=value" must equal one item; on
        // failure the whole list is printed.
        QVERIFY2(values.contains(expected), qPrintable(values.join(QLatin1Char(' '))));
    } else {
        QCOMPARE(error, expected);
    }
}

// The password is stored enciphered and taken plain; the sender's default
// URL is written back where the key is missing, once the send goes ahead.
void TestRunSettings::cloudSettings()
{
    TempConfig dir;
    // Storing EncryptSetting's output under CloudPasswordKey is what lets the last check prove
    // that the plain password never reaches the file.
    WriteIni("SETTINGS", "cxsifre", EncryptSetting("s3cret", CloudPasswordKey()));
    WriteIni("SETTINGS", "cxtype", "V2");
    // The argument is the URL taken when cxurl is absent.
    const CloudSettings s = ReadCloudSettings("http://default.example/api");
    QCOMPARE(s.url, QString("http://default.example/api"));
    QVERIFY(!dir.read("vr30-collector.ini").contains("cxurl")); // a send declined writes nothing
    // keepDefaults is what writes the default URL; the ReadIni after it passes a different default
    // and still gets the URL, so the key is now stored.
    s.keepDefaults();
    QCOMPARE(ReadIni("SETTINGS", "cxurl", "x"), QString("http://default.example/api"));
    // cxfirma was never written, so the company comes back empty.
    QCOMPARE(s.company, QString());
    QCOMPARE(s.type, QString("V2"));
    QCOMPARE(s.password, QString("s3cret"));
    QVERIFY(!dir.read("vr30-collector.ini").contains("s3cret"));
}

QTEST_GUILESS_MAIN(TestRunSettings)
#include "test_run_settings.moc"
