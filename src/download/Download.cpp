#include "download/Download.h"

#include "database/DateText.h"
#include "database/DataModule.h"
#include "download/RegisterMap.h"
#include "host/Host.h"
#include "link/LinkSettings.h"
#include "link/LoggerLink.h"
#include "link/ModbusFrame.h"
#include "link/Registers.h"
#include "log/EventLog.h"
#include "run/RunContext.h"
#include "run/Wait.h"
#include "settings/AppError.h"

#include <QLocale>

#include <algorithm>
#include <climits>

namespace {

const QString ErrorCaption = QStringLiteral("ERROR");
constexpr int ProgressEvery = 50;

QString number(qint64 value)
{
    return QString::number(value);
}

} // namespace

QString RecordLine(const LoggerRecord &record)
{
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // The logger's wall clock, from its fields: a local QDateTime has no value
    // in the hour a daylight-saving change skips, and UTC has no such hour.
    const QDate date(2000 + record.year, record.month, record.day);
    const QTime time(record.hour, record.minute, record.second);
    const QString stamp =
        date.isValid() && time.isValid()
            ? DateText::format(QDateTime(date, time, Qt::UTC))
            : QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", 2000 + record.year, record.month, record.day,
                                record.hour, record.minute, record.second);
    return number(record.memoryAddress) + QStringLiteral(": PID:") + number(record.pid) + QLatin1Char(' ') +
           stamp + QStringLiteral("   ") + locale.toString(record.value, 'g', 15);
}

namespace {

StoredRecord storedForm(const LoggerRecord &record)
{
    StoredRecord stored;
    stored.pid = record.pid;
    stored.timeStamp = record.timeStamp;
    stored.value = record.value;
    stored.cloudStatus = record.cloudStatus;
    stored.memoryAddress = record.memoryAddress;
    return stored;
}

} // namespace

Download::Download(Host &host, LoggerLink &link, DataModule &dataModule)
    : m_statusHost(host)
    , m_host(m_statusHost)
    , m_link(link)
    , m_dataModule(dataModule)
    , m_store(dataModule)
{}

namespace {

struct FailureRow
{
    const char *statusText; // what the status bar shows
    const char *logText;    // the ERROR line of the log, and the failure text
};

// By Download::Phase, in its order.
const FailureRow FailureRows[] = {
    {"No Connection", "Connection Error"},
    {"Cannot read device name", "Cannot read device name"},
    {"Cannot read serial number", "Cannot read serial number"},
    {"Serial Number is empty", "Serial number is empty"},
    {"Cannot read tag name", "Cannot read tag name"},
    {"Device Capacity", "Reading Device Capacity Error"},
    {"Reading latest memory address", "Cannot read latest memory address"},
    {"Writing cloud status error", "Writing cloud status error"},
    {"Cannot write start of read address", "Cannot write start of read address"},
};

} // namespace

void Download::failAt(Phase phase)
{
    if (!m_failedPhase)
        m_failedPhase = phase;
    const FailureRow &row = FailureRows[int(phase)];
    fail(QString::fromLatin1(row.statusText), QString::fromLatin1(row.logText));
}

void Download::endBeforeRecords(Phase phase)
{
    // A read that Stop cut short is no fault of the logger: the download
    // says it was stopped, as it does in the record loop. A failure already
    // met (a tag row not stored) stays the outcome.
    if (m_run->stopRequested() && m_outcome != Outcome::Failed) {
        m_outcome = Outcome::Stopped;
        m_loopEnd = LoopEnd::Stopped;
        m_host.BarBilgi(QStringLiteral("Stopped"));
    } else {
        failAt(phase);
    }
    endRun();
}

