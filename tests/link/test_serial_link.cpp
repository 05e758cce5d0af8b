/*
 * Drives SerialLink against a pseudo-terminal that PtyPeer serves inside the test's own event
 * loop. Every request reaches the peer's respond callback, and its answer comes back whole, in
 * timed pieces, corrupted, refused or not at all. The tests cover reading line settings from the
 * settings file into the link, opening and closing the port, register reads and writes with their
 * retries, the fault tally, stop requests, a device that vanishes, the detail log and the silence
 * kept before each request. Tests that exchange frames first call openLink, which points the
 * settings at the peer's device and opens the line.
 */
#include "PtyPeer.h"
#include "RecordingHost.h"
#include "TempConfig.h"

#include "link/ModbusFrame.h"
#include "link/Registers.h"
#include "link/SerialLink.h"
#include "run/RunContext.h"
#include "settings/AppError.h"
#include "settings/Settings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <grp.h>
#include <unistd.h>

namespace {

// Same framing as the reply-fault tests: two placeholder bytes give CRC the frame at its final
// length, and the result is stored low byte first.
QByteArray withCrc(const QByteArray &body)
{
    QByteArray frame = body + QByteArray(2, '\0');
    const quint16 crc = CRC(frame);
    frame[frame.size() - 2] = char(crc & 0xFF);
    frame[frame.size() - 1] = char(crc >> 8);
    return frame;
}

// The reply to a read of `count` registers whose data bytes are 0x10, 0x11, ...
QByteArray readReply(int count, quint8 first = 0x10)
{
    // Slave 1, function 3, then a byte count of two per register; for count 8 the frame is 3 + 16
    // + 2 = 21 bytes, with the CRC at byte 19 (low) and byte 20 (high).
    QByteArray body = QByteArray::fromHex("0103");
    body += char(2 * count);
    for (int i = 0; i < 2 * count; ++i)
        body += char(first + i);
    return withCrc(body);
}

} // namespace

class TestSerialLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void setComPortReadsKeysInOrderWithDefaults();
    void setComPortNames_data();
    void setComPortNames();
    void setComPortStopsAtBadNumber();
    void setComPortRefusesOutOfRange_data();
    void setComPortRefusesOutOfRange();
    void lineSettingsReachTheLineAtOpen();

    void portOpenAndClose();
    void openFailureIsReported();
    void openIsExclusive();
    void permissionHintNamesTheGroup();
    void devicePaths();

    void readReplies_data();
    void readReplies();
    void readRegisters2TriesThreeTimes();
    void tallyTellsWhatTheLineBrought_data();
    void tallyTellsWhatTheLineBrought();
    void zeroTimeoutProcessesNoEvents();
    void stopEndsTheWait();
    void exceptionReplyPauses();
    void vanishedDeviceEndsTheWait_data();
    void vanishedDeviceEndsTheWait();
    void detailLinesOnlyWithTheSwitch();
    void writes_data();
    void writes();
    void silenceBeforeEveryRequest_data();
    void silenceBeforeEveryRequest();

private:
    void openLink();

    TempConfig *m_config = nullptr;
    RunContext *m_run = nullptr;
    RecordingHost *m_host = nullptr;
    SerialLink *m_link = nullptr;
    PtyPeer *m_peer = nullptr;
};

// Every test gets its own settings file, host, link, peer and run context, so no setting, open
// port or tally carries over from another test.
void TestSerialLink::init()
{
    m_config = new TempConfig;
    m_host = new RecordingHost;
    m_link = new SerialLink(*m_host);
    m_peer = new PtyPeer;
    m_run = new RunContext;
    // A short pause after an exception reply, which exceptionReplyPauses measures and
    // tallyTellsWhatTheLineBrought sets to zero.
    m_run->durations().exceptionPause = 150;
}

void TestSerialLink::cleanup()
{
    // The link goes first: it was built on a reference to the host, and it may still have the
    // peer's device open.
    delete m_link;
    delete m_peer;
    delete m_host;
    delete m_run;
    delete m_config;
}

// Points the settings at the peer's device with a 300 ms reply timeout, reads them into the link
// and opens the line; a failed open reports the link's own error text.
void TestSerialLink::openLink()
{
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), m_peer->slavePath());
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QStringLiteral("300"));
    m_link->SetComPort(ReadLineSettings());
    QVERIFY2(m_link->openLine(), qPrintable(m_link->errorText()));
}

