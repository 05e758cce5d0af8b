#include "TempConfig.h"
#include "settings/LoggerList.h"
#include "settings/Settings.h"

#include <QtTest>

// The list of loggers in the main settings file and the schedule's back-off.
class TestLoggerList : public QObject
{
    Q_OBJECT

private slots:
    void readLeavesOutWhatCannotBeUsed_data();
    void readLeavesOutWhatCannotBeUsed();
    void writeShrinksWithoutStaleEntries();
    void backOffTable_data();
    void backOffTable();
    void silentLoggerIsTriedEveryFourthRun();
};

namespace {

// "ttyUSB0 2 VR31, ..." of a list: short enough for a table.
QString text(const QVector<LoggerEntry> &loggers)
{
    QStringList parts;
    for (const LoggerEntry &l : loggers)
        parts << l.port + QLatin1Char(' ') + QString::number(l.address) + QLatin1Char(' ') + l.model;
    return parts.join(QStringLiteral(", "));
}

// "3 address "0", 6 model "VR32"" of the entries left out.
QString text(const QVector<LeftOutLogger> &leftOut)
{
    QStringList parts;
    for (const LeftOutLogger &entry : leftOut) {
        QString reason;
        switch (entry.reason) {
        case LeftOutLogger::Reason::NoPort:
            reason = QStringLiteral("no port");
            break;
        case LeftOutLogger::Reason::BadAddress:
            reason = QStringLiteral("address");
            break;
        case LeftOutLogger::Reason::UnknownModel:
            reason = QStringLiteral("model");
            break;
        case LeftOutLogger::Reason::BeyondCount:
            reason = QStringLiteral("beyond count");
            break;
        case LeftOutLogger::Reason::BeyondMost:
            reason = QStringLiteral("beyond most");
            break;
        }
        parts << QString::number(entry.number) + QLatin1Char(' ') + reason +
                     (entry.text.isEmpty() ? QString()
                                           : QStringLiteral(" \"") + entry.text + QLatin1Char('"'));
    }
    return parts.join(QStringLiteral(", "));
}

// "clean", or how the count was taken and its text.
QString text(const LoggerList &list)
{
    const char *const names[] = {"clean", "absent", "not a number", "above most", "past entries"};
    QString shown = QLatin1String(names[int(list.count)]);
    if (!list.countText.isEmpty())
        shown += QStringLiteral(" \"") + list.countText + QLatin1Char('"');
    return shown;
}

const QString MainFile = QStringLiteral("vr30-collector.ini");

} // namespace

