#include "download/IncrementalRead.h"

#include "database/DateText.h"
#include "download/RegisterMap.h"
#include "download/RingCoverage.h"

namespace {

bool isTagged(const LoggerRecord &record)
{
    return !record.corrupted && record.pid >= 1 && record.pid <= RegisterMap::MaxTagCount &&
           record.timeStamp.isValid();
}

} // namespace

void IncrementalRead::begin(const DownloadMarker &marker, bool markerStored, qint32 capacity, qint32 latest,
                            bool cloudFilter, bool fullRead)
{
    *this = IncrementalRead();
    m_marker = marker;
    m_capacity = capacity;
    m_latest = latest;
    m_cloudFilter = cloudFilter;
    if (!marker.valid)
        return;
    m_markerTime = DateText::fromDatabase(marker.timeText);
    const auto inRing = [capacity](qint32 address) { return address >= 0 && address < capacity; };
    m_ringKnown = marker.capacity == capacity && inRing(marker.latest) && inRing(marker.memoryAddress) &&
                  inRing(latest);
    if (m_ringKnown) {
        m_newSlots = RingCoverage::distance(marker.latest, latest, capacity);
        const qint64 position =
            m_newSlots + RingCoverage::distance(marker.memoryAddress, marker.latest, capacity);
        m_markerPosition = position < capacity ? position : -1;
    }
    if (fullRead)
        return;
    // Each of these leaves records older than the marker that a full read
    // would store now and the last download did not.
    if (marker.cloudFilter && !cloudFilter)
        m_fullReadReason = QStringLiteral("the last download skipped records sent to the cloud");
    else if (marker.capacity != capacity)
        m_fullReadReason = QStringLiteral("the capacity changed");
    else if (!markerStored)
        m_fullReadReason = QStringLiteral("the last record downloaded is no longer in the database");
    else
        m_useMarker = true;
}

// Slots are read newest first. Those older than the ones written since the
// marker's download still hold what they held then, unless the logger came
// round its ring or was cleared: the marker's slot another record, or a slot
// older than it a record newer than the marker.
void IncrementalRead::watchRing(const LoggerRecord &record)
{
    if (!m_ringKnown || m_roundTheRing || record.memoryAddress < 0 || record.memoryAddress >= m_capacity)
        return;
    const qint64 position = RingCoverage::distance(record.memoryAddress, m_latest, m_capacity);
    if (position < m_lastPosition) {
        m_roundTheRing = true;
        return;
    }
    m_lastPosition = position;
    if (position < m_newSlots || m_markerPosition < 0)
        return;
    if (position == m_markerPosition) {
        if (!MarkerRecord::matches(m_marker, record))
            m_oldSlotsWritten = true;
    } else if (position > m_markerPosition && isTagged(record) && m_markerTime.isValid() &&
               record.timeStamp > m_markerTime) {
        m_oldSlotsWritten = true;
    }
}

void IncrementalRead::noteTagged(const LoggerRecord &record)
{
    if (m_haveNewest && !m_haveFollower) {
        m_haveFollower = true;
        m_follower = MarkerRecord::follower(record);
    }
    if (!isTagged(record))
        return;
    if (!m_haveNewest) {
        m_haveNewest = true;
        m_newest = record;
    }
    // The marker's record itself (read by a full read, or found again in a
    // cleared memory) says nothing of what came after it.
    if (MarkerRecord::matches(m_marker, record))
        return;
    if (!m_oldestTime.isValid() || record.timeStamp < m_oldestTime)
        m_oldestTime = record.timeStamp;
}

IncrementalRead::Take IncrementalRead::takeRecord(
    const LoggerRecord &record, qint32 expectedAddress,
    const std::function<bool(const LoggerRecord &)> &storedIdentically)
{
    // Without the cloud filter the logger serves every slot in turn: a slot
    // skipped is a reply that never arrived. With it, skipped slots are the
    // sent records.
    if (!m_cloudFilter && record.memoryAddress != expectedAddress)
        m_mayHaveLost = true;
    countSkipped(record.memoryAddress, expectedAddress);
    watchRing(record);
    if (m_pending) {
        m_pending = false;
        // With the cloud filter the record after the marker may have been
        // sent since and skipped: the next one served was then stored by the
        // marker's download.
        if (MarkerRecord::matches(m_marker.follower, record) ||
            (isTagged(record) && storedIdentically(record))) {
            m_metMarker = true;
            return Take::Confirmed;
        }
        // A record nobody stored where an older one stood: the ring was
        // written since, and the look-alike is a record like any other.
        m_useMarker = false;
        if (isTagged(record))
            m_oldSlotsWritten = true;
        noteTagged(m_pendingRecord);
        noteTagged(record);
        return Take::Doubted;
    }
    if (m_useMarker && MarkerRecord::matches(m_marker, record)) {
        // The record after the newest one read is this one, whatever follows.
        if (m_haveNewest && !m_haveFollower) {
            m_haveFollower = true;
            m_follower = MarkerRecord::follower(record);
        }
        m_pending = true;
        m_pendingRecord = record;
        return Take::Marker;
    }
    noteTagged(record);
    return Take::Store;
}

