// The chart's axes as pure choices: where the time labels go for a visible
// time, and the value range and tick distance for the shown values.
#include "database/DateText.h"
#include "ui/TimeAxisFormat.h"
#include "ui/ValueAxisFit.h"

#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// Parses text in the form "yyyy-MM-dd HH:mm:ss.zzz" and builds the time again from its date and
// time through DateText::wallClock, so each row's times are made the way DateText makes wall-clock
// times.
QDateTime at(const char *text)
{
    const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return DateText::wallClock(parsed.date(), parsed.time());
}

} // namespace

// A data-driven QtTest: each slot ending in _data declares columns and adds named rows, and QtTest
// runs the slot of the same name once per row, reading the row's values with QFETCH.
class TestChartAxes : public QObject
{
    Q_OBJECT

private slots:
    void timeTicksFallOnRoundTimes_data();
    void timeTicksFallOnRoundTimes();
    void valueSpanFitsWithMargin_data();
    void valueSpanFitsWithMargin();
    void valueStepIsRound_data();
    void valueStepIsRound();
};

void TestChartAxes::timeTicksFallOnRoundTimes_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<QStringList>("ticks"); // yyyy-MM-dd HH:mm:ss
    QTest::addColumn<QString>("format");
    // About 50.5 seconds across at most 6 intervals gives ten-second steps; the first multiple of
    // ten inside is 10:00:10 and the last is 10:00:50, so there are five ticks.
    QTest::newRow("seconds: ten-second steps")
        << at("2024-05-06 10:00:07.500") << at("2024-05-06 10:00:58.000") << 6
        << QStringList{"2024-05-06 10:00:10", "2024-05-06 10:00:20", "2024-05-06 10:00:30",
                       "2024-05-06 10:00:40", "2024-05-06 10:00:50"}
        << "HH:mm:ss";
    QTest::newRow("five minutes: whole minutes")
        << at("2024-05-06 10:00:07.000") << at("2024-05-06 10:04:50.000") << 6
        << QStringList{"2024-05-06 10:01:00", "2024-05-06 10:02:00", "2024-05-06 10:03:00",
                       "2024-05-06 10:04:00"}
        << "HH:mm:ss";
    QTest::newRow("a working day: every two hours")
        << at("2024-05-06 09:58:30.000") << at("2024-05-06 18:03:00.000") << 6
        << QStringList{"2024-05-06 10:00:00", "2024-05-06 12:00:00", "2024-05-06 14:00:00",
                       "2024-05-06 16:00:00", "2024-05-06 18:00:00"}
        << "HH:mm";
    // 24 hours over 4 intervals gives six-hour steps. Both ends fall on midnight, so both are
    // ticks, and there are five ticks for four intervals.
    QTest::newRow("a whole day: both midnights")
        << at("2024-05-06 00:00:00.000") << at("2024-05-07 00:00:00.000") << 4
        << QStringList{"2024-05-06 00:00:00", "2024-05-06 06:00:00", "2024-05-06 12:00:00",
                       "2024-05-06 18:00:00", "2024-05-07 00:00:00"}
        << "HH:mm";
    QTest::newRow("days: noon and midnight")
        << at("2024-05-06 00:00:00.000") << at("2024-05-09 11:20:00.000") << 8
        << QStringList{"2024-05-06 00:00:00", "2024-05-06 12:00:00", "2024-05-07 00:00:00",
                       "2024-05-07 12:00:00", "2024-05-08 00:00:00", "2024-05-08 12:00:00",
                       "2024-05-09 00:00:00"}
        << DateText::shortDateFormat() + " HH:mm";
    // The same days as the row above but with 4 intervals instead of 8, so the step widens to a
    // day. The start at 07:00 drops the first midnight, and ticks begin on the 7th.
    QTest::newRow("days, fewer labels: midnights")
        << at("2024-05-06 07:00:00.000") << at("2024-05-09 11:20:00.000") << 4
        << QStringList{"2024-05-07 00:00:00", "2024-05-08 00:00:00", "2024-05-09 00:00:00"}
        << DateText::shortDateFormat() + " HH:mm";
    QTest::newRow("three months: Mondays")
        << at("2024-03-01 00:00:00.000") << at("2024-05-31 00:00:00.000") << 14
        << QStringList{"2024-03-04 00:00:00", "2024-03-11 00:00:00", "2024-03-18 00:00:00",
                       "2024-03-25 00:00:00", "2024-04-01 00:00:00", "2024-04-08 00:00:00",
                       "2024-04-15 00:00:00", "2024-04-22 00:00:00", "2024-04-29 00:00:00",
                       "2024-05-06 00:00:00", "2024-05-13 00:00:00", "2024-05-20 00:00:00",
                       "2024-05-27 00:00:00"}
        << DateText::shortDateFormat();
    QTest::newRow("fifteen months: quarters")
        << at("2023-11-15 08:00:00.000") << at("2025-02-10 00:00:00.000") << 6
        << QStringList{"2024-01-01 00:00:00", "2024-04-01 00:00:00", "2024-07-01 00:00:00",
                       "2024-10-01 00:00:00", "2025-01-01 00:00:00"}
        << "MMM yyyy";
    QTest::newRow("decades: every five years")
        << at("2001-06-01 00:00:00.000") << at("2024-06-01 00:00:00.000") << 6
        << QStringList{"2005-01-01 00:00:00", "2010-01-01 00:00:00", "2015-01-01 00:00:00",
                       "2020-01-01 00:00:00"}
        << "yyyy";
    // An end before the start gives no ticks. The format is not checked for this row.
    QTest::newRow("backwards: none") << at("2024-05-06 10:00:00.000") << at("2024-05-06 09:00:00.000") << 6
                                     << QStringList{} << "HH:mm";
    // Hours of two days read with their date: 22:00 and 02:00 are no one night's otherwise.
    QTest::newRow("a night: hours with their date")
        << at("2024-05-06 20:00:00.000") << at("2024-05-07 08:00:00.000") << 4
        << QStringList{"2024-05-06 21:00:00", "2024-05-07 00:00:00", "2024-05-07 03:00:00",
                       "2024-05-07 06:00:00"}
        << DateText::shortDateFormat() + " HH:mm";
    // A four-minute span that crosses midnight still carries the date in its format.
    QTest::newRow("minutes over midnight: seconds with their date")
        << at("2024-05-06 23:58:00.000") << at("2024-05-07 00:02:00.000") << 2
        << QStringList{"2024-05-06 23:58:00", "2024-05-07 00:00:00", "2024-05-07 00:02:00"}
        << DateText::shortDateFormat() + " HH:mm:ss";
    // An end exactly on midnight counts as the same day, and so does a start on midnight in the
    // next row; one second past midnight in the row after that makes two days and adds the date.
    QTest::newRow("up to midnight: one day")
        << at("2024-05-06 18:00:00.000") << at("2024-05-07 00:00:00.000") << 2
        << QStringList{"2024-05-06 18:00:00", "2024-05-06 21:00:00", "2024-05-07 00:00:00"} << "HH:mm";
    QTest::newRow("from midnight: one day")
        << at("2024-05-07 00:00:00.000") << at("2024-05-07 06:00:00.000") << 2
        << QStringList{"2024-05-07 00:00:00", "2024-05-07 03:00:00", "2024-05-07 06:00:00"} << "HH:mm";
    QTest::newRow("just past midnight: two days")
        << at("2024-05-06 18:00:00.000") << at("2024-05-07 00:00:01.000") << 3
        << QStringList{"2024-05-06 18:00:00", "2024-05-06 21:00:00", "2024-05-07 00:00:00"}
        << DateText::shortDateFormat() + " HH:mm";
}

