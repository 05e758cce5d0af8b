#include "LoggerSimulator.h"
#include "RecordingHost.h"
#include "TempConfig.h"

#include "link/ReplyFault.h"
#include "link/SerialLink.h"
#include "run/RunContext.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int NameRegister = 1;
constexpr int Vr30SerialRegister = 5130;
constexpr int Vr31SerialRegister = 5249;
constexpr int RecordRegister = 10006;

// Register text as the logger keeps it: two characters a register, the first
// in the low byte, each register high byte first on the wire.
QString textOf(const QByteArray &wire)
{
    QByteArray text;
    for (int i = 0; i + 1 < wire.size(); i += 2)
        text.append(wire[i + 1]).append(wire[i]);
    const int end = text.indexOf('\0');
    return QString::fromLatin1(end < 0 ? text : text.left(end));
}

// A master on the simulator's pty that reads any slave address.
class BusMaster
{
public:
    bool open(const QString &port)
    {
        LinkSettings settings;
        settings.portName = port;
        settings.baud = 115200;
        m_link.configure(settings);
        return m_link.openLine();
    }

    RegisterReply read(int address, int registerNumber, int count, int timeoutMs = 300)
    {
        return m_link.ReadRegisters(m_run, quint8(address), registerNumber, count, 3, timeoutMs);
    }
    QString text(int address, int registerNumber, int count)
    {
        const RegisterReply reply = read(address, registerNumber, count);
        return reply.ok() ? textOf(reply.registers) : QStringLiteral("<no reply>");
    }
    const QByteArray &received() const { return m_link.ReceiveBuffer(); }

private:
    TempConfig m_config;
    RecordingHost m_host;
    SerialLink m_link{m_host};
    RunContext m_run{[] {
        FixedDurations d;
        d.exceptionPause = 20;
        return d;
    }()};
};

} // namespace

// The simulator serving several loggers on one line: each answers at its own
// slave address with its own identity, memory and fault switches, and an
// address nobody serves stays silent.
class TestSimBus : public QObject
{
    Q_OBJECT

private slots:
    void eachAddressAnswersForItself_data();
    void eachAddressAnswersForItself();
    void unservedAddressStaysSilent();
    void backToBackFramesToDifferentSlaves();
    void faultOnOneLoggerLeavesTheOthers_data();
    void faultOnOneLoggerLeavesTheOthers();
    void faultCountsAreEachLoggers();
    void dumpsPerLogger();
    void clashingLoggersAreRefused_data();
    void clashingLoggersAreRefused();
};

// The first logger keeps the single logger's defaults; the next ones take
// the next address and a name and serial number derived from it, unless given.
void TestSimBus::eachAddressAnswersForItself_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("serialRegister");
    QTest::addColumn<int>("otherSerialRegister");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("serial");
    const QStringList three{"--next", "--address", "5", "--model", "VR31", "--next", "--name", "B-Kazan",
                            "--serial", "K-77"};
    QTest::newRow("first, defaults") << three << 1 << Vr30SerialRegister << Vr31SerialRegister << "VR30-SIM"
                                     << "SIM0001";
    QTest::newRow("VR31, derived identity")
        << three << 5 << Vr31SerialRegister << Vr30SerialRegister << "VR31-SIM-5" << "SIM0005";
    QTest::newRow("next address, given identity")
        << three << 6 << Vr30SerialRegister << Vr31SerialRegister << "B-Kazan" << "K-77";
    QTest::newRow("first moved, second follows")
        << QStringList{"--address", "9", "--next"} << 10 << Vr30SerialRegister << Vr31SerialRegister
        << "VR30-SIM-10" << "SIM0010";
}

void TestSimBus::eachAddressAnswersForItself()
{
    QFETCH(QStringList, args);
    QFETCH(int, address);
    QFETCH(int, serialRegister);
    QFETCH(int, otherSerialRegister);
    QFETCH(QString, name);
    QFETCH(QString, serial);
    LoggerSimulator sim;
    QVERIFY(sim.start(args));
    BusMaster master;
    QVERIFY(master.open(sim.portPath()));

    const RegisterReply reply = master.read(address, NameRegister, 9);
    QVERIFY(reply.ok());
    QCOMPARE(quint8(master.received().at(0)), quint8(address));
    QCOMPARE(textOf(reply.registers), name);
    QCOMPARE(master.text(address, serialRegister, 8), serial);
    QCOMPARE(master.text(address, otherSerialRegister, 8), QString());
}

void TestSimBus::unservedAddressStaysSilent()
{
    LoggerSimulator sim;
    QVERIFY(sim.start({"--next", "--address", "3"}));
    BusMaster master;
    QVERIFY(master.open(sim.portPath()));
    for (const int address : {2, 4, 247}) {
        const RegisterReply reply = master.read(address, NameRegister, 9, 150);
        QCOMPARE(reply.refusal.fault, ReplyFault::Lost);
        QVERIFY2(master.received().isEmpty(), qPrintable(QString::number(address)));
        // The served loggers hear the very next frame.
        QCOMPARE(master.text(1, NameRegister, 9), QStringLiteral("VR30-SIM"));
        QCOMPARE(master.text(3, NameRegister, 9), QStringLiteral("VR30-SIM-3"));
    }
}