// The address a record reply begins with is the read pointer's register:
// the slot served, an empty one as well.
void IncrementalRead::countSkipped(qint32 memoryAddress, qint32 expectedAddress)
{
    const auto inRing = [this](qint32 address) { return address >= 0 && address < m_capacity; };
    if (m_cloudFilter && inRing(expectedAddress) && inRing(memoryAddress))
        m_skippedSent += RingCoverage::distance(memoryAddress, expectedAddress, m_capacity);
}

bool IncrementalRead::takeEndOfMemory(qint32 memoryAddress, qint32 expectedAddress)
{
    countSkipped(memoryAddress, expectedAddress);
    m_endOfMemory = true;
    bool confirmed = false;
    if (m_pending) {
        m_pending = false;
        // The marker was the oldest record then, or nothing is known of what
        // followed it: empty slots after it are what a memory never cleared shows.
        if (m_marker.follower.kind != MarkerFollower::Kind::Record) {
            m_metMarker = true;
            confirmed = true;
        } else {
            // A record followed it and its slot is empty now: the memory was cleared.
            m_useMarker = false;
            m_oldSlotsWritten = true;
            noteTagged(m_pendingRecord);
        }
    }
    if (m_haveNewest && !m_haveFollower) {
        m_haveFollower = true;
        m_follower = MarkerFollower::endOfMemory();
    }
    return confirmed;
}

DownloadMarker IncrementalRead::newMarker() const
{
    if (!m_haveNewest) {
        if (!m_metMarker)
            return DownloadMarker();
        // Nothing new was served: the marker still stands for the newest
        // record, as of this download's memory.
        DownloadMarker kept = m_marker;
        kept.latest = m_latest;
        kept.cloudFilter = m_marker.cloudFilter || m_cloudFilter;
        return kept;
    }
    DownloadMarker marker = MarkerRecord::marker(m_newest, m_latest, m_capacity, m_cloudFilter);
    if (m_haveFollower)
        marker.follower = m_follower;
    return marker;
}

bool IncrementalRead::cleared() const
{
    // Empty slots are left only while the ring has not come round since it
    // was last emptied: with no clearing, the memory pointer could then only
    // have moved on, and every slot older than the new records kept its record.
    return m_ringKnown && m_endOfMemory && (m_latest < m_marker.latest || m_oldSlotsWritten);
}

qint64 IncrementalRead::recordsLogged() const
{
    if (!m_ringKnown)
        return 0;
    if (cleared())
        return qint64(m_latest) + 1;
    // Round the ring at least once more than the pointer shows.
    return m_oldSlotsWritten ? m_newSlots + m_capacity : m_newSlots;
}

QString IncrementalRead::gapText(bool readToEnd) const
{
    // Records sent to the cloud and skipped are not missing: only a slot
    // written over, or emptied, with records logged after the marker's
    // download leaves a span that may have lost some. Records older than the
    // marker (a logger whose clock went back, another logger with the same
    // serial number) give no span to name.
    if (!m_ringKnown || !readToEnd || !(m_oldSlotsWritten || cleared()) || !m_oldestTime.isValid() ||
        !m_markerTime.isValid() || m_oldestTime <= m_markerTime)
        return QString();
    return QStringLiteral("Records may have been overwritten before they were read, between ") +
           DateText::storageText(m_markerTime) + QStringLiteral(" and ") + DateText::storageText(m_oldestTime);
}

QString IncrementalRead::frequencyAdvice(bool readToEnd) const
{
    if (!m_ringKnown || !readToEnd)
        return QString();
    const qint64 logged = recordsLogged();
    if (!RingCoverage::nearlyFull(logged, m_capacity))
        return QString();
    const qint64 elapsed =
        m_markerTime.isValid() && m_haveNewest ? m_markerTime.secsTo(m_newest.timeStamp) : 0;
    QString text =
        QStringLiteral("Downloads should be more frequent: ") + QString::number(logged) +
        QStringLiteral(" records were logged since the last download, more than 80 % of the capacity (") +
        QString::number(m_capacity) + QLatin1Char(')');
    const qint64 interval = RingCoverage::suggestedIntervalSeconds(logged, elapsed, m_capacity);
    if (interval > 0)
        text += QStringLiteral("; download at least every ") + RingCoverage::intervalText(interval);
    return text;
}
