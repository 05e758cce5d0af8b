/*
 * Checks the event log: the fixed-width layout of a line, the two switches that drop lines before
 * they reach the sink, and how those switches are read from and written to the settings file. It
 * also checks saving Log.TXT. A save must leave the previous file intact when the disk is full,
 * and must keep the file's existing encoding, code page 1254 or UTF-8, for as long as the lines
 * fit that encoding.
 */
#include "FullDisk.h"
#include "TempConfig.h"
#include "log/EventLog.h"
#include "log/LogLines.h"
#include "settings/AppError.h"
#include "settings/Settings.h"
#include "settings/StrictConvert.h"

#include <QtTest>

class TestEventLog : public QObject
{
    Q_OBJECT

private slots:
    void lineColumns_data();
    void lineColumns();
    void switchesFilterLines();
    void switchTexts_data();
    void switchTexts();
    void switchesStoredAndRestored();
    void unconvertibleSwitch();
    void saveLogTxt();
    void saveLogTxtOnFullDisk();
    void saveLogTxtKeepsTheFilesEncoding_data();
    void saveLogTxtKeepsTheFilesEncoding();
};

void TestEventLog::lineColumns_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("expected");
    // A line is the time as hh:mm:ss and a blank, then the level name padded to 12 characters, the
    // caption padded to 18, and the message.
    const QString t = "09:05:03 ";
    QTest::newRow("normal") << "Device Name"
                            << "LOGGER-1" << 0 << t + "NORMAL      " + "Device Name       " + "LOGGER-1";
    QTest::newRow("error") << "ERROR"
                           << "Cannot read serial number" << 2
                           << t + "ERROR       " + "ERROR             " + "Cannot read serial number";
    // A caption longer than 18 characters is not cut and gets no blank, so the message follows it
    // directly.
    QTest::newRow("caption longer than 18")
        << "Latest memory address"
        << "1234" << 0 << t + "NORMAL      " + "Latest memory address1234";
    // A caption of exactly 18 characters likewise leaves no gap before the message.
    QTest::newRow("caption of exactly 18") << "123456789012345678"
                                           << "m" << 0 << t + "NORMAL      " + "123456789012345678m";
    QTest::newRow("warning") << "c"
                             << "" << 1 << t + "WARNING     " + "c                 ";
    QTest::newRow("system") << "SEND"
                            << "01 03 " << 3 << t + "SYSTEM      " + "SEND              01 03 ";
    // Levels 0 to 3 are NORMAL, WARNING, ERROR and SYSTEM; any other value, here 7, is written as
    // NORMAL.
    QTest::newRow("unknown level") << "c"
                                   << "m" << 7 << t + "NORMAL      " + "c                 m";
    // Blanks, quotes and a %1 in the message pass through unchanged, so BuildLine neither trims
    // the message nor substitutes into it.
    QTest::newRow("message unchanged")
        << "c"
        << "  a'b\"%1  " << 0 << t + "NORMAL      c                   a'b\"%1  ";
}

void TestEventLog::lineColumns()
{
    QFETCH(QString, caption);
    QFETCH(QString, message);
    QFETCH(int, level);
    QFETCH(QString, expected);
    QCOMPARE(EventLog::BuildLine(QTime(9, 5, 3), caption, message, quint8(level)), expected);
}

void TestEventLog::switchesFilterLines()
{
    EventLog log;
    LogLines sink;
    log.setSink(&sink);
    log.setShowLog(true);
    log.setShowSystem(false);
    // With showSystem off, Log drops a SYSTEM line at once instead of holding it back.
    log.Log("SEND", "01", SYSTEM);
    QVERIFY(sink.lines().isEmpty());
    log.setShowSystem(true); // a dropped line does not come back
    QVERIFY(sink.lines().isEmpty());
    log.Log("SEND", "01", SYSTEM);
    log.Log("A", "b", NORMAL);
    QCOMPARE(sink.lines().size(), 2);
    // With showLog off every line is dropped, ERROR lines and appendDirect text included, so the
    // count stays at 2.
    log.setShowLog(false);
    log.Log("A", "b", ERROR);
    log.appendDirect("5: PID:3");
    QCOMPARE(sink.lines().size(), 2);
    log.setShowLog(true);
    log.appendDirect("5: PID:3");
    QCOMPARE(sink.lines().last(), QString("5: PID:3"));
}

void TestEventLog::switchTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("on");
    // Non-zero numbers, -1 and 0.5 among them, and three spellings of true read as on; zero in its
    // forms and the spellings of false read as off.
    for (const char *t : {"-1", "1", "2", "true", "TRUE", "True", "0.5"})
        QTest::newRow(t) << t << true;
    for (const char *t : {"0", "False", "FALSE", "false", "0.0", "-0"})
        QTest::newRow(t) << t << false;
}

void TestEventLog::switchTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, on);
    QCOMPARE(StrToBool(text), on);
}

