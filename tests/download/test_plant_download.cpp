#include "LoggerSimulator.h"
#include "RecordingHost.h"
#include "TempConfig.h"

#include "database/DataModule.h"
#include "database/Startup.h"
#include "download/PlantDownload.h"
#include "run/RunContext.h"
#include "settings/LoggerList.h"
#include "settings/Settings.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

// The run over a list of loggers, in this process: what the schedule's
// back-off tries, how a Stop reaches the ports' threads, and a port that
// cannot be opened.
class TestPlantDownload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void backOffTriesEveryFourthRun();
    void stopReachesEveryPort();
    void portThatCannotOpenFailsItsLoggersAlone();
    void outcomesThatCannotBeKeptCostOnlyThemselves();

private:
    QVector<LoggerOutcome> runList(const QVector<LoggerEntry> &loggers, bool backOff,
                                   const std::function<void(RunContext &)> &before = {});

    std::unique_ptr<TempConfig> m_config;
    std::unique_ptr<RecordingHost> m_host;
    std::unique_ptr<DataModule> m_dataModule;
};

void TestPlantDownload::init()
{
    m_config = std::make_unique<TempConfig>();
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QStringLiteral("100"));
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("baudrate"), QStringLiteral("115200"));
    m_host = std::make_unique<RecordingHost>();
    m_dataModule = std::make_unique<DataModule>(*m_host);
    StartDatabase(*m_dataModule, ReadDatabaseSettings());
    QVERIFY(m_dataModule->isOpen());
}

void TestPlantDownload::cleanup()
{
    m_dataModule.reset();
    m_host.reset();
    m_config.reset();
}

QVector<LoggerOutcome> TestPlantDownload::runList(const QVector<LoggerEntry> &loggers, bool backOff,
                                                  const std::function<void(RunContext &)> &before)
{
    FixedDurations durations;
    durations.portOpenWait = 500;
    durations.exceptionPause = 40;
    durations.longRetryTimeout = 120;
    RunContext run(durations);
    if (before)
        before(run);
    PlantDownload plant(*m_host, *m_dataModule, ReadDownloadSettings(DownloadTarget::LoggerList),
                        ReadLoggerRunStates(loggers), WriteLoggerRunState);
    plant.setBackOff(backOff);
    return plant.runAll(run, loggers);
}

// Tried at the first three runs, then only every fourth run; the log says
// so once, when the back-off begins. A run that answers would end it.
void TestPlantDownload::backOffTriesEveryFourthRun()
{
    LoggerSimulator sim;
    QVERIFY(sim.start({"--address", "1", "--records", "3"}));
    const LoggerEntry silent{sim.portPath(), 9, QStringLiteral("VR30")};
    const QList<bool> expectedTries = {true, true,  true,  false, false, false,
                                       true, false, false, false, true};
    QList<bool> tries;
    int backOffLines = 0;
    for (int run = 0; run < expectedTries.size(); ++run) {
        const QVector<LoggerOutcome> outcomes = runList({silent}, true);
        QCOMPARE(outcomes.size(), 1);
        tries.append(outcomes.first().result == LoggerOutcome::Result::Failed);
        for (const QString &line : std::as_const(m_host->lines))
            backOffLines +=
                line.contains(QStringLiteral("it is tried every 4th run until it answers")) ? 1 : 0;
    }
    QCOMPARE(tries, expectedTries);
    QCOMPARE(backOffLines, 1);
    // Without the back-off (Start, vr30-cli download) it is tried every time.
    QCOMPARE(runList({silent}, false).first().result, LoggerOutcome::Result::Failed);
}