void Download::endRun()
{
    m_running = false;
    saveState();
    // Retries hide a poor line: say once what it cost and why.
    if (!m_link.replyFaults().isEmpty()) {
        m_host.eventLog().Log(QStringLiteral("INFO"), m_link.replyFaults().summary(), WARNING);
    }
    // "Cannot read device name" alone leaves a new user guessing.
    if (m_outcome == Outcome::Failed)
        m_failureHint = likelyCause();
    if (!m_failureHint.isEmpty())
        m_host.eventLog().Log(QStringLiteral("Likely cause"), m_failureHint, WARNING);
    m_link.clearReplyFaults();
    m_host.setDownloadRunning(false);
    m_link.closeLine();
    m_host.setProgressPosition(0);
}

void Download::fail(const QString &statusText, const QString &logMessage)
{
    m_host.BarBilgi(statusText);
    m_host.eventLog().Log(ErrorCaption, logMessage, ERROR);
    if (m_outcome != Outcome::Failed) {
        m_outcome = Outcome::Failed;
        m_failureText = logMessage;
    }
}

void Download::run(RunContext &context, const DownloadSettings &settings)
{
    m_run = &context;
    m_settings = settings;
    forgetLastRun();
    m_dataModule.newCommand();
    // A statement that the stop finds waiting for a server that does not
    // answer is abandoned, not waited out for querytimeout.
    const RunContext::StopHook abandonOnStop(context, [this] { m_dataModule.abandonStatementsOnStop(); });
    try {
        runSteps();
    } catch (const AppError &e) {
        // A settings file that cannot be written ends the download; the user sees why.
        m_outcome = Outcome::Failed;
        m_failureText = e.text();
        m_host.showMessage(e.text());
    }
    m_run = nullptr;
}

void Download::forgetLastRun()
{
    m_outcome = Outcome::NotRun;
    m_failureText.clear();
    m_failedPhase.reset();
    m_failureHint.clear();
    m_failureReason.clear();
    m_statusHost.forgetStatus();
    m_identityRefused = false;
    m_store.forgetDevice();
    m_readCount = 0;
    m_savedCount = 0;
    m_unsavedCount = 0;
    m_databaseLost = false;
    m_loopEnd = LoopEnd::NotRun;
    m_incremental = IncrementalRead();
    m_stateSaved = false;
    m_gapText.clear();
    m_frequencyAdvice.clear();
    m_outcomeLine.clear();
}

void Download::failOnSettings(const QString &text)
{
    forgetLastRun();
    m_host.clearLogView();
    m_link.closeLine();
    m_link.clearReplyFaults();
    m_deviceName.clear();
    m_serialNumber.clear();
    // A setting that does not convert ends the command before the port is
    // opened; the user sees the conversion's text.
    m_outcome = Outcome::Failed;
    m_failureText = text;
    m_host.showMessage(text);
}

bool Download::waitForPortOpen()
{
    const int waitMs = m_run->durations().portOpenWait;
    const WaitClock clock;
    for (;;) {
        const quint32 elapsed = clock.elapsed();
        if (elapsed >= quint32(qMax(0, waitMs)) || m_link.PortOpen() || m_run->stopRequested())
            break;
        PumpEventsOnce(int(quint32(waitMs) - elapsed));
    }
    return m_link.PortOpen();
}

RegisterReply Download::readRegisters(int registerNumber, int count)
{
    return m_link.readWithRetries(*m_run, registerNumber, count, m_replyTimeout);
}

// The logger's name and serial number.
std::optional<Download::Phase> Download::readIdentity(const RegisterMap &map, QString *deviceName,
                                                      QString *serialNumber)
{
    EventLog &log = m_host.eventLog();
    const RegisterReply name = readRegisters(RegisterMap::DeviceNameRegister, RegisterMap::DeviceNameCount);
    if (!name.ok())
        return Phase::DeviceName;
    *deviceName = ByteArrayToString(name.registers, 0, 18);
    log.Log(QStringLiteral("Device Name"), *deviceName, NORMAL);
    const RegisterReply serial = readRegisters(map.serialNumberRegister(), RegisterMap::SerialNumberCount);
    if (!serial.ok())
        return Phase::SerialNumber;
    *serialNumber = ByteArrayToString(serial.registers, 0, 16);
    log.Log(QStringLiteral("Serial Number"), *serialNumber, NORMAL);
    if (serialNumber->isEmpty())
        return Phase::EmptySerialNumber;
    return std::nullopt;
}

