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

const QString MainFile = QStringLiteral("vr30-collector.ini");

} // namespace

void TestLoggerList::readLeavesOutWhatCannotBeUsed_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no section") << QByteArray() << "";
    QTest::newRow("entries without a count") << QByteArray("port1=ttyUSB0\naddress1=2\nmodel1=VR30\n") << "";
    QTest::newRow("count that is no number") << QByteArray("count=two\nport1=ttyUSB0\naddress1=2\n") << "";
    QTest::newRow("two good ones, model defaults to VR30")
        << QByteArray("count=2\nport1=ttyUSB0\naddress1=2\nmodel1=VR31\nport2=/dev/ttyS1\naddress2=247\n")
        << "ttyUSB0 2 VR31, /dev/ttyS1 247 VR30";
    QTest::newRow("unusable ones between good ones")
        << QByteArray("count=7\n"
                      "port1=ttyUSB0\naddress1=1\n"
                      "address2=3\n"                  // no port
                      "port3=ttyUSB0\naddress3=0\n"   // address below the range
                      "port4=ttyUSB0\naddress4=248\n" // above it
                      "port5=ttyUSB0\naddress5=x\n"   // not a number
                      "port6=ttyUSB0\naddress6=6\nmodel6=VR32\n"
                      "port7=ttyUSB1\naddress7=7\nmodel7=VR31\n")
        << "ttyUSB0 1 VR30, ttyUSB1 7 VR31";
    QTest::newRow("count short of the entries")
        << QByteArray("count=1\nport1=a\naddress1=1\nport2=b\naddress2=2\n") << "a 1 VR30";
    QTest::newRow("count beyond the entries") << QByteArray("count=9\nport1=a\naddress1=1\n") << "a 1 VR30";
    // A stray digit in a hand-edited count must not make every download,
    // the window's start and the schedule read the file for ever.
    QTest::newRow("count far beyond the entries")
        << QByteArray("count=2147483647\nport1=a\naddress1=1\nport2=b\naddress2=2\n") << "a 1 VR30, b 2 VR30";
}

void TestLoggerList::readLeavesOutWhatCannotBeUsed()
{
    QFETCH(QByteArray, section);
    QFETCH(QString, expected);
    TempConfig config;
    config.write(MainFile, "[CONNECTION]\ncomport=ttyS0\n" +
                               (section.isEmpty() ? QByteArray() : "[LOGGERS]\n" + section));
    const QByteArray before = config.read(MainFile);
    QCOMPARE(text(ReadLoggerList()), expected);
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
    QCOMPARE(ReadLoggerList(), (QVector<LoggerEntry>{a, b, c}));

    WriteLoggerList({c});
    QCOMPARE(ReadLoggerList(), QVector<LoggerEntry>{c});
    for (int n = 2; n <= 3; ++n) {
        for (const char *key : {"port", "address", "model"}) {
            const QString name = QLatin1String(key) + QString::number(n);
            QCOMPARE(PeekIni(QStringLiteral("LOGGERS"), name, QStringLiteral("absent")),
                     QStringLiteral("absent"));
        }
    }
    // A count raised by hand brings none of the removed loggers back.
    WriteIni(QStringLiteral("LOGGERS"), QStringLiteral("count"), QStringLiteral("3"));
    QCOMPARE(ReadLoggerList(), QVector<LoggerEntry>{c});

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
