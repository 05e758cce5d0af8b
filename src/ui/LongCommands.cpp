#include "ui/LongCommands.h"

#include "cloud/CloudSender.h"
#include "cloud/CloudUrl.h"
#include "cloud/DeviceSend.h"
#include "cloud/MqttForward.h"
#include "cloud/UnattendedSend.h"
#include "database/DataModule.h"
#include "download/Download.h"
#include "download/PlantDownload.h"
#include "link/SerialLink.h"
#include "log/EventLog.h"
#include "report/CloudSendTexts.h"
#include "report/ForwardTexts.h"
#include "report/LockTexts.h"
#include "run/FolderLock.h"
#include "run/RunContext.h"
#include "settings/AppError.h"
#include "settings/LoggerList.h"
#include "settings/MqttSettings.h"
#include "settings/Settings.h"
#include "ui/DownloadSchedule.h"
#include "ui/LoggerListText.h"
#include "ui/RunHost.h"

#include <QScopeGuard>

#include <optional>

// Marks a command as running for its whole length, the lock wait included,
// makes its run the one Stop reaches, and lets a scheduled run that came due
// meanwhile start when it ends.
class LongCommands::BusyScope
{
public:
    BusyScope(LongCommands &commands, RunContext &run, bool userCommand)
        : m_commands(commands)
        , m_userCommand(userCommand)
    {
        m_commands.m_busy = true;
        m_commands.m_run = &run;
        m_commands.m_host.setUnattended(!userCommand);
    }
    ~BusyScope()
    {
        m_commands.m_busy = false;
        m_commands.m_run = nullptr;
        m_commands.m_host.setUnattended(false);
        if (m_userCommand)
            m_commands.m_schedule->commandEnded();
    }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    LongCommands &m_commands;
    bool m_userCommand;
};

// Makes a run's context the one Stop and Cancel reach while it runs.
LongCommands::LongCommands(RunHost &host, DataModule &dataModule)
    : m_host(host)
    , m_dataModule(dataModule)
    , m_link(std::make_unique<SerialLink>(m_host))
    , m_download(std::make_unique<Download>(m_host, *m_link, dataModule))
    , m_schedule(std::make_unique<DownloadSchedule>([this] { return m_busy; }, [this] { runScheduled(); }))
{}

LongCommands::~LongCommands() = default;

bool LongCommands::takeFolderLock(RunContext &run, FolderLock &lock, bool isDownload)
{
    bool showedStop = false;
    const auto waiting = [&](const QString &holder) {
        const StatusText text = LockStatus({LockOutcome::Code::Waiting, holder, QString()});
        m_host.showStatus(text);
        m_host.eventLog().Log(QStringLiteral("INFO"), text.english, NORMAL);
        // Stop (or Cancel) ends the wait, so it must be at hand.
        isDownload ? m_host.setDownloadRunning(true) : m_host.setUploadRunning(true);
        showedStop = true;
    };
    const bool taken = lock.acquire(run, run.durations().windowLockWait, waiting);
    if (showedStop)
        isDownload ? m_host.setDownloadRunning(false) : m_host.setUploadRunning(false);
    if (taken)
        return true;
    if (run.stopRequested()) {
        m_host.BarBilgi(QStringLiteral("Stopped"));
        m_host.eventLog().Log(QStringLiteral("INFO"), QStringLiteral("Stopped waiting for another run"),
                              NORMAL);
        return false;
    }
    const StatusText text = LockStatus(lock.refusal());
    m_host.showStatus(text);
    m_host.eventLog().Log(QStringLiteral("INFO"), text.english, WARNING);
    if (!m_host.unattended())
        m_host.showMessage(text.english);
    return false;
}

void LongCommands::startDownload()
{
    downloadLogger(0);
}

void LongCommands::downloadSingle(RunContext &run)
{
    std::optional<DownloadSettings> settings;
    try {
        settings = ReadDownloadSettings(DownloadTarget::SettingsLogger);
    } catch (const AppError &e) {
        m_download->failOnSettings(e.text());
    }
    // After the download's settings, which write back in their order what a
    // fresh folder lacks.
    const LoggerEntry logger = SingleLoggerOfSettings();
    const LoggerRunState before = ReadLoggerRunStates({logger}).states.constFirst();
    if (settings)
        m_download->run(run, *settings);
    // The status bar keeps one text: the skipped records and a failure's
    // likely cause follow the download's last one.
    if (!m_download->endStatusText().isEmpty())
        m_host.BarBilgi(m_download->endStatusText());
    PlantDownload::KeepSingleOutcome(logger, *m_download, before, WriteLoggerRunState);
    if (m_listRunEnded)
        m_listRunEnded();
}

