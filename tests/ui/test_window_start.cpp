/*
 * Qt Test cases for how the collector starts: where its main window is placed, how the status bar
 * behaves during a download, which keys work, and how the program answers command-line options or
 * a missing display. Each data-driven test pairs a _data method, which fills named columns row by
 * row, with a test method that fetches those columns; QtTest runs the test once per row. Window
 * tests build a WindowFixture, call start() and then use its window. Start-up tests either call
 * AnswerStart directly or run the built program as a child process.
 */
#include "WindowFixture.h"
#include "ui/StartOptions.h"
#include "ui/StatusBar.h"
#include "ui/WindowPlacement.h"

#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QtTest>

class TestWindowStart : public QObject
{
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void opensWholeOnTheScreen();
    void toolbarHintsLeaveTheStatusPanels();
    void progressTextFitsAtDefaultWidth();
    void keys();
    void startAnswers_data();
    void startAnswers();
    void programAnswersOnTheTerminal_data();
    void programAnswersOnTheTerminal();
};

void TestWindowStart::placement_data()
{
    // The expected rectangle is the client area, not the frame, so its y already includes the
    // 30-pixel title bar.
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QRect>("expected");
    // One client size is used in every row, so only the screen area changes the result.
    const QSize window(734, 705);
    // Frame: 1 pixel at the sides and bottom, a title bar of 30.
    QTest::newRow("room enough: centred") << QRect(0, 0, 1920, 1040) << window << QRect(593, 182, 734, 705);
    // The outer window is 736 high, more than the 692 available, so the client is cut to 692 - 31
    // = 661 and the frame top sits at y 0; x is (1280 - 736) / 2 + 1 = 273.
    QTest::newRow("150 % of 1080 lines: lower, top on the screen")
        << QRect(0, 0, 1280, 692) << window << QRect(273, 30, 734, 661);
    // Centring is relative to the screen's own origin: 1920 + (1280 - 736) / 2 + 1 = 2193 and
    // (1024 - 736) / 2 + 30 = 174.
    QTest::newRow("second screen right of the first")
        << QRect(1920, 0, 1280, 1024) << window << QRect(2193, 174, 734, 705);
    // A top panel moves the origin down: 28 + (740 - 736) / 2 + 30 = 60.
    QTest::newRow("panel at the top") << QRect(0, 28, 1366, 740) << window << QRect(316, 60, 734, 705);
    // The 700x500 minimum wins over the screen size, and the frame is pinned at 0,0 so that the
    // title bar stays reachable.
    QTest::newRow("smaller than the minimum: title bar kept on the screen")
        << QRect(0, 0, 640, 480) << window << QRect(1, 30, 700, 500);
}

void TestWindowStart::placement()
{
    QFETCH(QRect, available);
    QFETCH(QSize, client);
    QFETCH(QRect, expected);
    const QMargins frame(1, 30, 1, 1);
    // Worked row "room enough": the outer size is 736x736, so the frame goes to (592, 152) and the
    // client to (593, 182).
    const QRect placed = CentredWindowGeometry(client, frame, QSize(700, 500), available);
    QCOMPARE(placed, expected);
}

void TestWindowStart::opensWholeOnTheScreen()
{
    WindowFixture f;
    f.start();
    TestWindow &w = *f.window;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Placement is asked for around the centre of the primary screen's available area, which
    // leaves out panels.
    w.placeOnScreen(available.center());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect outer = w.frameGeometry();
    // On failure the message gives the frame rectangle and the available size, so the overlap can
    // be read from the log.
    QVERIFY2(available.contains(outer), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                       .arg(outer.x())
                                                       .arg(outer.y())
                                                       .arg(outer.width())
                                                       .arg(outer.height())
                                                       .arg(available.width())
                                                       .arg(available.height())));
}

