// SQL literals: SqlFloat's general format, SqlDate's two forms, and CVDATE on
// the embedded engine reading back what SqlDate wrote, under several locales.
#include "DbEngines.h"
#include "RecordingHost.h"
#include "TempConfig.h"

#include "database/DateText.h"
#include "database/DataModule.h"
#include "host/NullHost.h"

#include <QLocale>
#include <QSqlQuery>
#include <QTest>
#include <clocale>
#include <ctime>

using DbEngines::TestDatabase;

namespace {

// Sets Qt's default locale (and the C library's numeric locale where the
// system has it) for one test, and puts both back.
class LocaleScope
{
public:
    // Each name is set in two places. Qt's default locale gets QLocale::c() for "C" and
    // QLocale(name) for any other name. The C library's numeric locale gets "C", or the name with
    // ".UTF-8" added, so "de_DE" becomes "de_DE.UTF-8". If the system lacks that locale, setlocale
    // fails and leaves the numeric locale unchanged, and only Qt's side follows the name.
    explicit LocaleScope(const QString &name)
    {
        QLocale::setDefault(name == QLatin1String("C") ? QLocale::c() : QLocale(name));
        // Calling setlocale with a null pointer only queries the current name. The name is copied
        // into a QByteArray because a later setlocale call may overwrite the string the library
        // returned.
        m_oldNumeric = std::setlocale(LC_NUMERIC, nullptr);
        const QByteArray c =
            (name == QLatin1String("C") ? QStringLiteral("C") : name + QStringLiteral(".UTF-8")).toLatin1();
        std::setlocale(LC_NUMERIC, c.constData());
    }
    ~LocaleScope()
    {
        // This puts back QLocale::system(), not whatever default was set before the scope, so
        // scopes do not nest.
        QLocale::setDefault(QLocale::system());
        std::setlocale(LC_NUMERIC, m_oldNumeric.constData());
    }

private:
    // Holds the LC_NUMERIC name in force before the scope, which the destructor restores.
    QByteArray m_oldNumeric;
};

// These names are used for the regional format checks and the CVDATE round trips. The MariaDB rows
// of the round trip keep only tr_TR and en_US.
const QStringList Locales{"C", "en_US", "tr_TR", "de_DE", "en_GB", "ko_KR", "hu_HU", "fa_IR"};

} // namespace

class TestDbLiterals : public QObject
{
    Q_OBJECT

private slots:
    // A zone with daylight-saving time, so the skipped hour is a real case.
    void initTestCase()
    {
        // TZ must be in the environment before tzset() so the C library rereads the zone. In
        // Berlin, 2026-03-29 02:30 and 2024-03-31 02:30 fall in the hour the clocks skip.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void sqlFloat_data();
    void sqlFloat();
    void sqlFloatStored_data();
    void sqlFloatStored();
    void sqlDate_data();
    void sqlDate();
    void regionalFormats_data();
    void regionalFormats();
    void cvdateRoundTrip_data();
    void cvdateRoundTrip();
    void cvdateRejects();
    void storedText_data();
    void storedText();
};

// Every case runs under C, de_DE and tr_TR, and the expected text always uses '.', so SqlFloat
// must not follow a decimal comma. The cases fix the format. Plain notation holds down to 1e-5,
// and 9.5E-6 takes an exponent. Plain notation also holds up to 15 integer digits, while 1e15 and
// 1234567890123456 take one. Rounding keeps 15 significant digits, so 1/3 gives 0.333333333333333
// and 0.1+0.2 gives 0.3. Trailing zeros are dropped, so 12.5 stays "12.5".
void TestDbLiterals::sqlFloat_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    struct Case
    {
        const char *name;
        double value;
        const char *text;
    };
    const Case cases[] = {
        {"twelve and a half", 12.5, "12.5"},
        {"minus a quarter", -0.25, "-0.25"},
        {"three", 3, "3"},
        {"zero", 0, "0"},
        {"hundred", 100, "100"},
        {"1e-5 stays fixed", 0.00001, "0.00001"},
        {"below 1e-5", 0.0000095, "9.5E-6"},
        {"-1e-7", -1e-7, "-1E-7"},
        {"1e20", 1e20, "1E20"},
        {"15 digits before the point", 123456789012345.0, "123456789012345"},
        {"16 digits before the point", 1234567890123456.0, "1.23456789012346E15"},
        {"1e15", 1e15, "1E15"},
        {"15 significant digits", 1.0 / 3, "0.333333333333333"},
        {"rounding noise", 0.1 + 0.2, "0.3"},
        {"four decimals", 21.4567, "21.4567"},
        {"float value", double(23.7f), "23.7000007629395"},
    };
    // Row names take the form "de_DE/three", so each locale's cases can be told apart in the
    // output.
    for (const QString &locale : {QStringLiteral("C"), QStringLiteral("de_DE"), QStringLiteral("tr_TR")})
        for (const Case &c : cases)
            QTest::newRow(qPrintable(locale + QLatin1Char('/') + QLatin1String(c.name)))
                << locale << c.value << QString::fromLatin1(c.text);
}

