/*
 * Reads and rewrites the LOGGERS list of the main settings file, and keeps each logger's run
 * history in LoggerRuns.ini. ReadLoggerList gathers the port<N>, address<N> and model<N> keys by
 * their number and decides from count and the entries present where the list ends. It then splits
 * entries 1 to that end into usable loggers and left-out ones with a reason. WriteLoggerList
 * writes the list back numbered from 1 and blanks older keys beyond it. Run states are keyed by
 * port and address, read once per run into LoggerRunStates and judged by LoggerIsDue.
 */
#include "settings/LoggerList.h"

#include "settings/AppError.h"
#include "settings/Settings.h"

#include <QMap>

#include <algorithm>
#include <limits>

namespace {

const QString Section = QStringLiteral("LOGGERS");
const QString RunsFile = QStringLiteral("LoggerRuns");

QString numbered(const char *key, int n)
{
    return QLatin1String(key) + QString::number(n);
}

// The section of LoggerRuns.ini that holds one logger: port and address,
// the model left out so that a model corrected in the list keeps its history.
QString runSection(const LoggerEntry &logger)
{
    // "COM3" at address 2 gives section "COM3#2". Two entries with the same port and address but
    // different models share one history.
    return logger.port + QLatin1Char('#') + QString::number(logger.address);
}

int wholeNumber(const QString &text, int fallback)
{
    bool ok = false;
    // toInt after trimming accepts a sign, so "-5" gives -5. Empty or other text gives the
    // fallback.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

QString LoggerEntry::label() const
{
    // "/dev/ttyUSB0" at address 2 gives "ttyUSB0 #2"; a port without that prefix, such as "COM3",
    // is kept whole.
    QString name = port;
    if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    return name + QStringLiteral(" #") + QString::number(address);
}

bool IsLoggerModel(const QString &model)
{
    // Exact, case-sensitive match. ReadLoggerList upper-cases a model before calling this, while
    // SingleLoggerOfSettings does not.
    return model == QLatin1String("VR30") || model == QLatin1String("VR31");
}

namespace {

// "port12" -> 12 for key "port"; 0 for any other key. Digits only, and no
// leading zero: "port01" is not entry 1. A number past MostLoggers comes
// back as MostLoggers + 1, however long it is.
int entryNumberOf(const QString &key, const QString &name)
{
    // The key must be longer than the name, so a bare "port" gives 0. The prefix match ignores
    // case, so "PORT3" is entry 3.
    if (key.size() <= name.size() || !key.startsWith(name, Qt::CaseInsensitive))
        return 0;
    const QStringView digits = QStringView(key).mid(name.size());
    if (digits.startsWith(QLatin1Char('0')))
        return 0;
    int n = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        // Clamping at each digit keeps n from overflowing: "port99999999999" gives MostLoggers +
        // 1, so every number past the limit falls on one map key.
        n = std::min(n * 10 + (c.unicode() - '0'), MostLoggers + 1);
    }
    return n;
}

// A plain whole number: digits alone, blanks around them allowed. One past
// the integer range comes back as INT_MAX.
bool plainWholeNumber(const QString &text, int *value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool ok = false;
    *value = t.toInt(&ok);
    // Only digits reach here, so toInt fails just when the number is too large for int; "007" is
    // still 7.
    if (!ok)
        *value = std::numeric_limits<int>::max();
    return true;
}

} // namespace

LoggerList ReadLoggerList()
{
    struct Keys
    {
        QString port, address, model;
        bool present() const { return !port.isEmpty() || !address.isEmpty() || !model.isEmpty(); }
    };
    // Each N named by any of the three keys gets one Keys, filled by key name. A blank key still
    // creates its N, and present() ignores it later.
    QMap<int, Keys> entries; // present or not, by N
    QString countText;
    bool countGiven = false;
    QVector<int> beyondMost;
    for (const auto &[key, rawValue] : PeekIniSection(Section)) {
        const QString value = rawValue.trimmed();
        if (key.compare(QLatin1String("count"), Qt::CaseInsensitive) == 0) {
            // The raw text is kept for messages. countGiven uses the trimmed text, so a count of
            // only spaces is the same as none.
            countText = rawValue;
            countGiven = !value.isEmpty();
            continue;
        }
        for (const char *name : {"port", "address", "model"}) {
            const int n = entryNumberOf(key, QLatin1String(name));
            if (n <= 0)
                continue;
            Keys &keys = entries[n];
            (name[0] == 'p' ? keys.port : name[0] == 'a' ? keys.address : keys.model) = value;
        }
    }
    // The highest N up to MostLoggers with any non-blank key. With port1, port3 and a blank
    // address5 present, it is 3.
    int lastPresent = 0;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (it.value().present() && it.key() <= MostLoggers)
            lastPresent = it.key();

    LoggerList list;
    int count = 0;
    const bool plain = plainWholeNumber(countText, &count);
    // Some traces. No count and no entries stays Clean with count 0, giving an empty list. "2 ;
    // two" is NotNumber. "5" with lastPresent 3 is PastEntries. "2" with lastPresent 3 stays
    // Clean, and entry 3 becomes BeyondCount.
    if (!countGiven) {
        list.count = lastPresent > 0 ? LoggerList::Count::Absent : LoggerList::Count::Clean;
    } else if (!plain) {
        list.count = LoggerList::Count::NotNumber;
    } else if (count > MostLoggers) {
        list.count = LoggerList::Count::AboveMost;
    } else if (count > lastPresent) {
        list.count = LoggerList::Count::PastEntries;
    }
    if (list.count != LoggerList::Count::Clean)
        list.countText = countText.trimmed();
    const bool countBelieved = list.count == LoggerList::Count::Clean;
    // A count that is believed ends the list; otherwise the entries present do.
    list.lastEntry = countBelieved ? count : std::min(lastPresent, MostLoggers);

    for (int n = 1; n <= list.lastEntry; ++n) {
        const Keys keys = entries.value(n);
        LoggerEntry entry;
        entry.port = keys.port;
        bool addressOk = false;
        // The address was trimmed on the way in. A blank one fails toInt and is left out as
        // BadAddress with empty text.
        entry.address = keys.address.toInt(&addressOk);
        entry.model = keys.model.isEmpty() ? QStringLiteral("VR30") : keys.model.toUpper();
        // The checks run in this order, so an entry gets only the first reason that applies, e.g.
        // NoPort even when its address is bad too.
        if (entry.port.isEmpty()) {
            list.leftOut.append({n, LeftOutLogger::Reason::NoPort, QString()});
        } else if (!addressOk || entry.address < FirstSlaveAddress || entry.address > LastSlaveAddress) {
            list.leftOut.append({n, LeftOutLogger::Reason::BadAddress, keys.address});
        } else if (!IsLoggerModel(entry.model)) {
            list.leftOut.append({n, LeftOutLogger::Reason::UnknownModel, keys.model});
        } else {
            list.loggers.append(entry);
            list.entryNumbers.append(n);
        }
    }
    // QMap iterates in ascending N, so these follow the entries up to lastEntry and leftOut stays
    // ordered by N. All numbers past MostLoggers arrive as the single key MostLoggers + 1.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (it.key() <= list.lastEntry || !it.value().present())
            continue;
        if (it.key() > MostLoggers)
            list.leftOut.append({it.key(), LeftOutLogger::Reason::BeyondMost, QString()});
        else
            list.leftOut.append({it.key(), LeftOutLogger::Reason::BeyondCount, countText.trimmed()});
    }
    return list;
}

