/*
 * Runs vr30-cli download as its own process against a LoggerSimulator, with settings and database
 * in a TempConfig folder. It checks exit codes, both output streams and the rows left in the data
 * table. Each test gets a new TempConfig from init and writes the connection settings through
 * pointAt. It then starts m_cli, waits for it to finish and reads standard output and standard
 * error. storedRows counts rows through its own connection name. The one QProcess member is reused
 * by every test, so arguments set by pointAt stay until they are set again.
 */
#include "FullDisk.h"
#include "LoggerSimulator.h"
#include "TempConfig.h"

#include "settings/Settings.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>
#include <memory>
#include <unistd.h>

// vr30-cli download as a user runs it: its own process, the settings and the
// embedded database of a configuration folder, the simulator on a pty.
class TestDownloadCli : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void completes();
    void freshFolderSettingsFiles();
    void failureRowEndsNonZero();
    void settingErrorSaidOnce();
    void interruptStopsCleanly();
    void unsavedRecordsEndWithThree_data();
    void unsavedRecordsEndWithThree();
    void ringWrittenOverIsSaid();
    void skippedAndLikelyCauseSaid_data();
    void skippedAndLikelyCauseSaid();

private:
    // Must run before m_cli.start(), since it sets the arguments the command is started with.
    void pointAt(const LoggerSimulator &sim, int timeoutMs);
    int storedRows(const QString &dbFile = QString());

    // Made in init and deleted in cleanup, so each test starts from its own folder.
    TempConfig *m_config = nullptr;
    // Shared by every test: init sets its program and working directory, and pointAt or the test
    // itself sets the arguments.
    QProcess m_cli;
};

void TestDownloadCli::init()
{
    m_config = new TempConfig;
    m_cli.setProgram(QStringLiteral(VR30_CLI));
    // Relative paths the command uses resolve against the config folder.
    m_cli.setWorkingDirectory(m_config->path());
}

void TestDownloadCli::cleanup()
{
    // A test that failed before waitForFinished returned can leave the command running; killing it
    // keeps it from outliving the test.
    if (m_cli.state() != QProcess::NotRunning) {
        m_cli.kill();
        m_cli.waitForFinished();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cli-check"));
    delete m_config;
}

void TestDownloadCli::pointAt(const LoggerSimulator &sim, int timeoutMs)
{
    // The simulator's pty path becomes the serial port. The time-out bounds each wait for a reply:
    // short values make failures quick, and long ones keep the command waiting.
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), sim.portPath());
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QString::number(timeoutMs));
    // Only --config-dir and the command are passed, so every other choice comes from the settings
    // just written.
    m_cli.setArguments({QStringLiteral("--config-dir"), m_config->path(), QStringLiteral("download")});
}

