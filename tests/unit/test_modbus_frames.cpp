/*
 * Checks the Modbus RTU framing helpers. Read and write requests are built and compared byte for
 * byte with expected frames. Replies are judged field by field into a ReplyFault verdict. Register
 * blocks are unpacked into strings, 32-bit integers and floats, and packed back. Expected replies
 * are either fixed hex or come from withCrc, which seals a hand-built body with a valid CRC so
 * that only the field under test is wrong.
 */
#include "link/ModbusFrame.h"
#include "link/Registers.h"
#include "link/ReplyFault.h"

#include <QtTest>
#include <limits>

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}
// A reply with its CRC computed here, so tests can corrupt one field at a time.
QByteArray withCrc(QByteArray body)
{
    // The two placeholder bytes go on first because CRC is handed a whole frame with its CRC
    // slots, as the last check of readRequests also shows; the result is then stored low byte
    // first.
    body.append(2, '\0');
    const quint16 crc = CRC(body);
    body[body.size() - 2] = char(crc & 0xFF);
    body[body.size() - 1] = char(crc >> 8);
    return body;
}
} // namespace

class TestModbusFrames : public QObject
{
    Q_OBJECT

private slots:
    void readRequests_data();
    void readRequests();
    void writeRequests_data();
    void writeRequests();
    void writeFunctionByBlock_data();
    void writeFunctionByBlock();
    void readReplyVerdicts_data();
    void readReplyVerdicts();
    void rejectedReplyGivesNoRegisters();
    void writeReplies_data();
    void writeReplies();
    void exceptionReply();
    void strings_data();
    void strings();
    void longsAndFloats_data();
    void longsAndFloats();
    void registerBlocksOfValues();
    void bitsAndHex();
};

void TestModbusFrames::readRequests_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("frame");
    // The register goes out one below its number, followed by the count: register 1 is sent as
    // 0000, and register 10006 as 2715 (10005).
    QTest::newRow("device name") << 1 << 1 << 9
                                 << hex("010300000009"
                                        "85CC");
    QTest::newRow("record") << 1 << 10006 << 8
                            << hex("010327150008"
                                   "5F7C");
    // The test's own quint8 cast keeps only the low 8 bits, so 0x101 becomes slave 1 and the frame
    // equals the device-name row.
    QTest::newRow("low 8 bits of address") << 0x101 << 1 << 9
                                           << hex("010300000009"
                                                  "85CC");
    // 65536 goes out as ffff, the highest value a 16-bit register field can carry.
    QTest::newRow("register 65536") << 247 << 65536 << 1
                                    << hex("f703ffff0001"
                                           "90b8");
}

void TestModbusFrames::readRequests()
{
    QFETCH(int, address);
    QFETCH(int, reg);
    QFETCH(int, count);
    QFETCH(QByteArray, frame);
    const QByteArray built = BuildReadRequest(quint8(address), reg, count, 3);
    QCOMPARE(built.toHex(), frame.toHex());
    // Every read request is eight bytes: slave, function, register, count and CRC. The CRC in
    // bytes 6 and 7 is low byte first.
    QCOMPARE(built.size(), 8);
    QCOMPARE(CRC(built), quint16(quint8(built[6]) | quint8(built[7]) << 8));
}

void TestModbusFrames::writeRequests_data()
{
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("function");
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<QByteArray>("frame");
    // Function 6 sends only the register and the two data bytes, so a count such as the 9 of the
    // next row leaves the frame unchanged.
    QTest::newRow("single") << 10005 << 1 << 6 << hex("0001")
                            << hex("010627140001"
                                   "02ba");
    QTest::newRow("single ignores count") << 10005 << 9 << 6 << hex("0001")
                                          << hex("010627140001"
                                                 "02ba");
    // Function 16 puts the count (0002) and a byte count (04) before the data.
    QTest::newRow("multiple") << 10006 << 2 << 16 << hex("12340000")
                              << hex("0110271500020412340000"
                                     "c9db");
    // Function 5, neither a single nor a multiple write, yields an empty frame.
    QTest::newRow("other function") << 10006 << 2 << 5 << hex("12340000") << QByteArray();
}