// Two ports at once on threads of their own: the caller's Stop ends both
// downloads, each through its own record loop (no record is lost: both end
// as a stopped download does, with what they read stored).
void TestPlantDownload::stopReachesEveryPort()
{
    LoggerSimulator first;
    LoggerSimulator second;
    QVERIFY(first.start({"--address", "1", "--serial", "ONE", "--records", "2000", "--pace-baud", "9600"}));
    QVERIFY(second.start({"--address", "1", "--serial", "TWO", "--records", "2000", "--pace-baud", "9600"}));
    // Stopped once both ports are in their record loops and a few records came.
    const auto stopInRecordLoops = [this](RunContext &run) {
        m_host->onLine = [this, &run](const QString &) {
            if (m_host->lines.filter(QStringLiteral("Start of read address written")).size() == 2 &&
                m_host->lines.filter(QRegularExpression(QStringLiteral("^\\d+: PID:"))).size() >= 10)
                run.requestStop();
        };
    };
    WriteIni(QStringLiteral("SETTINGS"), QStringLiteral("chlog"), QStringLiteral("-1"));
    const QVector<LoggerOutcome> outcomes = runList(
        {{first.portPath(), 1, QStringLiteral("VR30")}, {second.portPath(), 1, QStringLiteral("VR30")}},
        false, stopInRecordLoops);
    m_host->onLine = nullptr;
    QCOMPARE(outcomes.size(), 2);
    for (const LoggerOutcome &outcome : outcomes) {
        QVERIFY2(outcome.result == LoggerOutcome::Result::Stopped, qPrintable(outcome.failureText));
        QVERIFY(outcome.stopped);
        QCOMPARE(PlantDownload::OutcomeText(outcome),
                 QStringLiteral("Stopped: read %1, saved %1").arg(outcome.readCount));
        QVERIFY(outcome.readCount < 2000);
        QCOMPARE(outcome.savedCount, outcome.readCount);
    }
    QCOMPARE(m_host->downloadRunning, (QList<bool>{true, false}));
    QCOMPARE(PlantDownload::ExitStatus(outcomes), 0);
    // What the Device tab shows, and no step toward the back-off.
    for (const LoggerOutcome &outcome : outcomes) {
        const LoggerRunState state = ReadLoggerRunState(outcome.logger);
        QCOMPARE(state.lastOutcome, PlantDownload::OutcomeText(outcome));
        QCOMPARE(state.failedRuns, 0);
    }
}

// The port's own reason names the failure, as a log line rather than a box
// that would hold up the other loggers.
void TestPlantDownload::portThatCannotOpenFailsItsLoggersAlone()
{
    LoggerSimulator sim;
    QVERIFY(sim.start({"--address", "1", "--records", "20"}));
    const QString missing = m_config->file(QStringLiteral("no-such-tty"));
    const QVector<LoggerOutcome> outcomes =
        runList({{missing, 1, QStringLiteral("VR30")}, {sim.portPath(), 1, QStringLiteral("VR30")}}, false);
    QCOMPARE(outcomes.at(0).result, LoggerOutcome::Result::Failed);
    QVERIFY2(outcomes.at(0).failureText.startsWith(QStringLiteral("Serial Port Connection Error")),
             qPrintable(outcomes.at(0).failureText));
    const QString reason = missing + QStringLiteral(" cannot be opened: No such file or directory");
    QCOMPARE(outcomes.at(0).failureReason, reason);
    QCOMPARE(PlantDownload::CauseText(outcomes.at(0)), reason);
    QCOMPARE(outcomes.at(1).result, LoggerOutcome::Result::Completed);
    QCOMPARE(outcomes.at(1).savedCount, 20);
    QCOMPARE(PlantDownload::CauseText(outcomes.at(1)), QString());
    QVERIFY(m_host->messages.isEmpty());
    QCOMPARE(PlantDownload::ExitStatus(outcomes), 3);
    // Kept for the Device tab: the outcome on its one line, the reason beside it.
    const LoggerRunState kept = ReadLoggerRunState({missing, 1, QStringLiteral("VR30")});
    QCOMPARE(kept.lastOutcome, QStringLiteral("Failed: Serial Port Connection Error"));
    QCOMPARE(kept.lastCause, reason);
    QCOMPARE(ReadLoggerRunState({sim.portPath(), 1, QStringLiteral("VR30")}).lastCause, QString());
    QVERIFY(!m_config->read(QStringLiteral("LoggerRuns.ini")).contains("\n\n"));
}

// LoggerRuns.ini that can be neither read nor written (a folder in its
// place): the records are stored and the run says once why the outcomes
// were not kept.
void TestPlantDownload::outcomesThatCannotBeKeptCostOnlyThemselves()
{
    LoggerSimulator sim;
    QVERIFY(sim.start({"--address", "1", "--records", "12"}));
    QVERIFY(QDir().mkpath(m_config->file(QStringLiteral("LoggerRuns.ini"))));
    const QVector<LoggerOutcome> outcomes =
        runList({{sim.portPath(), 1, QStringLiteral("VR30")}, {sim.portPath(), 4, QStringLiteral("VR30")}}, true);
    QCOMPARE(outcomes.at(0).result, LoggerOutcome::Result::Completed);
    QCOMPARE(outcomes.at(0).savedCount, 12);
    QCOMPARE(outcomes.at(1).result, LoggerOutcome::Result::Failed);
    QCOMPARE(m_host->lines.filter(QStringLiteral("The loggers' outcomes could not be kept: ")).size(), 1);
}

QTEST_GUILESS_MAIN(TestPlantDownload)
#include "test_plant_download.moc"