// The ring's size and newest slot, then the two writes that start the
// record reads there.
std::optional<Download::Phase> Download::readMemory(Memory *memory)
{
    EventLog &log = m_host.eventLog();
    const RegisterReply capacity = readRegisters(RegisterMap::CapacityRegister, 2);
    if (!capacity.ok())
        return Phase::Capacity;
    memory->capacity = Int32FromRegisterPair(capacity.registers, 0);
    log.Log(QStringLiteral("Capacity"), number(memory->capacity), NORMAL);
    m_host.setProgressMaximum(memory->capacity);
    const RegisterReply latest = readRegisters(RegisterMap::LatestAddressRegister, 2);
    if (!latest.ok())
        return Phase::LatestAddress;
    memory->latest = Int32FromRegisterPair(latest.registers, 0);
    log.Log(QStringLiteral("Latest memory address"), number(memory->latest), NORMAL);
    if (m_settings.keepDefaults)
        m_settings.keepDefaults();
    memory->skipSent = m_settings.skipSent;
    if (!m_link.writeBlock(*m_run, RegisterMap::CloudFilterRegister, InttoByteArray(memory->skipSent ? 1 : 0),
                      m_replyTimeout))
        return Phase::CloudFilterWrite;
    if (!m_link.writeBlock(*m_run, RegisterMap::ReadPointerRegister, LongtoByteArray(memory->latest),
                      m_replyTimeout))
        return Phase::ReadPointerWrite;
    log.Log(QStringLiteral("Start of read address written"), number(memory->latest), NORMAL);
    return std::nullopt;
}

void Download::runSteps()
{
    // Preparation.
    m_savedCount = 0;
    m_host.clearLogView();
    m_link.closeLine(); // also clears PortOpen when the port was closed already
    m_link.clearReplyFaults();
    m_deviceName.clear();
    m_serialNumber.clear();
    LinkSettings settings = LinkSettingsOf(m_settings.line, m_link.settings());
    if (m_logger) {
        settings.portName = m_logger->port;
        settings.deviceAddress = m_logger->address;
    }
    m_link.configure(settings);
    m_replyTimeout = settings.downloadReplyTimeout;
    const RegisterMap map(m_logger ? m_logger->model : m_settings.model);
    m_vr30 = map.isVR30();

    // Opening.
    if (!m_link.openLine()) {
        m_outcome = Outcome::Failed;
        m_failureText = QStringLiteral("Serial Port Connection Error");
        m_failureReason = m_link.openFailureReason();
        m_host.showMessage(m_link.errorText());
        return;
    }
    m_running = true;
    // Whatever ends the download from here on, an error raised by a view or
    // a settings write included, the port is closed and the toolbar is back.
    struct CloseOnExit
    {
        Download &download;
        ~CloseOnExit()
        {
            if (!download.m_running)
                return;
            try {
                download.endRun();
            } catch (...) {
                // Unwinding already: the error that ended the download is the one to show.
            }
        }
    } closeOnExit{*this};
    m_host.setDownloadRunning(true);
    m_host.BarBilgi(QStringLiteral("Connecting..."));
    if (!waitForPortOpen()) {
        endBeforeRecords(Phase::Connection);
        return;
    }

    // Identity.
    QString deviceName;
    QString serialNumber;
    if (const std::optional<Phase> failed = readIdentity(map, &deviceName, &serialNumber)) {
        endBeforeRecords(*failed);
        return;
    }
    m_deviceName = deviceName;
    m_serialNumber = serialNumber;
    // Another logger's device must not take this one's records, caption or tags.
    if (m_identityCheck) {
        const QString refusal = m_identityCheck(serialNumber);
        if (!refusal.isEmpty()) {
            m_identityRefused = true;
            fail(refusal, refusal);
            endRun();
            return;
        }
    }
    m_host.deviceIdentified(deviceName);

    // Device row.
    m_store.registerDevice(serialNumber, deviceName, QDateTime::currentDateTime());

    // Tags, then memory. A tag that could not be taken ends the download
    // with the memory's first row too: the records would go in without it.
    Memory memory;
    const std::optional<Phase> failed = readTags(map) ? readMemory(&memory) : Phase::Capacity;
    if (failed) {
        endBeforeRecords(*failed);
        return;
    }
    m_host.BarBilgi(QStringLiteral("Reading data..."));

    loadMarker(memory.capacity, memory.latest, memory.skipSent);
    recordLoop(memory.capacity, memory.latest);
    finish();
}