void TestModbusFrames::writeRequests()
{
    QFETCH(int, reg);
    QFETCH(int, count);
    QFETCH(int, function);
    QFETCH(QByteArray, buffer);
    QFETCH(QByteArray, frame);
    const QByteArray built = BuildWriteRequest(1, reg, count, quint8(function), buffer);
    QCOMPARE(built.toHex(), frame.toHex());
}

// A logger of its own line and one on a shared bus are written by the same function.
void TestModbusFrames::writeFunctionByBlock_data()
{
    QTest::addColumn<QByteArray>("registers");
    QTest::addColumn<int>("function");
    QTest::newRow("nothing") << QByteArray() << int(Modbus::WriteSingleRegister);
    QTest::newRow("one register") << hex("0001") << int(Modbus::WriteSingleRegister);
    // Anything longer than one register, even half a register more, takes the multiple-register
    // function; an empty block still gets the single one.
    QTest::newRow("a register and a half") << hex("000100") << int(Modbus::WriteMultipleRegisters);
    QTest::newRow("two registers") << hex("00010002") << int(Modbus::WriteMultipleRegisters);
}

void TestModbusFrames::writeFunctionByBlock()
{
    QFETCH(QByteArray, registers);
    QFETCH(int, function);
    QCOMPARE(int(WriteFunctionFor(registers)), function);
}

void TestModbusFrames::readReplyVerdicts_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("verdict");
    // Nine bytes: slave 1, function 3, byte count 4, two registers and the CRC, matching the 1, 3,
    // 2 given to JudgeReadReply below.
    const QByteArray good = hex("010304"
                                "00010000"
                                "abf3");
    QTest::newRow("good") << good << int(ReplyFault::None);
    // No bytes at all counts as a lost reply, one to eight bytes are short, and ten are long.
    QTest::newRow("empty") << QByteArray() << int(ReplyFault::Lost);
    QTest::newRow("one byte") << hex("01") << int(ReplyFault::Short);
    QTest::newRow("short") << good.left(8) << int(ReplyFault::Short);
    QTest::newRow("one extra byte") << good + '\0' << int(ReplyFault::Long);
    // Either CRC byte alone spoils the reply.
    for (const int at : {7, 8}) {
        QByteArray badCrc = good;
        // Index 7 is the CRC's low byte and index 8 its high byte.
        badCrc[at] = char(badCrc[at] ^ 0x01);
        QTest::addRow("bad CRC %s byte", at == 7 ? "low" : "high") << badCrc << int(ReplyFault::BadCrc);
    }
    QByteArray flipped = good;
    // A bit flipped in the data rather than the CRC must be caught by the CRC check as well.
    flipped[4] = char(flipped[4] ^ 0x40);
    QTest::newRow("flipped data bit") << flipped << int(ReplyFault::BadCrc);
    // withCrc keeps the CRC valid, so the one changed field alone decides the verdict.
    QTest::newRow("other slave") << withCrc(hex("020304"
                                                "00010000"))
                                 << int(ReplyFault::WrongAddress);
    QTest::newRow("other function") << withCrc(hex("010404"
                                                   "00010000"))
                                    << int(ReplyFault::WrongFunction);
    QTest::newRow("wrong byte count") << withCrc(hex("010305"
                                                     "00010000"))
                                      << int(ReplyFault::WrongByteCount);
}

void TestModbusFrames::readReplyVerdicts()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, verdict);
    QCOMPARE(int(JudgeReadReply(reply, 1, 3, 2).fault), verdict);
}