void LongCommands::downloadLogger(int number)
{
    if (m_busy)
        return;
    RunContext run(m_durations);
    BusyScope busy(*this, run, true);
    FolderLock lock(QStringLiteral("VR30 Collector download"));
    if (!takeFolderLock(run, lock, true))
        return;
    // The list and the settings are read once, here: what is saved while the
    // run goes on reaches the next run.
    const LoggerList list = ReadLoggerList();
    if (list.isEmpty())
        downloadSingle(run);
    else
        downloadList(run, list, number, false);
}

QStringList LongCommands::downloadList(RunContext &run, const LoggerList &read, int onlyNumber, bool backOff)
{
    const QVector<LoggerEntry> &list = read.loggers;
    QVector<LoggerEntry> loggers;
    QVector<int> numbers;
    for (int n = 1; n <= list.size(); ++n) {
        if (onlyNumber != 0 && n != onlyNumber)
            continue;
        loggers.append(list.at(n - 1));
        numbers.append(n);
    }
    PlantDownload plant(m_host, m_dataModule, ReadDownloadSettings(DownloadTarget::LoggerList),
                        ReadLoggerRunStates(list), WriteLoggerRunState);
    plant.setBackOff(backOff);
    plant.setWholeList(list);
    const QVector<LoggerOutcome> outcomes = plant.runAll(run, loggers, numbers);
    // What the list could not give goes to the log once the run has emptied
    // the log view; the Device tab's Loggers box keeps saying it.
    if (onlyNumber == 0) {
        for (const QString &sentence : ListSentences(read))
            m_host.eventLog().Log(QStringLiteral("Logger"), sentence, WARNING);
    }
    int completed = 0;
    bool stopped = false;
    QStringList failed;
    QStringList deviceIds;
    for (const LoggerOutcome &outcome : outcomes) {
        if (outcome.result == LoggerOutcome::Result::Completed)
            ++completed;
        else if (outcome.result == LoggerOutcome::Result::Failed)
            failed.append(outcome.logger.label());
        stopped = stopped || outcome.result == LoggerOutcome::Result::Stopped || outcome.stopped;
        if (!outcome.deviceId.isEmpty())
            deviceIds.append(outcome.deviceId);
    }
    QString summary = (stopped ? QStringLiteral("Loggers stopped: %1 of %2 completed")
                               : QStringLiteral("Loggers: %1 of %2 completed"))
                          .arg(completed)
                          .arg(outcomes.size());
    if (!failed.isEmpty())
        summary += QStringLiteral("; failed: ") + failed.join(QStringLiteral(", "));
    // "--logger N" of the window: the entries left out are not part of it.
    const QString leftOut = onlyNumber == 0 ? LeftOutSummary(read) : QString();
    if (!leftOut.isEmpty())
        summary += QStringLiteral(". ") + leftOut;
    m_host.eventLog().Log(QStringLiteral("Logger"), summary,
                          failed.isEmpty() && leftOut.isEmpty() && !stopped ? NORMAL : WARNING);
    // What each failed logger's failure came from follows, so the window says
    // it where the run ends; the log said it on the way.
    for (const LoggerOutcome &outcome : outcomes) {
        const QString cause = PlantDownload::CauseText(outcome);
        if (!cause.isEmpty())
            summary = FollowedBySentence(summary, outcome.logger.label() + QStringLiteral(": ") + cause);
    }
    m_host.BarBilgi(summary);
    if (m_listRunEnded)
        m_listRunEnded();
    return deviceIds;
}

void LongCommands::sendToCloud(const DataViewFilter &filter)
{
    if (m_busy)
        return;
    RunContext run(m_durations);
    BusyScope busy(*this, run, true);
    FolderLock lock(QStringLiteral("VR30 Collector send"));
    if (!takeFolderLock(run, lock, false))
        return;
    CloudSender sender(m_host, m_dataModule, ReadCloudSettings(SenderDefaultUrl()));
    sender.sendAfterAsking(run, filter);
    const StatusText notReached = CloudSendEndStatus(sender.end());
    if (!notReached.english.isEmpty()) {
        m_host.showStatus(notReached);
        m_host.eventLog().Log(QStringLiteral("Cloud"), notReached.english, WARNING);
    }
    // The view's statement ran when Filter was pressed; failing now, the
    // database went away since, and the user must hear why nothing was sent.
    if (!sender.viewOpened())
        throw AppError(sender.viewError().text());
}

