/*
 * Runs the built vr30-cli scan command as a child process against a LoggerSimulator serving a
 * pseudo-terminal port, with a TempConfig folder supplying the settings. init builds a fresh
 * folder and simulator before each test function and each data row, and cleanup destroys them, so
 * no run sees another's port or ini. Each test starts the simulator with its own arguments and
 * calls cli, which points the program at the temporary folder. It then checks the exit code,
 * standard output and standard error. Data-driven slots pair a _data table with the test that
 * fetches its columns.
 */
#include "FolderLockHolder.h"
#include "LoggerSimulator.h"
#include "ProgramRun.h"
#include "TempConfig.h"

#include "settings/Settings.h"

#include <QProcess>
#include <QSerialPort>
#include <QtTest>

#include <csignal>
#include <memory>

// vr30-cli scan against the logger simulator on a pty: what answers is
// printed, what stays silent is not, and the port or the folder in use
// elsewhere stops it before it sends a frame.
class TestCliScan : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsTheLoggerThatAnswers_data();
    void listsTheLoggerThatAnswers();
    void nobodyAnswers_data();
    void nobodyAnswers();
    void silentAddressesCostTheScanTimeout();
    void usageErrors_data();
    void usageErrors();
    void portInUse();
    void folderInUse();
    void ctrlCPrintsWhatWasFound();

private:
    using Result = ProgramResult;
    // Puts --config-dir and the temporary folder's path ahead of the caller's arguments, so every
    // run reads this test's settings; ctrlCPrintsWhatWasFound uses it directly because it starts
    // its own QProcess.
    QStringList cliArgs(const QStringList &args) const
    {
        return QStringList{QStringLiteral("--config-dir"), m_config->path()} + args;
    }
    Result cli(const QStringList &args) const;
    // Reply time-out of the settings, in ms: each silent address costs it.
    void replyTimeout(int ms) const
    {
        WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QString::number(ms));
    }

    // Both are rebuilt by init and released by cleanup for every test function and every data row.
    std::unique_ptr<TempConfig> m_config;
    // portPath gives the device path that each scan is told to use.
    std::unique_ptr<LoggerSimulator> m_sim;
};

void TestCliScan::init()
{
    m_config = std::make_unique<TempConfig>();
    m_sim = std::make_unique<LoggerSimulator>();
    // The scan must take its port from the command line, not from the settings.
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), QStringLiteral("/dev/null-port"));
    // Keeps the shared reply time-out short; silentAddressesCostTheScanTimeout raises it to 5000
    // to show the scan does not wait that long per address.
    replyTimeout(150);
}

void TestCliScan::cleanup()
{
    // Released in the reverse order of their creation in init.
    m_sim.reset();
    m_config.reset();
}

TestCliScan::Result TestCliScan::cli(const QStringList &args) const
{
    // VR30_CLI is a path fixed at build time; RunProgram runs it to the end and hands back exit
    // code, standard output and standard error.
    return RunProgram(QStringLiteral(VR30_CLI), cliArgs(args));
}

// Each row gives the simulator's arguments, the scan's range options and the one line the scan
// should print: address, model, name and serial, tab-separated.
void TestCliScan::listsTheLoggerThatAnswers_data()
{
    QTest::addColumn<QStringList>("sim");
    QTest::addColumn<QStringList>("range");
    QTest::addColumn<QString>("expected");

    QTest::newRow("VR30 at 5 of 1..8")
        << QStringList{"--address", "5", "--name", "A-Kazan", "--serial", "V30-0042"}
        << QStringList{"--from", "1", "--to", "8"} << "5\tVR30\tA-Kazan\tV30-0042\n";
    QTest::newRow("VR31 at 5 of 1..8")
        << QStringList{"--address", "5", "--model", "VR31", "--name", "B-Tank", "--serial", "V31-7"}
        << QStringList{"--from", "1", "--to", "8"} << "5\tVR31\tB-Tank\tV31-7\n";
    // 247 is the highest address the scan accepts, so a one-address range at that end must still
    // be scanned; the row also covers the --option=value form. Rows without --model or --name show
    // the simulator's defaults, VR30 and VR30-SIM.
    QTest::newRow("at the range's ends")
        << QStringList{"--address", "247", "--serial", "S247"} << QStringList{"--from=247", "--to=247"}
        << "247\tVR30\tVR30-SIM\tS247\n";
    // Without --from the range starts at 1, so --to 2 scans addresses 1 and 2 and finds the logger
    // at 1.
    QTest::newRow("default range, first address") << QStringList{"--address", "1", "--serial", "S1"}
                                                  << QStringList{"--to", "2"} << "1\tVR30\tVR30-SIM\tS1\n";
}