// A fresh settings file yields a 100 ms timeout, device address 1 and port COM1, the last reported
// to the host, and SetComPort writes each key back to the file.
void TestSerialLink::setComPortReadsKeysInOrderWithDefaults()
{
    m_link->SetComPort(ReadLineSettings());
    QCOMPARE(m_link->settings().replyTimeout, 100);
    // The download's default finds the link's written back.
    QCOMPARE(m_link->settings().downloadReplyTimeout, 100);
    QCOMPARE(m_link->DeviceAddress(), 1);
    QCOMPARE(m_host->portName, QStringLiteral("COM1"));
    const QString ini = QString::fromUtf8(m_config->read(QStringLiteral("vr30-collector.ini")));
    const QStringList keys = {"comport=COM1",  "baudrate=9600", "databits=8", "parity=ptNONE",
                              "stopbit=sbONE", "timeout=100",   "address=1"};
    int at = ini.indexOf(QStringLiteral("[CONNECTION]"));
    QVERIFY(at >= 0);
    // Each key must be found strictly after the previous one, starting at the section header, so a
    // key that is missing or out of order fails here.
    for (const QString &key : keys) {
        const int next = ini.indexOf(key, at);
        QVERIFY2(next > at, qPrintable(key + QStringLiteral(" missing or out of order in\n") + ini));
        at = next;
    }
}

// Parity and stop-bit names are matched without regard to case, and sbone5 stands for one and a
// half stop bits. An unrecognised name, such as even without its pt prefix or the bare number 2,
// changes nothing.
void TestSerialLink::setComPortNames_data()
{
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("stopbit");
    QTest::addColumn<int>("expectedParity");
    QTest::addColumn<int>("expectedStop");
    QTest::newRow("exact") << "ptEVEN"
                           << "sbTWO" << int(QSerialPort::EvenParity) << int(QSerialPort::TwoStop);
    QTest::newRow("lower case") << "ptodd"
                                << "sbone5" << int(QSerialPort::OddParity)
                                << int(QSerialPort::OneAndHalfStop);
    QTest::newRow("upper case") << "PTMARK"
                                << "SBONE" << int(QSerialPort::MarkParity) << int(QSerialPort::OneStop);
    QTest::newRow("space") << "ptSpace"
                           << "sbTwo" << int(QSerialPort::SpaceParity) << int(QSerialPort::TwoStop);
    // An unknown name sets nothing: the previous setting (none, one) stays.
    QTest::newRow("unknown") << "even"
                             << "2" << int(QSerialPort::NoParity) << int(QSerialPort::OneStop);
}

void TestSerialLink::setComPortNames()
{
    QFETCH(QString, parity);
    QFETCH(QString, stopbit);
    QFETCH(int, expectedParity);
    QFETCH(int, expectedStop);
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("parity"), parity);
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("stopbit"), stopbit);
    // A device that cannot exist, so the open below fails without touching any real port.
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), QStringLiteral("/dev/does-not-exist"));
    m_link->SetComPort(ReadLineSettings());
    m_link->openLine(); // fails, but the settings have been handed to the port
    QCOMPARE(int(m_link->serialPort().parity()), expectedParity);
    QCOMPARE(int(m_link->serialPort().stopBits()), expectedStop);
}

// A second link reads the file with timeout 777; then databits is made unreadable and the timeout
// changed to 888. SetComPort throws at databits, and because keys are read in order the later
// timeout is never applied. The test's own link, given bad settings first, has never reported a
// port name to its host.
void TestSerialLink::setComPortStopsAtBadNumber()
{
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QStringLiteral("777"));
    RecordingHost otherHost;
    SerialLink other(otherHost);
    other.SetComPort(ReadLineSettings());
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QStringLiteral("888"));
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("databits"), QStringLiteral("eight"));
    QVERIFY_THROWS_EXCEPTION(AppError, other.SetComPort(ReadLineSettings()));
    QCOMPARE(other.settings().replyTimeout, 777); // timeout comes after databits: not applied
    QVERIFY_THROWS_EXCEPTION(AppError, m_link->SetComPort(ReadLineSettings()));
    QCOMPARE(m_host->portName, QString());
}

