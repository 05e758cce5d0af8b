/*
 * Checks how 16-byte logger records and register maps are decoded, using Qt Test's data-driven
 * slots: each _data slot fills a table of rows, and its paired slot fetches one row at a time and
 * compares the results. registerMap and tagNameAddresses build a RegisterMap from a model string.
 * decode, rounding and roundingTiesToEven exercise LoggerRecord::fromRegisters and
 * RoundTo4Decimals. The two recordLine slots check the text RecordLine builds. The daylight-saving
 * slot changes the process's TZ and default locale, and a scope guard puts both back so later
 * slots see the old settings.
 */
#include "database/DateText.h"
#include "download/Download.h"
#include "download/LoggerRecord.h"
#include "download/RegisterMap.h"

#include <QtTest>

#include <cmath>
#include <ctime>
#include <cstring>
#include <limits>

namespace {

// The 4 value bytes of a float as the logger sends them: low word first, each word big-endian.
QByteArray floatBytes(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray b(4, '\0');
    // Example: bits 0xAABBCCDD come out as CC DD AA BB, that is the low word 0xCCDD first and then
    // the high word 0xAABB, each with its high byte first.
    b[0] = char((bits >> 8) & 0xFF);
    b[1] = char(bits & 0xFF);
    b[2] = char((bits >> 24) & 0xFF);
    b[3] = char((bits >> 16) & 0xFF);
    return b;
}

} // namespace

// Each row added in a _data slot runs the matching slot once with that row's columns.
class TestLoggerRecord : public QObject
{
    Q_OBJECT

private slots:
    void registerMap_data();
    void registerMap();
    void tagNameAddresses_data();
    void tagNameAddresses();

    void decode_data();
    void decode();
    void rounding_data();
    void rounding();
    void roundingTiesToEven();
    void recordLine();
    void recordLineInDaylightSavingGap();
};

// Only the exact string VR30 selects the 30-tag map. A different case or any other string gets the
// 110-tag map, as the lower-case and X rows show.
void TestLoggerRecord::registerMap_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("tags");
    QTest::addColumn<int>("serialRegister");
    QTest::newRow("VR30") << "VR30" << 30 << 5130;
    QTest::newRow("VR31") << "VR31" << 110 << 5249;
    QTest::newRow("lower case vr30 is a VR31") << "vr30" << 110 << 5249;
    QTest::newRow("anything else") << "X" << 110 << 5249;
}

// Tag numbers start at 1: both tag 0 and one past the last tag must give address 0.
void TestLoggerRecord::registerMap()
{
    QFETCH(QString, model);
    QFETCH(int, tags);
    QFETCH(int, serialRegister);
    const RegisterMap map(model);
    QCOMPARE(map.tagCount(), tags);
    QCOMPARE(map.serialNumberRegister(), serialRegister);
    QCOMPARE(map.tagNameAddress(0), 0);
    QCOMPARE(map.tagNameAddress(tags + 1), 0);
}

// The first ten tags of each model are listed one by one because their spacing is uneven (29, then
// 23, then 13 apart). Separate rows for tags 11, 12 and the last tag check further into each
// table.
void TestLoggerRecord::tagNameAddresses_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("address");
    const int vr30[10] = {211, 240, 269, 298, 327, 350, 373, 386, 399, 412};
    const int vr31[10] = {213, 242, 271, 300, 329, 352, 375, 388, 401, 414};
    for (int t = 1; t <= 10; ++t) {
        QTest::addRow("VR30 tag %d", t) << "VR30" << t << vr30[t - 1];
        QTest::addRow("VR31 tag %d", t) << "VR31" << t << vr31[t - 1];
    }
    QTest::newRow("VR30 tag 11") << "VR30" << 11 << 428;
    QTest::newRow("VR30 tag 12") << "VR30" << 12 << 455;
    QTest::newRow("VR30 tag 30") << "VR30" << 30 << 941;
    QTest::newRow("VR31 tag 11") << "VR31" << 11 << 430;
    QTest::newRow("VR31 tag 12") << "VR31" << 12 << 452;
    QTest::newRow("VR31 tag 110") << "VR31" << 110 << 2608;
}

// The name register is expected to sit one past the tag's name address, so every row checks both.
void TestLoggerRecord::tagNameAddresses()
{
    QFETCH(QString, model);
    QFETCH(int, tag);
    QFETCH(int, address);
    const RegisterMap map(model);
    QCOMPARE(map.tagNameAddress(tag), address);
    QCOMPARE(map.tagNameRegister(tag), address + 1);
}

