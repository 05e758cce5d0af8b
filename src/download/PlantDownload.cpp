#include "download/PlantDownload.h"

#include "download/LoggerHost.h"

#include "database/DataModule.h"
#include "host/Host.h"
#include "link/BusLink.h"
#include "link/SerialLink.h"
#include "log/EventLog.h"
#include "run/RunContext.h"
#include "run/Wait.h"
#include "settings/AppError.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

const QString LoggerCaption = QStringLiteral("Logger");

// The loggers of one port, in list order, with where their outcomes go.
struct PortPlan
{
    QString port;
    QVector<int> indexes; // into the run's loggers and outcomes
};

// Which logger of the list each serial number is stored under, shared by
// the ports' threads. A serial number belongs to the entry of the list that
// reported it last (LoggerRuns.ini), unless that entry reports another one in
// this run; otherwise to the first logger of the run that reports it. Any
// other logger reporting it is refused before anything is stored under it:
// its records would pass for the owner's, already stored.
class SerialClaims
{
public:
    struct Holder
    {
        int number = 0; // in the list
        QString label;
        int runIndex = -1; // into the run's loggers, -1 when not in this run
    };

    // An entry of the list and the serial number it reported last.
    void addHistory(const QString &serial, const Holder &holder)
    {
        if (!serial.isEmpty() && !m_before.contains(serial))
            m_before.insert(serial, holder);
    }

    // Empty when logger `runIndex` may be stored under `serial`; else why not.
    QString claim(int runIndex, const Holder &self, const QString &serial)
    {
        const QMutexLocker lock(&m_mutex);
        m_reported.insert(runIndex, serial);
        const auto now = m_claimed.constFind(serial);
        if (now != m_claimed.cend() && now->runIndex != runIndex)
            return QStringLiteral(
                       "Serial number %1 is reported by logger %2 (%3) too: nothing of this logger is "
                       "stored")
                .arg(serial)
                .arg(now->number)
                .arg(now->label);
        const auto before = m_before.constFind(serial);
        if (before != m_before.cend() && before->runIndex != runIndex) {
            // An owner in this run that reported another serial number since has let it go.
            const bool letGo = before->runIndex >= 0 && m_reported.contains(before->runIndex) &&
                               m_reported.value(before->runIndex) != serial;
            if (!letGo)
                return QStringLiteral("Serial number %1 belongs to logger %2 (%3), which reported it before: "
                                      "nothing of this logger is stored")
                    .arg(serial)
                    .arg(before->number)
                    .arg(before->label);
        }
        m_claimed.insert(serial, self);
        return {};
    }

private:
    QMutex m_mutex;
    QHash<QString, Holder> m_before;
    QHash<QString, Holder> m_claimed;
    QHash<int, QString> m_reported; // what each logger of the run reported
};

struct PortJob
{
    const PortPlan *plan = nullptr;
    const QVector<LoggerEntry> *loggers = nullptr;
    QVector<LoggerOutcome> *outcomes = nullptr;
    QVector<QString> knownNames;
    SerialClaims *claims = nullptr;
    int total = 0;
    bool fullRead = false;
    const DownloadSettings *settings = nullptr;
};

LoggerOutcome Take(const Download &download, LoggerOutcome outcome, const QString &message)
{
    outcome.deviceId = download.deviceId();
    outcome.deviceName = download.deviceName();
    outcome.serialNumber = download.serialNumber();
    outcome.sharedSerial = download.identityRefused();
    outcome.readCount = download.readCount();
    outcome.savedCount = download.savedCount();
    outcome.unsavedCount = download.unsavedCount();
    outcome.stopped = download.stopped();
    outcome.reachedMarker = download.reachedMarker();
    outcome.gapText = download.gapText();
    outcome.frequencyAdvice = download.frequencyAdvice();
    outcome.skippedSentCount = download.skippedSentCount();
    if (download.outcome() == Download::Outcome::Completed) {
        outcome.result =
            outcome.unsavedCount > 0 ? LoggerOutcome::Result::Incomplete : LoggerOutcome::Result::Completed;
    } else if (download.outcome() == Download::Outcome::Stopped) {
        outcome.result = LoggerOutcome::Result::Stopped;
    } else {
        outcome.result = LoggerOutcome::Result::Failed;
        outcome.failureText = download.failureText();
        outcome.failureHint = download.failureHint();
        outcome.failureReason = download.failureReason();
        // The port's own reason says more than "Serial Port Connection Error".
        if (!message.isEmpty() && message.startsWith(outcome.failureText))
            outcome.failureText = message;
    }
    return outcome;
}

