#include "download/IncrementalRead.h"

#include "database/DateText.h"
#include "download/RegisterMap.h"
#include "download/RingCoverage.h"

void IncrementalRead::begin(const DownloadMarker &marker, bool markerStored, qint32 capacity, qint32 latest,
                            bool cloudFilter, bool fullRead)
{
    *this = IncrementalRead();
    m_marker = marker;
    m_capacity = capacity;
    m_latest = latest;
    m_cloudFilter = cloudFilter;
    if (!marker.valid || fullRead)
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

bool IncrementalRead::takeRecord(const LoggerRecord &record, qint32 expectedAddress)
{
    // Without the cloud filter the logger serves every slot in turn: a slot
    // skipped is a reply that never arrived. With it, skipped slots are the
    // sent records.
    if (!m_cloudFilter && record.memoryAddress != expectedAddress)
        m_mayHaveLost = true;
    if (m_useMarker && m_marker.matches(record)) {
        m_metMarker = true;
        return true;
    }
    const bool taggedRecord = !record.corrupted && record.pid >= 1 &&
                              record.pid <= RegisterMap::MaxTagCount && record.timeStamp.isValid();
    if (!taggedRecord)
        return false;
    if (!m_haveNewest) {
        m_haveNewest = true;
        m_newest = record;
    }
    if (!m_oldestTime.isValid() || record.timeStamp < m_oldestTime)
        m_oldestTime = record.timeStamp;
    ++m_readBeforeMarker;
    return false;
}

DownloadMarker IncrementalRead::newMarker() const
{
    // Nothing new was logged: the marker still stands for the newest record.
    if (!m_haveNewest)
        return m_metMarker ? m_marker : DownloadMarker();
    return DownloadMarker::fromRecord(m_newest, m_latest, m_capacity, m_cloudFilter);
}

QString IncrementalRead::gapText(bool readToEnd, bool roundCapacity) const
{
    if (!m_useMarker || m_metMarker || !readToEnd || !m_oldestTime.isValid())
        return QString();
    const QDateTime markerTime = DateText::fromDatabase(m_marker.timeText);
    // With the cloud filter on, the marker may simply have been sent by the
    // logger since and skipped: only a read round the whole ring proves that
    // its slot was written over.
    const bool overwritten =
        roundCapacity || (!m_cloudFilter && markerTime.isValid() && m_oldestTime > markerTime);
    if (!overwritten)
        return QString();
    const QDateTime from = markerTime.isValid() ? std::min(markerTime, m_oldestTime) : m_oldestTime;
    const QDateTime to = markerTime.isValid() ? std::max(markerTime, m_oldestTime) : m_oldestTime;
    return QStringLiteral("Records may have been overwritten before they were read, between ") +
           DateText::storageText(from) + QStringLiteral(" and ") + DateText::storageText(to);
}

qint64 IncrementalRead::newRecordCount(bool gap) const
{
    if (m_metMarker)
        return m_readBeforeMarker;
    const qint64 distance = RingCoverage::distance(m_marker.memoryAddress, m_latest, m_capacity);
    // Written round the ring at least once: the distance is what came after.
    return gap ? distance + m_capacity : distance;
}

QString IncrementalRead::frequencyAdvice(bool readToEnd, bool roundCapacity) const
{
    if (!m_useMarker || !m_haveNewest)
        return QString();
    const bool gap = !gapText(readToEnd, roundCapacity).isEmpty();
    if (!m_metMarker && !gap)
        return QString(); // the marker was not met for another reason: no count to go by
    const qint64 newRecords = newRecordCount(gap);
    if (!RingCoverage::nearlyFull(newRecords, m_capacity))
        return QString();
    const QDateTime markerTime = DateText::fromDatabase(m_marker.timeText);
    const qint64 elapsed = markerTime.isValid() ? markerTime.secsTo(m_newest.timeStamp) : 0;
    QString text =
        QStringLiteral("Downloads should be more frequent: ") + QString::number(newRecords) +
        QStringLiteral(" records were logged since the last download, more than 80 % of the capacity (") +
        QString::number(m_capacity) + QLatin1Char(')');
    const qint64 interval = RingCoverage::suggestedIntervalSeconds(newRecords, elapsed, m_capacity);
    if (interval > 0)
        text += QStringLiteral("; download at least every ") + RingCoverage::intervalText(interval);
    return text;
}