// Each row is one 16-byte record, laid out as recordLineInDaylightSavingGap builds it: four
// address bytes, a PID byte, six date-time bytes, a flags byte and four value bytes.
void TestLoggerRecord::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("pid");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<int>("cloudStatus");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("corrupted");

    const QDateTime newYearsEve(QDate(2024, 12, 31), QTime(23, 59, 59));
    QTest::newRow("example") << QByteArray::fromHex("00050000"
                                                    "03180C1F173B3B08"
                                                    "00004120")
                             << 5 << 3 << newYearsEve << 0 << 10.0 << false;
    // Only the flags byte differs from the example row. These two flag values are expected to give
    // cloud status 1, where the example's flags give 0.
    QTest::newRow("flags 00: sent") << QByteArray::fromHex("00050000"
                                                           "03180C1F173B3B00"
                                                           "00004120")
                                    << 5 << 3 << newYearsEve << 1 << 10.0 << false;
    QTest::newRow("flags F7: sent") << QByteArray::fromHex("00050000"
                                                           "03180C1F173B3BF7"
                                                           "00004120")
                                    << 5 << 3 << newYearsEve << 1 << 10.0 << false;
    // The second word of the address carries its high half, so this row expects 65536 rather than
    // 1.
    QTest::newRow("address, high word")
        << QByteArray::fromHex("00000001"
                               "6E000101000000FF"
                               "00003F80")
        << 65536 << 110 << QDateTime(QDate(2000, 1, 1), QTime(0, 0)) << 0 << 1.0 << false;
    // All-ones address bytes must come back as -1, so the address has to be read as a signed
    // 32-bit number.
    QTest::newRow("negative address")
        << QByteArray::fromHex("FFFFFFFF"
                               "01FF0C1F173B3B08"
                               "00004120")
        << -1 << 1 << QDateTime(QDate(2255, 12, 31), QTime(23, 59, 59)) << 0 << 10.0 << false;
    QTest::newRow("29 Feb leap year")
        << QByteArray::fromHex("00000000"
                               "0118021D00000008"
                               "00004120")
        << 0 << 1 << QDateTime(QDate(2024, 2, 29), QTime(0, 0)) << 0 << 10.0 << false;
    // Every corrupted row has address 7 and PID 2. For these rows the decode slot skips the time,
    // cloud status and value comparisons.
    const auto corrupted = [](const char *name, const char *hex) {
        QTest::newRow(name) << QByteArray::fromHex(hex) << 7 << 2 << QDateTime() << 0 << 0.0 << true;
    };
    corrupted("month 0", "00070000"
                         "0218001F173B3B08"
                         "00004120");
    corrupted("month 13", "00070000"
                          "02180D0100000008"
                          "00004120");
    corrupted("day 0", "00070000"
                       "0218010000000008"
                       "00004120");
    corrupted("31 April", "00070000"
                          "0218041F00000008"
                          "00004120");
    corrupted("29 Feb non-leap", "00070000"
                                 "0219021D00000008"
                                 "00004120");
    corrupted("hour 24", "00070000"
                         "0218010118000008"
                         "00004120");
    corrupted("minute 60", "00070000"
                           "021801010C3C0008"
                           "00004120");
    corrupted("second 60", "00070000"
                           "021801010C003C08"
                           "00004120");
    corrupted("NaN", "00070000"
                     "0218010100000008"
                     "00007FC0");
    corrupted("infinity", "00070000"
                          "0218010100000008"
                          "00007F80");
    corrupted("too large", "00070000"
                           "0218010100000008"
                           "00007F00"); // 1.7e38: quotient beyond 2^63
    // A PID of zero marks the end of memory. Corrupted must stay false here even though the stamp
    // and value bytes would fail the checks above.
    QTest::newRow("end of memory whatever follows") << QByteArray::fromHex("00090000"
                                                                           "00FFFFFFFFFFFFFF"
                                                                           "00007FC0")
                                                    << 9 << 0 << QDateTime() << 0 << 0.0 << false;
}

void TestLoggerRecord::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, address);
    QFETCH(int, pid);
    QFETCH(QDateTime, time);
    QFETCH(int, cloudStatus);
    QFETCH(double, value);
    QFETCH(bool, corrupted);
    // A row whose hex is not exactly 16 bytes fails here, before any decoding.
    QCOMPARE(bytes.size(), 16);
    const LoggerRecord r = LoggerRecord::fromRegisters(bytes);
    QCOMPARE(r.memoryAddress, address);
    QCOMPARE(r.pid, pid);
    // endOfMemory must agree with a zero PID in every row.
    QCOMPARE(r.endOfMemory(), pid == 0);
    QCOMPARE(r.corrupted, corrupted);
    // Time, cloud status and value are compared only for records that are neither corrupted nor
    // the end of memory.
    if (!corrupted && pid != 0) {
        QCOMPARE(r.timeStamp, time);
        QCOMPARE(r.cloudStatus, cloudStatus);
        QCOMPARE(r.value, value);
    }
}

// Each float is expected rounded to four decimals. 123456.789f is stored as 123456.7890625, which
// is why the expected value ends in 7891.
void TestLoggerRecord::rounding_data()
{
    QTest::addColumn<float>("single");
    QTest::addColumn<double>("expected");
    QTest::newRow("1.23456") << 1.23456f << 1.2346;
    QTest::newRow("-1.23456") << -1.23456f << -1.2346;
    QTest::newRow("below half a step") << 0.0000499f << 0.0;
    QTest::newRow("tiny negative") << -0.00004f << 0.0;
    QTest::newRow("whole") << 12.0f << 12.0;
    QTest::newRow("12.5") << 12.5f << 12.5;
    QTest::newRow("quarter") << -0.25f << -0.25;
    QTest::newRow("large") << 123456.789f << 123456.7891;
}

