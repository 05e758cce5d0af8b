#pragma once

#include <QString>
#include <QVector>

class DataModule;

// Ids that had no record when a broker's mark passed them. On MariaDB an id
// is taken when a row is inserted, not when it is committed: a collector whose
// transaction holds ids 100..199 may commit after another's 200..210 did, so
// a mark that passed 200..210 must still look at 100..199 later.
struct ForwardGap
{
    qint64 first = 0;
    qint64 last = 0;
    qint64 seenAt = 0; // UTC seconds since 1970 when the mark passed the ids
};

// How far one broker has acknowledged the records: every id up to lastId,
// except those in gaps (ascending, disjoint, each below lastId).
struct ForwardMark
{
    // A transaction that stays open this long is taken for one that will
    // never commit; and a list this long is bounded by dropping the oldest.
    static constexpr qint64 GapKeepSeconds = 3600;
    static constexpr int MaxGaps = 500;

    qint64 lastId = 0;
    QVector<ForwardGap> gaps;

    // A record past lastId was acknowledged: ids between lastId and it become a gap.
    void passRecord(qint64 id, qint64 now);
    // A record found in a gap was acknowledged: its id leaves the gap.
    void fillGap(qint64 id);
    // Drops the gaps older than GapKeepSeconds; returns how many ids they held.
    qint64 dropOldGaps(qint64 now);

    QString gapsText() const;
    static QVector<ForwardGap> parseGaps(const QString &text);
};

// A stored record as a broker receives it.
struct ForwardRecord
{
    qint64 id = 0;
    QString serial; // device.serino
    QString device; // device.caption
    int pid = 0;
    QString tag;      // tags.caption
    QString timeText; // the stored wall-clock time, yyyy-MM-ddTHH:mm:ss, no zone
    double value = 0;
    bool valueNull = false;
    bool fromGap = false; // found in a gap of the mark rather than past it
};

// Table forward_mark and the records past a mark. Rows are read in id order a
// page at a time on the data module's view connection; the mark is written on
// its main connection.
class ForwardMarkStore
{
public:
    static constexpr int PageSize = 1000;

    explicit ForwardMarkStore(DataModule &dataModule);
    ~ForwardMarkStore();
    ForwardMarkStore(const ForwardMarkStore &) = delete;
    ForwardMarkStore &operator=(const ForwardMarkStore &) = delete;

    // Creates table forward_mark when the database lacks it.
    bool prepare();
    // Collectors of other configuration folders may forward from the same
    // database: one run per broker at a time, or two would send the same
    // records and overwrite each other's mark (and its gaps). On MariaDB the
    // server's named lock of the broker, held until release() or the session
    // ends; on SQLite an flock on a lock file of the broker beside the
    // database file (lockFilePath), which the system lets go with the process
    // however it ends. *busy when another holds it.
    bool lockBroker(const QString &broker, bool *busy);
    void release();
    static QString lockName(const QString &databaseName, const QString &broker);
    // "<database file>.forward-<hash of the broker>.lock", beside the file the path leads to.
    static QString lockFilePath(const QString &databaseFile, const QString &broker);
    // The broker's mark; a broker (or database) without one starts before the first record.
    bool load(const QString &broker, ForwardMark *mark);
    bool save(const QString &broker, const ForwardMark &mark);

    // At most `limit` records with an id above afterId, oldest first.
    bool readAfter(qint64 afterId, int limit, QVector<ForwardRecord> *records);
    // At most `limit` records inside the gaps with an id above afterId, oldest first.
    bool readGaps(const QVector<ForwardGap> &gaps, qint64 afterId, int limit,
                  QVector<ForwardRecord> *records);
    // Records past the mark or in its gaps, of one device (0: of all); -1 when the database did not tell.
    qint64 countWaiting(const ForwardMark &mark, int deviceId = 0);

    // Why the last read or write failed.
    QString lastError() const { return m_lastError; }
    // The last save() failed only because another connection was writing the
    // file (SQLite's busy time-out ran out): worth trying again later.
    bool lastSaveBusy() const { return m_saveBusy; }

private:
    bool tableExists();
    bool readRecords(const QString &where, const QVariantList &params, int limit, bool fromGap,
                     QVector<ForwardRecord> *records);

    DataModule &m_dataModule;
    QString m_lastError;
    QString m_heldLock;
    int m_lockFd = -1;
    bool m_saveBusy = false;
};