// The outcome as LoggerRuns.ini keeps it, whose values end with their line:
// one line, without the port's own reason that follows a failure's text on
// lines of its own (the cause beside it keeps that).
QString keptOutcome(const LoggerOutcome &outcome)
{
    LoggerOutcome kept = outcome;
    if (!kept.failureReason.isEmpty())
        kept.failureText = kept.failureText.section(QLatin1Char('\n'), 0, 0);
    return PlantDownload::OutcomeText(kept).simplified();
}

} // namespace

QString PlantDownload::CauseText(const LoggerOutcome &outcome)
{
    if (outcome.result != LoggerOutcome::Result::Failed)
        return QString();
    return FollowedBySentence(outcome.failureReason, outcome.failureHint).simplified();
}

QString PlantDownload::OutcomeText(const LoggerOutcome &outcome)
{
    switch (outcome.result) {
    case LoggerOutcome::Result::Completed:
        return QStringLiteral("Completed: read %1, saved %2").arg(outcome.readCount).arg(outcome.savedCount);
    case LoggerOutcome::Result::Stopped:
        if (outcome.unsavedCount > 0)
            return QStringLiteral("Stopped: read %1, saved %2, %3 could not be saved")
                .arg(outcome.readCount)
                .arg(outcome.savedCount)
                .arg(outcome.unsavedCount);
        return QStringLiteral("Stopped: read %1, saved %2").arg(outcome.readCount).arg(outcome.savedCount);
    case LoggerOutcome::Result::Incomplete:
        return QStringLiteral("Incomplete: read %1, saved %2, %3 could not be saved")
            .arg(outcome.readCount)
            .arg(outcome.savedCount)
            .arg(outcome.unsavedCount);
    case LoggerOutcome::Result::Failed:
        return QStringLiteral("Failed: ") + outcome.failureText;
    case LoggerOutcome::Result::Skipped:
        return QStringLiteral("Skipped: ") + outcome.failureText;
    }
    return {};
}

