// Date-times in statements under every locale the machine has: what SqlDate
// writes must come back as the same date and time on both engines, in the
// download's duplicate test and insert as in the data view's date filter; and
// a whole download under the locales whose regional time does not read back
// stores every record once.
#include "DbEngines.h"
#include "LoggerSimulator.h"
#include "RecordingHost.h"
#include "TempConfig.h"

#include "database/DataView.h"
#include "database/DateText.h"
#include "database/DataModule.h"
#include "settings/Settings.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QTest>
#include <ctime>
#include <memory>

using DbEngines::TestDatabase;

namespace {

// Every locale of the machine by the name a user puts into LANG or LC_ALL.
QStringList machineLocales()
{
    QProcess list;
    list.start(QStringLiteral("locale"), {QStringLiteral("-a")});
    if (!list.waitForFinished(30000))
        return {};
    return QString::fromLocal8Bit(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The program reads the locale from the environment through QLocale(); a
// name such as "sq_AL.utf8" or "sr_RS@latin" is taken the same way here.
class DefaultLocale
{
public:
    explicit DefaultLocale(const QString &name) { QLocale::setDefault(QLocale(name)); }
    ~DefaultLocale() { QLocale::setDefault(QLocale::system()); }
};

} // namespace

class TestDbLocales : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void downloadUnderLocale_data();
    void downloadUnderLocale();
    // Last: its rows share one connection per engine, kept until cleanupTestCase.
    void everyLocale_data();
    void everyLocale();

private:
    // A database and the program's connection to it.
    struct Connected
    {
        explicit Connected(DbEngines::Engine engine)
            : db(engine)
        {}
        TempConfig config;
        TestDatabase db;
        RecordingHost host;
        DataModule dataModule{host};
        QStringList ids; // of the rows stored, one per value
    };
    // One database and connection per engine for all the locale rows: the
    // literals are checked, not the connecting.
    std::unique_ptr<Connected> m_connected[2];
};

void TestDbLocales::initTestCase()
{
    // A zone with daylight-saving time, so the skipped hour is a real case.
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void TestDbLocales::cleanupTestCase()
{
    for (auto &c : m_connected)
        c.reset();
}

void TestDbLocales::everyLocale_data()
{
    DbEngines::addColumn();
    QTest::addColumn<QString>("locale");
    const QStringList locales = machineLocales();
    // Debian's locales-all (scripts/install-deps.sh) gives some five hundred.
    QVERIFY2(locales.contains(QStringLiteral("sq_AL.utf8")),
             "the machine's locales are missing: install locales-all");
    for (auto engine : {DbEngines::Sqlite, DbEngines::MariaDb})
        for (const QString &locale : locales)
            DbEngines::newRow(engine, locale) << locale;
}

void TestDbLocales::everyLocale()
{
    QFETCH(QString, locale);
    const DbEngines::Engine engine = DbEngines::currentEngine();
    if (!m_connected[engine])
        m_connected[engine] = std::make_unique<Connected>(engine);
    Connected *c = m_connected[engine].get();
    TestDatabase *db = &c->db;
    RecordingHost *host = &c->host;
    DataModule *dataModule = &c->dataModule;
    DBENGINES_REQUIRE(*db);
    if (!dataModule->isOpen()) {
        db->writeDbIni({{QStringLiteral("showerrors"), QStringLiteral("1")}});
        dataModule->connectDatabase(ReadDatabaseSettings());
    }
    host->messages.clear();

    const DefaultLocale scope(locale);
    const QList<QDateTime> values{
        QDateTime(QDate(2024, 6, 1), QTime(12, 0, 0)),    // noon
        QDateTime(QDate(2024, 6, 1), QTime(0, 0, 0)),     // midnight: the date alone
        QDateTime(QDate(2024, 6, 1), QTime(0, 30, 0)),    // 12:30 AM
        QDateTime(QDate(2024, 6, 1), QTime(12, 30, 0)),   // 12:30 PM
        QDateTime(QDate(2024, 6, 1), QTime(23, 59, 59)),  // the last second of a day
        QDateTime(QDate(2024, 2, 29), QTime(13, 5, 7)),   // a leap day
        QDateTime(QDate(2024, 10, 9), QTime(11, 59, 59)), // day and month both read as either
        QDateTime(QDate(2099, 12, 31), QTime(0, 0, 1)),
        QDateTime(QDate(1999, 1, 2), QTime(6, 7, 8)), // a two-digit year would come back in another century
        DateText::wallClock(QDate(2026, 3, 29), QTime(2, 30, 0)), // skipped by the clock change in Berlin
    };
    if (c->ids.isEmpty()) {
        QVERIFY(dataModule->SqlExec(QStringLiteral("INSERT INTO device (serino) VALUES ('1')")));
        const QString deviceId = dataModule->lastInsertId().toString();
        for (const QDateTime &v : values) {
            const QString literal = dataModule->SqlDate(v);
            // The download's pair: nothing found yet, then the insert.
            QCOMPARE(dataModule->SqlInt(QStringLiteral("SELECT COUNT(*) FROM data WHERE data_time=") + literal), 0);
            QVERIFY2(
                dataModule->SqlExec(QStringLiteral("INSERT INTO data (data_time,device_id,tag_id,pid) VALUES (") +
                            literal + QLatin1Char(',') + deviceId + QStringLiteral(",1,1)")),
                qPrintable(literal));
            c->ids << dataModule->lastInsertId().toString();
            // Stored as the very date-time.
            QCOMPARE(dataModule->SqlString(QStringLiteral("SELECT data_time FROM data WHERE id=") + c->ids.last()),
                     DateText::storageText(v));
        }
    }
    // Each literal of this locale finds its own row, and only that one.
    QString each;
    for (int i = 0; i < values.size(); ++i)
        each += (i ? QStringLiteral(" OR ") : QString()) + QStringLiteral("(id=") + c->ids[i] +
                QStringLiteral(" AND data_time=") + dataModule->SqlDate(values[i]) + QLatin1Char(')');
    QCOMPARE(dataModule->SqlInt(QStringLiteral("SELECT COUNT(*) FROM data WHERE ") + each), int(values.size()));

    // The data view's date filter, as the Data tab builds it: 1 June 00:00 to
    // 30 June 00:00 holds the five records of 1 June.
    DataViewFilter filter;
    filter.from = QDate(2024, 6, 1);
    filter.to = QDate(2024, 6, 30);
    filter.limit = 0;
    QSqlQuery view(dataModule->database());
    QVERIFY2(view.exec(BuildDataViewSql(filter, *dataModule)), qPrintable(view.lastError().text()));
    int shown = 0;
    while (view.next())
        ++shown;
    QCOMPARE(shown, 5);
    QVERIFY2(host->messages.isEmpty(), qPrintable(host->messages.join(QLatin1Char('\n'))));
}

void TestDbLocales::downloadUnderLocale_data()
{
    DbEngines::addColumn();
    QTest::addColumn<QString>("locale");
    // Their long time holds an AM/PM word that did not read back: "e pasdites"
    // with a blank (and a trailing comma), or a word before the hour.
    for (auto engine : {DbEngines::Sqlite, DbEngines::MariaDb})
        for (const char *locale : {"sq_AL.UTF-8", "as_IN.UTF-8", "brx_IN.UTF-8"})
            DbEngines::newRow(engine, QString::fromLatin1(locale)) << QString::fromLatin1(locale);
}

void TestDbLocales::downloadUnderLocale()
{
    QFETCH(QString, locale);
    TempConfig config;
    TestDatabase db(DbEngines::currentEngine());
    DBENGINES_REQUIRE(db);
    db.writeDbIni();

    const QString dump = config.file(QStringLiteral("served.csv"));
    LoggerSimulator sim;
    // 42 minutes apart: the records cover mornings, afternoons, noon hours and midnights.
    QVERIFY(sim.start({"--records", "60", "--interval", "2537", "--dump", dump}));
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), sim.portPath());
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QStringLiteral("300"));

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), locale);
    env.insert(QStringLiteral("LC_ALL"), locale);
    cli.setProcessEnvironment(env);
    cli.setProgram(QStringLiteral(VR30_CLI));
    cli.setArguments({QStringLiteral("--config-dir"), config.path(), QStringLiteral("download")});

    QSet<QString> served;
    for (const LoggerSimulator::Row &row : LoggerSimulator::readDump(dump))
        served << QString::number(row.pid) + QLatin1Char(' ') + DateText::storageText(row.time);
    QCOMPARE(served.size(), 60);

    const auto stored = [&db] {
        QSet<QString> rows;
        QSqlQuery q(db.check());
        if (q.exec(QStringLiteral("SELECT pid,data_time FROM data")))
            while (q.next())
                rows << q.value(0).toString() + QLatin1Char(' ') +
                            DateText::storageText(DateText::fromDatabase(q.value(1)));
        return rows;
    };
    // A second full read finds every record stored and adds none; a third
    // download ends on the newest record, its time stamp found again.
    const struct
    {
        const char *option;
        const char *expected;
    } runs[] = {{nullptr, "Read 60 records, saved 60."},
                {"--full", "Read 60 records, saved 0."},
                {nullptr, "Read 2 records, saved 0."}};
    for (const auto &run : runs) {
        const char *expected = run.expected;
        QStringList args{QStringLiteral("--config-dir"), config.path(), QStringLiteral("download")};
        if (run.option)
            args << QString::fromLatin1(run.option);
        cli.setArguments(args);
        cli.start();
        QVERIFY(cli.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(cli.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
        QVERIFY2(!out.contains(QLatin1String("CVDATE")) && !err.contains(QLatin1String("CVDATE")),
                 qPrintable(out + err));
        QVERIFY2(out.contains(QLatin1String(expected)), qPrintable(out + err));
        QCOMPARE(cli.exitCode(), 0);
        QCOMPARE(stored(), served);
    }
    QSqlQuery q(db.check());
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM data")) && q.next());
    QCOMPARE(q.value(0).toInt(), 60);
}

QTEST_GUILESS_MAIN(TestDbLocales)
#include "test_db_locales.moc"