bool Download::readTags(const RegisterMap &map)
{
    for (int t = 1; t <= map.tagCount(); ++t) {
        const RegisterReply tag = readRegisters(map.tagNameRegister(t), RegisterMap::TagNameCount);
        if (!tag.ok()) {
            // Cut short by Stop: the caller ends the download as stopped.
            if (!m_run->stopRequested())
                failAt(Phase::TagName);
            return false;
        }
        const QString name = ByteArrayToString(tag.registers, 0, 16);
        m_host.eventLog().Log(QStringLiteral("Tag"), number(t) + QStringLiteral(". Tag Name: ") + name,
                              NORMAL);
        const int tagId = m_store.storeTag(t, name);
        if (tagId <= 0) {
            // The name was read, but without its row the tag's records would
            // go in under tag id 0 now and again under the real id next time.
            const QString failure = QStringLiteral("Tag could not be saved: ") + number(t) +
                                    QStringLiteral(". Tag Name: ") + name;
            m_host.eventLog().Log(ErrorCaption, failure, ERROR);
            if (m_outcome != Outcome::Failed) {
                m_outcome = Outcome::Failed;
                m_failureText = failure;
            }
            failAt(Phase::TagName);
            return false;
        }
    }
    return true;
}

std::optional<LoggerRecord> Download::readRecordWithRetries()
{
    const RunContext &run = *m_run;
    const auto readRecord = [&](int timeoutMs) {
        return m_link.readWithRetries(run, RegisterMap::ReadPointerRegister, RegisterMap::RecordCount,
                                      timeoutMs, [this] { repositionReadPointer(); });
    };
    RegisterReply reply = readRecord(m_replyTimeout);
    // A device that went away answers no retry: the ladder ends at once.
    if (!reply.ok() && !run.stopRequested() && !m_link.deviceLost()) {
        m_host.eventLog().Log(QStringLiteral("INFO"), QStringLiteral("Secont try...."), ERROR);
        // A busy logger sent nothing, and a write could restart its memory scan.
        if (!reply.busy)
            repositionReadPointer();
        reply = readRecord(run.durations().longRetryTimeout);
    }
    if (!reply.ok() && !run.stopRequested() && !m_link.deviceLost()) {
        m_host.eventLog().Log(QStringLiteral("INFO"), QStringLiteral("Third try...."), NORMAL);
        if (!reply.busy)
            repositionReadPointer();
        reply = readRecord(run.durations().longRetryTimeout);
    }
    if (reply.ok())
        return LoggerRecord::fromRegisters(reply.registers);
    if (!run.stopRequested()) {
        m_host.eventLog().Log(ErrorCaption, QStringLiteral("Reading data error"), ERROR);
        m_loopEnd = LoopEnd::ReadError;
        if (m_outcome != Outcome::Failed) {
            m_outcome = Outcome::Failed;
            m_failureText = QStringLiteral("Reading data error");
        }
    }
    return std::nullopt;
}