void TestLoggerList::readLeavesOutWhatCannotBeUsed_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("leftOut");
    QTest::addColumn<QString>("count");

    QTest::newRow("no section") << QByteArray() << ""
                                << ""
                                << "clean";
    QTest::newRow("empty count") << QByteArray("count=0\n") << ""
                                 << ""
                                 << "clean";
    // The count is not all there is: every numbered entry present is taken.
    QTest::newRow("entries without a count")
        << QByteArray("port1=ttyUSB0\naddress1=2\nmodel1=VR30\n") << "ttyUSB0 2 VR30"
        << ""
        << "absent";
    QTest::newRow("count that is no number")
        << QByteArray("count=two\nport1=ttyUSB0\naddress1=2\n") << "ttyUSB0 2 VR30"
        << ""
        << "not a number \"two\"";
    QTest::newRow("count with a comment")
        << QByteArray("count=2 ; two loggers\nport1=a\naddress1=1\nport2=b\naddress2=2\n")
        << "a 1 VR30, b 2 VR30"
        << ""
        << "not a number \"2 ; two loggers\"";
    QTest::newRow("count past the integer range")
        << QByteArray("count=99999999999\nport1=a\naddress1=1\nport2=b\naddress2=2\n") << "a 1 VR30, b 2 VR30"
        << ""
        << "above most \"99999999999\"";
    QTest::newRow("negative count") << QByteArray("count=-1\nport1=a\naddress1=1\n") << "a 1 VR30"
                                    << ""
                                    << "not a number \"-1\"";
    // A stray digit in a hand-edited count must not make every download,
    // the window's start and the schedule read the file for ever.
    QTest::newRow("count far beyond the entries")
        << QByteArray("count=2147483647\nport1=a\naddress1=1\nport2=b\naddress2=2\n") << "a 1 VR30, b 2 VR30"
        << ""
        << "above most \"2147483647\"";
    QTest::newRow("two good ones, model defaults to VR30")
        << QByteArray("count=2\nport1=ttyUSB0\naddress1=2\nmodel1=VR31\nport2=/dev/ttyS1\naddress2=247\n")
        << "ttyUSB0 2 VR31, /dev/ttyS1 247 VR30"
        << ""
        << "clean";
    // loggers add --model vr30 takes any letter case, and so does the list.
    QTest::newRow("model in any letter case")
        << QByteArray("count=3\nport1=a\naddress1=1\nmodel1=vr30\nport2=b\naddress2=2\nmodel2=Vr31\n"
                      "port3=c\naddress3=3\nmodel3= vR30 \n")
        << "a 1 VR30, b 2 VR31, c 3 VR30"
        << ""
        << "clean";
    QTest::newRow("keys in any letter case")
        << QByteArray("COUNT=1\nPort1=a\nADDRESS1=4\nModel1=VR31\n") << "a 4 VR31"
        << ""
        << "clean";
    QTest::newRow("unusable ones between good ones")
        << QByteArray("count=7\n"
                      "port1=ttyUSB0\naddress1=1\n"
                      "address2=3\n"                  // no port
                      "port3=ttyUSB0\naddress3=0\n"   // address below the range
                      "port4=ttyUSB0\naddress4=248\n" // above it
                      "port5=ttyUSB0\naddress5=x\n"   // not a number
                      "port6=ttyUSB0\naddress6=6\nmodel6=VR32\n"
                      "port7=ttyUSB1\naddress7=7\nmodel7=VR31\n")
        << "ttyUSB0 1 VR30, ttyUSB1 7 VR31"
        << "2 no port, 3 address \"0\", 4 address \"248\", 5 address \"x\", 6 model \"VR32\""
        << "clean";
    QTest::newRow("an entry missing between good ones")
        << QByteArray("count=3\nport1=a\naddress1=1\nport3=c\naddress3=3\n") << "a 1 VR30, c 3 VR30"
        << "2 no port"
        << "clean";
    QTest::newRow("no address") << QByteArray("count=1\nport1=a\n") << ""
                                << "1 address"
                                << "clean";
    QTest::newRow("count short of the entries")
        << QByteArray("count=1\nport1=a\naddress1=1\nport2=b\naddress2=2\n") << "a 1 VR30"
        << "2 beyond count \"1\""
        << "clean";
    QTest::newRow("count beyond the entries") << QByteArray("count=9\nport1=a\naddress1=1\n") << "a 1 VR30"
                                              << ""
                                              << "past entries \"9\"";
    // What a shrinking write leaves: empty keys beyond the count, read as absent.
    QTest::newRow("emptied entries beyond the count")
        << QByteArray("count=1\nport1=a\naddress1=1\nport2=\naddress2=\nmodel2=\n") << "a 1 VR30"
        << ""
        << "clean";
    QTest::newRow("entry beyond the most a list holds")
        << QByteArray("port1=a\naddress1=1\nport1001=b\naddress1001=2\n") << "a 1 VR30"
        << "1001 beyond most"
        << "absent";
    QTest::newRow("leading zero is not the entry")
        << QByteArray("count=1\nport1=a\naddress1=1\nport01=b\n") << "a 1 VR30"
        << ""
        << "clean";
    QTest::newRow("nothing usable") << QByteArray("count=1\nport1=a\naddress1=1\nmodel1=VR40\n") << ""
                                    << "1 model \"VR40\""
                                    << "clean";
}

void TestLoggerList::readLeavesOutWhatCannotBeUsed()
{
    QFETCH(QByteArray, section);
    QFETCH(QString, taken);
    QFETCH(QString, leftOut);
    QFETCH(QString, count);
    TempConfig config;
    config.write(MainFile, "[CONNECTION]\ncomport=ttyS0\n" +
                               (section.isEmpty() ? QByteArray() : "[LOGGERS]\n" + section));
    const QByteArray before = config.read(MainFile);
    const LoggerList list = ReadLoggerList();
    QCOMPARE(text(list.loggers), taken);
    QCOMPARE(text(list.leftOut), leftOut);
    QCOMPARE(text(list), count);
    QCOMPARE(list.entryNumbers.size(), list.loggers.size());
    // A list of which nothing is usable is still a list: not the settings' logger.
    QCOMPARE(list.isEmpty(), taken.isEmpty() && leftOut.isEmpty());
    // Reading writes nothing back, not even the defaults of what it left out.
    QCOMPARE(config.read(MainFile), before);
}

