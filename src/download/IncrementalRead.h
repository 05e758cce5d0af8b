#pragma once

#include "download/DownloadState.h"
#include "download/LoggerRecord.h"

#include <QDateTime>
#include <QString>

// What one download makes of the marker left by the last complete one:
// whether its record loop may end on meeting the marker, whether the records
// it read leave any doubt (a record that may have been lost on the line), and
// what the ring shows once the loop has ended (records that may have been
// overwritten unread, downloads that come too seldom).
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

    // Every record taken from a read, in loop order, before it is stored;
    // `expectedAddress` is where the read pointer should have stood (-1:
    // unknown). True when it is the marker: the loop ends without it.
    bool takeRecord(const LoggerRecord &record, qint32 expectedAddress);
    // The logger may have moved past a record that never arrived.
    void noteMayHaveLost() { m_mayHaveLost = true; }
    bool mayHaveLost() const { return m_mayHaveLost; }
    bool metMarker() const { return m_metMarker; }

    // The marker for the next download: the newest record of tags 1..110
    // read now (invalid when there was none).
    DownloadMarker newMarker() const;

    // After a loop that read to its end (end of memory or the capacity)
    // without meeting the marker: the span that may have lost records, or
    // empty. `roundCapacity`: the loop ended on the capacity.
    QString gapText(bool readToEnd, bool roundCapacity) const;
    // When the records logged since the last download filled more than 80 %
    // of the ring: the advice to download more often, or empty.
    QString frequencyAdvice(bool readToEnd, bool roundCapacity) const;

private:
    qint64 newRecordCount(bool gap) const;

    DownloadMarker m_marker;
    bool m_useMarker = false;
    QString m_fullReadReason;
    qint32 m_capacity = 0;
    qint32 m_latest = 0;
    bool m_cloudFilter = false;
    bool m_mayHaveLost = false;
    bool m_metMarker = false;
    qint64 m_readBeforeMarker = 0;
    bool m_haveNewest = false;
    LoggerRecord m_newest;
    QDateTime m_oldestTime;
};