// The logger moves its read pointer on as it sends a record, whether or not
// the reply arrives whole. Putting the pointer back where it should stand
// before a retry makes the retry read the record that was lost instead of the
// next older one. On a clean line there is no retry and so no extra write.
void Download::repositionReadPointer()
{
    if (m_run->stopRequested())
        return;
    if (m_nextAddress < 0) {
        // The retry reads on from wherever the logger's pointer went.
        m_incremental.noteMayHaveLost();
        return;
    }
    // With the download's own time-out, as the first pointer write: the long
    // retry time-out is for a slow record read, and an unplugged logger
    // should not cost it once more per retry.
    // A failed write leaves the pointer where the logger has it: the retry
    // then reads on from there, as it would without this step, and the record
    // lost may never come. This download can then not vouch for every record
    // older than its newest.
    if (!m_link.writeBlock(*m_run, RegisterMap::ReadPointerRegister, LongtoByteArray(m_nextAddress),
                      m_replyTimeout))
        m_incremental.noteMayHaveLost();
}

void Download::recordLoop(qint32 capacity, qint32 latest)
{
    m_startMs = QDateTime::currentMSecsSinceEpoch();
    m_readCount = 0;
    m_shownReadCount = 0;
    m_shownSavedCount = 0;
    m_lastRecordAddress = latest;
    m_nextAddress = latest;
    // The record after the marker's is read even past the capacity: without
    // it the marker proves nothing.
    while (!m_run->stopRequested() && !m_databaseLost &&
           (qint64(m_readCount) <= qint64(capacity) || m_incremental.awaitsConfirmation())) {
        const std::optional<LoggerRecord> read = readRecordWithRetries();
        if (!read) {
            // A failed read, or Stop during it: nothing is taken from it.
            if (m_loopEnd == LoopEnd::NotRun)
                m_loopEnd = LoopEnd::Stopped;
            break;
        }
        const LoggerRecord &record = *read;
        const qint32 expectedAddress = m_nextAddress;
        if (record.memoryAddress >= 0 && record.memoryAddress < capacity)
            m_nextAddress = record.memoryAddress == 0 ? capacity - 1 : record.memoryAddress - 1;
        else
            m_nextAddress = -1; // an address outside the memory: nowhere sure to go back to
        if (record.endOfMemory()) {
            const bool markerPending = m_incremental.awaitsConfirmation();
            const bool confirmed = m_incremental.takeEndOfMemory(record.memoryAddress, expectedAddress);
            if (markerPending && !confirmed)
                storeDoubtedMarker();
            m_host.eventLog().Log(QStringLiteral("End of memory"), QString(), NORMAL);
            m_loopEnd = LoopEnd::EndOfMemory;
            if (confirmed) {
                reportMarkerReached();
                m_loopEnd = LoopEnd::Marker;
            }
            break;
        }
        const IncrementalRead::Take take = m_incremental.takeRecord(
            record, expectedAddress, [this](const LoggerRecord &r) { return storedIdentically(r); });
        if (take == IncrementalRead::Take::Confirmed) {
            // Stored in full by the last complete download, and so is every older record.
            if (m_host.eventLog().showLog())
                appendRecordLine(record);
            ++m_readCount;
            m_lastRecordAddress = record.memoryAddress;
            reportMarkerReached();
            m_loopEnd = LoopEnd::Marker;
            break;
        }
        if (take == IncrementalRead::Take::Doubted)
            storeDoubtedMarker();
        // The marker's record is stored already; whether the loop ends on it
        // is for the next read to tell.
        if (take != IncrementalRead::Take::Marker) {
            if (record.corrupted)
                m_host.eventLog().Log(ErrorCaption, QStringLiteral("Corrupted record"), ERROR);
            else if (record.pid >= 1 && record.pid <= RegisterMap::MaxTagCount)
                storeRecord(record);
        }
        if (m_host.eventLog().showLog())
            appendRecordLine(record);
        if (record.memoryAddress == 0)
            m_host.eventLog().Log(
                QStringLiteral("Reached to beginning of memory, scanning other memory locations..."),
                QString(), NORMAL);
        ++m_readCount;
        m_lastRecordAddress = record.memoryAddress;
        if (m_readCount % ProgressEvery == 0)
            showProgress(capacity, latest, record.memoryAddress);
    }
    if (m_loopEnd == LoopEnd::NotRun)
        m_loopEnd = m_run->stopRequested() || m_databaseLost ? LoopEnd::Stopped : LoopEnd::Capacity;
    // The last progress text shows the counts the download ended with; then
    // why it ended, when that is not plain.
    if (m_readCount != m_shownReadCount || m_savedCount != m_shownSavedCount)
        showProgress(capacity, latest, m_lastRecordAddress);
    if (m_loopEnd == LoopEnd::Marker)
        m_host.BarBilgi(markerReachedText());
    else if (m_loopEnd == LoopEnd::Stopped)
        m_host.BarBilgi(QStringLiteral("Stopped"));
}

