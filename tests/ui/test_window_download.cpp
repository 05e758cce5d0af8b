#include "LoggerSimulator.h"
#include "WindowFixture.h"
#include "download/Download.h"
#include "link/SerialLink.h"
#include "settings/ConfigFolder.h"
#include "settings/LoggerList.h"
#include "settings/Settings.h"
#include "ui/ChartTab.h"
#include "ui/DataGridModel.h"
#include "ui/LogView.h"
#include "ui/LongCommands.h"
#include "ui/LookupCombo.h"
#include "ui/StatusBar.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

// The long fixed waits of the window's commands, shortened.
void shortenWaits(LongCommands &commands)
{
    commands.runDurations().portOpenWait = 500;
    commands.runDurations().exceptionPause = 50;
    commands.runDurations().longRetryTimeout = 300;
}

} // namespace

class TestWindowDownload : public QObject
{
    Q_OBJECT

private slots:
    void toolbarAndStatusDuringADownload();
    void closingDuringADownloadStopsIt();
    void viewRejectedAtTheEndStillEndsTheDownload();
    void storesAfterAnotherProgramStored();
    void startDownloadsTheListOfLoggers();
    void statusBarEndsWithSkippedAndLikelyCause_data();
    void statusBarEndsWithSkippedAndLikelyCause();
};

void TestWindowDownload::toolbarAndStatusDuringADownload()
{
    LoggerSimulator sim;
    QVERIFY(sim.start({"--records", "120", "--pace-baud", "115200"}));
    WindowFixture f;
    WriteIni("CONNECTION", "comport", sim.portPath());
    WriteIni("CONNECTION", "timeout", "500");
    WriteIni("SETTINGS", "chlog", "-1");
    f.start(shortenWaits);
    TestWindow &w = *f.window;

    // Seen from inside the download, while its waits pump events.
    bool sawStop = false, sawConnected = false, sawStartHidden = false, sawProgress = false;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        sawStop |= w.mnStop->isVisible();
        sawStartHidden |= !w.mnStart->isVisible();
        sawConnected |= w.statusPanels->connectedShown() && !w.statusPanels->disconnectedShown();
        sawProgress |= w.statusPanels->progressBar()->value() > 0;
    });
    probe.start();
    w.mnStartClick();
    probe.stop();

    QVERIFY(sawStop && sawStartHidden && sawConnected && sawProgress);
    // At rest again.
    QVERIFY(w.mnStart->isVisible() && !w.mnStop->isVisible());
    QVERIFY(w.statusPanels->disconnectedShown() && !w.statusPanels->connectedShown());
    QCOMPARE(w.statusPanels->progressBar()->value(), 0);
    QCOMPARE(w.statusPanels->portName(), sim.portPath());
    QVERIFY2(w.statusPanels->message().startsWith("Read Count: 120 Saved Count: 120   ("),
             qPrintable(w.statusPanels->message()));
    // The end shows the device's tags and records.
    QCOMPARE(w.qTags.rowCount(), 30);
    while (w.dataGrid->canFetchMore({}))
        w.dataGrid->fetchMore({});
    QCOMPARE(w.dataGrid->rowCount(), 120);
    QCOMPARE(w.cxdevice->value(), std::optional<int>(1));
    // The device registered just now is in the device lists, and the list shows it chosen.
    QCOMPARE(w.qDevice.rowCount(), 1);
    QCOMPARE(w.cxdevice->currentText(), QString("VR30-SIM"));
    QVERIFY(w.chartTab->deviceBox->findData(1) > 0);
    const QStringList lines = w.logView->lines();
    QVERIFY(lines.filter("End of memory").size() == 1);
    QVERIFY(w.messages.isEmpty());
    // The Device tab's line of the settings' logger shows this outcome too.
    QCOMPARE(ReadLoggerRunState({sim.portPath(), 1, "VR30"}).lastOutcome, QString("Completed: read 120, saved 120"));
}

void TestWindowDownload::statusBarEndsWithSkippedAndLikelyCause_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("start"); // of the status text at the end
    QTest::addColumn<QString>("end");   // %1: the port
    QTest::newRow("skipped as sent") << QStringList{"--records", "40", "--sent-every", "4"}
                                     << "Read Count: 30 Saved Count: 30   ("
                                     << ". Skipped 10 records already sent to the cloud (setting \"Don't receive "
                                        "data from device that sended to cloud\")";
    QTest::newRow("silent logger") << QStringList{"--silent"} << "Cannot read device name. "
                                   << "No reply came from address 1 on %1: check the Modbus address, the baud "
                                      "rate (9600) and parity (none) against the logger's, the wiring and the "
                                      "adapter";
    QTest::newRow("nothing to add") << QStringList{"--records", "40"} << "Read Count: 40 Saved Count: 40   ("
                                    << " sc.)";
}