void TestChartAxes::timeTicksFallOnRoundTimes()
{
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(int, maxTicks);
    QFETCH(QStringList, ticks);
    QFETCH(QString, format);
    QStringList seen;
    // Each tick is turned into text, so a mismatch shows both lists in readable form.
    for (const QDateTime &tick : TimeAxisTicks(from, to, maxTicks))
        seen << tick.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(seen, ticks);
    QVERIFY(seen.size() <= maxTicks + 1); // the intervals between them are counted, not the ticks
    // Only forward spans have a format to compare, which leaves out the backwards row.
    if (from <= to)
        QCOMPARE(TimeAxisFormat(from, to), format);
}

void TestChartAxes::valueSpanFitsWithMargin_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    // The values run from 20 to 25, a span of 5; a 5% margin of 0.25 on each side gives 19.75 to
    // 25.25.
    QTest::newRow("spread") << QVector<double>{25, 20, 22} << 19.75 << 25.25;
    QTest::newRow("around zero") << QVector<double>{-10, 10} << -11.0 << 11.0;
    // A single repeated value has no span, and the row expects one unit on each side: 2 to 4.
    QTest::newRow("one value") << QVector<double>{3, 3} << 2.0 << 4.0;
    // With no values at all, the expected range is 0 to 1.
    QTest::newRow("none") << QVector<double>{} << 0.0 << 1.0;
    // Only 1 and 3 are finite, a span of 2 with a margin of 0.1, so 0.9 to 3.1; NaN and both
    // infinities play no part.
    QTest::newRow("not numbers left out") << QVector<double>{nan, 1, inf, 3, -inf} << 0.9 << 3.1;
}