// The accepted ranges, as the rows show: address 1 to 247, timeout 1 to 60000, databits 5 to 8.
void TestSerialLink::setComPortRefusesOutOfRange_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    // Each number at the edges of its range, and the values that used to turn
    // quietly into others (address 300 went out as 44).
    struct Case
    {
        const char *key;
        const char *value;
        bool accepted;
    };
    const Case cases[] = {{"address", "0", false},    {"address", "1", true},      {"address", "247", true},
                          {"address", "248", false},  {"address", "300", false},   {"address", "-1", false},
                          {"timeout", "0", false},    {"timeout", "-100", false},  {"timeout", "1", true},
                          {"timeout", "60000", true}, {"timeout", "60001", false}, {"databits", "4", false},
                          {"databits", "5", true},    {"databits", "8", true},     {"databits", "9", false},
                          {"databits", "16", false}};
    for (const Case &c : cases)
        QTest::addRow("%s %s", c.key, c.value)
            << QString::fromLatin1(c.key) << QString::fromLatin1(c.value) << c.accepted;
}

void TestSerialLink::setComPortRefusesOutOfRange()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    // A known address is set first, so that a refused value can be seen to leave it in place.
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("address"), QStringLiteral("7"));
    m_link->SetComPort(ReadLineSettings());
    WriteIni(QStringLiteral("CONNECTION"), key, value);
    QString error;
    try {
        m_link->SetComPort(ReadLineSettings());
    } catch (const AppError &e) {
        error = e.text();
    }
    if (accepted) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        return;
    }
    // The error text names the key and value as they stand in the file, for example address=248.
    QVERIFY2(error.contains(key + QLatin1Char('=') + value), qPrintable(error));
    // The address comes last: a refused value leaves the one in use.
    QCOMPARE(m_link->DeviceAddress(), 7);
}

// A new reply timeout takes effect as soon as SetComPort runs, while a new baud rate reaches the
// port only when the line is next opened.
void TestSerialLink::lineSettingsReachTheLineAtOpen()
{
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("baudrate"), QStringLiteral("19200"));
    openLink();
    QCOMPARE(m_link->serialPort().baudRate(), 19200);
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("baudrate"), QStringLiteral("57600"));
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QStringLiteral("1234"));
    m_link->SetComPort(ReadLineSettings());
    QCOMPARE(m_link->settings().replyTimeout, 1234); // at once
    QCOMPARE(m_link->serialPort().baudRate(), 19200); // at the next open
    m_link->closeLine();
    QVERIFY(m_link->openLine());
    QCOMPARE(m_link->serialPort().baudRate(), 57600);
}

// The host hears each change of the open state exactly once: a second open and a second close add
// no entry to connectedStates.
void TestSerialLink::portOpenAndClose()
{
    openLink();
    QVERIFY(m_link->PortOpen());
    QCOMPARE(m_host->connectedStates, QList<bool>{true});
    QVERIFY(m_link->openLine()); // opening an open port does nothing
    QCOMPARE(m_host->connectedStates.size(), 1);
    m_link->closeLine();
    QVERIFY(!m_link->PortOpen());
    QCOMPARE(m_host->connectedStates, (QList<bool>{true, false}));
    m_link->closeLine(); // closing a closed port raises nothing
    QCOMPARE(m_host->connectedStates.size(), 2);
}

void TestSerialLink::openFailureIsReported()
{
    // A bare name, which the link turns into a path under /dev as devicePaths shows; the error and
    // the reason quote the name as given.
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), QStringLiteral("ttyDoesNotExist9"));
    m_link->SetComPort(ReadLineSettings());
    QVERIFY(!m_link->openLine());
    QVERIFY(m_link->errorText().startsWith(QStringLiteral("Serial Port Connection Error")));
    QVERIFY(m_link->errorText().contains(QStringLiteral("ttyDoesNotExist9")));
    // The system's reason in one line of its own, for a view that keeps the failure's text apart.
    QCOMPARE(m_link->openFailureReason(),
             QStringLiteral("ttyDoesNotExist9 cannot be opened: No such file or directory"));
    QVERIFY(!m_link->PortOpen());
    // A failed open reports no connected state to the host.
    QVERIFY(m_host->connectedStates.isEmpty());
}