// The status bar keeps one text: what the download adds at its end follows
// the download's own last text.
void TestWindowDownload::statusBarEndsWithSkippedAndLikelyCause()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QString, start);
    QFETCH(QString, end);
    LoggerSimulator sim;
    QVERIFY(sim.start(simArgs));
    WindowFixture f;
    WriteIni("CONNECTION", "comport", sim.portPath());
    WriteIni("CONNECTION", "timeout", "100");
    f.start(shortenWaits);
    TestWindow &w = *f.window;
    w.mnStartClick();
    const QString message = w.statusPanels->message();
    const QString expectedEnd = end.contains(QLatin1String("%1")) ? end.arg(sim.portPath()) : end;
    QVERIFY2(message.startsWith(start) && message.endsWith(expectedEnd), qPrintable(message));
    QVERIFY(w.messages.isEmpty());
}

void TestWindowDownload::closingDuringADownloadStopsIt()
{
    LoggerSimulator sim;
    // The logger stops answering after 20 records: without the stop the
    // retry ladder would run for seconds.
    QVERIFY(sim.start({"--records", "200", "--silent-reads", "21-1000"}));
    WindowFixture f;
    WriteIni("CONNECTION", "comport", sim.portPath());
    // A fast line: the 20 records come well within the time before the close.
    WriteIni("CONNECTION", "baudrate", "115200");
    WriteIni("CONNECTION", "timeout", "2000");
    WriteIni("SETTINGS", "chlog", "-1");
    f.start(shortenWaits);
    TestWindow &w = *f.window;
    w.show();
    // Closed once the 20th record line shows, so the 20 records are in
    // however slowly the machine runs, and the logger has fallen silent.
    const QRegularExpression recordLine(QStringLiteral("^\\d+: PID:"), QRegularExpression::MultilineOption);
    bool closeQueued = false;
    QObject::connect(w.logView, &QPlainTextEdit::textChanged, &w, [&] {
        if (closeQueued)
            return;
        int records = 0;
        for (auto it = recordLine.globalMatch(w.logView->toPlainText()); it.hasNext(); it.next())
            ++records;
        if (records >= 20) {
            closeQueued = true;
            QMetaObject::invokeMethod(
                &w, [&] { w.close(); }, Qt::QueuedConnection);
        }
    });
    QElapsedTimer timer;
    timer.start();
    w.mnStartClick();
    QVERIFY(closeQueued);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(w.commands().download().stopped());
    QVERIFY(!w.commands().link().PortOpen());
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data"), 20);
}

void TestWindowDownload::viewRejectedAtTheEndStillEndsTheDownload()
{
    LoggerSimulator sim;
    QVERIFY(sim.start({"--records", "40"}));
    WindowFixture f;
    WriteIni("CONNECTION", "comport", sim.portPath());
    WriteIni("CONNECTION", "timeout", "500");
    f.start(shortenWaits);
    TestWindow &w = *f.window;

    // Another program takes the tag table away while the records come in:
    // the device view's query at the end of the download is then rejected.
    const QString otherName = QStringLiteral("another-program");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), otherName);
        other.setDatabaseName(f.dataModule->embeddedPath());
        QVERIFY(other.open());
    }
    bool renamed = false;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (renamed)
            return;
        QSqlQuery q(QSqlDatabase::database(otherName));
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM data")) && q.next() && q.value(0).toInt() > 0) {
            q.finish();
            renamed = q.exec(QStringLiteral("ALTER TABLE tags RENAME TO tags_elsewhere"));
            if (!renamed)
                qWarning("%s", qPrintable(q.lastError().text()));
        }
    });
    probe.start();
    w.mnStartClick();
    probe.stop();
    QSqlDatabase::removeDatabase(otherName);

    QVERIFY(renamed);
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].contains(QLatin1String("tags")), qPrintable(w.messages[0]));
    // The download is over: port closed, toolbar and commands back at rest.
    QVERIFY(!w.commands().link().PortOpen());
    QVERIFY(w.statusPanels->disconnectedShown() && !w.statusPanels->connectedShown());
    QVERIFY(w.mnStart->isVisible() && !w.mnStop->isVisible());
    QVERIFY(w.mnStart->isEnabled());
    QVERIFY(w.btnCloud->isEnabled());
    QVERIFY(w.btnDelete->isEnabled());
    QCOMPARE(w.statusPanels->progressBar()->value(), 0);
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data"), 40);
}