void TestChartAxes::valueSpanFitsWithMargin()
{
    QFETCH(QVector<double>, values);
    QFETCH(double, low);
    QFETCH(double, high);
    // The 0.05 is the margin as a fraction of the span. The results are compared within 1e-9,
    // since the arithmetic is in doubles.
    const ValueSpan span = FitValueSpan(values, 0.05);
    QVERIFY2(std::abs(span.low - low) < 1e-9, qPrintable(QString::number(span.low)));
    QVERIFY2(std::abs(span.high - high) < 1e-9, qPrintable(QString::number(span.high)));
}

void TestChartAxes::valueStepIsRound_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");
    // 2.2 / 5 = 0.44, which rounds up to a step of 0.5 that needs one decimal.
    QTest::newRow("2.2 in 5") << 2.2 << 5 << 0.5 << 1;
    QTest::newRow("100 in 5") << 100.0 << 5 << 20.0 << 0;
    // 7 / 5 = 1.4, which rounds up to 2.
    QTest::newRow("7 in 5") << 7.0 << 5 << 2.0 << 0;
    // 0.03 / 5 = 0.006, which gives a step of 0.01 and two decimals.
    QTest::newRow("0.03 in 5") << 0.03 << 5 << 0.01 << 2;
    // 0.3 / 3 lands right on 0.1, and the row requires 0.1 to be kept rather than moved up to 0.2.
    QTest::newRow("0.3 in 3, not 0.2") << 0.3 << 3 << 0.1 << 1;
    // 5.39 / 10 = 0.539, which rounds up to a step of 1.
    QTest::newRow("5.39 in 10") << 5.39 << 10 << 1.0 << 0;
    // A zero span still yields a usable step of 1 instead of zero.
    QTest::newRow("empty span") << 0.0 << 5 << 1.0 << 0;
}

void TestChartAxes::valueStepIsRound()
{
    QFETCH(double, span);
    QFETCH(int, maxTicks);
    QFETCH(double, step);
    QFETCH(int, decimals);
    const double chosen = NiceValueStep(span, maxTicks);
    QVERIFY2(std::abs(chosen - step) < 1e-12, qPrintable(QString::number(chosen)));
    // StepDecimals must give the decimals that the chosen step needs when shown, such as 2 for
    // 0.01.
    QCOMPARE(StepDecimals(chosen), decimals);
}

// Builds a main that runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestChartAxes)
#include "test_chart_axes.moc"