void TestModbusFrames::rejectedReplyGivesNoRegisters()
{
    // AcceptReadReply gives register bytes only on a clean verdict. A reply from slave 2 gives
    // nothing, a good reply gives its four data bytes without header or CRC, and a two-byte
    // fragment gives nothing.
    QCOMPARE(AcceptReadReply(withCrc(hex("020304"
                                         "00010000")),
                             1, 3, 2),
             std::nullopt);
    QCOMPARE(AcceptReadReply(withCrc(hex("010304"
                                         "00010000")),
                             1, 3, 2),
             std::optional<QByteArray>(hex("00010000")));
    QCOMPARE(AcceptReadReply(hex("0183"), 1, 3, 2), std::nullopt);
}

void TestModbusFrames::writeReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    const QByteArray echo = hex("010627140001"
                                "02ba");
    QTest::newRow("echo") << echo << true;
    // The answer to a multiple-register write is accepted too, even though WriteSingleRegister is
    // passed.
    QTest::newRow("write-multiple answer") << hex("011027150002"
                                                  "5ab8")
                                           << true;
    for (const int at : {6, 7}) {
        QByteArray bad = echo;
        bad[at] = char(bad[at] ^ 0x01);
        QTest::addRow("bad CRC %s byte", at == 6 ? "low" : "high") << bad << false;
    }
    // A well-formed exception reply with function 0x86 is still a failed write.
    QTest::newRow("exception") << withCrc(hex("018602")) << false;
    QTest::newRow("nine bytes") << echo + 'x' << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestModbusFrames::writeReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QCOMPARE(JudgeWriteReply(reply, Modbus::WriteSingleRegister).fault == ReplyFault::None, ok);
}

void TestModbusFrames::exceptionReply()
{
    // A CRC-sealed reply with function 0x83 is an exception; one byte or none is too short to
    // tell.
    QVERIFY(IsReadException(withCrc(hex("018302"))));
    QVERIFY(!IsReadException(hex("01")));
    QVERIFY(!IsReadException(QByteArray()));
    // The verdict is Exception even though a count of 8 is expected, so the short exception frame
    // is not judged as short.
    QCOMPARE(int(JudgeReadReply(withCrc(hex("018302")), 1, 3, 8).fault), int(ReplyFault::Exception));
}

void TestModbusFrames::strings_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("text");
    // Each register holds its two characters low byte first, so pairs are swapped before NULs and
    // blanks are dropped.
    QTest::newRow("low byte first, NUL dropped") << hex("424144430045") << 0 << 6 << "ABCDE";
    QTest::newRow("blanks and NULs only") << hex("2020000020200000") << 0 << 8 << "";
    // Swapping the pairs of "EVLG O1 " gives "VEGLO  1", and dropping the blanks leaves "VEGLO1".
    QTest::newRow("blanks between words dropped") << QByteArray("EVLG O1 ") << 0 << 8 << "VEGLO1";
    // Only characters from 0x22 through 0x7C are kept, so of these eight bytes just the two at the
    // ends of that range remain.
    QTest::newRow("range 0x22..0x7C") << hex("2122"
                                             "7c7d"
                                             "7e80"
                                             "ff09")
                                      << 0 << 8 << "\"|";
    // The length cuts the result: 16 of the 18 bytes give 16 characters.
    QTest::newRow("16 of 18 bytes") << QByteArray("BADCFEHGJILKNMPORQ") << 0 << 16 << "ABCDEFGHIJKLMNOP";
    // A length of 1 still reads the whole register, giving both of its characters.
    QTest::newRow("odd length takes whole register") << QByteArray("BA") << 0 << 1 << "AB";
    // A range reaching outside the buffer reads only the part that lies inside it.
    QTest::newRow("beyond the buffer") << QByteArray("BA") << 0 << 18 << "AB";
    QTest::newRow("negative start") << QByteArray("BA") << -4 << 8 << "AB";
}

void TestModbusFrames::strings()
{
    QFETCH(QByteArray, buffer);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, text);
    QCOMPARE(ByteArrayToString(buffer, start, length), text);
}

