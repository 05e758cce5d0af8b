#pragma once

#include "database/RecordStore.h"
#include "download/IncrementalRead.h"
#include "download/LoggerRecord.h"
#include "download/StatusKeeper.h"
#include "link/LoggerLink.h"
#include "settings/LoggerList.h"
#include "settings/RunSettings.h"

#include <QString>

#include <functional>
#include <optional>

// "Skipped 125 records already sent to the cloud ...", naming the setting
// that makes the logger skip them; empty for 0.
QString SkippedSentText(qint64 count);

// `text` followed by `sentence` as a sentence of its own: ". " between them,
// a blank alone after a full stop; either one alone when the other is empty.
QString FollowedBySentence(const QString &text, const QString &sentence);

class Host;
class RegisterMap;
class RunContext;
class DataModule;

// One download from the logger (the Start command): identity, device row,
// tag names, memory state, the two writes, then the records newest first
// until the end of memory, the capacity, a read that fails for good, or the
// run's Stop.
// Unless a full read is asked for, the record loop also ends on the newest
// record of the last complete download (the marker in table download_state)
// once the record read after it is as it was too: every record older than it
// was stored by then.
// Runs to its end inside run(); its waits pump the event loop, so a
// Stop requested on the run's context meanwhile ends it. The download itself
// never requests Stop: it ends through its own outcome.
class Download
{
public:
    Download(Host &host, LoggerLink &link, DataModule &dataModule);

    // One download as part of `run`: its durations, its Stop, its progress,
    // with the settings the command read at its start.
    void run(RunContext &run, const DownloadSettings &settings);
    // What a download ends as when the command could not read its settings
    // (`text`: the conversion's): Failed before the port is opened, the
    // text shown as the failure and as a message.
    void failOnSettings(const QString &text);

    enum class Outcome {
        NotRun,
        Completed, // reached its end: end of memory, capacity, or the last download's records
        Stopped,   // the run's Stop ended it before its end, wherever it was; what it read is stored
        Failed     // a failure row, a read that failed for good, no port, or a refused identity
    };
    Outcome outcome() const { return m_outcome; }
    // The text of the failure that ended the last download.
    QString failureText() const { return m_failureText; }
    int readCount() const { return m_readCount; }
    int savedCount() const { return m_savedCount; }
    // Records read in the last download that could not be stored (the
    // database refused them or gave no answer); a later download takes them.
    int unsavedCount() const { return m_unsavedCount; }
    QString deviceId() const { return m_store.deviceId(); }

    // Whether the next downloads read the whole memory; without a call, the
    // settings' fullRead (SETTINGS/fullread) decides.
    void setFullRead(bool full) { m_fullReadAsked = full; }
    // Downloads this logger of a list in place of the one of the CONNECTION
    // keys comport, address and devicemodel; the line settings stay those the
    // command read.
    void setLogger(const LoggerEntry &logger) { m_logger = logger; }
    // The name and serial number the logger gave in the last download; empty
    // when it did not answer.
    QString deviceName() const { return m_deviceName; }
    QString serialNumber() const { return m_serialNumber; }
    // The last download ended on the marker of the one before.
    bool reachedMarker() const { return m_incremental.metMarker(); }
    // The last download was ended by the run's Stop (outcome Stopped).
    bool stopped() const { return m_outcome == Outcome::Stopped; }
    // Asked once the logger gave its serial number, before anything is
    // stored under it: a failure text refuses the logger (nothing of it is
    // stored, the download fails with that text), empty lets it go on.
    void setIdentityCheck(std::function<QString(const QString &serialNumber)> check)
    {
        m_identityCheck = std::move(check);
    }
    // The last download was refused by that check.
    bool identityRefused() const { return m_identityRefused; }
    // The time span in which records may have been overwritten before they
    // were read, as a line for the user; empty when none.
    QString gapText() const { return m_gapText; }
    // Advice to download more often when the ring was nearly full; empty when not.
    QString frequencyAdvice() const { return m_frequencyAdvice; }
    // The one-line outcome kept in download_state.
    QString outcomeLine() const { return m_outcomeLine; }
    // Records the logger passed over in the last download because the cloud
    // filter was on and they were sent already, and the sentence that says
    // so (empty when none).
    qint64 skippedSentCount() const { return m_incremental.skippedSent(); }
    QString skippedSentText() const { return SkippedSentText(skippedSentCount()); }
    // After a failure: what the line showed of the likely cause (nothing
    // heard, another slave answering, garbled replies, a serial number the
    // model's register does not hold), as a sentence for the user; empty
    // when nothing points anywhere.
    QString failureHint() const { return m_failureHint; }
    // After a port that did not open: the system's reason, one line that
    // names the port ("ttyUSB1 cannot be opened: No such file or directory");
    // empty otherwise.
    QString failureReason() const { return m_failureReason; }
    // The last status text of the last download (after a port that did not
    // open, its failure text) followed by the system's reason, the failure's
    // likely cause and the records skipped as sent, for a status bar that
    // keeps one text; empty when there is nothing to add.
    QString endStatusText() const;

private:
    // The steps before the record loop that can end a download, each with
    // its status text and log text (FailureRows in Download.cpp, in this order).
    enum class Phase {
        Connection,
        DeviceName,
        SerialNumber,
        EmptySerialNumber,
        TagName,
        Capacity,
        LatestAddress,
        CloudFilterWrite,
        ReadPointerWrite
    };
    struct Memory
    {
        qint32 capacity = 0;
        qint32 latest = 0;
        bool skipSent = false;
    };

