#pragma once

#include "database/DownloadStateStore.h"

#include <QDateTime>
#include <QHash>
#include <QString>

class DataModule;

// A record as it goes into table data: what the store needs of a record read
// from a logger, and nothing of how it was read.
struct StoredRecord
{
    int pid = 0; // tag number
    QDateTime timeStamp;
    double value = 0;
    int cloudStatus = 0; // 0 not yet sent, 1 sent
    qint32 memoryAddress = 0;
};

// The rows one download writes, for one device at a time: the device row,
// its tag rows, its records (each stored once), and its row of
// download_state. It runs every statement through the data module, which
// reports a failed one; the results here say only whether the step took effect.
//
// The device row's id and the tag rows' ids are read here and kept here, for
// the records that follow.
class RecordStore
{
public:
    explicit RecordStore(DataModule &dataModule);

    // Finds the device's row by serial number, makes it when missing, and
    // sets its caption and last connection. Texts read from the logger are
    // bound, never spliced. Forgets the tag ids of the device before.
    void registerDevice(const QString &serialNumber, const QString &caption, const QDateTime &connectedAt);
    // The device row's id as the database gave it; empty, or not a number,
    // when it was not read back.
    QString deviceId() const { return m_deviceId; }
    // A new download: no device, no tags.
    void forgetDevice();

    // The id of the tag's row, made when missing, with its caption set; 0
    // when the database did not answer (the caption is then left alone). A
    // lookup that failed is no answer: inserting after it could give the tag
    // a second row. Records of the tag go in under this id from then on.
    int storeTag(int tagNumber, const QString &caption);

    enum class Result {
        Saved,
        AlreadyStored, // the duplicate test found the record: nothing written
        NotSaved       // the database refused or gave no answer
    };
    // Stores the record unless the device has it already, as one step against
    // other collectors storing the same device's records at once.
    Result storeRecord(const StoredRecord &record);
    // Whether the record is in table data for this device as given: same tag,
    // time, value and memory address. No answer counts as no.
    bool storedIdentically(const StoredRecord &record);

    // The device's row of download_state; false when the database gave no answer.
    bool loadState(DownloadState *state);
    bool saveState(const DownloadState &state);
    // Whether the marker's record is still in table data for this device: the
    // device's records deleted since, or this very row, would leave the
    // records older than the marker gone from the database too.
    bool holdsMarkerRecord(const DownloadMarker &marker);

    // The database timed out in this command and takes no further statement.
    bool sessionLost() const;

private:
    DataModule &m_dataModule;
    QString m_deviceId;
    QHash<int, int> m_tagIds; // tag number -> id of its row
};