// The marker's record found in its slot, and the record after it is not the
// one that followed it then: a cleared memory that holds the same record
// there by chance. It is stored as any other, and reading goes on.
void Download::storeDoubtedMarker()
{
    m_host.eventLog().Log(QStringLiteral("Reading the whole memory"),
                          QStringLiteral("the records after the last record downloaded have changed"), NORMAL);
    const LoggerRecord &lookAlike = m_incremental.doubtedRecord();
    if (!lookAlike.corrupted && lookAlike.pid >= 1 && lookAlike.pid <= RegisterMap::MaxTagCount)
        storeRecord(lookAlike);
}

QString Download::markerReachedText() const
{
    return QStringLiteral("Reached records downloaded on ") + m_incremental.marker().timeText;
}

void Download::reportMarkerReached()
{
    m_host.eventLog().Log(markerReachedText(), QString(), NORMAL);
}

// Whether the record is in table data for this device as read now: same tag,
// time, value and memory address. No answer counts as no.
bool Download::storedIdentically(const LoggerRecord &record)
{
    return m_store.storedIdentically(storedForm(record));
}

// The marker of the last complete download, and whether this download may
// end on it. Any doubt means reading on as a full read does.
bool Download::loadMarker(qint32 capacity, qint32 latest, bool cloudFilter)
{
    const bool fullRead = m_fullReadAsked ? *m_fullReadAsked : m_settings.fullRead;
    DownloadState state;
    if (!m_store.loadState(&state))
        state.marker = DownloadMarker(); // no answer: nothing to go by
    const bool markerStored = state.marker.valid && !fullRead && m_store.holdsMarkerRecord(state.marker);
    m_incremental.begin(state.marker, markerStored, capacity, latest, cloudFilter, fullRead);
    if (!m_incremental.fullReadReason().isEmpty())
        m_host.eventLog().Log(QStringLiteral("Reading the whole memory"), m_incremental.fullReadReason(),
                              NORMAL);
    return m_incremental.stopsAtMarker();
}

void Download::storeRecord(const LoggerRecord &record)
{
    const RecordStore::Result result = m_store.storeRecord(storedForm(record));
    if (result == RecordStore::Result::Saved) {
        ++m_savedCount;
        return;
    }
    if (result == RecordStore::Result::AlreadyStored) {
        m_host.eventLog().Log(QStringLiteral("This record is already exists in database"), QString(), NORMAL);
        return;
    }
    // A later download takes it.
    ++m_unsavedCount;
    m_host.eventLog().Log(ErrorCaption, QStringLiteral("Record could not be saved: ") + RecordLine(record),
                          ERROR);
    endIfDatabaseLost();
}

// A database that timed out takes no further statement in this download:
// reading on would only fail each record after it.
void Download::endIfDatabaseLost()
{
    if (!m_store.sessionLost() || m_run->stopRequested() || m_databaseLost)
        return;
    m_host.eventLog().Log(ErrorCaption,
                          QStringLiteral("The database does not answer: the download ends; the next one "
                                         "takes the records not saved"),
                          ERROR);
    m_databaseLost = true;
}

void Download::appendRecordLine(const LoggerRecord &record)
{
    m_host.eventLog().appendDirect(RecordLine(record));
}