namespace {

// Downloads the loggers of one port over one line, on the calling thread.
void RunPort(const PortJob &job, Host &host, QObject *hostContext, DataModule &dataModule, RunContext &run)
{
    LoggerHost loggerHost(host, hostContext);
    SerialLink line(loggerHost);
    for (int k = 0; k < job.plan->indexes.size(); ++k) {
        const int index = job.plan->indexes.at(k);
        const LoggerEntry &logger = job.loggers->at(index);
        LoggerOutcome &outcome = (*job.outcomes)[index];
        if (run.stopRequested()) {
            outcome.failureText = QStringLiteral("the run was stopped before its turn");
            outcome.stopped = true;
            continue;
        }
        const QString place = QString::number(outcome.number) + QLatin1Char('/') + QString::number(job.total);
        loggerHost.beginLogger(place, logger, job.knownNames.at(k));
        loggerHost.eventLog().Log(LoggerCaption, place + QLatin1Char(' ') + logger.label(), NORMAL);
        BusLink link(line, logger.address);
        Download download(loggerHost, link, dataModule);
        download.setLogger(logger);
        if (job.claims) {
            SerialClaims *claims = job.claims;
            const SerialClaims::Holder self{outcome.number, logger.label(), index};
            download.setIdentityCheck(
                [claims, self](const QString &serial) { return claims->claim(self.runIndex, self, serial); });
        }
        if (job.fullRead)
            download.setFullRead(true);
        try {
            download.run(run, *job.settings);
            outcome = Take(download, outcome, loggerHost.lastMessage());
        } catch (const AppError &error) {
            outcome.result = LoggerOutcome::Result::Failed;
            outcome.failureText = error.text();
        }
        const LogLevel level = outcome.result == LoggerOutcome::Result::Completed ? NORMAL
                               : outcome.result == LoggerOutcome::Result::Stopped ? WARNING
                                                                                  : ERROR;
        loggerHost.eventLog().Log(LoggerCaption,
                                  logger.label() + QStringLiteral(": ") + PlantDownload::OutcomeText(outcome),
                                  level);
    }
    line.closeLine();
}

// Downloads each port's loggers on a thread of its own, each with its own
// database session and run context, while this thread keeps pumping events
// (the window stays live, the ports' reports arrive) and passes a Stop on.
void RunPortsOnThreads(const QVector<PortJob> &jobs, Host &target, QObject &hostContext,
                       const DatabaseSettings &database, bool showErrors, const RunContext &run)
{
    std::atomic<int> running{int(jobs.size())};
    std::vector<std::unique_ptr<RunContext>> contexts;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int p = 0; p < jobs.size(); ++p) {
        contexts.push_back(std::make_unique<RunContext>(run.durations()));
        RunContext *portRun = contexts.back().get();
        const PortJob *job = &jobs.at(p);
        Host *host = &target;
        QObject *context = &hostContext;
        threads.emplace_back(QThread::create([job, host, context, portRun, database, showErrors, &running] {
            {
                LoggerHost sessionHost(*host, context);
                DataModule dataModule(sessionHost);
                try {
                    dataModule.connectDatabase(database);
                    dataModule.ShowSqlErrors = showErrors;
                    RunPort(*job, *host, context, dataModule, *portRun);
                } catch (const AppError &error) {
                    // No database session for this port: none of its loggers could be stored.
                    for (const int index : job->plan->indexes) {
                        LoggerOutcome &outcome = (*job->outcomes)[index];
                        if (outcome.result == LoggerOutcome::Result::Skipped &&
                            outcome.failureText.isEmpty()) {
                            outcome.result = LoggerOutcome::Result::Failed;
                            outcome.failureText = error.text();
                        }
                    }
                }
            }
            EndThreadWaits();
            running.fetch_sub(1);
            // Wakes the waiting thread at once.
            QMetaObject::invokeMethod(
                context, [] {}, Qt::QueuedConnection);
        }));
        threads.back()->start();
    }
    RunContext waitRun; // the wait's own: it ends on the threads, not on Stop
    bool stopPassed = false;
    while (running.load() > 0) {
        PauseWithEvents(waitRun, 200,
                        [&] { return running.load() == 0 || (run.stopRequested() && !stopPassed); });
        if (run.stopRequested() && !stopPassed) {
            stopPassed = true;
            for (size_t p = 0; p < threads.size(); ++p) {
                contexts.at(p)->requestStop();
                if (QAbstractEventDispatcher *dispatcher = threads.at(p)->eventDispatcher())
                    dispatcher->wakeUp();
            }
        }
    }
    for (const auto &thread : threads)
        thread->wait();
    // The ports' last reports, queued before they ended.
    QCoreApplication::sendPostedEvents(&hostContext);
}

} // namespace

PlantDownload::PlantDownload(Host &host, DataModule &dataModule, const DownloadSettings &settings,
                             const LoggerRunStates &states, KeepLoggerRunState keep)
    : m_host(host)
    , m_dataModule(dataModule)
    , m_settings(settings)
    , m_states(states)
    , m_keep(std::move(keep))
{}