void TestCliScan::listsTheLoggerThatAnswers()
{
    QFETCH(QStringList, sim);
    QFETCH(QStringList, range);
    QFETCH(QString, expected);
    // A simulator that fails to start ends the row before the program runs.
    QVERIFY(m_sim->start(sim));
    const Result r = cli(QStringList{"scan", m_sim->portPath()} + range);
    QCOMPARE(r.exitCode, 0);
    // Exactly one line: silent addresses add nothing to standard output.
    QCOMPARE(r.out, expected);
    // Not a terminal: no progress.
    QCOMPARE(r.err, QString());
}

void TestCliScan::nobodyAnswers_data()
{
    QTest::addColumn<QStringList>("sim");
    QTest::addColumn<QStringList>("range");

    // The logger sits at 5 but the range is 6 to 8, so it must not answer for an address other
    // than its own.
    QTest::newRow("range beside the logger")
        << QStringList{"--address", "5"} << QStringList{"--from", "6", "--to", "8"};
    // --silent makes the simulator answer no address at all.
    QTest::newRow("silent bus") << QStringList{"--silent"} << QStringList{"--from", "1", "--to", "3"};
}

// No answer is exit 1 with an empty standard output; range.at(1) and range.at(3) are the values
// after --from and --to, e.g. "6" and "8", which the message quotes.
void TestCliScan::nobodyAnswers()
{
    QFETCH(QStringList, sim);
    QFETCH(QStringList, range);
    QVERIFY(m_sim->start(sim));
    const Result r = cli(QStringList{"scan", m_sim->portPath()} + range);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, QStringLiteral("vr30-cli scan: no logger answered on %1 at addresses %2 to %3\n")
                        .arg(m_sim->portPath(), range.at(1), range.at(3)));
}

// The window's folder holds a download time-out of 5000 ms; a scan waits its
// own short one per silent address (40 of them would take over three minutes
// at 5000, past this test's wait for the program). A scantimeout that cannot
// be used is refused before the port is touched.
void TestCliScan::silentAddressesCostTheScanTimeout()
{
    QVERIFY(m_sim->start({"--silent"}));
    replyTimeout(5000);
    const Result r = cli({"scan", m_sim->portPath(), "--from", "1", "--to", "40"});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QStringLiteral("vr30-cli scan: no logger answered on %1 at addresses 1 to 40\n")
                        .arg(m_sim->portPath()));
    // The scan leaves the ini as it was: it adds no scantimeout entry of its own.
    QVERIFY(!m_config->read(QStringLiteral("vr30-collector.ini")).contains("scantimeout"));

    // Text after the number makes the value unreadable as an integer, so the run stops with exit 1
    // and this exact message.
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("scantimeout"), QStringLiteral("0 ; ms"));
    const Result refused = cli({"scan", m_sim->portPath(), "--to", "2"});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.err, QStringLiteral("[CONNECTION] scantimeout: '0 ; ms' is not a valid integer value\n"));
    // --timeout stands for the setting.
    const Result given = cli({"scan", m_sim->portPath(), "--to", "2", "--timeout", "50"});
    QCOMPARE(given.exitCode, 1);
    QVERIFY2(given.err.contains("no logger answered"), qPrintable(given.err));
}

// Each row gives the arguments after "scan" and the start of the message the program must print
// for them.
void TestCliScan::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    // Only options and no port name.
    QTest::newRow("no port") << QStringList{"--from", "1"} << "which port?";
    QTest::newRow("two ports") << QStringList{"ttyUSB0", "ttyUSB1"}
                               << "one port at a time, not ttyUSB0 and ttyUSB1";
    // Addresses run from 1 to 247; outside values and non-numbers share one message that quotes
    // the text as given.
    QTest::newRow("from 0") << QStringList{"ttyUSB0", "--from", "0"}
                            << "--from takes an address from 1 to 247, not 0";
    QTest::newRow("to 248") << QStringList{"ttyUSB0", "--to=248"}
                            << "--to takes an address from 1 to 247, not 248";
    QTest::newRow("from no number") << QStringList{"ttyUSB0", "--from", "x"}
                                    << "--from takes an address from 1 to 247, not x";
    QTest::newRow("to missing") << QStringList{"ttyUSB0", "--to"} << "--to needs an address";
    // Both values are valid on their own; only their order is wrong.
    QTest::newRow("from beyond to") << QStringList{"ttyUSB0", "--from", "9", "--to", "3"}
                                    << "--from 9 lies beyond --to 3";
    QTest::newRow("bad wait") << QStringList{"ttyUSB0", "--wait", "-1"} << "--wait takes whole seconds";
    QTest::newRow("unknown option") << QStringList{"ttyUSB0", "--all"} << "unknown option --all";
    // --timeout takes 1 to 60000 ms, and a unit suffix is not a number.
    QTest::newRow("timeout 0") << QStringList{"ttyUSB0", "--timeout", "0"}
                               << "--timeout takes milliseconds from 1 to 60000, not 0";
    QTest::newRow("timeout no number") << QStringList{"ttyUSB0", "--timeout=1s"}
                                       << "--timeout takes milliseconds from 1 to 60000, not 1s";
    QTest::newRow("timeout missing") << QStringList{"ttyUSB0", "--timeout"} << "--timeout needs milliseconds";
}