void Download::showProgress(qint32 capacity, qint32 latest, qint32 memoryAddress)
{
    const qint64 s = (QDateTime::currentMSecsSinceEpoch() - m_startMs) / 1000;
    m_shownReadCount = m_readCount;
    m_shownSavedCount = m_savedCount;
    m_host.BarBilgi(QStringLiteral("Read Count: ") + number(m_readCount) + QStringLiteral(" Saved Count: ") +
                    number(m_savedCount) + QStringLiteral("   (") + number(s / 60) + QStringLiteral(" mn. ") +
                    number(s % 60) + QStringLiteral(" sc.)"));
    const qint64 position =
        memoryAddress < latest ? qint64(latest) - memoryAddress : qint64(capacity) - memoryAddress + latest;
    const int shown = int(std::clamp<qint64>(position, INT_MIN, INT_MAX));
    m_host.setProgressPosition(shown);
}

void Download::finish()
{
    const bool readToEnd =
        m_loopEnd == LoopEnd::EndOfMemory || m_loopEnd == LoopEnd::Capacity || m_loopEnd == LoopEnd::Marker;
    m_gapText = m_incremental.gapText(readToEnd);
    m_frequencyAdvice = m_incremental.frequencyAdvice(readToEnd);
    if (!m_gapText.isEmpty())
        m_host.eventLog().Log(QStringLiteral("WARNING"), m_gapText, WARNING);
    if (!m_frequencyAdvice.isEmpty())
        m_host.eventLog().Log(QStringLiteral("WARNING"), m_frequencyAdvice, WARNING);
    bool numeric = false;
    const int id = m_store.deviceId().trimmed().toInt(&numeric);
    if (numeric) {
        m_host.showDevice(id);
    } else {
        // The device row was not read back (a database failure): there is no
        // device to show, but the port must still be closed.
        fail(QStringLiteral("Device is not in the database"),
             QStringLiteral("Device is not in the database, its data cannot be shown"));
    }
    if (m_outcome == Outcome::NotRun)
        m_outcome = m_loopEnd == LoopEnd::Stopped && !m_databaseLost ? Outcome::Stopped : Outcome::Completed;
    // Last, so that the progress texts do not hide it.
    if (!m_gapText.isEmpty())
        m_host.BarBilgi(m_gapText);
    // Records the logger kept back are no fault, but a user counting them
    // against the logger's display must learn where they went.
    const QString skipped = skippedSentText();
    if (!skipped.isEmpty())
        m_host.eventLog().Log(QStringLiteral("INFO"), skipped, NORMAL);
    endRun();
}

QString Download::endStatusText() const
{
    // A port that did not open said so in a box alone: its text leads here.
    QString text = m_statusHost.lastStatus();
    if (text.isEmpty() && !m_failureReason.isEmpty())
        text = m_failureText;
    for (const QString &sentence : {m_failureReason, m_failureHint, skippedSentText()})
        text = FollowedBySentence(text, sentence);
    return text == m_statusHost.lastStatus() ? QString() : text;
}

QString FollowedBySentence(const QString &text, const QString &sentence)
{
    if (sentence.isEmpty())
        return text;
    if (text.isEmpty())
        return sentence;
    return text + (text.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) + sentence;
}

QString SkippedSentText(qint64 count)
{
    if (count <= 0)
        return QString();
    return QStringLiteral("Skipped %1 %2 already sent to the cloud (setting \"Don't receive data from device "
                          "that sended to cloud\")")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("record") : QStringLiteral("records"));
}

namespace {

QString parityText(QSerialPort::Parity parity)
{
    switch (parity) {
    case QSerialPort::EvenParity:
        return QStringLiteral("even");
    case QSerialPort::OddParity:
        return QStringLiteral("odd");
    case QSerialPort::SpaceParity:
        return QStringLiteral("space");
    case QSerialPort::MarkParity:
        return QStringLiteral("mark");
    default:
        return QStringLiteral("none");
    }
}

QString addressList(const QList<quint8> &addresses)
{
    QStringList texts;
    for (const quint8 address : addresses)
        texts.append(QString::number(address));
    return texts.join(QStringLiteral(", "));
}

} // namespace