void LongCommands::runScheduled()
{
    if (m_busy)
        return;
    RunContext run(m_durations);
    BusyScope busy(*this, run, false);
    FolderLock lock(QStringLiteral("VR30 Collector scheduled download"));
    if (!takeFolderLock(run, lock, true))
        return; // tried again at the next planned time
    // An error that ends the run (a settings file that cannot be written, a
    // view the database rejects) would reach the top-level error box, with
    // nobody there to close it; it ends the run here, into the log, and the
    // lock and the port are let go on the way out.
    try {
        // Read at the run's start, so a broker saved meanwhile waits for the
        // next run; a faulty key ends the forward alone, as it always did.
        std::optional<MqttSettings> mqtt;
        QString mqttError;
        try {
            mqtt = ReadMqttSettings();
        } catch (const AppError &e) {
            mqttError = e.text();
        }
        scheduledDownloadAndSend(run);
        // The forward keeps the folder from no other run: a broker that is
        // slow or held back by its rate would keep out the next download.
        // Its own lock keeps two forwards to one broker apart.
        lock.release();
        if (!run.stopRequested()) {
            if (!mqtt)
                throw AppError(mqttError);
            forwardAfterDownload(run, *mqtt);
        }
    } catch (const AppError &e) {
        m_host.reportUnattended(e.text(), ERROR);
    } catch (const std::exception &e) {
        m_host.reportUnattended(QString::fromLocal8Bit(e.what()), ERROR);
    }
}

void LongCommands::scheduledDownloadAndSend(RunContext &run)
{
    m_host.eventLog().Log(QStringLiteral("Schedule"), QStringLiteral("Scheduled download"), NORMAL);
    QStringList deviceIds;
    const LoggerList list = ReadLoggerList();
    if (list.isEmpty()) {
        downloadSingle(run);
        deviceIds.append(m_download->deviceId());
    } else {
        deviceIds = downloadList(run, list, 0, true);
    }
    sendListAfterDownload(run, deviceIds);
}

void LongCommands::sendListAfterDownload(RunContext &run, const QStringList &deviceIds)
{
    const UnattendedSend decision = UnattendedSendOf(ReadUnattendedSendSettings());
    std::optional<CloudSettings> cloud;
    for (const QString &id : deviceIds) {
        if (run.stopRequested())
            return;
        bool isNumber = false;
        const int deviceId = id.toInt(&isNumber);
        if (!isNumber || ReadIni(QStringLiteral("SETTINGS"), QStringLiteral("sendafterdownload"),
                                 QStringLiteral("0")) != QLatin1String("1"))
            return;
        // Said once a run, in the log only: nothing failed.
        if (decision != UnattendedSend::Send) {
            m_host.eventLog().Log(
                QStringLiteral("Schedule"),
                QStringLiteral("Send after download skipped: ") + UnattendedSendSkipReason(decision), NORMAL);
            return;
        }
        // Read once, as the first send begins: a run that sends nothing writes no default back.
        if (!cloud)
            cloud = ReadCloudSettings(SenderDefaultUrl());
        sendAfterDownload(run, *cloud, deviceId);
    }
}

void LongCommands::forwardAfterDownload(RunContext &run, const MqttSettings &settings)
{
    if (!settings.enabled || settings.url.isEmpty())
        return;
    // Every stored record past the broker's mark, not only this run's: what
    // an earlier run left while the broker was away goes now, and so does
    // what another collector stored in a shared database. Outside the run's
    // folder lock: the forward's lock of the broker and the database keeps
    // vr30-cli forward from publishing the same records at once.
    //
    // The forward's reporter puts its outcome in the status bar and the log; what
    // it could not send waits for the next run, and the schedule goes on.
    // Stop stays at hand meanwhile, and closing the window waits for its end.
    m_host.setDownloadRunning(true);
    const auto shown = qScopeGuard([this] { m_host.setDownloadRunning(false); });
    ForwardToBroker(m_host, m_dataModule, run, settings, m_forwardLimits);
}

void LongCommands::sendAfterDownload(RunContext &run, const CloudSettings &cloud, int deviceId)
{
    const DeviceSendResult sent = SendUnsentOfDevice(m_host, m_dataModule, cloud, run, deviceId);
    const StatusText notReached = CloudSendEndStatus(sent.end);
    if (!notReached.english.isEmpty())
        m_host.reportUnattended(notReached, WARNING);
    if (!sent.clean() && !run.stopRequested())
        m_host.eventLog().Log(QStringLiteral("Schedule"),
                              sent.viewOpened
                                  ? QStringLiteral("Send after download: %1 of %2 records not sent")
                                        .arg(sent.failedTries + sent.unsavedOutcomes)
                                        .arg(sent.records)
                                  : QStringLiteral("Send after download: the records not selected"),
                              WARNING);
}

void LongCommands::stopRun()
{
    if (m_run)
        m_run->requestStop();
}

void LongCommands::applyPortSettings()
{
    m_link->SetComPort(ReadLineSettings());
}

void LongCommands::closePort()
{
    m_link->closeLine();
}