void TestLoggerList::writeShrinksWithoutStaleEntries()
{
    TempConfig config;
    const LoggerEntry a{QStringLiteral("ttyUSB0"), 1, QStringLiteral("VR30")};
    const LoggerEntry b{QStringLiteral("ttyUSB0"), 2, QStringLiteral("VR31")};
    const LoggerEntry c{QStringLiteral("/dev/ttyUSB1"), 247, QStringLiteral("VR30")};
    WriteLoggerList({a, b, c});
    QCOMPARE(ReadLoggerList().loggers, (QVector<LoggerEntry>{a, b, c}));

    WriteLoggerList({c});
    QCOMPARE(ReadLoggerList().loggers, QVector<LoggerEntry>{c});
    QVERIFY(ReadLoggerList().leftOut.isEmpty());
    for (int n = 2; n <= 3; ++n) {
        for (const char *key : {"port", "address", "model"}) {
            const QString name = QLatin1String(key) + QString::number(n);
            QCOMPARE(PeekIni(QStringLiteral("LOGGERS"), name, QStringLiteral("absent")),
                     QStringLiteral("absent"));
        }
    }
    // A count raised by hand brings none of the removed loggers back.
    WriteIni(QStringLiteral("LOGGERS"), QStringLiteral("count"), QStringLiteral("3"));
    QCOMPARE(ReadLoggerList().loggers, QVector<LoggerEntry>{c});
    QVERIFY(ReadLoggerList().leftOut.isEmpty());

    // A write drops every entry the list left out, beyond the count too.
    WriteIni(QStringLiteral("LOGGERS"), QStringLiteral("port7"), QStringLiteral("ttyS7"));
    WriteIni(QStringLiteral("LOGGERS"), QStringLiteral("address2"), QStringLiteral("0"));
    // Entry 3, inside the count, is gone too.
    QCOMPARE(text(ReadLoggerList().leftOut), QStringLiteral("2 no port, 3 no port, 7 beyond count \"3\""));
    WriteLoggerList({c});
    QCOMPARE(ReadLoggerList().loggers, QVector<LoggerEntry>{c});
    QVERIFY(ReadLoggerList().leftOut.isEmpty());

    WriteLoggerList({});
    QVERIFY(ReadLoggerList().isEmpty());
    QCOMPARE(PeekIni(QStringLiteral("LOGGERS"), QStringLiteral("port1"), QStringLiteral("absent")),
             QStringLiteral("absent"));
}

void TestLoggerList::backOffTable_data()
{
    QTest::addColumn<int>("failedRuns");
    // Whether the logger is due after 0, 1, 2, 3, 4 and 5 scheduled runs
    // left out since its last try.
    QTest::addColumn<QString>("dueAfterSkipped");

    QTest::newRow("never failed") << 0 << "yyyyyy";
    QTest::newRow("failed once") << 1 << "yyyyyy";
    QTest::newRow("failed twice") << 2 << "yyyyyy";
    QTest::newRow("failed three times") << 3 << "nnnyyy";
    QTest::newRow("failed four times") << 4 << "nnnyyy";
    QTest::newRow("failed five times") << 5 << "nnnyyy";
    QTest::newRow("failed six times") << 6 << "nnnyyy";
}

void TestLoggerList::backOffTable()
{
    QFETCH(int, failedRuns);
    QFETCH(QString, dueAfterSkipped);
    QString due;
    for (int skipped = 0; skipped < dueAfterSkipped.size(); ++skipped) {
        LoggerRunState state;
        state.failedRuns = failedRuns;
        state.skippedRuns = skipped;
        due += LoggerIsDue(state) ? QLatin1Char('y') : QLatin1Char('n');
    }
    QCOMPARE(due, dueAfterSkipped);
}

void TestLoggerList::silentLoggerIsTriedEveryFourthRun()
{
    // A schedule's bookkeeping of a logger that never answers: a try that
    // fails counts one more failed run and starts the skipped count again, a
    // run that leaves the logger out counts one more skipped run.
    LoggerRunState state;
    QList<int> tried;
    for (int run = 1; run <= 16; ++run) {
        if (!LoggerIsDue(state)) {
            ++state.skippedRuns;
            continue;
        }
        tried << run;
        ++state.failedRuns;
        state.skippedRuns = 0;
    }
    QCOMPARE(tried, (QList<int>{1, 2, 3, 7, 11, 15}));

    // Once it answers, it is due at every run again.
    state.failedRuns = 0;
    QVERIFY(LoggerIsDue(state));
}

QTEST_GUILESS_MAIN(TestLoggerList)
#include "test_logger_list.moc"