// Both links run in this test's process, so the holder named in the refusal is this process's own
// id from getpid.
void TestSerialLink::openIsExclusive()
{
    openLink();
    RecordingHost otherHost;
    SerialLink other(otherHost);
    other.SetComPort(ReadLineSettings());
    QVERIFY(!other.openLine());
    const QString text = other.errorText();
    QVERIFY(text.startsWith(QStringLiteral("Serial Port Connection Error")));
    // The refusal says that the port is taken, and by whom: here this very process.
    QVERIFY2(text.contains(m_peer->slavePath() + QStringLiteral(" is in use by another program (process ") +
                           QString::number(::getpid())),
             qPrintable(text));
    // A taken port must not be reported as a permission problem.
    QVERIFY2(!text.contains(QStringLiteral("Permission error")), qPrintable(text));
    QVERIFY2(other.openFailureReason().startsWith(m_peer->slavePath() +
                                                  QStringLiteral(" is in use by another program (process ")),
             qPrintable(other.openFailureReason()));
    // Once the holder lets go, the port is free again, and no reason is left.
    m_link->closeLine();
    QVERIFY2(other.openLine(), qPrintable(other.errorText()));
    QCOMPARE(other.openFailureReason(), QString());
}

void TestSerialLink::permissionHintNamesTheGroup()
{
    // An empty file in the temporary settings folder serves as the device node. It is given the
    // dialout group or, where that group does not exist, the process's own group. The hint must
    // name that group in quotes and give the usermod command to join it.
    const QString device = m_config->file(QStringLiteral("ttyFake0"));
    m_config->write(QStringLiteral("ttyFake0"), QByteArray());
    const struct group *g = ::getgrnam("dialout");
    if (!g)
        g = ::getgrgid(::getgid());
    QVERIFY(g);
    const QString name = QString::fromLocal8Bit(g->gr_name);
    // uid_t(-1) leaves the owner as it is; only the group changes.
    QVERIFY(::chown(QFile::encodeName(device).constData(), uid_t(-1), g->gr_gid) == 0);
    const QString hint = PortPermissionHint(device);
    QVERIFY2(hint.contains(QStringLiteral("\"") + name + QStringLiteral("\"")), qPrintable(hint));
    QVERIFY(hint.contains(QStringLiteral("sudo usermod -aG ") + name + QStringLiteral(" $USER")));
    // A path that does not exist gets no hint at all.
    QVERIFY(PortPermissionHint(QStringLiteral("/dev/does-not-exist")).isEmpty());
}

void TestSerialLink::devicePaths()
{
    // A bare name gets the /dev/ prefix; a full path, such as a by-id link, is used as it is.
    QCOMPARE(PortDevicePath(QStringLiteral("ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(PortDevicePath(QStringLiteral("/dev/serial/by-id/usb-FTDI-if00")),
             QStringLiteral("/dev/serial/by-id/usb-FTDI-if00"));
}

void TestSerialLink::readReplies_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("accepted");
    // 21 bytes for 8 registers. Each row's pieces are written with gapMs between them, all well
    // inside the 300 ms timeout: byte by byte is 21 pieces and 20 gaps of 2 ms, 40 ms in all.
    const QByteArray good = readReply(8);
    QTest::newRow("whole") << QList<QByteArray>{good} << 0 << true;
    // 5 + 9 + 7 bytes, 10 ms apart: a reply that arrives in pieces must still be put together.
    QTest::newRow("three pieces") << QList<QByteArray>{good.left(5), good.mid(5, 9), good.mid(14)} << 10
                                  << true;
    QTest::newRow("byte by byte") << [&] {
        QList<QByteArray> bytes;
        for (char c : good)
            bytes.append(QByteArray(1, c));
        return bytes;
    }() << 2 << true;
    // Any byte beyond the 21 expected refuses the reply, whether it comes with the whole frame or
    // at the end of the last piece.
    QTest::newRow("one byte too many") << QList<QByteArray>{good + '\x00'} << 0 << false;
    QTest::newRow("extra byte in last piece")
        << QList<QByteArray>{good.left(10), good.mid(10) + '\x55'} << 10 << false;
    QTest::newRow("short") << QList<QByteArray>{good.left(20)} << 0 << false;
    // Byte 19 is the CRC's low byte, byte 20 its high byte.
    for (const int at : {19, 20}) {
        QByteArray badCrc = good;
        badCrc[at] = char(badCrc[at] ^ 1);
        QTest::addRow("bad CRC %s byte", at == 19 ? "low" : "high")
            << QList<QByteArray>{badCrc} << 0 << false;
    }
    // Slave 2 with good's byte count and data and a CRC of its own, so only the address is wrong.
    QTest::newRow("other slave") << QList<QByteArray>{withCrc(QByteArray::fromHex("0203") + good.mid(2, 17))}
                                 << 0 << false;
    QTest::newRow("nothing") << QList<QByteArray>{} << 0 << false;
}

void TestSerialLink::readReplies()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, gapMs);
    QFETCH(bool, accepted);
    openLink();
    m_peer->respond = [&](const QByteArray &) { return PtyPeer::Answer{pieces, gapMs}; };
    // Slave 1, register 10006, 8 registers, function 3 and a 300 ms timeout.
    const RegisterReply reply = m_link->ReadRegisters(*m_run, 1, 10006, 8, 3, 300);
    QCOMPARE(reply.ok(), accepted);
    // 0x2715 is 10005: the address sent is one below the register number passed in, followed by
    // the count 8.
    QCOMPARE(m_peer->requests.first(), QByteArray::fromHex("010327150008") + QByteArray::fromHex("5F7C"));
    // An accepted reply yields only the 16 data bytes between the 3-byte header and the CRC; a
    // refused one yields none and names a fault.
    QCOMPARE(reply.registers, accepted ? readReply(8).mid(3, 16) : QByteArray());
    if (!accepted)
        QVERIFY(reply.refusal.fault != ReplyFault::None);
}