// The fixed prefix is a valid record head, so only the value bytes vary and the record must not be
// marked corrupted.
void TestLoggerRecord::rounding()
{
    QFETCH(float, single);
    QFETCH(double, expected);
    const LoggerRecord r = LoggerRecord::fromRegisters(QByteArray::fromHex("00010000"
                                                                           "0118060100000008") +
                                                       floatBytes(single));
    QVERIFY(!r.corrupted);
    QCOMPARE(r.value, expected);
}

void TestLoggerRecord::roundingTiesToEven()
{
    // Half a step is the one tie a double can hold exactly: it goes to the even 0, not up.
    const double halfStep = 0.0001 / 2;
    // rounded starts at 1, so a call that left it untouched would fail the comparison with 0.0.
    double rounded = 1;
    QVERIFY(RoundTo4Decimals(halfStep, &rounded));
    QCOMPARE(rounded, 0.0);
    QVERIFY(RoundTo4Decimals(-halfStep, &rounded));
    QCOMPARE(rounded, 0.0);
    // The next double above half a step is no longer a tie, so it rounds up to one full step.
    QVERIFY(RoundTo4Decimals(std::nextafter(halfStep, 1.0), &rounded));
    QCOMPARE(rounded, 0.0001);
    // The quotient must fit 64 bits: about 9.22e14 is the limit.
    QVERIFY(RoundTo4Decimals(9.2e14, &rounded));
    // 9.23e14 times 10^4 is 9.23e18, which is above 2^63 (about 9.223e18), so the call must report
    // failure.
    QVERIFY(!RoundTo4Decimals(9.23e14, &rounded));
    QVERIFY(!RoundTo4Decimals(std::numeric_limits<double>::quiet_NaN(), &rounded));
    QVERIFY(!RoundTo4Decimals(-std::numeric_limits<double>::infinity(), &rounded));
}

void TestLoggerRecord::recordLine()
{
    LoggerRecord r = LoggerRecord::fromRegisters(QByteArray::fromHex("00050000"
                                                                     "03180C1F173B3B08"
                                                                     "00004120"));
    // The line starts with the address and PID and ends with the value after three spaces.
    const QString line = RecordLine(r);
    QVERIFY2(line.startsWith(QStringLiteral("5: PID:3 ")), qPrintable(line));
    QVERIFY2(line.endsWith(QStringLiteral("23:59:59   10")), qPrintable(line));
    // Midnight: the time is left out.
    r = LoggerRecord::fromRegisters(QByteArray::fromHex("00050000"
                                                        "03180C1F00000008"
                                                        "0000C120"));
    // The expected date part is built with DateText::format rather than spelled out, so this check
    // does not fix the date format.
    QCOMPARE(RecordLine(r),
             QStringLiteral("5: PID:3 ") + DateText::format(r.timeStamp) + QStringLiteral("   -10"));
}

// A failed QVERIFY or QCOMPARE returns from this slot, and the guard still restores TZ and the
// locale. TZ is unset again if it had no value before.
void TestLoggerRecord::recordLineInDaylightSavingGap()
{
    // 2026-03-29 02:30:00 does not exist in Berlin: the clocks jump from 02:00 to 03:00.
    const QByteArray oldZone = qgetenv("TZ");
    const QLocale oldLocale;
    qputenv("TZ", "Europe/Berlin");
    // tzset makes the C library reread TZ after it is changed.
    tzset();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto restore = qScopeGuard([&] {
        oldZone.isNull() ? qunsetenv("TZ") : qputenv("TZ", oldZone);
        tzset();
        QLocale::setDefault(oldLocale);
    });
    const struct
    {
        const char *stamp; // the date-time bytes: year-2000, month, day, hour, minute, second
        const char *line;
    } cases[] = {
        {"1A031D021E00", "5: PID:3 29.03.2026 02:30:00   10"}, // in the gap
        {"1A031D011E00", "5: PID:3 29.03.2026 01:30:00   10"}, // just before it
        {"1A031D031E00", "5: PID:3 29.03.2026 03:30:00   10"}, // just after it
        {"1A0A19021E00", "5: PID:3 25.10.2026 02:30:00   10"}, // the hour that comes twice in autumn
    };
    // Each case expects the wall-clock time exactly as stored. The hour in the gap is not shifted,
    // and the hour that repeats in autumn is printed as given.
    for (const auto &c : cases) {
        const LoggerRecord r = LoggerRecord::fromRegisters(
            QByteArray::fromHex(QByteArray("0005000003") + c.stamp + "08" + "00004120"));
        QVERIFY(!r.corrupted);
        QCOMPARE(RecordLine(r), QString::fromLatin1(c.line));
    }
}

QTEST_GUILESS_MAIN(TestLoggerRecord)
#include "test_logger_record.moc"