int TestDownloadCli::storedRows(const QString &dbFile)
{
    // Stays -1 when the database cannot be opened or the count query fails, which no expected
    // count in these tests matches.
    int rows = -1;
    {
        // The inner block ends db's lifetime before removeDatabase, which Qt needs for the
        // connection to be removed without still being in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cli-check"));
        // An empty argument means DB.mdb in the config folder; the full-disk test passes its own
        // file.
        db.setDatabaseName(dbFile.isEmpty() ? m_config->file(QStringLiteral("DB.mdb")) : dbFile);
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
    // Sixty records: the run must print a status at 50 and a final one at 60, and reach the end of
    // memory.
    QVERIFY(sim.start({"--records", "60"}));
    pointAt(sim, 300);
    m_cli.start();
    QVERIFY(m_cli.waitForFinished(20000));
    const QString out = QString::fromLocal8Bit(m_cli.readAllStandardOutput());
    QCOMPARE(m_cli.exitCode(), 0);
    QVERIFY2(out.contains("Device Name       VR30-SIM"), qPrintable(out));
    QVERIFY(out.contains("[status] Reading data..."));
    QVERIFY(out.contains("[status] Read Count: 50 Saved Count: 50   ("));
    // With 60 records the highest address listed is 59, and records are listed from there down.
    QVERIFY(out.contains("\n59: PID:"));
    QVERIFY(out.contains("End of memory"));
    QVERIFY(out.contains("Read 60 records, saved 60."));
    QVERIFY(out.contains("[status] Read Count: 60 Saved Count: 60   ("));
    // Reaching the end of memory must not print the notice of an interrupted run.
    QVERIFY(!out.contains("Stopped before the end"));
    QCOMPARE(storedRows(), 60);
}

// A first download in an empty folder writes every default it reads, in the
// order it reads them: the line settings before the download's own time-out
// and model, so the time-out stored is the line's, not the download's.
void TestDownloadCli::freshFolderSettingsFiles()
{
    // No pointAt here, so nothing is written before the run and every setting is the command's
    // default.
    m_cli.setArguments({QStringLiteral("--config-dir"), m_config->path(), QStringLiteral("download")});
    m_cli.start();
    QVERIFY(m_cli.waitForFinished(20000));
    QCOMPARE(m_cli.exitCode(), 1); // no port COM1 here
    // Compared byte for byte, CRLF line ends included, so any change of order, case or spelling
    // fails.
    QCOMPARE(m_config->read(QStringLiteral("vr30-collector.ini")), QByteArray("[SETTINGS]\r\n"
                                                                              "chlogsystem=False\r\n"
                                                                              "chlog=False\r\n"
                                                                              "[CONNECTION]\r\n"
                                                                              "comport=COM1\r\n"
                                                                              "baudrate=9600\r\n"
                                                                              "databits=8\r\n"
                                                                              "parity=ptNONE\r\n"
                                                                              "stopbit=sbONE\r\n"
                                                                              "timeout=100\r\n"
                                                                              "address=1\r\n"
                                                                              "devicemodel=VR30\r\n"));
    QCOMPARE(m_config->read(QStringLiteral("DB.ini")), QByteArray("[DB]\r\n"
                                                                  "showerrors=0\r\n"
                                                                  "sql_logerror=0\r\n"
                                                                  "dbtype=access\r\n"
                                                                  "user=\r\n"
                                                                  "password=\r\n"
                                                                  "dbname=.\\DB.mdb\r\n"));
}

void TestDownloadCli::failureRowEndsNonZero()
{
    LoggerSimulator sim;
    QVERIFY(sim.start({"--silent-request", "3:10003"}));
    // A 60 ms time-out keeps the failed wait short.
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

// A setting refused before the port opens is the command's one message.
void TestDownloadCli::settingErrorSaidOnce()
{
    LoggerSimulator sim;
    QVERIFY(sim.start({"--records", "5"}));
    pointAt(sim, 1000);
    // Written after pointAt, so it replaces the address; counting catches the message printed more
    // than once.
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("address"), QStringLiteral("300"));
    m_cli.start();
    QVERIFY(m_cli.waitForFinished(20000));
    QCOMPARE(m_cli.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(m_cli.readAllStandardError());
    QCOMPARE(err.count(QStringLiteral("address=300")), 1);
}

void TestDownloadCli::skippedAndLikelyCauseSaid_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outEnd"); // the last lines of standard output
    QTest::addColumn<QString>("errEnd"); // the last lines of standard error; %1: the port
    // With 500 records and every fourth one marked as sent, 500 / 4 = 125 are skipped and 500 -
    // 125 = 375 are read and saved.
    const QString skipped = QStringLiteral(
        "Skipped 125 records already sent to the cloud (setting \"Don't receive data from device that sended "
        "to cloud\").");
    QTest::newRow("skipped as sent") << QStringList{"--records", "500", "--sent-every", "4"} << 0
                                     << "Read 375 records, saved 375.\n" + skipped << QString();
    QTest::newRow("nothing skipped") << QStringList{"--records", "60"} << 0 << "Read 60 records, saved 60."
                                     << QString();
    // The simulator answers at address 3 while the command keeps the default address 1, so the
    // name request gets no reply and the hint follows the failure.
    QTest::newRow("logger at another address")
        << QStringList{"--address", "3"} << 1 << QString()
        << "vr30-cli download: Cannot read device name\n"
           "vr30-cli download: No reply came from address 1 on %1: check the Modbus address, the baud rate "
           "(9600) and parity (none) against the logger's, the wiring and the adapter";
}

// The records the logger kept back, on standard output after the counts;
// the likely cause of a failure, on standard error after the failure.
void TestDownloadCli::skippedAndLikelyCauseSaid()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, outEnd);
    QFETCH(QString, errEnd);
    LoggerSimulator sim;
    QVERIFY(sim.start(args));
    // A 200 ms time-out keeps the unanswered requests of the address row short.
    pointAt(sim, 200);
    m_cli.start();
    QVERIFY(m_cli.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(m_cli.readAllStandardOutput()).trimmed();
    const QString err = QString::fromLocal8Bit(m_cli.readAllStandardError()).trimmed();
    QCOMPARE(m_cli.exitCode(), exitCode);
    // The row with no expected output end gets only the Skipped check below.
    if (!outEnd.isEmpty())
        QVERIFY2(out.endsWith(outEnd), qPrintable(out.right(400)));
    // A run that skips nothing must print no Skipped line at all.
    QCOMPARE(out.contains("Skipped "), outEnd.contains("Skipped "));
    // With no expected error, no command message may appear; otherwise %1 takes the simulator's
    // port path before the ends are compared.
    if (errEnd.isEmpty())
        QVERIFY2(!err.contains("vr30-cli download: "), qPrintable(err));
    else
        QVERIFY2(err.endsWith(errEnd.arg(sim.portPath())), qPrintable(err));
}