void WriteLoggerList(const QVector<LoggerEntry> &loggers)
{
    // Every numbered key beyond the new end, the count's or not, is emptied,
    // which reads as absent: entries the list left out go with the rewrite.
    QStringList beyondEnd;
    // Keys are collected as the file spells them. Blank ones are skipped because they already read
    // as absent.
    for (const auto &[key, value] : PeekIniSection(Section)) {
        if (value.trimmed().isEmpty())
            continue;
        for (const char *name : {"port", "address", "model"})
            if (entryNumberOf(key, QLatin1String(name)) > loggers.size())
                beyondEnd.append(key);
    }
    for (int n = 1; n <= loggers.size(); ++n) {
        const LoggerEntry &entry = loggers.at(n - 1);
        WriteIni(Section, numbered("port", n), entry.port);
        WriteIni(Section, numbered("address", n), QString::number(entry.address));
        WriteIni(Section, numbered("model", n), entry.model);
    }
    for (const QString &key : std::as_const(beyondEnd))
        WriteIni(Section, key, QString());
    // Every written entry has a non-blank address, so for up to MostLoggers loggers a later
    // ReadLoggerList finds count equal to the last entry present and takes it as Clean.
    WriteIni(Section, QStringLiteral("count"), QString::number(loggers.size()));
}