// Read from the reply tally before it is cleared. Only what the line plainly
// showed is named: a logger that answered some requests and not others has
// a poor line, which the reply summary already tells.
QString Download::likelyCause() const
{
    const ReplyFaultTally &faults = m_link.replyFaults();
    const LinkSettings &line = m_link.settings();
    const QString address = QString::number(line.deviceAddress);
    const QList<quint8> others = faults.otherAddresses();
    if (faults.taken() == 0 && !others.isEmpty()) {
        return (others.size() == 1 ? QStringLiteral("A logger at address %1 answered")
                                   : QStringLiteral("Loggers at addresses %1 answered"))
                   .arg(addressList(others)) +
               QStringLiteral("; the settings say %1: set the Modbus address to the logger's").arg(address);
    }
    const QString lineText = QStringLiteral("the baud rate (%1) and parity (%2)")
                                 .arg(line.baud)
                                 .arg(parityText(line.parity));
    if (faults.nothingHeard() && !m_link.deviceLost()) {
        return QStringLiteral("No reply came from address %1 on %2: check the Modbus address, %3 against "
                              "the logger's, the wiring and the adapter")
            .arg(address, line.portName, lineText);
    }
    if (faults.onlyGarbled()) {
        return QStringLiteral("Only garbled replies came on %1: check %2 against the logger's, and the wiring")
            .arg(line.portName, lineText);
    }
    if (m_failedPhase == Phase::SerialNumber || m_failedPhase == Phase::EmptySerialNumber) {
        // The two models keep the serial number in different registers.
        return QStringLiteral("Check the device model in the settings (%1): the %2 keeps its serial number "
                              "in another register")
            .arg(m_vr30 ? QStringLiteral("VR30") : QStringLiteral("VR31"),
                 m_vr30 ? QStringLiteral("VR31") : QStringLiteral("VR30"));
    }
    return QString();
}

QString Download::describeOutcome() const
{
    const QString counts =
        QStringLiteral("read ") + number(m_readCount) + QStringLiteral(", saved ") + number(m_savedCount);
    if (m_outcome == Outcome::Failed)
        return QStringLiteral("Failed: ") + m_failureText;
    if (m_outcome == Outcome::Stopped)
        return QStringLiteral("Stopped: ") + counts +
               (m_unsavedCount > 0
                    ? QStringLiteral(", ") + number(m_unsavedCount) + QStringLiteral(" could not be saved")
                    : QString());
    if (m_unsavedCount > 0)
        return QStringLiteral("Incomplete: ") + number(m_unsavedCount) + QStringLiteral(" records not saved");
    if (m_incremental.mayHaveLost())
        return QStringLiteral("Incomplete: a record may have been lost on the line; ") + counts;
    if (m_loopEnd == LoopEnd::Marker)
        return markerReachedText() +
               QStringLiteral(": ") + counts;
    return QStringLiteral("Completed: ") + counts;
}

// The state row of the device, once its id is known. The marker moves only
// after a download that read everything it had to and stored every record
// it read; it is written after the last record, so a download killed at any
// moment leaves the old marker, still true, or the new one.
void Download::saveState()
{
    bool numeric = false;
    m_store.deviceId().trimmed().toInt(&numeric);
    if (m_stateSaved || !numeric)
        return;
    m_stateSaved = true;
    const bool readEverything =
        m_loopEnd == LoopEnd::EndOfMemory || m_loopEnd == LoopEnd::Capacity || m_loopEnd == LoopEnd::Marker;
    const bool complete =
        m_outcome != Outcome::Failed && readEverything && m_unsavedCount == 0 && !m_incremental.mayHaveLost();
    m_outcomeLine = describeOutcome();
    DownloadState state;
    if (!m_store.loadState(&state)) {
        // Without the row's old contents, a marker kept could be one this
        // download no longer vouches for.
        state = DownloadState();
        state.deviceId = m_store.deviceId();
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    state.lastRun = now;
    state.lastOutcome = m_outcomeLine;
    state.lastGap = m_gapText;
    if (complete) {
        state.marker = m_incremental.newMarker();
        state.lastSuccess = now;
    }
    m_store.saveState(state);
}