// The grid keeps its query open while rows remain to fetch; vr30-cli stores
// into the same file meanwhile. The window's next download must still write:
// a read left open on the connection that writes would pin a snapshot that
// the other program's commit has overtaken, and every write of the window
// would fail with "database is locked".
void TestWindowDownload::storesAfterAnotherProgramStored()
{
    const qint64 newest = 1717236000;
    auto logger = std::make_unique<LoggerSimulator>();
    QVERIFY(logger->start({"--records", "1500", "--capacity", "4000", "--newest", QString::number(newest)}));
    WindowFixture f;
    WriteIni("CONNECTION", "comport", logger->portPath());
    WriteIni("CONNECTION", "timeout", "500");
    f.start(shortenWaits);
    TestWindow &w = *f.window;
    w.mnStartClick();
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data"), 1500);
    QVERIFY(w.dataGrid->rowCount() > 0);
    QVERIFY2(w.dataGrid->canFetchMore({}), "the grid fetched every row: its query is no longer open");
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));

    // A download by vr30-cli from another folder into the same file.
    LoggerSimulator other;
    QVERIFY(other.start({"--records", "50", "--serial", "OTHER1"}));
    QTemporaryDir otherFolder;
    ConfigFolder::setOverride(otherFolder.path());
    WriteIni("DB", "dbtype", "access", "DB");
    WriteIni("DB", "dbname", f.dataModule->embeddedPath(), "DB");
    WriteIni("CONNECTION", "comport", other.portPath());
    WriteIni("CONNECTION", "timeout", "500");
    ConfigFolder::setOverride(f.config.path());
    QProcess cli;
    cli.start(QStringLiteral(VR30_CLI), {"--config-dir", otherFolder.path(), "download"});
    QVERIFY(cli.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(cli.readAllStandardOutput() + cli.readAllStandardError());
    QVERIFY2(cli.exitCode() == 0 && out.contains("Read 50 records, saved 50."), qPrintable(out.right(2000)));
    {
        QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        check.setDatabaseName(f.dataModule->embeddedPath());
        QVERIFY(check.open());
        QSqlQuery q(check);
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM data")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1550);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));

    // Meanwhile the window's logger logged 1,530 more records (a multiple of
    // the 30 tags, so the older ones keep their tag numbers).
    logger.reset();
    LoggerSimulator later;
    QVERIFY(later.start(
        {"--records", "3030", "--capacity", "4000", "--newest", QString::number(newest + 1530 * 60)}));
    WriteIni("CONNECTION", "comport", later.portPath());
    w.mnStartClick();
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.mid(0, 3).join('\n')));
    QVERIFY2(w.logView->lines().filter("could not be saved").isEmpty(),
             qPrintable(w.logView->lines().filter("could not be saved").mid(0, 3).join('\n')));
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data WHERE device_id=1"), 3030);
    QCOMPARE(f.dataModule->SqlString("SELECT caption FROM device WHERE id=1"), QStringLiteral("VR30-SIM"));
}

// Start with a list of loggers on two ports and a silent address: both ports
// run at once, each on a thread of its own, and report into the window; the
// silent logger fails alone and the status bar says which.
void TestWindowDownload::startDownloadsTheListOfLoggers()
{
    LoggerSimulator first;
    LoggerSimulator second;
    QVERIFY(first.start({"--address", "2", "--serial", "FIRST-01", "--name", "A-Kazan", "--records", "60"}));
    QVERIFY(second.start({"--address", "5", "--serial", "SECOND-02", "--name", "B-Tank", "--model", "VR31",
                          "--records", "40"}));
    WindowFixture f;
    WriteIni("CONNECTION", "timeout", "200");
    WriteIni("SETTINGS", "chlog", "-1");
    WriteLoggerList({{first.portPath(), 2, "VR30"}, {first.portPath(), 7, "VR30"}, {second.portPath(), 5, "VR31"}});
    f.start(shortenWaits);
    TestWindow &w = *f.window;

    QStringList statusTexts;
    QTimer probe;
    probe.setInterval(2);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const QString text = w.statusPanels->message();
        if (statusTexts.isEmpty() || statusTexts.last() != text)
            statusTexts.append(text);
    });
    probe.start();
    w.mnStartClick();
    probe.stop();

    QVERIFY(w.mnStart->isVisible() && !w.mnStop->isVisible());
    const QString silent = LoggerEntry{first.portPath(), 7, "VR30"}.label();
    // The summary first, then why the silent one failed.
    QCOMPARE(w.statusPanels->message(),
             QStringLiteral(
                 "Loggers: 2 of 3 completed; failed: %1. %1: No reply came from address 7 on %2: check the "
                 "Modbus address, the baud rate (9600) and parity (none) against the logger's, the wiring "
                 "and the adapter")
                 .arg(silent, first.portPath()));
    const QString firstLabel = LoggerEntry{first.portPath(), 2, "VR30"}.label();
    QVERIFY2(!statusTexts.filter(QStringLiteral("1/3 A-Kazan (") + firstLabel + QStringLiteral("): Read")).isEmpty(),
             qPrintable(statusTexts.join('\n')));
    QVERIFY(w.messages.isEmpty());

    QSqlQuery q(f.dataModule->database());
    QVERIFY(q.exec("SELECT device.serino, COUNT(*) FROM data INNER JOIN device ON data.device_id=device.id "
                   "GROUP BY device.serino ORDER BY device.serino"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString("FIRST-01"));
    QCOMPARE(q.value(1).toInt(), 60);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString("SECOND-02"));
    QCOMPARE(q.value(1).toInt(), 40);
    QVERIFY(!q.next());
    // Each logger's outcome is kept for the Device tab.
    QVERIFY(ReadLoggerRunState({first.portPath(), 2, "VR30"}).lastOutcome.startsWith("Completed: read 60"));
    QCOMPARE(ReadLoggerRunState({first.portPath(), 7, "VR30"}).lastOutcome,
             QString("Failed: Cannot read device name"));
    const QStringList lines = w.logView->lines();
    QCOMPARE(lines.filter("End of memory").size(), 2);
}

QTEST_MAIN(TestWindowDownload)
#include "test_window_download.moc"