// The peer stays silent twice and answers the third request, so the read succeeds after two
// retries, each reported through the callback.
void TestSerialLink::readRegisters2TriesThreeTimes()
{
    openLink();
    int asked = 0;
    m_peer->respond = [&](const QByteArray &) {
        ++asked;
        return asked < 3 ? PtyPeer::Answer{} : PtyPeer::Answer{{readReply(2)}, 0};
    };
    int retries = 0;
    const auto countRetry = [&retries] { ++retries; };
    QVERIFY(m_link->readWithRetries(*m_run, 10001, 2, 60, countRetry).ok());
    QCOMPARE(asked, 3);
    QCOMPARE(retries, 2);
    // Starting at -10 keeps every later request below 3 and unanswered; three requests bring it to
    // -7, the same three attempts as above, before the read gives up as lost.
    asked = -10;
    const RegisterReply lost = m_link->readWithRetries(*m_run, 10001, 2, 60, countRetry);
    QVERIFY(!lost.ok());
    QCOMPARE(lost.refusal.fault, ReplyFault::Lost);
    QCOMPARE(asked, -7);
}

void TestSerialLink::tallyTellsWhatTheLineBrought_data()
{
    // One reply per exchange of a run (empty: none came).
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<int>("taken");
    QTest::addColumn<bool>("nothingHeard");
    QTest::addColumn<bool>("onlyGarbled");
    QTest::addColumn<QList<int>>("otherAddresses");
    const QByteArray good = readReply(8);
    const QByteArray none;
    QByteArray badCrc = good;
    badCrc[19] = char(badCrc[19] ^ 1);
    // good with only its first byte, the slave address, replaced and a CRC made for it, so it is a
    // well-formed frame from another slave.
    const auto from = [&](const char *address) {
        return withCrc(QByteArray::fromHex(address) + good.mid(1, 18));
    };
    QTest::newRow("silent") << QList<QByteArray>{none, none, none} << 0 << true << false << QList<int>{};
    QTest::newRow("answered once") << QList<QByteArray>{none, good, none} << 1 << false << false
                                   << QList<int>{};
    // Other addresses are listed once each, in ascending order: 03 twice gives {3}, and 07 then 03
    // gives {3, 7}.
    QTest::newRow("another slave") << QList<QByteArray>{from("03"), none, from("03")} << 0 << false << false
                                   << QList<int>{3};
    QTest::newRow("two other slaves") << QList<QByteArray>{from("07"), from("03")} << 0 << false << false
                                      << QList<int>{3, 7};
    // A spoilt frame names no address, whatever its first byte.
    QByteArray spoiltFromOther = from("03");
    // Its CRC low byte flipped, so address 03 is not reported.
    spoiltFromOther[19] = char(spoiltFromOther[19] ^ 1);
    // A bad CRC, a 7-byte fragment and the spoilt frame, with one silence among them: nothing is
    // taken, something was heard, and no address is named.
    QTest::newRow("garbled") << QList<QByteArray>{badCrc, good.left(7), spoiltFromOther, none} << 0 << false
                             << true << QList<int>{};
    // One good reply after a garbled one clears onlyGarbled.
    QTest::newRow("garbled, then taken") << QList<QByteArray>{badCrc, good} << 1 << false << false
                                         << QList<int>{};
    // An exception 06 reply from the right slave counts as neither silence, garbling nor another
    // address.
    QTest::newRow("busy logger") << QList<QByteArray>{withCrc(QByteArray::fromHex("018306")), none} << 0
                                 << false << false << QList<int>{};
}

