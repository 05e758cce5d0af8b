#include "LoggerSimulator.h"
#include "ProgramRun.h"
#include "TempConfig.h"

#include "settings/LoggerList.h"
#include "settings/Settings.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>
#include <memory>

// Ctrl-C or SIGTERM in vr30-cli download, of the settings' one logger and of
// a list over two ports, while the loggers give their identity (tag names)
// and while they serve their records: the stop is said as a stop, in the
// outcome lines and in LoggerRuns.ini, the run ends with 0 since every record
// read was stored, and the schedule's back-off does not count it.
class TestCliStop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void stopIsReportedAsStopped_data();
    void stopIsReportedAsStopped();

private:
    std::unique_ptr<TempConfig> m_config;
    LoggerSimulator m_first;
    LoggerSimulator m_second;
};

namespace {

constexpr int Records = 600;
constexpr int FailedBefore = 2;

int storedRecords(const QString &dbFile)
{
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("stop-check"));
        db.setDatabaseName(dbFile);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM data")) && q.next())
                count = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("stop-check"));
    return count;
}

} // namespace

void TestCliStop::init()
{
    m_config = std::make_unique<TempConfig>();
}

void TestCliStop::cleanup()
{
    m_first.stop();
    m_second.stop();
    m_config.reset();
}

void TestCliStop::stopIsReportedAsStopped_data()
{
    QTest::addColumn<bool>("list");
    QTest::addColumn<bool>("inRecords");
    QTest::addColumn<int>("signal");
    for (const bool list : {false, true}) {
        for (const bool inRecords : {false, true}) {
            for (const int signal : {SIGINT, SIGTERM}) {
                const QString name =
                    QStringLiteral("%1, %2, %3")
                        .arg(list ? "list" : "single logger", inRecords ? "record loop" : "identification",
                             signal == SIGINT ? "SIGINT" : "SIGTERM");
                QTest::newRow(qPrintable(name)) << list << inRecords << signal;
            }
        }
    }
}

void TestCliStop::stopIsReportedAsStopped()
{
    QFETCH(bool, list);
    QFETCH(bool, inRecords);
    QFETCH(int, signal);
    // Paced as a 2400-baud line: the 30 tag names take about 4 s, the 600
    // records over a minute, so the signal lands in the phase it is meant for.
    const QStringList sim{"--records", QString::number(Records), "--pace-baud", "2400"};
    QVERIFY(m_first.start(sim + QStringList{"--serial", "FIRST"}));
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), m_first.portPath());
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QStringLiteral("3000"));
    QVector<LoggerEntry> loggers;
    if (list) {
        QVERIFY(m_second.start(sim + QStringList{"--serial", "SECOND"}));
        loggers = {{m_first.portPath(), 1, QStringLiteral("VR30")},
                   {m_second.portPath(), 1, QStringLiteral("VR30")}};
        WriteLoggerList(loggers);
        // Two failed runs before: a stop must neither add a third nor clear them.
        for (const LoggerEntry &logger : std::as_const(loggers)) {
            LoggerRunState state;
            state.failedRuns = FailedBefore;
            WriteLoggerRunState(logger, state);
        }
    }

    const QString marker = inRecords ? QStringLiteral("\n590: PID:") : QStringLiteral("3. Tag Name: ");
    const ProgramResult r =
        SignalWhenShown(QStringLiteral(VR30_CLI), {"--config-dir", m_config->path(), "download"}, marker,
                        signal, 30000, 15000);
    QStringList outLines = r.out.split(QLatin1Char('\n'));
    outLines.removeIf([](const QString &l) {
        return l.contains(QStringLiteral(": PID:")) || l.contains(QStringLiteral("Tag Name"));
    });
    const QString shown =
        outLines.join(QLatin1Char('\n')).right(900) + QStringLiteral("\n--- stderr:\n") + r.err;
    // Every record read was stored: a stop is a clean end.
    QVERIFY2(r.exitCode == 0, qPrintable(QString::number(r.exitCode) + '\n' + shown));
    QVERIFY2(!r.out.contains(QStringLiteral("Completed")), qPrintable(shown));
    QVERIFY2(!r.out.contains(QStringLiteral("Failed")) && !r.err.contains(QStringLiteral("failed")),
             qPrintable(shown));
    QVERIFY2(!r.out.contains(QStringLiteral("Cannot read")), qPrintable(shown));
    QVERIFY2(
        r.out.contains(QStringLiteral("Stopped before the end: the records not read stay in the logger")),
        qPrintable(shown));

    int saved = 0;
    if (!list) {
        static const QRegularExpression counts(QStringLiteral("\nRead (\\d+) records, saved (\\d+)\\.\n"));
        const QRegularExpressionMatch m = counts.match(r.out);
        QVERIFY2(m.hasMatch(), qPrintable(shown));
        QCOMPARE(m.captured(2), m.captured(1));
        saved = m.captured(2).toInt();
    } else {
        static const QRegularExpression line(
            QStringLiteral("^(\\S+ #1) \\(VR30-SIM\\): Stopped: read (\\d+), saved (\\d+)$"),
            QRegularExpression::MultilineOption);
        int lines = 0;
        for (auto it = line.globalMatch(r.out); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            QCOMPARE(m.captured(3), m.captured(2));
            saved += m.captured(3).toInt();
            ++lines;
        }
        QVERIFY2(lines == 2, qPrintable(shown));
        for (const LoggerEntry &logger : std::as_const(loggers)) {
            const LoggerRunState state = ReadLoggerRunState(logger);
            QVERIFY2(state.lastOutcome.startsWith(QStringLiteral("Stopped: read ")),
                     qPrintable(state.lastOutcome));
            QCOMPARE(state.failedRuns, FailedBefore);
        }
    }
    if (inRecords) {
        QVERIFY2(saved >= 10 && saved < (list ? 2 : 1) * Records, qPrintable(shown));
    } else {
        QCOMPARE(saved, 0);
    }
    QCOMPARE(storedRecords(m_config->file(QStringLiteral("DB.mdb"))), saved);
}

QTEST_GUILESS_MAIN(TestCliStop)
#include "test_cli_stop.moc"