void TestWindowStart::toolbarHintsLeaveTheStatusPanels()
{
    WindowFixture f;
    f.start();
    TestWindow &w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A running download with a progress message puts the progress bar and the message panel on
    // show, so the test can tell if a hover hides them.
    w.setDownloadRunning(true);
    w.setProgressMaximum(100);
    w.setProgressPosition(40);
    w.BarBilgi("Reading data...");
    for (QAction *action : w.barMain->actions()) {
        // Separators have no button under them and no hint, so they are skipped.
        if (action->isSeparator())
            continue;
        // Hovering would normally post the action's status tip. The status bar must show no
        // temporary message, and its panels must keep their contents.
        action->hover();
        QTest::mouseMove(w.barMain->widgetForAction(action));
        QVERIFY2(w.statusPanels->currentMessage().isEmpty(), qPrintable(action->objectName()));
        QVERIFY(w.statusPanels->progressBar()->isVisible());
        QCOMPARE(w.statusPanels->message(), QString("Reading data..."));
        QVERIFY(w.statusPanels->findChild<QLabel *>("messagePanel")->isVisible());
        // The hint is still there, as a tool tip.
        QVERIFY(!action->toolTip().isEmpty());
    }
    w.setDownloadRunning(false);
}

void TestWindowStart::progressTextFitsAtDefaultWidth()
{
    WindowFixture f;
    f.start();
    TestWindow &w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The widest panels a download shows, with the schedule's panel beside them.
    w.setPortName("/dev/ttyUSB0");
    w.setPortConnected(true);
    w.statusPanels->setNextRun("Next download at 14:05");
    w.BarBilgi("Read Count: 12345 Saved Count: 12345   (12 mn. 13 sc.)");
    // The short wait lets the status bar lay out again after the panel texts change.
    QTest::qWait(50);
    // The message label is looked up by object name, so renaming it in the status bar breaks these
    // checks.
    auto *message = w.statusPanels->findChild<QLabel *>("messagePanel");
    QVERIFY2(message->width() >= message->sizeHint().width(),
             qPrintable(QStringLiteral("%1 < %2").arg(message->width()).arg(message->sizeHint().width())));
    // While the port and schedule panels are shown, the progress bar may shrink, but only down to
    // 80 pixels.
    QVERIFY(w.statusPanels->progressBar()->width() >= 80);
    // Idle, the progress bar has its full width again.
    w.BarBilgi("[ ]");
    w.statusPanels->setNextRun(QString());
    QTest::qWait(50);
    QCOMPARE(w.statusPanels->progressBar()->width(), 200);
}

void TestWindowStart::keys()
{
    WindowFixture f;
    f.start();
    TestWindow &w = *f.window;
    // The keys are what is tested, not the download: the commands only count.
    QObject::disconnect(w.mnStart, &QAction::triggered, &w, nullptr);
    QObject::disconnect(w.mnStop, &QAction::triggered, &w, nullptr);
    QSignalSpy starts(w.mnStart, &QAction::triggered);
    QSignalSpy stops(w.mnStop, &QAction::triggered);
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));

    QTest::keyClick(&w, Qt::Key_Escape);
    // Escape with nothing running must not trigger Stop.
    QCOMPARE(stops.count(), 0); // no download runs
    QTest::keyClick(&w, Qt::Key_F5);
    QCOMPARE(starts.count(), 1);
    w.setDownloadRunning(true);
    // While a download runs, F5 must not trigger Start again.
    QTest::keyClick(&w, Qt::Key_F5);
    QCOMPARE(starts.count(), 1); // Start is hidden while it runs
    QTest::keyClick(&w, Qt::Key_Escape);
    QCOMPARE(stops.count(), 1);
    w.setDownloadRunning(false);
    w.setUploadRunning(true);
    // An upload blocks Start just as a download does.
    QTest::keyClick(&w, Qt::Key_F5);
    QCOMPARE(starts.count(), 1); // one long command at a time
    w.setUploadRunning(false);

    // Ctrl+Q closes the window, so it is no longer visible.
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w.isVisible());
}