void TestModbusFrames::longsAndFloats_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("offset");
    QTest::addColumn<qint32>("asLong");
    QTest::addColumn<double>("asFloat");
    // The first register is the low word, and each register is big-endian: 0001 0000 reads as 1
    // and 0000 0001 as 65536. As floats, these bit patterns are the smallest denormal and 65536
    // times it.
    QTest::newRow("one") << hex("00010000") << 0 << 1 << double(std::numeric_limits<float>::denorm_min());
    QTest::newRow("65536") << hex("00000001") << 0 << 65536
                           << double(std::numeric_limits<float>::denorm_min()) * 65536;
    // All bits set give -1 as an integer and NaN as a float. NaN never equals itself, so that row
    // is checked with qIsNaN.
    QTest::newRow("minus one") << hex("ffffffff") << 0 << -1 << qQNaN();
    // With its words swapped, 00003f80 is the pattern 0x3F800000: 1065353216 as an integer and 1.0
    // as a float.
    QTest::newRow("float 1.0") << hex("00003f80") << 0 << 1065353216 << 1.0;
    // The offset counts bytes, so 12 reads the last four of these sixteen.
    QTest::newRow("float 10.0 at 12") << hex("000500000318"
                                             "0c1f173b3b08"
                                             "00004120")
                                      << 12 << 1092616192 << 10.0;
    // With only one register present, the missing high word reads as zero and the value is 1.
    QTest::newRow("past the end") << hex("0001") << 0 << 1
                                  << double(std::numeric_limits<float>::denorm_min());
    // A negative offset reads nothing and yields zero for both the integer and the float.
    QTest::newRow("negative offset") << hex("0001") << -10 << 0 << 0.0;
}

void TestModbusFrames::longsAndFloats()
{
    QFETCH(QByteArray, buffer);
    QFETCH(int, offset);
    QFETCH(qint32, asLong);
    QFETCH(double, asFloat);
    QCOMPARE(Int32FromRegisterPair(buffer, offset), asLong);
    const double f = ByteArrayToFloat(buffer, offset);
    // Floats must lie within a relative 1e-5 of the expected value, which demands an exact match
    // for the zero row.
    if (qIsNaN(asFloat))
        QVERIFY(qIsNaN(f));
    else
        QVERIFY(qAbs(f - asFloat) <= qAbs(asFloat) * 1e-5);
}

void TestModbusFrames::registerBlocksOfValues()
{
    // The low word comes first: 10000 is 0x2710, so the block is 2710 followed by 0000.
    QCOMPARE(LongtoByteArray(10000).toHex(), QByteArray("27100000"));
    QCOMPARE(Int32FromRegisterPair(LongtoByteArray(10000), 0), 10000);
    // Round-trips through both ends of the qint32 range and across the 16-bit word boundary.
    for (const qint32 v : {0, 1, -1, 65535, 65536, 2147483647, -2147483647 - 1, 123456789}) {
        const QByteArray block = LongtoByteArray(v);
        QCOMPARE(block.size(), 4);
        QCOMPARE(Int32FromRegisterPair(block, 0), v);
    }
    // InttoByteArray gives a single register, high byte first.
    QCOMPARE(InttoByteArray(1).toHex(), QByteArray("0001"));
    QCOMPARE(InttoByteArray(0xABCD).toHex(), QByteArray("abcd"));
}

void TestModbusFrames::bitsAndHex()
{
    QVERIFY(GetBit(0x08, 3));
    QVERIFY(!GetBit(0x07, 3));
    QVERIFY(GetBit(0x8000, 15));
    // Bit 16 lies beyond a 16-bit register, so it reads as clear even in 0xFFFF.
    QVERIFY(!GetBit(0xFFFF, 16));
    // Each byte becomes two upper-case hex digits followed by a blank, the last blank included; an
    // empty array gives an empty string.
    QCOMPARE(Ascii2Hex(hex("010300000009"
                           "85CC")),
             QString("01 03 00 00 00 09 85 CC "));
    QCOMPARE(Ascii2Hex(QByteArray()), QString());
}

QTEST_GUILESS_MAIN(TestModbusFrames)
#include "test_modbus_frames.moc"
