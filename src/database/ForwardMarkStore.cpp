/*
 * Tracks how far each broker has acknowledged the rows of table data, and reads the rows it is
 * still owed. A ForwardMark holds the last acknowledged id and the id ranges skipped as it moved;
 * it is stored in forward_mark as "first-last@seenAt" text on the data module's main connection.
 * Data rows are read on the view connection, in id order, one page per call. lockBroker() guards a
 * broker against a second run, through a file lock or a server lock depending on the engine, and
 * release() (also run by the destructor) lets it go.
 */
#include "database/ForwardMarkStore.h"

#include "database/DataModule.h"
#include "database/DateText.h"
#include "database/LockName.h"
#include "database/Schema.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Ids at or below lastId change nothing, so a repeated or late acknowledgement leaves the mark as
// it is. For example, with lastId 10, id 14 adds gap 11-13 stamped with now and moves lastId to
// 14.
void ForwardMark::passRecord(qint64 id, qint64 now)
{
    if (id <= lastId)
        return;
    // An id exactly one past lastId is contiguous and leaves no gap.
    if (id > lastId + 1) {
        gaps.append({lastId + 1, id - 1, now});
        // Ranges are appended as the mark moves, so the first is the oldest.
        if (gaps.size() > MaxGaps)
            gaps.remove(0, gaps.size() - MaxGaps);
    }
    lastId = id;
}

// Gaps are disjoint, so at most one holds the id; it is shrunk or split and the loop ends. An id
// in no gap changes nothing.
void ForwardMark::fillGap(qint64 id)
{
    for (int i = 0; i < gaps.size(); ++i) {
        ForwardGap &gap = gaps[i];
        if (id < gap.first || id > gap.last)
            continue;
        // A gap of a single id disappears once that id arrives.
        if (gap.first == gap.last) {
            gaps.remove(i);
        } else if (id == gap.first) {
            ++gap.first;
        } else if (id == gap.last) {
            --gap.last;
        } else {
            // The split keeps the list ascending: gap 100-199 filled at 150 becomes 100-149 and
            // 151-199. Both halves keep the original seenAt, so they age out together.
            const ForwardGap upper{id + 1, gap.last, gap.seenAt};
            gap.last = id - 1;
            gaps.insert(i + 1, upper);
        }
        return;
    }
}

// A gap survives while now - seenAt is at most GapKeepSeconds: 3600 seconds old is kept, 3601 is
// dropped. The result sums the dropped sizes, so gaps 100-199 and 205-205 give 101.
qint64 ForwardMark::dropOldGaps(qint64 now)
{
    qint64 dropped = 0;
    gaps.erase(std::remove_if(gaps.begin(), gaps.end(),
                              [&](const ForwardGap &gap) {
                                  if (now - gap.seenAt <= GapKeepSeconds)
                                      return false;
                                  dropped += gap.last - gap.first + 1;
                                  return true;
                              }),
               gaps.end());
    return dropped;
}

// Each gap becomes "first-last@seenAt", joined by commas, for example "11-13@500,20-20@700"; no
// gaps give an empty text.
QString ForwardMark::gapsText() const
{
    QStringList parts;
    for (const ForwardGap &gap : gaps)
        parts << QStringLiteral("%1-%2@%3").arg(gap.first).arg(gap.last).arg(gap.seenAt);
    return parts.join(QLatin1Char(','));
}

// Malformed parts are skipped, not treated as a failed load, so a damaged column costs only those
// gaps.
QVector<ForwardGap> ForwardMark::parseGaps(const QString &text)
{
    QVector<ForwardGap> gaps;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const int dash = part.indexOf(QLatin1Char('-'));
        const int at = part.indexOf(QLatin1Char('@'));
        // A dash at position 0 (empty or negative first id) or an '@' before the dash makes the
        // part unreadable.
        if (dash <= 0 || at <= dash)
            continue;
        bool ok1 = false, ok2 = false, ok3 = false;
        const ForwardGap gap{part.left(dash).toLongLong(&ok1),
                             part.mid(dash + 1, at - dash - 1).toLongLong(&ok2),
                             part.mid(at + 1).toLongLong(&ok3)};
        // Only non-empty gaps lying wholly after the previous one are kept, so the loaded list
        // stays ascending and disjoint. An overlapping or out-of-order part is dropped.
        if (ok1 && ok2 && ok3 && gap.first <= gap.last && (gaps.isEmpty() || gap.first > gaps.last().last))
            gaps.append(gap);
    }
    return gaps;
}