void TestDbLiterals::sqlFloat()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, text);
    LocaleScope scope(locale);
    // The text is compared exactly, character for character, so any locale grouping sign or
    // decimal comma fails the row.
    QCOMPARE(DataModule::SqlFloat(value), text);
}

void TestDbLiterals::sqlFloatStored_data()
{
    // There is one row per engine, and the test picks its engine through
    // DbEngines::currentEngine().
    DbEngines::addColumn();
    DbEngines::newRow(DbEngines::Sqlite);
    DbEngines::newRow(DbEngines::MariaDb);
}

void TestDbLiterals::sqlFloatStored()
{
    // The literals are read by both engines as the numbers they stand for.
    TempConfig config;
    TestDatabase db(DbEngines::currentEngine());
    DBENGINES_REQUIRE(db);
    // With showerrors set, a statement the engine refuses is reported to the host, and the final
    // empty-messages check catches it.
    db.writeDbIni({{QStringLiteral("showerrors"), QStringLiteral("1")}});
    // de_DE is set after the database is prepared, so the statements are built under a
    // decimal-comma locale.
    LocaleScope scope(QStringLiteral("de_DE"));
    RecordingHost host;
    DataModule dataModule(host);
    dataModule.connectDatabase(ReadDatabaseSettings());
    // The rows are read back in ORDER BY id, which is insertion order, so the second loop pairs
    // each stored value with this list.
    const double values[] = {12.5, -0.25, 3, 0.00001, 0.0000095, 1e20, 1.0 / 3, 21.4567, -1234567.125};
    for (double v : values)
        QVERIFY(dataModule.SqlExec(QStringLiteral("INSERT INTO data (data) VALUES (") + DataModule::SqlFloat(v) +
                           QLatin1Char(')')));
    QSqlQuery q(db.check());
    QVERIFY(q.exec(QStringLiteral("SELECT data FROM data ORDER BY id")));
    for (double v : values) {
        QVERIFY(q.next());
        const double stored = q.value(0).toDouble();
        // The tolerance is relative: 15 significant digits put the literal within about 1e-15 of v
        // relative to its size. For example, 0.333333333333333 differs from 1/3 by roughly
        // 3.3e-16. The bound needs no value to be zero, and none in the list is.
        QVERIFY2(qAbs(stored - v) <= qAbs(v) * 1e-14, qPrintable(DataModule::SqlFloat(v)));
    }
    QVERIFY(host.messages.isEmpty());
}

void TestDbLiterals::sqlDate_data()
{
    QTest::addColumn<QString>("dbType");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("literal");
    // The 870 ms are dropped because every expected literal stops at whole seconds.
    const QDateTime afternoon(QDate(2017, 3, 5), QTime(14, 7, 9, 870));
    const QDateTime midnight(QDate(2017, 3, 5), QTime(0, 0));
    // The mysql literal is quoted 'yyyy-MM-dd HH:mm:ss' whatever the locale. The access rows wrap
    // the locale's short date and long time in CVDATE, and leave the time out at exact midnight.
    // In tr_TR that gives 5.03.2017, in en_US 3/5/2017 2:07:09 PM, and in C 5 Mar 2017. One second
    // past midnight keeps its time.
    QTest::newRow("mysql") << "mysql"
                           << "tr_TR" << afternoon << "'2017-03-05 14:07:09'";
    QTest::newRow("mysql midnight") << "mysql"
                                    << "en_US" << midnight << "'2017-03-05 00:00:00'";
    QTest::newRow("access tr_TR") << "access"
                                  << "tr_TR" << afternoon << "CVDATE('5.03.2017 14:07:09')";
    QTest::newRow("access tr_TR midnight") << "access"
                                           << "tr_TR" << midnight << "CVDATE('5.03.2017')";
    QTest::newRow("access en_US") << "access"
                                  << "en_US" << afternoon << "CVDATE('3/5/2017 2:07:09 PM')";
    QTest::newRow("access en_US midnight") << "access"
                                           << "en_US" << midnight << "CVDATE('3/5/2017')";
    QTest::newRow("access C") << "access"
                              << "C" << afternoon << "CVDATE('5 Mar 2017 14:07:09')";
    QTest::newRow("access de_DE one second past")
        << "access"
        << "de_DE" << midnight.addSecs(1) << "CVDATE('05.03.2017 00:00:01')";
}

