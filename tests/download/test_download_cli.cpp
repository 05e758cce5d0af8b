#include "LoggerSimulator.h"
#include "TempConfig.h"

#include "settings/Settings.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>

// vr30-cli download as a user runs it: its own process, the settings and the
// embedded database of a configuration folder, the simulator on a pty.
class TestDownloadCli : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void completes();
    void failureRowEndsNonZero();
    void interruptStopsCleanly();

private:
    void pointAt(const LoggerSimulator &sim, int timeoutMs);
    int storedRows();

    TempConfig *m_config = nullptr;
    QProcess m_cli;
};

void TestDownloadCli::init()
{
    m_config = new TempConfig;
    m_cli.setProgram(QStringLiteral(VR30_CLI));
    m_cli.setWorkingDirectory(m_config->path());
}

void TestDownloadCli::cleanup()
{
    if (m_cli.state() != QProcess::NotRunning) {
        m_cli.kill();
        m_cli.waitForFinished();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cli-check"));
    delete m_config;
}

void TestDownloadCli::pointAt(const LoggerSimulator &sim, int timeoutMs)
{
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), sim.portPath());
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QString::number(timeoutMs));
    m_cli.setArguments({QStringLiteral("--config-dir"), m_config->path(), QStringLiteral("download")});
}

int TestDownloadCli::storedRows()
{
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cli-check"));
        db.setDatabaseName(m_config->file(QStringLiteral("DB.mdb")));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM data")) && q.next())
                rows = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cli-check"));
    return rows;
}

void TestDownloadCli::completes()
{
    LoggerSimulator sim;
    QVERIFY(sim.start({"--records", "60"}));
    pointAt(sim, 300);
    m_cli.start();
    QVERIFY(m_cli.waitForFinished(20000));
    const QString out = QString::fromLocal8Bit(m_cli.readAllStandardOutput());
    QCOMPARE(m_cli.exitCode(), 0);
    QVERIFY2(out.contains("Device Name       VR30-SIM"), qPrintable(out));
    QVERIFY(out.contains("[status] Reading data..."));
    QVERIFY(out.contains("[status] Read Count: 50 Saved Count: 50   ("));
    QVERIFY(out.contains("\n59: PID:"));
    QVERIFY(out.contains("End of memory"));
    QVERIFY(out.contains("Read 60 records, saved 60."));
    QCOMPARE(storedRows(), 60);
}

void TestDownloadCli::failureRowEndsNonZero()
{
    LoggerSimulator sim;
    QVERIFY(sim.start({"--silent-request", "3:10003"}));
    pointAt(sim, 60);
    m_cli.start();
    QVERIFY(m_cli.waitForFinished(20000));
    QCOMPARE(m_cli.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(m_cli.readAllStandardOutput())
                .contains("[status] Reading latest memory address"));
    // The last line: the first ones tell of the database file this run created.
    QCOMPARE(QString::fromLocal8Bit(m_cli.readAllStandardError()).trimmed().section(QLatin1Char('\n'), -1),
             QStringLiteral("vr30-cli download: Cannot read latest memory address"));
}

void TestDownloadCli::interruptStopsCleanly()
{
    LoggerSimulator sim;
    // From the 20th record read on the logger is silent; the wait is long.
    QVERIFY(sim.start({"--records", "100", "--silent-reads", "20-1000"}));
    pointAt(sim, 30000);
    m_cli.start();
    QVERIFY(m_cli.waitForStarted());
    QString out;
    // Addresses 99 down to 81 are answered.
    QDeadlineTimer deadline(10000);
    while (!out.contains("\n81: PID:") && m_cli.state() == QProcess::Running && !deadline.hasExpired()) {
        m_cli.waitForReadyRead(5000);
        out += QString::fromLocal8Bit(m_cli.readAllStandardOutput());
    }
    QTest::qWait(100);
    ::kill(pid_t(m_cli.processId()), SIGINT);
    QVERIFY(m_cli.waitForFinished(5000));
    out += QString::fromLocal8Bit(m_cli.readAllStandardOutput());
    QCOMPARE(m_cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_cli.exitCode(), 0);
    QVERIFY2(out.contains("Read 19 records, saved 19."), qPrintable(out));
    QCOMPARE(storedRows(), 19);
}

QTEST_GUILESS_MAIN(TestDownloadCli)
#include "test_download_cli.moc"
