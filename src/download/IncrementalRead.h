#pragma once

#include "download/DownloadState.h"
#include "download/LoggerRecord.h"

#include <QDateTime>
#include <QString>

#include <functional>

// What one download makes of the marker left by the last complete one:
// whether its record loop may end on meeting the marker, whether the records
// it read leave any doubt (a record that may have been lost on the line), and
// what the ring shows once the loop has ended (records that may have been
// overwritten unread, downloads that come too seldom). The ring is watched in
// a full read too, so that it warns as an incremental one does.
class IncrementalRead
{
public:
    // Before the record loop. `markerStored`: the marker's record is still in
    // table data for this device.
    void begin(const DownloadMarker &marker, bool markerStored, qint32 capacity, qint32 latest,
               bool cloudFilter, bool fullRead);
    // The marker may end the loop.
    bool stopsAtMarker() const { return m_useMarker; }
    // Why a marker that exists is not used (empty when there is none or a
    // full read was asked for).
    QString fullReadReason() const { return m_fullReadReason; }
    const DownloadMarker &marker() const { return m_marker; }

    enum class Take {
        Store,     // a record like any other
        Marker,    // the marker's record in its slot: not stored; the next read decides
        Confirmed, // the record after the marker is as it was: the loop ends without it
        Doubted    // it is not: store doubtedRecord() and this one, and read on to the end
    };
    // Every record taken from a read, in loop order, before it is stored;
    // `expectedAddress` is where the read pointer should have stood (-1:
    // unknown). `storedIdentically` tells whether a record is in table data
    // for this device with the same tag, time, value and address; it is asked
    // only about the record after the marker's.
    Take takeRecord(const LoggerRecord &record, qint32 expectedAddress,
                    const std::function<bool(const LoggerRecord &)> &storedIdentically);
    // The read of a record after the marker's, however it ended.
    bool awaitsConfirmation() const { return m_pending; }
    // The marker's look-alike, once Doubted.
    const LoggerRecord &doubtedRecord() const { return m_pendingRecord; }
    // The read came back empty: the end of the memory, served from
    // `memoryAddress` where the read pointer should have stood at
    // `expectedAddress`. True when that confirms the marker read just before.
    bool takeEndOfMemory(qint32 memoryAddress, qint32 expectedAddress);
    // The logger may have moved past a record that never arrived.
    void noteMayHaveLost() { m_mayHaveLost = true; }
    bool mayHaveLost() const { return m_mayHaveLost; }
    bool metMarker() const { return m_metMarker; }
    // With the cloud filter, the slots the logger passed over between the
    // slots it served, the empty one that ends the memory included: the
    // records it held as sent to the cloud.
    qint64 skippedSent() const { return m_skippedSent; }

    // The marker for the next download: the newest record of tags 1..110
    // read now, with the record read after it (invalid when there was none).
    DownloadMarker newMarker() const;

    // Records logged since the last complete download, from the memory's
    // latest address then and now; 0 without a marker to go by.
    qint64 recordsLogged() const;
    // The memory was emptied since the last complete download.
    bool cleared() const;

    // After a loop that read to its end (end of memory, the capacity or the
    // marker): the span that may have lost records, or empty.
    QString gapText(bool readToEnd) const;
    // When the records logged since the last download filled more than 80 %
    // of the ring: the advice to download more often, or empty.
    QString frequencyAdvice(bool readToEnd) const;

private:
    void watchRing(const LoggerRecord &record);
    void noteTagged(const LoggerRecord &record);
    void countSkipped(qint32 memoryAddress, qint32 expectedAddress);

    DownloadMarker m_marker;
    QDateTime m_markerTime;
    bool m_useMarker = false;
    QString m_fullReadReason;
    qint32 m_capacity = 0;
    qint32 m_latest = 0;
    bool m_cloudFilter = false;
    bool m_mayHaveLost = false;
    bool m_metMarker = false;
    bool m_pending = false;
    LoggerRecord m_pendingRecord;
    qint64 m_skippedSent = 0;

    // The ring against the marker's download: the slots its `latest` and
    // this one's lie apart, and where the marker's slot lies in reading order
    // (-1: among the slots written since, or no marker of this ring).
    bool m_ringKnown = false;
    qint64 m_newSlots = 0;
    qint64 m_markerPosition = -1;
    qint64 m_lastPosition = -1;
    bool m_roundTheRing = false;   // reading came back to slots already read
    bool m_oldSlotsWritten = false; // a slot older than the new records holds one written since
    bool m_endOfMemory = false;

    bool m_haveNewest = false;
    LoggerRecord m_newest;
    bool m_haveFollower = false;
    MarkerFollower m_follower;
    QDateTime m_oldestTime;
};