ForwardMarkStore::ForwardMarkStore(DataModule &dataModule)
    : m_dataModule(dataModule)
{}

// Releasing here means a destroyed store never keeps the broker's lock for the rest of the session
// or process.
ForwardMarkStore::~ForwardMarkStore()
{
    release();
}

bool ForwardMarkStore::tableExists()
{
    const DataModule::InFlight inFlight(m_dataModule);
    // The table name is matched in any letter case.
    return m_dataModule.database().tables().contains(QStringLiteral("forward_mark"), Qt::CaseInsensitive);
}

bool ForwardMarkStore::prepare()
{
    if (tableExists())
        return true;
    // The create statement depends on the engine; on failure the module's error text is kept for
    // lastError().
    if (m_dataModule.SqlExec(Schema::forwardMarkTable(m_dataModule.Engine).create))
        return true;
    m_lastError = m_dataModule.lastError().text();
    return false;
}

QString ForwardMarkStore::lockName(const QString &databaseName, const QString &broker)
{
    return ServerLockName(QStringLiteral("vr30-forward-"), databaseName, broker);
}

// When the file does not exist, canonicalFilePath() is empty and the absolute path is used
// instead.
QString ForwardMarkStore::lockFilePath(const QString &databaseFile, const QString &broker)
{
    // Beside the file itself: two folders may name it by different paths or links.
    const QFileInfo info(databaseFile);
    const QString file =
        info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    // The first 16 hex digits of the broker's SHA-1 give a fixed-length, file-name-safe part for
    // any broker name.
    const QByteArray hash =
        QCryptographicHash::hash(broker.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return file + QStringLiteral(".forward-") + QString::fromLatin1(hash) + QStringLiteral(".lock");
}

// State is kept only on success, in m_lockFd or m_heldLock, which is what release() later undoes.
bool ForwardMarkStore::lockBroker(const QString &broker, bool *busy)
{
    *busy = false;
    if (m_dataModule.Engine != DatabaseEngine::MySql) {
        // An flock, not a QLockFile: a killed forward leaves no stale lock
        // to guess about, and a process of another user or host name is no
        // reason to take it over.
        const QString path = lockFilePath(m_dataModule.database().databaseName(), broker);
        // O_CLOEXEC keeps the descriptor, and so the lock, from passing to a program this process
        // later starts.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            m_lastError = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // LOCK_NB returns at once instead of waiting. EWOULDBLOCK means another process holds it,
        // which is reported through *busy rather than as an error.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) {
                *busy = true;
                return false;
            }
            m_lastError = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
            return false;
        }
        // Says whose lock it is to whoever finds the file; never removed, so
        // no run can lock a file another has just unlinked.
        const QByteArray what = broker.toUtf8() + '\n';
        // A failed truncate or write is ignored: the content is only informative, and the lock
        // holds either way.
        if (::ftruncate(fd, 0) == 0) {
            const ssize_t written = ::pwrite(fd, what.constData(), size_t(what.size()), 0);
            static_cast<void>(written);
        }
        // The descriptor stays open while the lock is needed; closing it is what lets the flock
        // go.
        m_lockFd = fd;
        return true;
    }
    const QString name = lockName(m_dataModule.database().databaseName(), broker);
    // A time-out of 0 makes GET_LOCK answer at once instead of waiting for the holder.
    const bool answered = m_dataModule.SqlOpen(QStringLiteral("SELECT GET_LOCK(?,0)"), {name});
    if (!answered || m_dataModule.lastStatementFailed()) {
        m_lastError = m_dataModule.lastError().text();
        return false;
    }
    // Any answer other than 1 counts as held elsewhere; a NULL answer reads as 0 here.
    if (m_dataModule.firstRow().value(0).toInt() != 1) {
        *busy = true;
        return false;
    }
    m_heldLock = name;
    return true;
}