void TestSerialLink::tallyTellsWhatTheLineBrought()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(int, taken);
    QFETCH(bool, nothingHeard);
    QFETCH(bool, onlyGarbled);
    QFETCH(QList<int>, otherAddresses);
    // No pause after the busy-logger row's exception reply, so every row takes only as long as its
    // 80 ms timeouts.
    m_run->durations().exceptionPause = 0;
    openLink();
    int asked = 0;
    m_peer->respond = [&](const QByteArray &) {
        // value() gives an empty reply once the list runs out, so any extra request goes
        // unanswered.
        const QByteArray reply = replies.value(asked++);
        return reply.isEmpty() ? PtyPeer::Answer{} : PtyPeer::Answer{{reply}, 0};
    };
    // One read per listed reply, each with an 80 ms timeout, so silent rows fail quickly.
    for (int i = 0; i < replies.size(); ++i)
        m_link->ReadRegisters(*m_run, 1, 10006, 8, 3, 80);
    const ReplyFaultTally &tally = m_link->replyFaults();
    QCOMPARE(tally.taken(), taken);
    QCOMPARE(tally.nothingHeard(), nothingHeard);
    QCOMPARE(tally.onlyGarbled(), onlyGarbled);
    QList<int> others;
    for (const quint8 address : tally.otherAddresses())
        others << address;
    QCOMPARE(others, otherAddresses);
    // Clearing resets the count taken, the silence flag and the list of other addresses.
    m_link->clearReplyFaults();
    QCOMPARE(m_link->replyFaults().taken(), 0);
    QVERIFY(!m_link->replyFaults().nothingHeard());
    QVERIFY(m_link->replyFaults().otherAddresses().isEmpty());
}

// A timeout of zero or below fails the read at once without running the event loop: the zero-delay
// timer does not fire and nothing is received.
void TestSerialLink::zeroTimeoutProcessesNoEvents()
{
    openLink();
    m_peer->respond = [](const QByteArray &) { return PtyPeer::Answer{{readReply(2)}, 0}; };
    for (const int timeout : {0, -5}) {
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        QVERIFY(!m_link->ReadRegisters(*m_run, 1, 10001, 2, 3, timeout).ok());
        QVERIFY(m_link->ReceiveBuffer().isEmpty());
        QVERIFY(!ran);
        // The timer holds this pass's ran by reference, so it has to fire here, before that
        // variable goes out of scope.
        QCoreApplication::processEvents();
    }
}

// No answers come, and a stop requested after 50 ms must end the 5000 ms wait, so the whole read
// with its retries ends well under 2 s.
void TestSerialLink::stopEndsTheWait()
{
    openLink();
    QTimer::singleShot(50, [this] { m_run->requestStop(); });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!m_link->readWithRetries(*m_run, 1, 9, 5000).ok());
    QVERIFY(clock.elapsed() < 2000);
    // The remaining attempts are still sent, each ending at once.
    QTRY_COMPARE(m_peer->requests.size(), 3);
}

void TestSerialLink::exceptionReplyPauses()
{
    openLink();
    m_peer->respond = [](const QByteArray &) {
        return PtyPeer::Answer{{withCrc(QByteArray::fromHex("018306"))}, 0};
    };
    QElapsedTimer clock;
    clock.start();
    // A refused reply with exception code 6 is reported as busy, and the host is shown the
    // scanning caption once.
    const RegisterReply reply = m_link->ReadRegisters(*m_run, 1, 10006, 8, 3, 100);
    QVERIFY(!reply.ok());
    QVERIFY(reply.busy);
    QCOMPARE(reply.refusal.fault, ReplyFault::Exception);
    QCOMPARE(reply.refusal.exceptionCode, quint8(6));
    // The full reply time (5 bytes never reach 21) and then the pause.
    QVERIFY2(clock.elapsed() >= 100 + 150, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_host->countCaption(QStringLiteral("Wait while scanning memory...")), 1);
}