void TestDownloadCli::interruptStopsCleanly()
{
    LoggerSimulator sim;
    // From the 20th record read on the logger is silent; the wait is long.
    QVERIFY(sim.start({"--records", "100", "--silent-reads", "20-1000"}));
    // A 30 s time-out keeps the command waiting on the silent read well past the loop and the
    // signal.
    pointAt(sim, 30000);
    m_cli.start();
    QVERIFY(m_cli.waitForStarted());
    QString out;
    // Addresses 99 down to 81 are answered.
    QDeadlineTimer deadline(10000);
    // Reads until the last answered record (address 81) is listed, the command exits, or 10 s
    // pass; output is gathered piece by piece because the process is still running.
    while (!out.contains("\n81: PID:") && m_cli.state() == QProcess::Running && !deadline.hasExpired()) {
        m_cli.waitForReadyRead(5000);
        out += QString::fromLocal8Bit(m_cli.readAllStandardOutput());
    }
    // A short pause after the last answered record is listed, then SIGINT.
    QTest::qWait(100);
    ::kill(pid_t(m_cli.processId()), SIGINT);
    QVERIFY(m_cli.waitForFinished(5000));
    out += QString::fromLocal8Bit(m_cli.readAllStandardOutput());
    // The signal must end the run through its normal exit with status 0. Addresses 99 to 81 make
    // 99 - 81 + 1 = 19 records read and stored.
    QCOMPARE(m_cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_cli.exitCode(), 0);
    QVERIFY2(out.contains("Read 19 records, saved 19."), qPrintable(out));
    QVERIFY2(out.contains("[status] Read Count: 19 Saved Count: 19   ("), qPrintable(out));
    QVERIFY2(out.contains("Stopped before the end"), qPrintable(out));
    QCOMPARE(storedRows(), 19);
}

void TestDownloadCli::unsavedRecordsEndWithThree_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("inserts refused") << false;
    QTest::newRow("disk full") << true;
}

void TestDownloadCli::unsavedRecordsEndWithThree()
{
    // Records were read but the database did not take them: a job that runs
    // unattended must see that in the exit status.
    QFETCH(bool, diskFull);
    // Set only in the disk-full row, whose file then replaces the default database path.
    std::unique_ptr<FullDisk> disk;
    QString dbFile = m_config->file(QStringLiteral("DB.mdb"));
    if (diskFull) {
        disk = std::make_unique<FullDisk>(4096);
        if (!disk->ready())
            QSKIP("mounting a small filesystem needs root");
        dbFile = disk->file(QStringLiteral("DB.mdb"));
        // Both DB settings point the command at the file on the small filesystem.
        WriteIni(QStringLiteral("DB"), QStringLiteral("dbtype"), QStringLiteral("access"),
                 QStringLiteral("DB"));
        WriteIni(QStringLiteral("DB"), QStringLiteral("dbname"), dbFile, QStringLiteral("DB"));
    }

    // A first download makes the device and tag rows.
    {
        LoggerSimulator sim;
        QVERIFY(sim.start({"--records", "10"}));
        pointAt(sim, 300);
        m_cli.start();
        QVERIFY(m_cli.waitForFinished(20000));
        QCOMPARE(m_cli.exitCode(), 0);
        // These 10 rows are the baseline for the check below that fewer than 50 rows are stored.
        QCOMPARE(storedRows(dbFile), 10);
    }

    if (diskFull) {
        // Room for the database's shared-memory index, not for the records.
        QVERIFY(disk->fill(64));
    } else {
        // A trigger that aborts every insert into data makes the database refuse records while
        // reads still work.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("refuse"));
        db.setDatabaseName(dbFile);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TRIGGER refuse_records BEFORE INSERT ON data "
                                                  "BEGIN SELECT RAISE(ABORT, 'records refused'); END")));
        db.close();
    }
    // Runs after db has gone out of scope at the end of the else block; the disk-full row never
    // adds this connection.
    QSqlDatabase::removeDatabase(QStringLiteral("refuse"));

    // Forty newer records.
    LoggerSimulator sim;
    // Newer than the first run's records, so this run reads all forty.
    const qint64 newest = QDateTime(QDate(2024, 7, 1), QTime(12, 0)).toSecsSinceEpoch();
    QVERIFY(sim.start({"--records", "40", "--newest", QString::number(newest)}));
    pointAt(sim, 300);
    m_cli.start();
    QVERIFY(m_cli.waitForFinished(20000));
    const QString out = QString::fromLocal8Bit(m_cli.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(m_cli.readAllStandardError());
    // Logs the last output lines and standard error for both rows, whether the checks pass or not.
    qInfo("%s: %s %s", diskFull ? "disk full" : "inserts refused",
          qPrintable(out.section(QLatin1Char('\n'), -2).trimmed()), qPrintable(err.trimmed()));
    QCOMPARE(m_cli.exitStatus(), QProcess::NormalExit);
    // Exit status 3 marks records that were read but not all saved; on failure the message shows
    // the code and standard error.
    QVERIFY2(m_cli.exitCode() == 3, qPrintable(QString::number(m_cli.exitCode()) + QLatin1Char('\n') + err));
    QVERIFY2(out.contains("Read 40 records, saved "), qPrintable(out));
    // MultilineOption lets ^ and $ match one line wherever it falls in standard error; the count
    // may be any number.
    QVERIFY2(err.contains(QRegularExpression(
                 QStringLiteral("^vr30-cli download: \\d+ records read could not be saved$"),
                 QRegularExpression::MultilineOption)),
             qPrintable(err));
    if (disk)
        disk->unfill();
    // 10 + 40 = 50 rows would mean every record was saved, so fewer shows that at least one was
    // refused.
    QVERIFY(storedRows(dbFile) < 50);
}

