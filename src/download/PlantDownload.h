#pragma once

#include "download/Download.h"
#include "settings/LoggerList.h"

#include <QString>
#include <QVector>

#include <functional>

class DataModule;
class Host;
class RunContext;

// One logger's part in a download of a list.
struct LoggerOutcome
{
    enum class Result {
        Completed,  // reached its end and stored every record read
        Incomplete, // reached its end, but some records read could not be stored
        Stopped,    // the run's Stop ended it before its end; what it read is stored (or counted unsaved)
        Failed, // a failure row, a read that failed for good, no port, a serial number of another logger's
        Skipped // not tried: backed off on the schedule, or the run was stopped first (then `stopped`)
    };
    LoggerEntry logger;
    int number = 0; // its place in the list, from 1
    Result result = Result::Skipped;
    QString failureText; // why it failed or was skipped
    QString failureHint; // the likely cause of a failure, when the line showed one
    QString failureReason; // the system's reason when the port did not open
    QString deviceId;
    QString deviceName;
    QString serialNumber; // as the logger gave it, refused or not
    // Refused because another logger of the list reports the same serial
    // number: nothing of it was stored.
    bool sharedSerial = false;
    int readCount = 0;
    int savedCount = 0;
    int unsavedCount = 0;
    bool stopped = false;
    bool reachedMarker = false;
    QString gapText;
    QString frequencyAdvice;
    qint64 skippedSentCount = 0; // passed over by the logger as sent to the cloud
};

// Keeps a logger's run state where the command keeps it (LoggerRuns.ini);
// throws AppError when it cannot.
using KeepLoggerRunState = std::function<void(const LoggerEntry &logger, const LoggerRunState &state)>;

// The download of every logger of a list in one run. Loggers on one port go
// one after another over that port's one line (so the silence between frames
// holds whatever slave they address); different ports run at the same time,
// each on a thread of its own with its own line, its own database session
// and its own run context, whose Stop follows the caller's. A logger that
// fails ends only its own download.
// Reports through the caller's host: each status text begins with the logger
// it belongs to ("2/5 A-Kazan (ttyUSB0 #2): ..."), the log view is emptied
// once at the start, and the toolbar shows Stop for the whole run.
class PlantDownload
{
public:
    // `settings`: the line and switches every logger downloads with;
    // `states`: the run states the command read at its start, for the whole
    // list; `keep` stores each tried logger's new state at the run's end.
    PlantDownload(Host &host, DataModule &dataModule, const DownloadSettings &settings,
                  const LoggerRunStates &states, KeepLoggerRunState keep);

    // Every logger reads its whole memory (as download --full).
    void setFullRead(bool full) { m_fullRead = full; }
    // A scheduled run: a logger that failed three runs in a row is tried only
    // every fourth run until it answers; the log says so once.
    void setBackOff(bool backOff) { m_backOff = backOff; }
    // The whole list as the command read it, when the run takes only some of
    // it: the place "2/5" counts in it, and its other entries keep the serial
    // numbers they reported. Without it, the run's loggers are the list.
    void setWholeList(const QVector<LoggerEntry> &list) { m_wholeList = list; }

    // Downloads the loggers in list order within each port. `numbers` gives
    // each logger's place in the whole list (empty: 1, 2, ...). Records every
    // tried logger's outcome in its run state, through `keep`.
    QVector<LoggerOutcome> runAll(RunContext &run, const QVector<LoggerEntry> &loggers,
                                  const QVector<int> &numbers = {});

    // Keeps the outcome of a download of the settings' one logger (no list)
    // as a run over the list keeps each logger's, for the Device tab, from
    // `before` (its state as the command read it). A file that cannot be
    // written is let go: the records are stored.
    static void KeepSingleOutcome(const LoggerEntry &logger, const Download &download,
                                  const LoggerRunState &before, const KeepLoggerRunState &keep);

    // 0 when every logger completed or was stopped with every record it read
    // stored (a logger the Stop came before counts so too), 1 when none even
    // in part (each failed or was skipped), 3 otherwise: some completed, or
    // only in part (records read that could not be stored), or a logger was
    // refused for reporting another's serial number.
    static int ExitStatus(const QVector<LoggerOutcome> &outcomes);
    // "Completed: read 40, saved 40", "Stopped: read 12, saved 12", "Failed: ...":
    // what LoggerRuns.ini keeps (on one line, a port's own reason apart, as
    // CauseText) and the Device tab shows.
    static QString OutcomeText(const LoggerOutcome &outcome);
    // What the Device tab shows after a failure's outcome, kept beside it in
    // LoggerRuns.ini: the system's reason and the likely cause, one line;
    // empty when there is neither.
    static QString CauseText(const LoggerOutcome &outcome);
    // "ttyUSB0 #2 (A-Kazan): Failed: Cannot read device name", for the summary
    // of a run, followed by the likely cause of a failure and the records
    // skipped as sent, each as a sentence of its own.
    static QString OutcomeLine(const LoggerOutcome &outcome);

private:
    Host &m_host;
    DataModule &m_dataModule;
    DownloadSettings m_settings;
    LoggerRunStates m_states;
    KeepLoggerRunState m_keep;
    bool m_fullRead = false;
    bool m_backOff = false;
    QVector<LoggerEntry> m_wholeList;
};