// A request for one slave right after another slave's reply or another
// slave's unanswered request is heard: a server that took the frame after a
// request for someone else for that slave's reply would drop every other one.
void TestSimBus::backToBackFramesToDifferentSlaves()
{
    LoggerSimulator sim;
    QVERIFY(sim.start({"--records", "300", "--next", "--records", "300", "--next", "--records", "300"}));
    BusMaster master;
    QVERIFY(master.open(sim.portPath()));
    QHash<int, QSet<QByteArray>> seen;
    for (int round = 0; round < 100; ++round) {
        for (const int address : {1, 2, 3}) {
            const RegisterReply reply = master.read(address, RecordRegister, 8);
            QVERIFY2(reply.ok(), qPrintable(QStringLiteral("round %1 slave %2").arg(round).arg(address)));
            QCOMPARE(quint8(master.received().at(0)), quint8(address));
            seen[address].insert(reply.registers);
        }
        if (round % 10 == 0)
            QCOMPARE(master.read(9, NameRegister, 9, 20).refusal.fault, ReplyFault::Lost);
    }
    // Each logger's read pointer moved on with its own reads only.
    for (const int address : {1, 2, 3})
        QCOMPARE(seen[address].size(), 100);
}

// A fault switch belongs to the logger it follows: the other logger answers
// every read, and the faulty one still answers what the switch leaves alone.
void TestSimBus::faultOnOneLoggerLeavesTheOthers_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("faulty");
    QTest::addColumn<int>("healthy");
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("identityAnswers");
    QTest::newRow("first silent") << QStringList{"--silent", "--next"} << 1 << 2 << int(ReplyFault::Lost)
                                  << false;
    QTest::newRow("second's record reads spoilt")
        << QStringList{"--next", "--bad-crc-reads", "all"} << 2 << 1 << int(ReplyFault::BadCrc) << true;
    QTest::newRow("second's record reads for slave + 1")
        << QStringList{"--next", "--address", "7", "--wrong-address-reads", "all"} << 7 << 1
        << int(ReplyFault::WrongAddress) << true;
    QTest::newRow("first's record reads unanswered")
        << QStringList{"--silent-request", "3:10006", "--next"} << 1 << 2 << int(ReplyFault::Lost) << true;
}

void TestSimBus::faultOnOneLoggerLeavesTheOthers()
{
    QFETCH(QStringList, args);
    QFETCH(int, faulty);
    QFETCH(int, healthy);
    QFETCH(int, fault);
    QFETCH(bool, identityAnswers);
    LoggerSimulator sim;
    QVERIFY(sim.start(args));
    BusMaster master;
    QVERIFY(master.open(sim.portPath()));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(int(master.read(faulty, RecordRegister, 8, 150).refusal.fault), fault);
        QVERIFY(master.read(healthy, RecordRegister, 8).ok());
    }
    QCOMPARE(master.read(faulty, NameRegister, 9, 150).ok(), identityAnswers);
    QVERIFY(master.read(healthy, NameRegister, 9).ok());
}

// The N-th record read of a fault list counts that logger's reads alone.
void TestSimBus::faultCountsAreEachLoggers()
{
    LoggerSimulator sim;
    QVERIFY(sim.start({"--exception-first", "1", "--next", "--silent-reads", "2"}));
    BusMaster master;
    QVERIFY(master.open(sim.portPath()));
    QVERIFY(master.read(2, RecordRegister, 8).ok());
    const RegisterReply busy = master.read(1, RecordRegister, 8);
    QCOMPARE(busy.refusal.fault, ReplyFault::Exception);
    QCOMPARE(quint8(master.received().at(0)), quint8(1));
    QVERIFY(master.read(1, RecordRegister, 8).ok());
    QCOMPARE(master.read(2, RecordRegister, 8, 150).refusal.fault, ReplyFault::Lost);
    QVERIFY(master.read(2, RecordRegister, 8).ok());
}

// Each logger's memory is its own, and so is its dump; the record read first
// is the newest of that logger's dump.
void TestSimBus::dumpsPerLogger()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.csv"));
    const QString second = dir.filePath(QStringLiteral("second.csv"));
    LoggerSimulator sim;
    QVERIFY(sim.start({"--records", "12", "--dump", first, "--next", "--address", "4", "--records", "7",
                       "--capacity", "50", "--newest", "1700000000", "--dump", second}));
    const QVector<LoggerSimulator::Row> firstRows = LoggerSimulator::readDump(first);
    const QVector<LoggerSimulator::Row> secondRows = LoggerSimulator::readDump(second);
    QCOMPARE(firstRows.size(), 12);
    QCOMPARE(secondRows.size(), 7);
    QCOMPARE(secondRows.first().time, QDateTime::fromSecsSinceEpoch(1700000000));
    QVERIFY(firstRows.first().time != secondRows.first().time);

    BusMaster master;
    QVERIFY(master.open(sim.portPath()));
    const RegisterReply record = master.read(4, RecordRegister, 8);
    QVERIFY(record.ok());
    // Registers 1 and 2 of a record: its memory address, low word first.
    const auto word = [&](int k) {
        return int(quint8(record.registers[2 * k])) << 8 | quint8(record.registers[2 * k + 1]);
    };
    QCOMPARE(word(0) | word(1) << 16, secondRows.first().address);
}

void TestSimBus::clashingLoggersAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("same address") << QStringList{"--address", "3", "--next", "--address", "3"}
                                  << "two loggers at slave address 3";
    QTest::newRow("derived serial taken")
        << QStringList{"--serial", "SIM0002", "--next"} << "two loggers with serial number SIM0002";
    QTest::newRow("address outside the bus") << QStringList{"--next", "--address", "248"}
                                             << "slave address 248 outside 1..247";
}

void TestSimBus::clashingLoggersAreRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QProcess sim;
    sim.start(QStringLiteral(VR30_LOGGER_SIM), args);
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY(sim.readAllStandardOutput().isEmpty());
    QVERIFY(sim.readAllStandardError().contains(message.toLatin1()));
}

QTEST_GUILESS_MAIN(TestSimBus)
#include "test_sim_bus.moc"