void TestSerialLink::vanishedDeviceEndsTheWait_data()
{
    QTest::addColumn<bool>("exceptionFirst");
    QTest::newRow("waiting for the reply") << false;
    QTest::newRow("pausing after an exception reply") << true;
}

// The peer hangs up 50 ms after the first request, having sent either nothing or an exception
// reply. With a 20 s reply timeout and a 20 s exception pause, a read that ends under 10 s shows
// that the hang-up itself ends the wait, in both phases.
void TestSerialLink::vanishedDeviceEndsTheWait()
{
    QFETCH(bool, exceptionFirst);
    openLink();
    m_run->durations().exceptionPause = 20000;
    m_peer->respond = [&](const QByteArray &) {
        QTimer::singleShot(50, [this] { m_peer->hangUp(); });
        PtyPeer::Answer answer;
        if (exceptionFirst)
            answer.pieces = {withCrc(QByteArray::fromHex("018306"))};
        return answer;
    };
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!m_link->readWithRetries(*m_run, 10006, 8, 20000).ok());
    const qint64 ms = clock.elapsed();
    qInfo("the read ended %lld ms after it began", ms);
    QVERIFY2(ms < 10000, qPrintable(QString::number(ms))); // 20 s per wait is the fault
    // The link marks the device lost and logs the loss exactly once.
    QVERIFY(m_link->deviceLost());
    QCOMPARE(m_peer->requests.size(), 1); // no retry is sent into a line that is gone
    // QTRY gives the line time to close, since it need not have closed by the time the read
    // returned.
    QTRY_VERIFY(!m_link->lineIsOpen());
    QVERIFY(!m_link->PortOpen());
    QCOMPARE(m_host->lines.filter(QStringLiteral("Serial device lost: ") + m_peer->slavePath()).size(), 1);

    // A port that opens again is a live line once more.
    PtyPeer next;
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), next.slavePath());
    m_link->SetComPort(ReadLineSettings());
    QVERIFY2(m_link->openLine(), qPrintable(m_link->errorText()));
    QVERIFY(!m_link->deviceLost());
}

// With the system-lines switch off, a good read logs nothing. With it on, each read logs a SEND
// and a RECEIVE line, so a good read and an unanswered 30 ms read give four lines, and the
// unanswered read's RECEIVE line ends in blanks with no bytes.
void TestSerialLink::detailLinesOnlyWithTheSwitch()
{
    openLink();
    m_peer->respond = [](const QByteArray &) { return PtyPeer::Answer{{readReply(2)}, 0}; };
    QVERIFY(m_link->ReadRegisters(*m_run, 1, 10001, 2, 3, 300).ok());
    QVERIFY(m_host->lines.isEmpty());
    m_host->log.setShowSystem(true);
    QVERIFY(m_link->ReadRegisters(*m_run, 1, 10001, 2, 3, 300).ok());
    m_peer->respond = nullptr;
    QVERIFY(!m_link->ReadRegisters(*m_run, 1, 10001, 2, 3, 30).ok());
    QCOMPARE(m_host->lines.size(), 4);
    // Each byte appears as two hex digits and a space; 27 10 is register 10001 less one.
    QVERIFY(m_host->hasLine(QStringLiteral("SEND"), QStringLiteral("01 03 27 10 00 02 CF 7A ")));
    QVERIFY(m_host->hasLine(QStringLiteral("RECEIVE"), Ascii2Hex(readReply(2))));
    QVERIFY(m_host->lines.last().endsWith(QStringLiteral("RECEIVE           ")));
}