// Every usage error exits 2, apart from the 1 of a failed scan and the 4 of a busy folder;
// startsWith lets the program add more text after the message.
void TestCliScan::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Result r = cli(QStringList{"scan"} + args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith(QStringLiteral("vr30-cli scan: ") + message), qPrintable(r.err));
    QCOMPARE(r.out, QString());
}

// Three runs in turn: the port held by this test, a device path that does not exist, and the same
// port once freed.
void TestCliScan::portInUse()
{
    QVERIFY(m_sim->start({"--address", "1"}));
    {
        // Another program has the port open, as a download would.
        QSerialPort other;
        other.setPortName(m_sim->portPath());
        QVERIFY(other.open(QIODevice::ReadWrite));
        const Result r = cli({"scan", m_sim->portPath(), "--to", "2"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
        // The process named in the message is this test itself, since it holds the port.
        QVERIFY2(r.err.startsWith(QStringLiteral("vr30-cli scan: Serial Port Connection Error: ") +
                                  m_sim->portPath() +
                                  QStringLiteral(" is in use by another program (process ") +
                                  QString::number(QCoreApplication::applicationPid())),
                 qPrintable(r.err));
    }
    const Result missing = cli({"scan", "/dev/ttyNoSuchPort", "--to", "2"});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.startsWith(QStringLiteral("vr30-cli scan: Serial Port Connection Error: "
                                                   "/dev/ttyNoSuchPort: ")),
             qPrintable(missing.err));
    // Once the port is free the logger is found.
    QCOMPARE(cli({"scan", m_sim->portPath(), "--to", "2"}).out,
             QStringLiteral("1\tVR30\tVR30-SIM\tSIM0001\n"));
}

// FolderLockHolder keeps the configuration folder in use under the label given here, and the
// message must quote that label; --wait 0 makes the scan give up at once with exit 4 and print
// nothing.
void TestCliScan::folderInUse()
{
    QVERIFY(m_sim->start({"--address", "1"}));
    FolderLockHolder holder;
    QVERIFY(holder.start(m_config->path(), QStringLiteral("the window's download")));
    const Result r = cli({"scan", m_sim->portPath(), "--to", "2", "--wait", "0"});
    QCOMPARE(r.exitCode, 4);
    QCOMPARE(r.out, QString());
    QVERIFY2(
        r.err.contains(QStringLiteral("vr30-cli scan: gave up after 0 s; the configuration folder is still "
                                      "in use by the window's download")),
        qPrintable(r.err));
}

void TestCliScan::ctrlCPrintsWhatWasFound()
{
    // A logger at address 2, then 245 silent addresses of a second each.
    QVERIFY(m_sim->start({"--address", "2", "--serial", "S2", "--verbose"}));
    // At 1000 ms per silent address, the rest of the default range 1 to 247 would take minutes, so
    // the scan is still running when the signal arrives.
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("scantimeout"), QStringLiteral("1000"));
    QProcess scan;
    // Started by hand instead of through cli, because the test needs the running process's id to
    // signal it.
    scan.start(QStringLiteral(VR30_CLI), cliArgs({"scan", m_sim->portPath()}));
    QVERIFY(scan.waitForStarted(5000));
    // The logger has been asked its serial number: the scan goes on to the
    // silent addresses.
    QByteArray requests;
    // Polls the simulator's errors() output, which with --verbose carries the requests it
    // receives, for up to 20 s.
    QDeadlineTimer deadline(20000);
    while (!requests.contains("register 5130") && !deadline.hasExpired()) {
        QTest::qWait(50);
        requests += m_sim->errors();
    }
    QVERIFY2(requests.contains("register 5130"), requests.constData());
    // A short pause lets the scan finish with address 2 and move on; the check below makes sure
    // the signal lands while it is still running.
    QTest::qWait(300);
    QCOMPARE(scan.state(), QProcess::Running);
    ::kill(pid_t(scan.processId()), SIGINT);
    const Result r = FinishProgram(scan, 10000);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("2\tVR30\tVR30-SIM\tS2\n"));
    QVERIFY2(r.err.contains(QStringLiteral("vr30-cli scan: stopped before the end of 1 to 247")),
             qPrintable(r.err));
}

// Runs the tests with a QCoreApplication and no GUI; the .moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestCliScan)
#include "test_cli_scan.moc"