// Both kinds of state are reset, so a second call does nothing.
void ForwardMarkStore::release()
{
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    if (m_heldLock.isEmpty())
        return;
    m_dataModule.SqlOpen(QStringLiteral("SELECT RELEASE_LOCK(?)"), {m_heldLock});
    m_heldLock.clear();
}

bool ForwardMarkStore::load(const QString &broker, ForwardMark *mark)
{
    *mark = ForwardMark();
    // A database without the table gives a fresh mark and success, as does a broker without a row.
    if (!tableExists())
        return true;
    const bool found = m_dataModule.SqlOpen(
        QStringLiteral("SELECT last_id, gaps FROM forward_mark WHERE broker=?"), {broker});
    // A failed statement is told apart from "no row" here, so an unreadable mark is not mistaken
    // for a fresh one.
    if (m_dataModule.lastStatementFailed()) {
        m_lastError = m_dataModule.lastError().text();
        return false;
    }
    if (found) {
        const QSqlRecord row = m_dataModule.firstRow();
        mark->lastId = row.value(0).toLongLong();
        mark->gaps = ForwardMark::parseGaps(row.value(1).toString());
    }
    return true;
}

bool ForwardMarkStore::save(const QString &broker, const ForwardMark &mark)
{
    // The updated column gets UTC ISO text.
    const QString updated = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    // The row is counted first, then updated or inserted.
    const int rows =
        m_dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM forward_mark WHERE broker=?"), {broker});
    bool ok = !m_dataModule.lastStatementFailed();
    if (ok && rows > 0)
        ok = m_dataModule.SqlExec(
            QStringLiteral("UPDATE forward_mark SET last_id=?, gaps=?, updated=? WHERE broker=?"),
            {mark.lastId, mark.gapsText(), updated, broker});
    else if (ok)
        ok = m_dataModule.SqlExec(
            QStringLiteral("INSERT INTO forward_mark (broker, last_id, gaps, updated) VALUES (?,?,?,?)"),
            {broker, mark.lastId, mark.gapsText(), updated});
    // The flag is reset on each call, so it describes only this save.
    m_saveBusy = false;
    if (!ok) {
        m_lastError = m_dataModule.lastError().text();
        // Masking with 0xff takes SQLite's primary result code out of an extended one; 5 and 6 are
        // SQLITE_BUSY and SQLITE_LOCKED.
        const int code = m_dataModule.lastError().nativeErrorCode().toInt() & 0xff;
        m_saveBusy = m_dataModule.Engine != DatabaseEngine::MySql && (code == 5 || code == 6);
    }
    return ok;
}