QVector<LoggerOutcome> PlantDownload::runAll(RunContext &run, const QVector<LoggerEntry> &loggers,
                                             const QVector<int> &numbers)
{
    QVector<LoggerOutcome> outcomes(loggers.size());
    QVector<LoggerRunState> states(loggers.size());
    QVector<PortPlan> plans;
    QMap<QString, int> planOfPort;
    for (int i = 0; i < loggers.size(); ++i) {
        outcomes[i].logger = loggers.at(i);
        outcomes[i].number = i < numbers.size() ? numbers.at(i) : i + 1;
        states[i] = m_states.of(loggers.at(i));
        if (m_backOff && !LoggerIsDue(states.at(i))) {
            outcomes[i].failureText = QStringLiteral("failed %1 runs in a row, tried every %2th run")
                                          .arg(states.at(i).failedRuns)
                                          .arg(RunsPerTryWhenBackedOff);
            continue;
        }
        // One line, one thread, whatever name leads to it.
        const QString port = PortIdentity(loggers.at(i).port);
        if (!planOfPort.contains(port)) {
            planOfPort.insert(port, plans.size());
            plans.append(PortPlan{port, {}});
        }
        plans[planOfPort.value(port)].indexes.append(i);
    }

    // "2/5": the place in the whole list, also when only some of it runs.
    int total = int(loggers.size());
    const QVector<LoggerEntry> &list = m_wholeList.isEmpty() ? loggers : m_wholeList;
    if (!numbers.isEmpty()) {
        total = std::max(total, int(list.size()));
        for (const int n : numbers)
            total = std::max(total, n);
    }

    // The serial number each logger reported last, this run's first: an
    // entry of the list outside this run (download --logger N) still holds its own.
    SerialClaims claims;
    for (int i = 0; i < loggers.size(); ++i)
        claims.addHistory(states.at(i).serialNumber, {outcomes.at(i).number, loggers.at(i).label(), i});
    for (int n = 1; n <= list.size(); ++n) {
        const LoggerEntry &entry = list.at(n - 1);
        if (std::any_of(loggers.cbegin(), loggers.cend(), [&entry](const LoggerEntry &taken) {
                return taken.port == entry.port && taken.address == entry.address;
            }))
            continue;
        claims.addHistory(m_states.of(entry).serialNumber, {n, entry.label(), -1});
    }

    m_host.clearLogView();
    m_host.setDownloadRunning(true);
    QObject hostContext; // lives on this thread: where the host's calls are delivered
    QVector<PortJob> jobs(plans.size());
    for (int p = 0; p < plans.size(); ++p) {
        jobs[p].plan = &plans.at(p);
        jobs[p].loggers = &loggers;
        jobs[p].outcomes = &outcomes;
        jobs[p].total = total;
        jobs[p].fullRead = m_fullRead;
        jobs[p].settings = &m_settings;
        jobs[p].claims = &claims;
        for (const int index : plans.at(p).indexes)
            jobs[p].knownNames.append(states.at(index).deviceName);
    }

    if (plans.size() == 1) {
        RunPort(jobs.first(), m_host, &hostContext, m_dataModule, run);
    } else if (plans.size() > 1) {
        RunPortsOnThreads(jobs, m_host, hostContext, m_dataModule.settings(), m_dataModule.ShowSqlErrors,
                          run);
    }
    m_host.setDownloadRunning(false);

    // What the Device tab shows, and the back-off of the schedule. Every
    // record read is stored by now: a file that cannot be written costs the
    // outcome shown and the back-off's count, not the run.
    bool keepFailed = false;
    const auto keep = [&](const LoggerEntry &logger, const LoggerRunState &state) {
        try {
            m_keep(logger, state);
        } catch (const AppError &error) {
            if (!keepFailed)
                m_host.eventLog().Log(
                    LoggerCaption, QStringLiteral("The loggers' outcomes could not be kept: ") + error.text(),
                    WARNING);
            keepFailed = true;
        }
    };
    for (int i = 0; i < loggers.size(); ++i) {
        const LoggerOutcome &outcome = outcomes.at(i);
        LoggerRunState state = states.at(i);
        if (outcome.result == LoggerOutcome::Result::Skipped) {
            if (m_backOff && !LoggerIsDue(state)) {
                ++state.skippedRuns;
                keep(loggers.at(i), state);
            }
            continue;
        }
        state.lastOutcome = keptOutcome(outcome);
        state.lastCause = CauseText(outcome);
        state.lastTime = QDateTime::currentDateTime();
        state.skippedRuns = 0;
        if (!outcome.deviceName.isEmpty())
            state.deviceName = outcome.deviceName;
        if (!outcome.serialNumber.isEmpty() && !outcome.sharedSerial)
            state.serialNumber = outcome.serialNumber;
        if (outcome.result == LoggerOutcome::Result::Stopped) {
            // A stop is no fault of the logger's: the back-off's count stays as it was.
        } else if (outcome.result == LoggerOutcome::Result::Failed) {
            ++state.failedRuns;
            if (m_backOff && state.failedRuns == FailedRunsBeforeBackOff)
                m_host.eventLog().Log(
                    LoggerCaption,
                    loggers.at(i).label() +
                        QStringLiteral(" failed %1 runs in a row: it is tried every %2th run "
                                       "until it answers")
                            .arg(FailedRunsBeforeBackOff)
                            .arg(RunsPerTryWhenBackedOff),
                    WARNING);
        } else {
            state.failedRuns = 0;
        }
        keep(loggers.at(i), state);
    }
    return outcomes;
}