    void runSteps();
    // Clears what the last download left (outcome, counts, texts).
    void forgetLastRun();
    // Ends a download that got past the port opening: the summary of the
    // replies refused or lost on the way, toolbar back, port closed.
    void endRun();
    QString likelyCause() const;
    void fail(const QString &statusText, const QString &logMessage);
    void failAt(Phase phase);
    // A step before the record loop that failed: through its failure row,
    // or, when the run's Stop cut it short, as a stopped download.
    void endBeforeRecords(Phase phase);
    bool waitForPortOpen();
    std::optional<Phase> readIdentity(const RegisterMap &map, QString *deviceName, QString *serialNumber);
    bool readTags(const RegisterMap &map);
    std::optional<Phase> readMemory(Memory *memory);
    RegisterReply readRegisters(int registerNumber, int count);
    void recordLoop(qint32 capacity, qint32 latest);
    std::optional<LoggerRecord> readRecordWithRetries();
    void repositionReadPointer();
    void storeRecord(const LoggerRecord &record);
    void storeDoubtedMarker();
    QString markerReachedText() const;
    void reportMarkerReached();
    bool storedIdentically(const LoggerRecord &record);
    void endIfDatabaseLost();
    void appendRecordLine(const LoggerRecord &record);
    void showProgress(qint32 capacity, qint32 latest, qint32 memoryAddress);
    void finish();
    bool loadMarker(qint32 capacity, qint32 latest, bool cloudFilter);
    void saveState();
    QString describeOutcome() const;

    // Between the download and its host: keeps the last status text.
    StatusKeeper m_statusHost;
    Host &m_host;
    LoggerLink &m_link;
    DataModule &m_dataModule;
    // The rows of this download: device, tags, records, download_state.
    RecordStore m_store;
    // The run of the download in progress; null between downloads.
    RunContext *m_run = nullptr;
    // The reply time-out of every exchange but the long retries.
    int m_replyTimeout = 0;
    // The database stopped answering: the record loop ends as on Stop.
    bool m_databaseLost = false;

    Outcome m_outcome = Outcome::NotRun;
    QString m_failureText;
    // The step before the record loop that failed, if one did.
    std::optional<Phase> m_failedPhase;
    QString m_failureHint;
    QString m_failureReason;
    bool m_vr30 = true; // the model of the last download's register map
    int m_readCount = 0;
    // Where the logger's read pointer should stand for the next record: the
    // slot just older than the last record taken (-1: unknown).
    qint32 m_nextAddress = -1;
    int m_savedCount = 0;
    int m_unsavedCount = 0;
    // The counts the status bar shows, and where the last record read stood.
    int m_shownReadCount = 0;
    int m_shownSavedCount = 0;
    qint32 m_lastRecordAddress = 0;
    qint64 m_startMs = 0;
    // From the port opening to endRun: the port is open and the toolbar shows Stop.
    bool m_running = false;

    // How the record loop ended.
    enum class LoopEnd { NotRun, EndOfMemory, Capacity, Marker, Stopped, ReadError };
    LoopEnd m_loopEnd = LoopEnd::NotRun;
    std::optional<bool> m_fullReadAsked;
    DownloadSettings m_settings; // the running download's, as the command read them
    std::optional<LoggerEntry> m_logger;
    std::function<QString(const QString &)> m_identityCheck;
    bool m_identityRefused = false;
    QString m_deviceName;
    QString m_serialNumber;
    IncrementalRead m_incremental;
    bool m_stateSaved = false;
    QString m_gapText;
    QString m_frequencyAdvice;
    QString m_outcomeLine;
};

// The record line of the log view: "<address>: PID:<tag> <time stamp>   <value>".
QString RecordLine(const LoggerRecord &record);