void TestDbLiterals::sqlDate()
{
    QFETCH(QString, dbType);
    QFETCH(QString, locale);
    QFETCH(QDateTime, value);
    QFETCH(QString, literal);
    LocaleScope scope(locale);
    NullHost host;
    DataModule dataModule(host);
    // No connection is made: the engine is set directly, and SqlDate only formats text.
    dataModule.Engine = *DatabaseEngineOf(dbType);
    QCOMPARE(dataModule.SqlDate(value), literal);
}

void TestDbLiterals::regionalFormats_data()
{
    QTest::addColumn<QString>("locale");
    for (const QString &locale : Locales)
        QTest::newRow(qPrintable(locale)) << locale;
}

void TestDbLiterals::regionalFormats()
{
    QFETCH(QString, locale);
    LocaleScope scope(locale);
    // Four-digit years, and no time zone in the time.
    QVERIFY(DateText::shortDateFormat().contains(QLatin1String("yyyy")));
    QVERIFY(!DateText::longTimeFormat().contains(QLatin1Char('t')));
    QVERIFY(DateText::longTimeFormat().contains(QLatin1Char('s')));
}

void TestDbLiterals::cvdateRoundTrip_data()
{
    DbEngines::addColumn();
    QTest::addColumn<QString>("locale");
    // The SQLite engine gets every locale, and MariaDB gets two.
    for (auto engine : {DbEngines::Sqlite, DbEngines::MariaDb})
        for (const QString &locale : Locales) {
            if (engine == DbEngines::MariaDb && locale != QLatin1String("tr_TR") &&
                locale != QLatin1String("en_US"))
                continue; // the mysql literal does not depend on the locale
            DbEngines::newRow(engine, locale) << locale;
        }
}

void TestDbLiterals::cvdateRoundTrip()
{
    QFETCH(QString, locale);
    TempConfig config;
    TestDatabase db(DbEngines::currentEngine());
    DBENGINES_REQUIRE(db);
    db.writeDbIni({{QStringLiteral("showerrors"), QStringLiteral("1")}});
    LocaleScope scope(locale);
    RecordingHost host;
    DataModule dataModule(host);
    dataModule.connectDatabase(ReadDatabaseSettings());

    const QList<QDateTime> values{
        QDateTime(QDate(2017, 3, 5), QTime(14, 7, 9)),
        QDateTime(QDate(2017, 3, 5), QTime(0, 0)),
        QDateTime(QDate(2017, 12, 31), QTime(23, 59, 59)),
        QDateTime(QDate(1999, 1, 2),
                  QTime(0, 0, 1)), // a two-digit year would come back as 2099 or 1999 by luck
        QDateTime(QDate(2049, 11, 12), QTime(12, 0, 0)),          // noon: AM/PM forms
        QDateTime(QDate(2050, 1, 31), QTime(0, 30, 0)),           // half past midnight: "12:30:00 AM"
        DateText::wallClock(QDate(2026, 3, 29), QTime(2, 30, 0)), // skipped by the clock change in Berlin
    };
    for (const QDateTime &v : values) {
        // All the values differ, so the same literal must find exactly the one row just inserted,
        // and COUNT(*) must be "1".
        QVERIFY(dataModule.SqlExec(QStringLiteral("INSERT INTO data (data_time,pid) VALUES (") + dataModule.SqlDate(v) +
                           QStringLiteral(",1)")));
        const QString text = DateText::storageText(v);
        // Stored as 'yyyy-MM-dd HH:mm:ss' and found again by a literal of the same kind.
        QCOMPARE(dataModule.SqlString(QStringLiteral("SELECT COUNT(*) FROM data WHERE data_time=") + dataModule.SqlDate(v)),
                 QStringLiteral("1"));
        // The bound parameter is the storage text itself, so this match proves the column holds
        // 'yyyy-MM-dd HH:mm:ss' rather than some other form.
        QCOMPARE(dataModule.SqlDateTime(QStringLiteral("SELECT data_time FROM data WHERE data_time=?"), {text})
                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 text);
        // On SQLite, CVDATE alone evaluates to the storage text.
        if (db.engine() == DbEngines::Sqlite)
            QCOMPARE(dataModule.SqlString(QStringLiteral("SELECT ") + dataModule.SqlDate(v)), text);
    }
    // Text order is time order.
    QSqlQuery q(db.check());
    QVERIFY(q.exec(QStringLiteral("SELECT data_time FROM data ORDER BY data_time")));
    QList<QDateTime> sorted = values;
    // The storage text is fixed-width and zero-padded, so sorting it as text gives time order. For
    // example, "1999-01-02 00:00:01" sorts before "2017-03-05 00:00:00". This expected order is
    // then compared against the engine's ORDER BY data_time.
    std::sort(sorted.begin(), sorted.end(), [](const QDateTime &a, const QDateTime &b) {
        return DateText::storageText(a) < DateText::storageText(b);
    });
    for (const QDateTime &v : sorted) {
        QVERIFY(q.next());
        QCOMPARE(DateText::fromDatabase(q.value(0)).toString(Qt::ISODate), v.toString(Qt::ISODate));
    }
    QVERIFY(host.messages.isEmpty());
}