void PlantDownload::KeepSingleOutcome(const LoggerEntry &logger, const Download &download,
                                      const LoggerRunState &before, const KeepLoggerRunState &keep)
{
    if (download.outcome() == Download::Outcome::NotRun)
        return;
    LoggerOutcome outcome;
    outcome.logger = logger;
    outcome = Take(download, outcome, QString());
    try {
        LoggerRunState state = before;
        state.lastOutcome = keptOutcome(outcome);
        state.lastCause = CauseText(outcome);
        state.lastTime = QDateTime::currentDateTime();
        if (!outcome.deviceName.isEmpty())
            state.deviceName = outcome.deviceName;
        if (!outcome.serialNumber.isEmpty())
            state.serialNumber = outcome.serialNumber;
        // A stop leaves the back-off's count as it was.
        if (outcome.result == LoggerOutcome::Result::Failed)
            ++state.failedRuns;
        else if (outcome.result != LoggerOutcome::Result::Stopped)
            state.failedRuns = 0;
        keep(logger, state);
    } catch (const AppError &) {
        // Only the Device tab's line misses it.
    }
}

int PlantDownload::ExitStatus(const QVector<LoggerOutcome> &outcomes)
{
    int completed = 0;
    int inPart = 0;
    for (const LoggerOutcome &outcome : outcomes) {
        // A stop ends a run cleanly when every record read was stored.
        const bool stoppedClean =
            (outcome.result == LoggerOutcome::Result::Stopped && outcome.unsavedCount == 0) ||
            (outcome.result == LoggerOutcome::Result::Skipped && outcome.stopped);
        completed += outcome.result == LoggerOutcome::Result::Completed || stoppedClean ? 1 : 0;
        // A logger refused for another's serial number answered: what it holds
        // waits in it for a list that tells the two apart.
        inPart += outcome.result == LoggerOutcome::Result::Incomplete ||
                          (outcome.result == LoggerOutcome::Result::Stopped && outcome.unsavedCount > 0) ||
                          outcome.sharedSerial
                      ? 1
                      : 0;
    }
    if (completed == outcomes.size())
        return 0;
    return completed + inPart > 0 ? 3 : 1;
}

QString PlantDownload::OutcomeLine(const LoggerOutcome &outcome)
{
    QString who = outcome.logger.label();
    if (!outcome.deviceName.isEmpty())
        who += QStringLiteral(" (") + outcome.deviceName + QLatin1Char(')');
    QString line = who + QStringLiteral(": ") + OutcomeText(outcome);
    const QString skipped = SkippedSentText(outcome.skippedSentCount);
    for (const QString &sentence : {outcome.failureHint, skipped}) {
        if (!sentence.isEmpty())
            line += QStringLiteral(". ") + sentence;
    }
    return line;
}
