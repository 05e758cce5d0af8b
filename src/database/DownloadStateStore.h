#pragma once

#include <QDateTime>
#include <QString>

class DataModule;

// What the marker's download read right after the marker: the next record the
// logger served, or the end of its memory. The marker's record found again in
// its slot proves little on its own (a cleared memory can hold the same
// record there by chance); the record after it found unchanged too does.
// Times and values are kept as the database holds them, so that a record read
// later compares as the stored text.
struct MarkerFollower
{
    enum class Kind { Unknown, EndOfMemory, Record };
    Kind kind = Kind::Unknown;
    qint32 memoryAddress = 0;
    int pid = 0;
    QString timeText;
    QString valueText;

    static MarkerFollower endOfMemory();
};

// The newest record of the last download that read everything it had to
// (to the end of the memory, to the capacity, or to the marker before it)
// with no record lost or left unstored. Every record older than it in the
// logger's ring was stored by then, so a later download may stop when it
// reads this very record again in its slot, with the record after it unchanged.
struct DownloadMarker
{
    bool valid = false;
    qint32 memoryAddress = 0;
    int pid = 0;
    QString timeText;         // the record's time stamp, 'yyyy-MM-dd HH:mm:ss'
    QString valueText;        // the record's value as DataModule::SqlFloat writes it
    qint32 latest = 0;        // the memory's latest address in that download
    qint32 capacity = 0;      // and its capacity
    bool cloudFilter = false; // whether that download skipped records the logger had sent
    MarkerFollower follower;
};

// What the downloads remember of one device (table download_state).
struct DownloadState
{
    QString deviceId;
    DownloadMarker marker;
    QDateTime lastRun;     // UTC; invalid when no download ran since the table came
    QString lastOutcome;   // one line, as the download ended
    QDateTime lastSuccess; // UTC: the last download that ended with every record read stored
    QString lastGap;       // empty, or the time span that may have lost records
};

// Reads and writes table download_state through the data module, with bound
// values. A failed statement is reported by the data module as any other.
class DownloadStateStore
{
public:
    explicit DownloadStateStore(DataModule &dataModule);

    // False when the database gave no answer; a device without a row gives
    // true and a state with only its deviceId set.
    bool load(const QString &deviceId, DownloadState *state);
    // Writes the whole row, making it when missing.
    bool save(const DownloadState &state);
    // Forgets the marker (the device's records were deleted, say), keeping the rest.
    bool clearMarker(const QString &deviceId);

    // The text form of the run times, and back.
    static QString timeText(const QDateTime &utc);
    static QDateTime parseTime(const QString &text);

private:
    DataModule &m_dataModule;
};