// No TestDatabase is created here: the module connects with whatever settings TempConfig provides.
// ShowSqlErrors sends each failed statement to host.messages.
void TestDbLiterals::cvdateRejects()
{
    TempConfig config;
    RecordingHost host;
    DataModule dataModule(host);
    dataModule.connectDatabase(ReadDatabaseSettings());
    dataModule.ShowSqlErrors = true;
    LocaleScope scope(QStringLiteral("tr_TR"));
    // A two-digit year is not the program's own text: an error, not a guess.
    QCOMPARE(dataModule.SqlString(QStringLiteral("SELECT CVDATE('5.03.17 14:07:09')")), QString());
    QCOMPARE(dataModule.SqlString(QStringLiteral("SELECT CVDATE('yesterday')")), QString());
    QCOMPARE(host.messages.size(), 2);
    QVERIFY2(host.messages[1].contains(QLatin1String("not a valid date-time")), qPrintable(host.messages[1]));
    // A NULL argument gives an empty result with no message, so the count stays at 2.
    QCOMPARE(dataModule.SqlString(QStringLiteral("SELECT CVDATE(NULL)")), QString());
    QCOMPARE(host.messages.size(), 2);
}

void TestDbLiterals::storedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("read"); // ISO date-time, empty when refused
    QTest::newRow("ordinary") << "2024-06-01 12:34:56"
                              << "2024-06-01T12:34:56";
    QTest::newRow("leap day") << "2024-02-29 00:00:00"
                              << "2024-02-29T00:00:00";
    QTest::newRow("last second of a year") << "1999-12-31 23:59:59"
                                           << "1999-12-31T23:59:59";
    // The hour the clocks skip in Berlin keeps its wall-clock time.
    QTest::newRow("in the spring gap") << "2024-03-31 02:30:00"
                                       << "2024-03-31T02:30:00";
    QTest::newRow("no such day") << "2023-02-29 10:00:00"
                                 << "";
    QTest::newRow("hour 24") << "2024-06-01 24:00:00"
                             << "";
    QTest::newRow("minute 60") << "2024-06-01 12:60:00"
                               << "";
    QTest::newRow("T instead of a blank") << "2024-06-01T12:34:56"
                                          << "";
    QTest::newRow("slashes") << "2024/06/01 12:34:56"
                             << "";
    QTest::newRow("one character short") << "2024-06-01 12:34:5"
                                         << "";
    QTest::newRow("fraction of a second") << "2024-06-01 12:34:56.5"
                                          << "";
    QTest::newRow("sign in a field") << "2024-+6-01 12:34:56"
                                     << "";
    QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("٢٠٢٤-06-01 12:34:56") << "";
}

void TestDbLiterals::storedText()
{
    QFETCH(QString, text);
    QFETCH(QString, read);
    QDate date;
    QTime time;
    // The refused rows pin the rule. Only the 19-character 'yyyy-MM-dd HH:mm:ss' form is accepted,
    // with ASCII digits, no sign and no fraction. It needs a blank rather than 'T', a real
    // calendar day, an hour from 0 to 23 and a minute from 0 to 59.
    const bool ok = DateText::parseStorageText(text, &date, &time);
    QCOMPARE(ok, !read.isEmpty());
    // Refused text stops here, so fromDatabase is checked only on text the parser accepts.
    if (!ok)
        return;
    const QDateTime expected = QDateTime::fromString(read, Qt::ISODate);
    QCOMPARE(date, expected.date());
    QCOMPARE(time, expected.time());
    // Reading a stored value goes the same way, and keeps the wall-clock time.
    const QDateTime fromDb = DateText::fromDatabase(QVariant(text));
    QCOMPARE(fromDb.date(), expected.date());
    QCOMPARE(fromDb.time(), expected.time());
}

QTEST_GUILESS_MAIN(TestDbLiterals)
#include "test_db_literals.moc"
