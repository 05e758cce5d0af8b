/*
 * Checks the reason text given for each way a Modbus reply can be refused, and the summary a
 * ReplyFaultTally builds from such judgements. Replies are built from hex bodies with a CRC
 * appended and judged by JudgeReadReply or JudgeWriteReply. The reason is compared through
 * ReplyFaultText, where an empty reason means the reply was taken. For reads, the same reply also
 * goes through AcceptReadReply, whose result must agree with the judgement.
 */
#include "link/ModbusFrame.h"
#include "link/Registers.h"
#include "link/ReplyFault.h"

#include <QtTest>

namespace {

// Appends two placeholder bytes so that CRC is given a frame of its final length, then stores the
// CRC low byte first, in the order a Modbus RTU frame carries it.
QByteArray withCrc(const char *hexBody)
{
    QByteArray frame = QByteArray::fromHex(hexBody) + QByteArray(2, '\0');
    const quint16 crc = CRC(frame);
    frame[frame.size() - 2] = char(crc & 0xFF);
    frame[frame.size() - 1] = char(crc >> 8);
    return frame;
}

} // namespace

// The reason a refused reply is given in the detail log and the summary.
class TestReplyFault : public QObject
{
    Q_OBJECT

private slots:
    void replyReasons_data();
    void replyReasons();
    void summaryByReason();
};

void TestReplyFault::replyReasons_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("reason"); // empty: taken
    const int read = Modbus::ReadHoldingRegisters;
    const int single = Modbus::WriteSingleRegister;
    const int multiple = Modbus::WriteMultipleRegisters;
    // Slave 1, function 3, byte count 4 and two registers, 0x0001 and 0x000A: the nine-byte read
    // reply that matches the slave 1 and count 2 that replyReasons asks for.
    const QByteArray good = withCrc("0103040001000A");
    QByteArray lowCrcByte = withCrc("011027150002");
    // Byte 6 of this eight-byte write acknowledgement is the CRC's low byte, so flipping its
    // lowest bit spoils only the check.
    lowCrcByte[6] = char(lowCrcByte[6] ^ 0x01);
    // The names of the Modbus exception codes as the protocol gives them.
    const struct
    {
        const char *code;
        const char *reason;
    } exceptions[] = {{"01", "exception 01 ILLEGAL FUNCTION"},
                      {"02", "exception 02 ILLEGAL DATA ADDRESS"},
                      {"03", "exception 03 ILLEGAL DATA VALUE"},
                      {"04", "exception 04 SERVER DEVICE FAILURE"},
                      {"05", "exception 05 ACKNOWLEDGE"},
                      {"06", "exception 06 SERVER DEVICE BUSY"},
                      {"08", "exception 08 MEMORY PARITY ERROR"},
                      {"0A", "exception 0A GATEWAY PATH UNAVAILABLE"},
                      {"0B", "exception 0B GATEWAY TARGET DEVICE FAILED TO RESPOND"},
                      {"07", "exception 07"},
                      {"FF", "exception FF"}};
    // Each exception reply carries function 0x83, the read function with its high bit set,
    // followed by one code; codes 07 and FF have no name in the table, so their reason gives the
    // code alone.
    for (const auto &e : exceptions)
        QTest::addRow("read exception %s", e.code)
            << read << withCrc(QByteArray("0183").append(e.code).constData())
            << QString::fromLatin1(e.reason);
    QTest::newRow("write 16 exception")
        << multiple << withCrc("019002") << "exception 02 ILLEGAL DATA ADDRESS";
    QTest::newRow("write 6 exception") << single << withCrc("018604") << "exception 04 SERVER DEVICE FAILURE";
    QTest::newRow("read taken") << read << good << QString();
    QTest::newRow("read nothing") << read << QByteArray() << "no reply";
    // Six of the nine bytes.
    QTest::newRow("read short") << read << good.left(6) << "short reply";
    QTest::newRow("read too long") << read << good + '\0' << "too long reply";
    // The body's last data byte is 0B instead of 0A but the CRC is good's, so length and header
    // are right and only the check fails.
    QTest::newRow("read bad CRC") << read << withCrc("0103040001000B").left(7) + good.right(2) << "bad CRC";
    QTest::newRow("read other slave") << read << withCrc("0203040001000A") << "wrong slave address";
    QTest::newRow("read other function") << read << withCrc("0104040001000A") << "wrong function";
    // The byte count says 6 while the frame still carries 4 data bytes, the size of the two
    // registers asked for.
    QTest::newRow("read byte count") << read << withCrc("0103060001000A") << "wrong byte count";
    QTest::newRow("write taken") << multiple << withCrc("011027150002") << QString();
    QTest::newRow("write nothing") << single << QByteArray() << "no reply";
    QTest::newRow("write short") << single << withCrc("010627140001").left(5) << "short reply";
    QTest::newRow("write too long") << single << withCrc("010627140001") + '\0' << "too long reply";
    QTest::newRow("write low CRC byte") << multiple << lowCrcByte << "bad CRC";
}

void TestReplyFault::replyReasons()
{
    QFETCH(int, function);
    QFETCH(QByteArray, reply);
    QFETCH(QString, reason);
    const bool isRead = function == Modbus::ReadHoldingRegisters;
    // Write replies are judged by their function alone; reads also pass 1 and 2, the slave address
    // and register count the read rows are built for.
    const ReplyJudgement judgement =
        isRead ? JudgeReadReply(reply, 1, quint8(function), 2) : JudgeWriteReply(reply, quint8(function));
    QCOMPARE(ReplyFaultText(judgement), reason);
    // The reason never contradicts the taking of the registers.
    if (isRead)
        QCOMPARE(AcceptReadReply(reply, 1, quint8(function), 2).has_value(),
                 judgement.fault == ReplyFault::None);
}

void TestReplyFault::summaryByReason()
{
    ReplyFaultTally tally;
    QCOMPARE(tally.summary(), QString());
    // A default judgement stands for a taken reply.
    tally.add({});
    QVERIFY(tally.isEmpty()); // a taken reply is no fault
    tally.add({ReplyFault::Lost, 0});
    // With lost replies alone, the summary opens with them.
    QCOMPARE(tally.summary(), QStringLiteral("Lost replies: 1"));
    for (const ReplyJudgement &j :
         {ReplyJudgement{ReplyFault::Exception, 6}, ReplyJudgement{ReplyFault::BadCrc, 0},
          ReplyJudgement{ReplyFault::Lost, 0}, ReplyJudgement{ReplyFault::BadCrc, 0},
          ReplyJudgement{ReplyFault::Exception, 2}})
        tally.add(j);
    // Refused reasons are listed in their own order, not the order added: bad CRC first, then
    // exception 02 before 06. The lost count (1 from before plus 1 here) comes last, after a
    // semicolon.
    QCOMPARE(tally.summary(),
             QStringLiteral("Refused replies: bad CRC 2, exception 02 ILLEGAL DATA ADDRESS 1, "
                            "exception 06 SERVER DEVICE BUSY 1; lost replies: 2"));
    tally.clear();
    QVERIFY(tally.isEmpty());
}

QTEST_GUILESS_MAIN(TestReplyFault)
#include "test_reply_fault.moc"
