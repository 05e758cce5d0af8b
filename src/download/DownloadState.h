#pragma once

#include "database/DownloadStateStore.h"
#include "download/LoggerRecord.h"

// The marker and the record after it, taken from records read from the
// logger and compared with them, in the text forms the database keeps.
namespace MarkerRecord {

// Unknown for a corrupted record: there is nothing sure to compare.
MarkerFollower follower(const LoggerRecord &record);
DownloadMarker marker(const LoggerRecord &record, qint32 latest, qint32 capacity, bool cloudFilter);
// The same slot holding the same record (tag, time stamp and value).
bool matches(const DownloadMarker &marker, const LoggerRecord &record);
bool matches(const MarkerFollower &follower, const LoggerRecord &record);

} // namespace MarkerRecord