void TestEventLog::switchesStoredAndRestored()
{
    TempConfig dir;
    EventLog log;
    log.loadSwitches(ReadLogSwitches); // fresh file: both read "False" and store it
    QVERIFY(!log.showLog());
    QVERIFY(!log.showSystem());
    // Both keys are written with CRLF line ends, chlogsystem first, which is the order
    // loadSwitches reads them.
    QCOMPARE(dir.read("vr30-collector.ini"),
             QByteArray("[SETTINGS]\r\nchlogsystem=False\r\nchlog=False\r\n"));
    log.toggleShowLog();
    WriteShowLog(log.showLog());
    // A switch that is on is stored as -1 and one that is off as 0, not as the False text the
    // defaults were written with.
    QCOMPARE(ReadIni("SETTINGS", "chlog", "x"), QString("-1"));
    log.toggleShowSystem();
    WriteShowSystem(log.showSystem());
    log.toggleShowSystem();
    WriteShowSystem(log.showSystem());
    QCOMPARE(ReadIni("SETTINGS", "chlogsystem", "x"), QString("0"));
    // A fresh EventLog that reads the file shows that the stored values survive.
    EventLog again;
    again.loadSwitches(ReadLogSwitches);
    QVERIFY(again.showLog());
    QVERIFY(!again.showSystem());
}

void TestEventLog::unconvertibleSwitch()
{
    TempConfig dir;
    WriteIni("SETTINGS", "chlogsystem", "1");
    WriteIni("SETTINGS", "chlog", "maybe");
    EventLog log;
    QVERIFY_THROWS_EXCEPTION(AppError, log.loadSwitches(ReadLogSwitches));
    QVERIFY(log.showSystem()); // the one before the faulty key took effect
    QVERIFY(log.showLog());    // the faulty one keeps its design default
}

void TestEventLog::saveLogTxt()
{
    TempConfig dir;
    // An empty list still writes Log.TXT, as an empty file.
    SaveLogTxt({}, LogTxtPath());
    QCOMPARE(dir.read("Log.TXT"), QByteArray());
    SaveLogTxt({"a", QString::fromUtf8("Haberleşme")}, LogTxtPath());
    // Each line ends with CRLF, and a new file is written as UTF-8.
    QCOMPARE(dir.read("Log.TXT"), QByteArray("a\r\nHaberle\xc5\x9f"
                                             "me\r\n"));
    dir.write("blocker", "x");
    // A plain file named blocker makes blocker/Log.TXT impossible to create, so the save must
    // throw AppError.
    QVERIFY_THROWS_EXCEPTION(AppError, SaveLogTxt({"a"}, dir.file("blocker/Log.TXT")));
}

// A save that cannot complete keeps the Log.TXT saved before, byte for byte.
void TestEventLog::saveLogTxtOnFullDisk()
{
    FullDisk disk(64);
    // Without the rights to mount the small filesystem, the test is skipped, not failed.
    if (!disk.ready())
        QSKIP("needs root to mount a small tmpfs");
    const QString path = disk.file(QStringLiteral("Log.TXT"));
    SaveLogTxt({"kept"}, path);
    // Once the disk is filled, the 2000 lines below cannot be written.
    QVERIFY(disk.fill());
    const QStringList lines(2000, QStringLiteral("12:00:00 NORMAL  a line that no longer fits"));
    try {
        SaveLogTxt(lines, path);
        QFAIL("a save on a full disk reported success");
    } catch (const AppError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("No space left on device")), qPrintable(e.text()));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("kept\r\n"));
    // Only Log.TXT and the filler remain, hidden files included, so the failed save left no other
    // file behind.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // Log.TXT and the filler
}

// An existing installation's Log.TXT is code page 1254, and whatever reads it
// there reads that: a save over it stays in the code page while the lines fit
// it. A new file or a UTF-8 one is UTF-8. The whole file is one encoding.
void TestEventLog::saveLogTxtKeepsTheFilesEncoding_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("after");

    const QString turkish = QString::fromUtf8("Haberleşme Detayını Göster");
    const QByteArray turkish1254("Haberle\xfeme Detay\xfdn\xfd G\xf6ster\r\n");
    const QByteArray turkishUtf8 = turkish.toUtf8() + "\r\n";
    QTest::newRow("no file: UTF-8") << false << QByteArray() << turkish << turkishUtf8;
    QTest::newRow("empty file: UTF-8") << true << QByteArray() << turkish << turkishUtf8;
    QTest::newRow("UTF-8 file stays UTF-8")
        << true << QByteArray("12:00:00 \xc5\x9f\r\n") << turkish << turkishUtf8;
    // A file with only ASCII bytes gives no sign of the code page, so it is treated as UTF-8.
    QTest::newRow("ASCII file: UTF-8") << true << QByteArray("12:00:00 a\r\n") << turkish << turkishUtf8;
    QTest::newRow("code page 1254 file stays 1254")
        << true << QByteArray("12:00:00 \xfe\r\n") << turkish << turkish1254;
    // A character the code page lacks: the whole file goes UTF-8 rather than lose it or mix.
    QTest::newRow("1254 file, a line beyond the code page")
        << true << QByteArray("12:00:00 \xfe\r\n") << turkish + QString::fromUtf8(" \u20ac\u0416")
        << (turkish + QString::fromUtf8(" \u20ac\u0416")).toUtf8() + "\r\n";
}

void TestEventLog::saveLogTxtKeepsTheFilesEncoding()
{
    QFETCH(bool, existing);
    QFETCH(QByteArray, before);
    QFETCH(QString, line);
    QFETCH(QByteArray, after);
    TempConfig dir;
    if (existing)
        dir.write("Log.TXT", before);
    // The save replaces the file's contents, so afterwards only the new line is expected.
    SaveLogTxt({line}, LogTxtPath());
    QCOMPARE(dir.read("Log.TXT"), after);
}

QTEST_GUILESS_MAIN(TestEventLog)
#include "test_eventlog.moc"
