/*
 * Turns logger records into the download marker and the follower kept after it, and compares later
 * reads with them. Both keep the slot, the tag, and the time stamp and value in their storage
 * text, so a record matches only as the database would hold it. A marker is valid only for an
 * uncorrupted, non-empty record with a valid time.
 */
#include "download/DownloadState.h"

#include "database/DateText.h"
#include "database/DataModule.h"

namespace {

// A record kept by the slot it stood in, its tag, and its time stamp and
// value as they are stored, so a record read later compares as the text the
// database holds.
template <typename Kept>
void keepRecord(Kept &kept, const LoggerRecord &record)
{
    kept.memoryAddress = record.memoryAddress;
    kept.pid = record.pid;
    kept.timeText = DateText::storageText(record.timeStamp);
    kept.valueText = DataModule::SqlFloat(record.value);
}

template <typename Kept>
bool sameRecord(const Kept &kept, const LoggerRecord &record)
{
    // A corrupted record never matches, even when all its fields equal the kept ones.
    return !record.corrupted && record.memoryAddress == kept.memoryAddress && record.pid == kept.pid &&
           DateText::storageText(record.timeStamp) == kept.timeText &&
           DataModule::SqlFloat(record.value) == kept.valueText;
}

} // namespace

namespace MarkerRecord {

DownloadMarker marker(const LoggerRecord &record, qint32 latest, qint32 capacity, bool cloudFilter)
{
    DownloadMarker marker;
    // The fields are kept even when invalid; matches rejects through valid.
    marker.valid = !record.corrupted && !record.endOfMemory() && record.timeStamp.isValid();
    keepRecord(marker, record);
    marker.latest = latest;
    marker.capacity = capacity;
    marker.cloudFilter = cloudFilter;
    return marker;
}

bool matches(const DownloadMarker &marker, const LoggerRecord &record)
{
    return marker.valid && sameRecord(marker, record);
}

MarkerFollower follower(const LoggerRecord &record)
{
    if (record.endOfMemory())
        return MarkerFollower::endOfMemory();
    MarkerFollower follower;
    // Left at its default kind, so no read record can match it.
    if (record.corrupted || !record.timeStamp.isValid())
        return follower;
    follower.kind = MarkerFollower::Kind::Record;
    keepRecord(follower, record);
    return follower;
}

bool matches(const MarkerFollower &follower, const LoggerRecord &record)
{
    // Only another empty read matches, whatever slot it came from.
    if (follower.kind == MarkerFollower::Kind::EndOfMemory)
        return record.endOfMemory();
    return follower.kind == MarkerFollower::Kind::Record && sameRecord(follower, record);
}

} // namespace MarkerRecord
