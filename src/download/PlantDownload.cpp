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
#include <QMap>
#include <QObject>
#include <QThread>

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

struct PortJob
{
    const PortPlan *plan = nullptr;
    const QVector<LoggerEntry> *loggers = nullptr;
    QVector<LoggerOutcome> *outcomes = nullptr;
    QVector<QString> knownNames;
    int total = 0;
    bool fullRead = false;
};

LoggerOutcome Take(const Download &download, LoggerOutcome outcome, const QString &message)
{
    outcome.deviceId = download.deviceId();
    outcome.deviceName = download.deviceName();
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
    } else {
        outcome.result = LoggerOutcome::Result::Failed;
        outcome.failureText = download.failureText();
        outcome.failureHint = download.failureHint();
        // The port's own reason says more than "Serial Port Connection Error".
        if (!message.isEmpty() && message.startsWith(outcome.failureText))
            outcome.failureText = message;
    }
    return outcome;
}

QString OutcomeText(const LoggerOutcome &outcome)
{
    switch (outcome.result) {
    case LoggerOutcome::Result::Completed:
        return QStringLiteral("Completed: read %1, saved %2").arg(outcome.readCount).arg(outcome.savedCount);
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
            continue;
        }
        const QString place = QString::number(outcome.number) + QLatin1Char('/') + QString::number(job.total);
        loggerHost.beginLogger(place, logger, job.knownNames.at(k));
        loggerHost.eventLog().Log(LoggerCaption, place + QLatin1Char(' ') + logger.label(), NORMAL);
        BusLink link(line, logger.address);
        Download download(loggerHost, link, dataModule);
        download.setLogger(logger);
        if (job.fullRead)
            download.setFullRead(true);
        try {
            download.mnStartClick(run);
            outcome = Take(download, outcome, loggerHost.lastMessage());
        } catch (const AppError &error) {
            outcome.result = LoggerOutcome::Result::Failed;
            outcome.failureText = error.text();
        }
        loggerHost.eventLog().Log(LoggerCaption, logger.label() + QStringLiteral(": ") + OutcomeText(outcome),
                                  outcome.result == LoggerOutcome::Result::Completed ? NORMAL : ERROR);
    }
    line.closeLine();
}

// Downloads each port's loggers on a thread of its own, each with its own
// database session and run context, while this thread keeps pumping events
// (the window stays live, the ports' reports arrive) and passes a Stop on.
void RunPortsOnThreads(const QVector<PortJob> &jobs, Host &target, QObject &hostContext, bool showErrors,
                       const RunContext &run)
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
        threads.emplace_back(QThread::create([job, host, context, portRun, showErrors, &running] {
            {
                LoggerHost sessionHost(*host, context);
                DataModule dataModule(sessionHost);
                try {
                    dataModule.DataModuleCreate();
                    dataModule.connectDatabase();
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

PlantDownload::PlantDownload(Host &host, DataModule &dataModule)
    : m_host(host)
    , m_dataModule(dataModule)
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
        try {
            states[i] = ReadLoggerRunState(loggers.at(i));
        } catch (const AppError &) {
            // Unreadable: every logger is due, and the end of the run says why.
        }
        if (m_backOff && !LoggerIsDue(states.at(i))) {
            outcomes[i].failureText = QStringLiteral("failed %1 runs in a row, tried every %2th run")
                                          .arg(states.at(i).failedRuns)
                                          .arg(RunsPerTryWhenBackedOff);
            continue;
        }
        const QString port = PortDevicePath(loggers.at(i).port);
        if (!planOfPort.contains(port)) {
            planOfPort.insert(port, plans.size());
            plans.append(PortPlan{port, {}});
        }
        plans[planOfPort.value(port)].indexes.append(i);
    }

    // "2/5": the place in the whole list, also when only some of it runs.
    int total = int(loggers.size());
    if (!numbers.isEmpty()) {
        total = std::max(total, int(ReadLoggerList().size()));
        for (const int n : numbers)
            total = std::max(total, n);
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
        for (const int index : plans.at(p).indexes)
            jobs[p].knownNames.append(states.at(index).deviceName);
    }

    if (plans.size() == 1) {
        RunPort(jobs.first(), m_host, &hostContext, m_dataModule, run);
    } else if (plans.size() > 1) {
        RunPortsOnThreads(jobs, m_host, hostContext, m_dataModule.ShowSqlErrors, run);
    }
    m_host.setDownloadRunning(false);

    // What the Device tab shows, and the back-off of the schedule. Every
    // record read is stored by now: a file that cannot be written costs the
    // outcome shown and the back-off's count, not the run.
    bool keepFailed = false;
    const auto keep = [&](const LoggerEntry &logger, const LoggerRunState &state) {
        try {
            WriteLoggerRunState(logger, state);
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
        state.lastOutcome = OutcomeText(outcome);
        state.lastTime = QDateTime::currentDateTime();
        state.skippedRuns = 0;
        if (!outcome.deviceName.isEmpty())
            state.deviceName = outcome.deviceName;
        if (outcome.result == LoggerOutcome::Result::Failed) {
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

void PlantDownload::KeepSingleOutcome(const LoggerEntry &logger, const Download &download)
{
    if (download.outcome() == Download::Outcome::NotRun)
        return;
    LoggerOutcome outcome;
    outcome.logger = logger;
    outcome = Take(download, outcome, QString());
    try {
        LoggerRunState state = ReadLoggerRunState(logger);
        state.lastOutcome = OutcomeText(outcome);
        state.lastTime = QDateTime::currentDateTime();
        if (!outcome.deviceName.isEmpty())
            state.deviceName = outcome.deviceName;
        state.failedRuns = outcome.result == LoggerOutcome::Result::Failed ? state.failedRuns + 1 : 0;
        WriteLoggerRunState(logger, state);
    } catch (const AppError &) {
        // Only the Device tab's line misses it.
    }
}

int PlantDownload::ExitStatus(const QVector<LoggerOutcome> &outcomes)
{
    int completed = 0;
    int inPart = 0;
    for (const LoggerOutcome &outcome : outcomes) {
        completed += outcome.result == LoggerOutcome::Result::Completed ? 1 : 0;
        inPart += outcome.result == LoggerOutcome::Result::Incomplete ? 1 : 0;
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
