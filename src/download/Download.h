#pragma once

#include "download/LoggerRecord.h"

#include <QString>

class Host;
class RegisterMap;
class SerialLink;
class Tfm;

// One download from the logger (the Start command): identity, device row,
// tag names, memory state, the two writes, then the records newest first
// until the end of memory, the capacity, a read that fails for good, or Stop.
// Runs to its end inside mnStartClick; its waits pump the event loop, so
// mnStopClick can end it.
class Download
{
public:
    Download(Host &host, SerialLink &link, Tfm &fm);

    void mnStartClick();
    void mnStopClick();
    // Ends a download that got past the port opening: the summary of the
    // replies refused or lost on the way, stop, toolbar back, port closed.
    void Kapat();

    enum class Outcome {
        NotRun,
        Completed, // reached its end: end of memory, capacity, or Stop
        Failed     // a failure row, a read that failed for good, or no port
    };
    Outcome outcome() const { return m_outcome; }
    // The text of the failure that ended the last download.
    QString failureText() const { return m_failureText; }
    int readCount() const { return m_readCount; }
    int savedCount() const { return m_savedCount; }
    // Records read in the last download that could not be stored (the
    // database refused them or gave no answer); a later download takes them.
    int unsavedCount() const { return m_unsavedCount; }
    QString deviceId() const { return m_deviceId; }

private:
    void run();
    void fail(const QString &statusText, const QString &logMessage);
    bool waitForPortOpen();
    void readTags(const RegisterMap &map);
    int storeTag(int tagNumber);
    void recordLoop(qint32 capacity, qint32 latest, int downloadTimeout);
    bool readRecordWithRetries(int downloadTimeout);
    void repositionReadPointer();
    void storeRecord(const LoggerRecord &record);
    void appendRecordLine(const LoggerRecord &record);
    void showProgress(qint32 capacity, qint32 latest, qint32 memoryAddress);
    void finish();

    Host &m_host;
    SerialLink &m_link;
    Tfm &m_fm;

    Outcome m_outcome = Outcome::NotRun;
    QString m_failureText;
    QString m_deviceId;
    int m_tagIds[111] = {};
    int m_readCount = 0;
    // Where the logger's read pointer should stand for the next record: the
    // slot just older than the last record taken (-1: unknown).
    qint32 m_nextAddress = -1;
    int m_downloadTimeout = 0;
    int m_savedCount = 0;
    int m_unsavedCount = 0;
    qint64 m_startMs = 0;
    // From the port opening to Kapat: the port is open and the toolbar shows Stop.
    bool m_running = false;
};

// The record line of the log view: "<address>: PID:<tag> <time stamp>   <value>".
QString RecordLine(const LoggerRecord &record);