// A logger that wrote its whole ring over since the last download: the
// records read are stored and the exit status says so, but standard error
// names the span that may be missing. --full then reads the whole memory.
void TestDownloadCli::ringWrittenOverIsSaid()
{
    const QDateTime first(QDate(2024, 6, 1), QTime(12, 0));
    // Starts a simulator with a 100-record ring, or returns nullptr so that QVERIFY(sim) fails
    // before any run.
    const auto logger = [&](int records, int latest, const QDateTime &newest) {
        auto sim = std::make_unique<LoggerSimulator>();
        const bool started =
            sim->start({"--capacity", "100", "--records", QString::number(records), "--latest",
                        QString::number(latest), "--newest", QString::number(newest.toSecsSinceEpoch())});
        return started ? std::move(sim) : nullptr;
    };
    // 80 records whose newest is at first; this run must not warn of overwriting.
    auto sim = logger(80, 79, first);
    QVERIFY(sim);
    pointAt(*sim, 500);
    m_cli.start();
    QVERIFY(m_cli.waitForFinished(30000));
    QCOMPARE(m_cli.exitCode(), 0);
    QVERIFY(!m_cli.readAllStandardError().contains("overwritten"));

    // 150 records later, one a minute: the ring of 100 holds the newest 100.
    sim = logger(100, 29, first.addSecs(150 * 60));
    QVERIFY(sim);
    pointAt(*sim, 500);
    m_cli.start();
    QVERIFY(m_cli.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(m_cli.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(m_cli.readAllStandardError());
    QCOMPARE(m_cli.exitCode(), 0);
    // Of the 101 records read, 100 are saved, so the stored total becomes 80 + 100 = 180.
    QVERIFY2(out.contains("Read 101 records, saved 100."), qPrintable(out));
    const QString gap =
        "vr30-cli download: Records may have been overwritten before they were read, between " +
        first.toString("yyyy-MM-dd HH:mm:ss") + " and " +
        first.addSecs(51 * 60).toString("yyyy-MM-dd HH:mm:ss");
    QVERIFY2(err.contains(gap), qPrintable(err));
    QVERIFY2(err.contains("vr30-cli download: Downloads should be more frequent"), qPrintable(err));
    QVERIFY2(out.contains("WARNING"), qPrintable(out));
    QCOMPARE(storedRows(), 180);

    // Nothing new: one record read, or the whole memory with --full.
    m_cli.start();
    QVERIFY(m_cli.waitForFinished(30000));
    QVERIFY2(QString::fromLocal8Bit(m_cli.readAllStandardOutput()).contains("Read 2 records, saved 0."),
             "incremental");
    QVERIFY(!m_cli.readAllStandardError().contains("overwritten"));
    m_cli.setArguments(m_cli.arguments() << QStringLiteral("--full"));
    m_cli.start();
    QVERIFY(m_cli.waitForFinished(30000));
    QVERIFY2(QString::fromLocal8Bit(m_cli.readAllStandardOutput()).contains("Read 101 records, saved 0."),
             "full");
    QCOMPARE(m_cli.exitCode(), 0);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestDownloadCli)
#include "test_download_cli.moc"