namespace {

// "(d.id BETWEEN ? AND ? OR ...)" and its values.
QString GapCondition(const QVector<ForwardGap> &gaps, QVariantList *params)
{
    // Gaps 11-13 and 20-20 give "(d.id BETWEEN ? AND ? OR d.id BETWEEN ? AND ?)" with 11, 13, 20,
    // 20 appended to params. Callers add their own values after these. Both callers pass only a
    // non-empty list.
    QStringList terms;
    for (const ForwardGap &gap : gaps) {
        terms << QStringLiteral("d.id BETWEEN ? AND ?");
        *params << gap.first << gap.last;
    }
    return QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// A stored value that does not read as a date-time is passed on as its raw text.
QString IsoWallClock(const QVariant &stored)
{
    const QDateTime time = DateText::fromDatabase(stored);
    if (!time.isValid())
        return stored.toString();
    return time.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') +
           time.time().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

// The LEFT JOINs keep records whose device or tag row is missing, with empty serial and captions.
// The limit is a program integer, so it is spliced into the statement rather than bound.
bool ForwardMarkStore::readRecords(const QString &where, const QVariantList &params, int limit, bool fromGap,
                                   QVector<ForwardRecord> *records)
{
    records->clear();
    QSqlQuery query(m_dataModule.viewDatabase());
    query.setForwardOnly(true);
    const QString sql =
        QStringLiteral("SELECT d.id, d.data_time, d.pid, d.data, v.serino, v.caption, t.caption FROM data d "
                       "LEFT JOIN device v ON v.id=d.device_id LEFT JOIN tags t ON t.id=d.tag_id WHERE ") +
        where + QStringLiteral(" ORDER BY d.id LIMIT ") + QString::number(limit);
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant &value : params)
            query.addBindValue(value);
        const DataModule::InFlight inFlight(m_dataModule);
        ok = query.exec();
    }
    if (!ok) {
        m_lastError = query.lastError().text();
        return false;
    }
    while (query.next()) {
        ForwardRecord r;
        r.id = query.value(0).toLongLong();
        r.timeText = IsoWallClock(query.value(1));
        r.pid = query.value(2).toInt();
        const QVariant value = query.value(3);
        r.valueNull = value.isNull();
        r.value = value.toDouble();
        r.serial = query.value(4).toString();
        r.device = query.value(5).toString();
        r.tag = query.value(6).toString();
        r.fromGap = fromGap;
        records->append(r);
    }
    // This catches an error that stopped the fetch partway, which would otherwise look like a
    // short page.
    if (query.lastError().isValid()) {
        m_lastError = query.lastError().text();
        return false;
    }
    // A read left open would pin the embedded view connection's snapshot.
    query.finish();
    return true;
}

bool ForwardMarkStore::readAfter(qint64 afterId, int limit, QVector<ForwardRecord> *records)
{
    return readRecords(QStringLiteral("d.id>?"), {afterId}, limit, false, records);
}

// Paging works by passing the last id read as afterId on the next call. An empty gap list returns
// no records without running a query.
bool ForwardMarkStore::readGaps(const QVector<ForwardGap> &gaps, qint64 afterId, int limit,
                                QVector<ForwardRecord> *records)
{
    records->clear();
    if (gaps.isEmpty())
        return true;
    QVariantList params;
    const QString condition = GapCondition(gaps, &params);
    params << afterId;
    return readRecords(condition + QStringLiteral(" AND d.id>?"), params, limit, true, records);
}

// The result is the sum of two counts: ids past lastId, and ids inside the gaps. The device filter
// is appended to both.
qint64 ForwardMarkStore::countWaiting(const ForwardMark &mark, int deviceId)
{
    const QString device = deviceId > 0 ? QStringLiteral(" AND d.device_id=?") : QString();
    QVariantList params{mark.lastId};
    if (deviceId > 0)
        params << deviceId;
    QSqlQuery query(m_dataModule.viewDatabase());
    // The query is reused for both counts. A failure to prepare or execute, or a missing row,
    // gives -1.
    auto count = [&](const QString &where, const QVariantList &values) -> qint64 {
        if (!query.prepare(QStringLiteral("SELECT COUNT(*) FROM data d WHERE ") + where + device))
            return -1;
        for (const QVariant &value : values)
            query.addBindValue(value);
        bool ok = false;
        {
            const DataModule::InFlight inFlight(m_dataModule);
            ok = query.exec();
        }
        if (!ok || !query.next())
            return -1;
        const qint64 n = query.value(0).toLongLong();
        query.finish();
        return n;
    };
    qint64 total = count(QStringLiteral("d.id>?"), params);
    if (total >= 0 && !mark.gaps.isEmpty()) {
        QVariantList gapParams;
        const QString condition = GapCondition(mark.gaps, &gapParams);
        if (deviceId > 0)
            gapParams << deviceId;
        const qint64 inGaps = count(condition, gapParams);
        // Either count failing makes the total -1.
        total = inGaps < 0 ? -1 : total + inGaps;
    }
    if (total < 0)
        m_lastError = query.lastError().text();
    return total;
}
