// The serial line failing under a download: the logger's device vanishing in
// any phase, the port taken by another run, link settings that cannot mean
// what they say. Real pieces throughout: the simulator on a pty, a real
// QSerialPort, an SQLite file, the command-line program.
#include "DownloadRun.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

using DbEngines::Sqlite;

class TestLinkFaults : public QObject
{
    Q_OBJECT

private slots:
    void vanishedDeviceEndsAtOnce_data();
    void vanishedDeviceEndsAtOnce();
    void busyPortNamesItsHolder();
    void outOfRangeSettingEndsBeforeOpen_data();
    void outOfRangeSettingEndsBeforeOpen();
};

void TestLinkFaults::vanishedDeviceEndsAtOnce_data()
{
    QTest::addColumn<QString>("trigger");   // the device goes when this log line appears ...
    QTest::addColumn<int>("occurrence");    // ... for this time
    QTest::addColumn<QString>("failure");   // the failure row the download ends on
    QTest::addColumn<QString>("lastError"); // the last error line of the download
    QTest::addColumn<int>("stored");        // records stored before the device went

    QTest::newRow("identity") << "Device Name" << 1 << "Cannot read serial number"
                              << "Cannot read serial number" << 0;
    QTest::newRow("tag names") << "3. Tag Name" << 1 << "Cannot read tag name"
                               << "Reading Device Capacity Error" << 0;
    QTest::newRow("memory") << "Latest memory address" << 1 << "Writing cloud status error"
                            << "Writing cloud status error" << 0;
    QTest::newRow("first record") << "Start of read address written" << 1 << "Reading data error"
                                  << "Reading data error" << 0;
    QTest::newRow("records") << ": PID:" << 20 << "Reading data error"
                             << "Reading data error" << 20;
}

void TestLinkFaults::vanishedDeviceEndsAtOnce()
{
    QFETCH(QString, trigger);
    QFETCH(int, occurrence);
    QFETCH(QString, failure);
    QFETCH(QString, lastError);
    QFETCH(int, stored);

    DownloadRun run(Sqlite);
    // The product's own waits: a vanished device must not cost them.
    run.durations = FixedDurations();
    QVERIFY(run.connect());
    const int timeoutMs = 15000;
    QVERIFY(run.startLogger({"--records", "60"}, "VR30", timeoutMs));

    // The simulator holds the pty's master side; when it ends, the device the
    // link has open is gone, as a pulled USB adapter is.
    int seen = 0;
    bool pulled = false;
    QElapsedTimer sincePull;
    run.host.onLine = [&](const QString &line) {
        if (pulled || !line.contains(trigger) || ++seen < occurrence)
            return;
        pulled = true;
        run.sim->stop();
        sincePull.start();
    };
    run.start();
    QVERIFY(pulled);
    const qint64 ms = sincePull.elapsed();
    qInfo("%s: the download ended %lld ms after the device vanished", QTest::currentDataTag(), ms);
    // At once, with room for a loaded machine: waiting out the reply time-outs
    // costs three of them (45 s) and, among the records, 150 s more.
    QVERIFY2(ms < 10000, qPrintable(QString::number(ms)));

    QCOMPARE(run.download->outcome(), Download::Outcome::Failed);
    QCOMPARE(run.download->failureText(), failure);
    QVERIFY2(run.host.hasLine(QStringLiteral("ERROR"), lastError), qPrintable(run.host.lines.join('\n')));
    QVERIFY2(run.host.lines.filter(QStringLiteral("Serial device lost: ") + run.sim->portPath()).size() == 1,
             qPrintable(run.host.lines.join('\n')));
    QVERIFY(!run.link.lineIsOpen());
    QVERIFY(!run.link.PortOpen());
    QCOMPARE(run.host.downloadRunning, (QList<bool>{true, false}));
    QCOMPARE(run.rows().size(), stored);
}

void TestLinkFaults::busyPortNamesItsHolder()
{
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    QVERIFY(run.startLogger({"--records", "5"}));
    // This process holds the port, as a download in the window would.
    run.link.SetComPort(ReadLineSettings());
    QVERIFY2(run.link.openLine(), qPrintable(run.link.errorText()));

    QProcess cli;
    cli.start(QStringLiteral(VR30_CLI),
              {QStringLiteral("--config-dir"), run.config.path(), QStringLiteral("download")});
    QVERIFY(cli.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    QVERIFY2(cli.exitCode() != 0, qPrintable(err));
    QVERIFY2(err.contains(run.sim->portPath() + QStringLiteral(" is in use by another program (process ") +
                          QString::number(::getpid())),
             qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("Permission error")), qPrintable(err));
    run.link.closeLine();
}

void TestLinkFaults::outOfRangeSettingEndsBeforeOpen_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("address above the slaves") << "address"
                                              << "300";
    QTest::newRow("address broadcast") << "address"
                                       << "0";
    QTest::newRow("timeout zero") << "timeout"
                                  << "0";
    QTest::newRow("timeout negative") << "timeout"
                                      << "-1";
    QTest::newRow("timeout over a minute") << "timeout"
                                           << "3600000";
    QTest::newRow("databits nine") << "databits"
                                   << "9";
}

void TestLinkFaults::outOfRangeSettingEndsBeforeOpen()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    DownloadRun run(Sqlite);
    QVERIFY(run.connect());
    QVERIFY(run.startLogger({"--records", "5"}));
    WriteIni(QStringLiteral("CONNECTION"), key, value);
    run.start();
    const QString named = key + QLatin1Char('=') + value;
    QCOMPARE(run.download->outcome(), Download::Outcome::Failed);
    QVERIFY2(run.download->failureText().contains(named), qPrintable(run.download->failureText()));
    QVERIFY2(run.host.messages.size() == 1 && run.host.messages.first().contains(named),
             qPrintable(run.host.messages.join('\n')));
    // Refused before the port was touched: it never opened, nothing was stored.
    QVERIFY(run.host.connectedStates.isEmpty());
    QVERIFY(run.host.downloadRunning.isEmpty());
    QCOMPARE(run.count(QStringLiteral("SELECT COUNT(*) FROM device")), 0);
}

QTEST_GUILESS_MAIN(TestLinkFaults)
#include "test_link_faults.moc"