void TestWindowStart::startAnswers_data()
{
    // The output and error columns hold substrings. An empty value means that stream must be
    // empty.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("openWindow");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");
    const QStringList x11{"DISPLAY=:0"};
    QTest::newRow("desktop") << QStringList() << x11 << true << 0 << "" << "";
    QTest::newRow("wayland") << QStringList() << QStringList{"WAYLAND_DISPLAY=wayland-0"} << true << 0 << "" << "";
    QTest::newRow("chosen platform") << QStringList() << QStringList{"QT_QPA_PLATFORM=offscreen"} << true << 0 << ""
                                     << "";
    // Qt's own platform, style and layout options must be accepted, not reported as unknown.
    QTest::newRow("Qt's own options") << QStringList{"-platform", "offscreen", "-style", "fusion", "-reverse"}
                                      << QStringList() << true << 0 << "" << "";
    QTest::newRow("help") << QStringList{"--help"} << QStringList() << false << 0 << "Usage: vr30-collector" << "";
    QTest::newRow("short help") << QStringList{"-h"} << x11 << false << 0 << "vr30-cli does the same work" << "";
    QTest::newRow("version") << QStringList{"--version"} << QStringList() << false << 0
                             << "vr30-collector " VR30_VERSION "\n" << "";
    // DISPLAY set to an empty value counts as no display and gives exit code 1. Usage errors below
    // give exit code 2.
    QTest::newRow("no display") << QStringList() << QStringList{"DISPLAY="} << false << 1 << ""
                                << "needs a desktop session";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << x11 << false << 2 << "" << "Unknown option 'bogus'";
    QTest::newRow("argument") << QStringList{"file.xls"} << x11 << false << 2 << "" << "unexpected argument";
}

void TestWindowStart::startAnswers()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(bool, openWindow);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, error);
    // The environment starts empty, so only the row's variables are seen. The machine's own
    // display cannot change the answer.
    QProcessEnvironment env;
    for (const QString &pair : environment)
        env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    // A program path is put in front as the first argument, as a real command line would have it.
    const StartAnswer answer = AnswerStart(QStringList{"/opt/vr30/vr30-collector"} + arguments, env);
    QCOMPARE(answer.openWindow, openWindow);
    QCOMPARE(answer.exitCode, exitCode);
    QVERIFY2(output.isEmpty() ? answer.output.isEmpty() : answer.output.contains(output), qPrintable(answer.output));
    QVERIFY2(error.isEmpty() ? answer.error.isEmpty() : answer.error.contains(error), qPrintable(answer.error));
    // Whatever is said is said in whole lines.
    QVERIFY(answer.error.isEmpty() || answer.error.endsWith('\n'));
}

void TestWindowStart::programAnswersOnTheTerminal_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: vr30-collector [options]" << "";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "vr30-collector " VR30_VERSION "\n" << "";
    QTest::newRow("no desktop") << QStringList() << 1 << ""
                                << "vr30-collector: needs a desktop session (neither DISPLAY nor WAYLAND_DISPLAY "
                                   "is set); vr30-cli does the same work without a window (vr30-cli --help).\n";
}

void TestWindowStart::programAnswersOnTheTerminal()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, error);
    // TempConfig gives an empty directory. The program is pointed at it through VR30_CONFIG_DIR,
    // so the last check can see whether anything was written.
    TempConfig config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // As over ssh: no display at all.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert("VR30_CONFIG_DIR", config.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(VR30_COLLECTOR, arguments);
    // The program gets 30 seconds to finish, so a window that opens and waits fails the test
    // instead of hanging it.
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(output.isEmpty() ? out.isEmpty() : out.contains(output), qPrintable(out));
    // Standard error is compared whole, so the no-desktop message must match word for word,
    // including its final newline.
    QCOMPARE(err, error);
    // Nothing was started: no settings file, no database.
    QVERIFY(QDir(config.path()).entryList(QDir::Files).isEmpty());
}

// QTEST_MAIN builds the application object and runs every private slot in order. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestWindowStart)
#include "test_window_start.moc"
