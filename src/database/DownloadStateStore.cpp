/*
 * Maps a device's DownloadState to one row of table download_state and back, with bound values
 * through the data module. load reads the row into marker, follower and run fields. save writes
 * all sixteen columns, updating the row when one exists and inserting it otherwise. clearMarker
 * sets only the marker and follower columns to NULL. Run times are stored as UTC ISO text through
 * timeText and parseTime, with empty text for an invalid time.
 */
#include "database/DownloadStateStore.h"

#include "database/DataModule.h"

#include <QSqlRecord>

MarkerFollower MarkerFollower::endOfMemory()
{
    // Address, pid, time and value keep their defaults of 0 and empty.
    MarkerFollower follower;
    follower.kind = Kind::EndOfMemory;
    return follower;
}

DownloadStateStore::DownloadStateStore(DataModule &dataModule)
    : m_dataModule(dataModule)
{}

QString DownloadStateStore::timeText(const QDateTime &utc)
{
    // Converting to UTC first makes every stored time end in Z, whatever the zone of the value.
    return utc.isValid() ? utc.toUTC().toString(Qt::ISODate) : QString();
}

QDateTime DownloadStateStore::parseTime(const QString &text)
{
    // ISO text with an offset is accepted and normalised to UTC. Empty or malformed text gives an
    // invalid QDateTime.
    QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    return t.isValid() ? t.toUTC() : QDateTime();
}

bool DownloadStateStore::load(const QString &deviceId, DownloadState *state)
{
    *state = DownloadState();
    // The state is reset first, so a missing row leaves every other field at its default.
    state->deviceId = deviceId;
    const bool found = m_dataModule.SqlOpen(
        QStringLiteral("SELECT marker_address, marker_pid, marker_time, marker_value, marker_latest, "
                       "marker_capacity, marker_filter, last_run, last_outcome, last_success, last_gap, "
                       "marker_next_address, marker_next_pid, marker_next_time, marker_next_value "
                       "FROM download_state WHERE device_id=?"),
        {deviceId});
    // SqlOpen gives false both for a failed statement and for no row; this check tells the two
    // apart.
    if (m_dataModule.lastStatementFailed())
        return false;
    if (!found)
        return true;
    const QSqlRecord row = m_dataModule.firstRow();
    DownloadMarker &m = state->marker;
    // The marker counts only with an address and a non-empty time. A row whose marker was cleared
    // gives valid false.
    m.valid = !row.value(0).isNull() && !row.value(2).toString().isEmpty();
    m.memoryAddress = row.value(0).toInt();
    m.pid = row.value(1).toInt();
    m.timeText = row.value(2).toString();
    m.valueText = row.value(3).toString();
    m.latest = row.value(4).toInt();
    m.capacity = row.value(5).toInt();
    m.cloudFilter = row.value(6).toInt() != 0;
    state->lastRun = parseTime(row.value(7).toString());
    state->lastOutcome = row.value(8).toString();
    state->lastSuccess = parseTime(row.value(9).toString());
    state->lastGap = row.value(10).toString();
    // No follower (a row from before it was kept): only the database can
    // then vouch for the record after the marker.
    MarkerFollower &next = m.follower;
    // The follower is recognised by marker_next_pid alone; when it is NULL, kind stays Unknown.
    if (!row.value(12).isNull()) {
        const int pid = row.value(12).toInt();
        // Pid 0 is how save() stores the end of memory, so it reads back as EndOfMemory.
        next.kind = pid == 0 ? MarkerFollower::Kind::EndOfMemory : MarkerFollower::Kind::Record;
        next.memoryAddress = row.value(11).toInt();
        next.pid = pid;
        next.timeText = row.value(13).toString();
        next.valueText = row.value(14).toString();
    }
    return true;
}

bool DownloadStateStore::save(const DownloadState &state)
{
    const DownloadMarker &m = state.marker;
    const QVariant none;
    const MarkerFollower &next = m.follower;
    // The end of memory is kept as tag number 0, as the logger reports it.
    const bool followerKnown = m.valid && next.kind != MarkerFollower::Kind::Unknown;
    // The order matches both the UPDATE's SET list and the INSERT's column list. device_id comes
    // last, serving as the WHERE value in one and the last column in the other.
    const QVariantList values{m.valid ? QVariant(m.memoryAddress) : none,
                              m.valid ? QVariant(m.pid) : none,
                              m.valid ? QVariant(m.timeText) : none,
                              m.valid ? QVariant(m.valueText) : none,
                              m.valid ? QVariant(m.latest) : none,
                              m.valid ? QVariant(m.capacity) : none,
                              m.valid ? QVariant(m.cloudFilter ? 1 : 0) : none,
                              timeText(state.lastRun),
                              state.lastOutcome,
                              timeText(state.lastSuccess),
                              state.lastGap,
                              followerKnown ? QVariant(next.memoryAddress) : none,
                              followerKnown ? QVariant(next.pid) : none,
                              followerKnown ? QVariant(next.timeText) : none,
                              followerKnown ? QVariant(next.valueText) : none,
                              state.deviceId};
    // When the count itself fails, nothing is written and the result is false.
    const int rows = m_dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM download_state WHERE device_id=?"),
                                 {state.deviceId});
    if (m_dataModule.lastStatementFailed())
        return false;
    if (rows > 0)
        return m_dataModule.SqlExec(
            QStringLiteral("UPDATE download_state SET marker_address=?, marker_pid=?, "
                           "marker_time=?, marker_value=?, marker_latest=?, marker_capacity=?, "
                           "marker_filter=?, last_run=?, last_outcome=?, last_success=?, "
                           "last_gap=?, marker_next_address=?, marker_next_pid=?, marker_next_time=?, "
                           "marker_next_value=? WHERE device_id=?"),
            values);
    return m_dataModule.SqlExec(
        QStringLiteral("INSERT INTO download_state (marker_address, marker_pid, marker_time, "
                       "marker_value, marker_latest, marker_capacity, marker_filter, last_run, "
                       "last_outcome, last_success, last_gap, marker_next_address, marker_next_pid, "
                       "marker_next_time, marker_next_value, device_id) "
                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        values);
}

bool DownloadStateStore::clearMarker(const QString &deviceId)
{
    // A device without a row has nothing updated; the result is whatever SqlExec reports.
    return m_dataModule.SqlExec(QStringLiteral("UPDATE download_state SET marker_address=NULL, marker_pid=NULL, "
                                       "marker_time=NULL, marker_value=NULL, marker_latest=NULL, "
                                       "marker_capacity=NULL, marker_filter=NULL, marker_next_address=NULL, "
                                       "marker_next_pid=NULL, marker_next_time=NULL, "
                                       "marker_next_value=NULL WHERE device_id=?"),
                        {deviceId});
}