void TestSerialLink::writes_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<QByteArray>("expectedFrame");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    // Function 6 writes value 1 to 10005, sent as 0x2714, and its reply echoes the request.
    // Function 16 writes two registers from 10006 (0x2715) with a byte count of 4, and its
    // acknowledgement repeats slave, function, address and count.
    const QByteArray single = withCrc(QByteArray::fromHex("010627140001"));
    // For this frame to match, LongtoByteArray(1) has to come out as 00 01 00 00.
    const QByteArray multiple = withCrc(QByteArray::fromHex("0110271500020400010000"));
    const QByteArray multipleReply = withCrc(QByteArray::fromHex("011027150002"));
    QTest::newRow("6 echoed") << 6 << single << single << true;
    QTest::newRow("16 acknowledged") << 16 << multiple << multipleReply << true;
    QTest::newRow("16 exception") << 16 << multiple << withCrc(QByteArray::fromHex("019002")) << false;
    // In both eight-byte replies, bytes 6 and 7 are the CRC, low then high.
    for (const int at : {6, 7}) {
        const char *const byte = at == 6 ? "low" : "high";
        QByteArray badEcho = single, badAck = multipleReply;
        badEcho[at] = char(badEcho[at] ^ 1);
        badAck[at] = char(badAck[at] ^ 1);
        QTest::addRow("6 echo with bad CRC %s byte", byte) << 6 << single << badEcho << false;
        QTest::addRow("16 acknowledgement with bad CRC %s byte", byte) << 16 << multiple << badAck << false;
    }
    QTest::newRow("6 no reply") << 6 << single << QByteArray() << false;
    // Function 5 is refused before anything is written to the line.
    QTest::newRow("5 never sent") << 5 << QByteArray() << QByteArray() << false;
}

void TestSerialLink::writes()
{
    QFETCH(int, function);
    QFETCH(QByteArray, expectedFrame);
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    openLink();
    // The peer cuts requests at a fixed length, so it is set to the expected frame: 8 bytes for
    // function 6 and 13 for function 16. For the row that must send nothing it is 1, so even a
    // single stray byte would be recorded.
    m_peer->requestLength = qMax(1, int(expectedFrame.size()));
    m_peer->respond = [&](const QByteArray &) {
        return reply.isEmpty() ? PtyPeer::Answer{} : PtyPeer::Answer{{reply}, 0};
    };
    // Two bytes for the one register function 6 writes, four for the two registers of function 16.
    const QByteArray registers = function == 6 ? InttoByteArray(1) : LongtoByteArray(1);
    QCOMPARE(
        m_link->WriteRegisters(*m_run, 1, function == 6 ? 10005 : 10006, quint8(function), registers, 100),
        ok);
    if (expectedFrame.isEmpty()) {
        // Gives any bytes that were written time to reach the peer before checking that none came.
        QTest::qWait(50);
        QVERIFY(m_peer->requests.isEmpty());
    } else {
        QCOMPARE(m_peer->requests.value(0), expectedFrame);
    }
}

void TestSerialLink::silenceBeforeEveryRequest_data()
{
    QTest::addColumn<QString>("baud");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("minimumUs");
    // Three and a half characters of 10 bits (8N1), fixed 1.75 ms above 19200 baud.
    QTest::newRow("9600, after a reply") << "9600" << true << 3645;
    QTest::newRow("19200, after a reply") << "19200" << true << 1822;
    QTest::newRow("38400, after a reply") << "38400" << true << 1750;
    QTest::newRow("115200, after a reply") << "115200" << true << 1750;
    // Measured from the end of the request itself: nothing came back.
    QTest::newRow("9600, after a request left unanswered") << "9600" << false << 3645;
}

// Four reads give three measured silences, because the peer records one only for a request that
// follows earlier bytes on the line. Unanswered reads use a 1 ms timeout, so the next request
// follows soon after the previous one and must still keep the silence.
void TestSerialLink::silenceBeforeEveryRequest()
{
    QFETCH(QString, baud);
    QFETCH(bool, answered);
    QFETCH(int, minimumUs);
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("baudrate"), baud);
    openLink();
    m_peer->respond = [&](const QByteArray &) {
        return answered ? PtyPeer::Answer{{readReply(2)}, 0} : PtyPeer::Answer{};
    };
    for (int i = 0; i < 4; ++i)
        QCOMPARE(m_link->ReadRegisters(*m_run, 1, 10001, 2, 3, answered ? 300 : 1).ok(), answered);
    // Requests reach the peer through its notifier in the event loop, so the test waits for their
    // count.
    QTRY_COMPARE(m_peer->requests.size(), 4);
    QCOMPARE(m_peer->silencesNs.size(), 3);
    for (const qint64 ns : std::as_const(m_peer->silencesNs))
        QVERIFY2(ns >= qint64(minimumUs) * 1000,
                 qPrintable(QStringLiteral("%1 us of silence").arg(ns / 1000)));
}

QTEST_GUILESS_MAIN(TestSerialLink)
#include "test_serial_link.moc"