LoggerEntry SingleLoggerOfSettings()
{
    const QString connection = QStringLiteral("CONNECTION");
    LoggerEntry entry;
    // ReadIni writes each default back where its key is missing, so calling this can change the
    // file.
    entry.port = ReadIni(connection, QStringLiteral("comport"), QStringLiteral("COM1"));
    // A non-number address falls back to 1; it is not range-checked here.
    entry.address = wholeNumber(ReadIni(connection, QStringLiteral("address"), QStringLiteral("1")), 1);
    entry.model = ReadIni(connection, QStringLiteral("devicemodel"), QStringLiteral("VR30"));
    // The comparison is case-sensitive here, so "vr30" becomes VR31.
    if (!IsLoggerModel(entry.model))
        entry.model = QStringLiteral("VR31"); // what a download makes of any other text
    return entry;
}

LoggerRunState ReadLoggerRunState(const LoggerEntry &logger)
{
    const QString section = runSection(logger);
    LoggerRunState state;
    // Every key is peeked with an empty default, so a logger with no section reads as a fresh
    // state with zero counts and an invalid time.
    state.lastOutcome = PeekIni(section, QStringLiteral("lastoutcome"), QString(), RunsFile);
    state.lastCause = PeekIni(section, QStringLiteral("lastcause"), QString(), RunsFile);
    state.lastTime =
        QDateTime::fromString(PeekIni(section, QStringLiteral("lasttime"), QString(), RunsFile), Qt::ISODate);
    state.deviceName = PeekIni(section, QStringLiteral("devicename"), QString(), RunsFile);
    state.serialNumber = PeekIni(section, QStringLiteral("serialnumber"), QString(), RunsFile);
    state.failedRuns = wholeNumber(PeekIni(section, QStringLiteral("failedruns"), QString(), RunsFile), 0);
    state.skippedRuns = wholeNumber(PeekIni(section, QStringLiteral("skippedruns"), QString(), RunsFile), 0);
    return state;
}

void WriteLoggerRunState(const LoggerEntry &logger, const LoggerRunState &state)
{
    const QString section = runSection(logger);
    WriteIni(section, QStringLiteral("lastoutcome"), state.lastOutcome, RunsFile);
    WriteIni(section, QStringLiteral("lastcause"), state.lastCause, RunsFile);
    // An invalid lastTime is written as empty text, which reads back as invalid.
    WriteIni(section, QStringLiteral("lasttime"), state.lastTime.toString(Qt::ISODate), RunsFile);
    WriteIni(section, QStringLiteral("devicename"), state.deviceName, RunsFile);
    WriteIni(section, QStringLiteral("serialnumber"), state.serialNumber, RunsFile);
    WriteIni(section, QStringLiteral("failedruns"), QString::number(state.failedRuns), RunsFile);
    WriteIni(section, QStringLiteral("skippedruns"), QString::number(state.skippedRuns), RunsFile);
}

LoggerRunState LoggerRunStates::of(const LoggerEntry &logger) const
{
    // Matches on port and address through runSection and returns the first hit. The loop stops at
    // the shorter of the two vectors.
    for (int i = 0; i < loggers.size() && i < states.size(); ++i)
        if (runSection(loggers.at(i)) == runSection(logger))
            return states.at(i);
    return LoggerRunState();
}

LoggerRunStates ReadLoggerRunStates(const QVector<LoggerEntry> &loggers)
{
    LoggerRunStates read;
    for (const LoggerEntry &logger : loggers) {
        LoggerRunState state;
        // Only AppError is caught. The logger still gets its slot, so loggers and states keep the
        // same length and order.
        try {
            state = ReadLoggerRunState(logger);
        } catch (const AppError &) {
            // Unreadable: the logger is due, and the end of the run says why.
        }
        read.loggers.append(logger);
        read.states.append(state);
    }
    return read;
}

bool LoggerIsDue(const LoggerRunState &state)
{
    // After three failures in a row, a logger waits until skippedRuns reaches 3. With failedRuns
    // 3, skippedRuns 0, 1 or 2 is not due and 3 is, which is one try in four.
    return state.failedRuns < FailedRunsBeforeBackOff || state.skippedRuns >= RunsPerTryWhenBackedOff - 1;
}
