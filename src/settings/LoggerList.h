#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

// One logger of a plant: the port it hangs on, its slave address on that
// port's bus and its model. The line settings of the CONNECTION section
// (baud rate, data bits, parity, stop bits, reply time-out) apply to every port.
struct LoggerEntry
{
    QString port;
    int address = 1;
    QString model = QStringLiteral("VR30");

    // "ttyUSB0 #2": the port's name without /dev/, then the address.
    QString label() const;
    bool operator==(const LoggerEntry &other) const
    {
        return port == other.port && address == other.address && model == other.model;
    }
};

// An entry of section LOGGERS that the list leaves out, and why: a code and
// the text concerned, for the command-line tool and the window to put in
// their own words.
struct LeftOutLogger
{
    enum class Reason {
        NoPort,       // port<N> is absent or blank
        BadAddress,   // address<N> is not a whole number from 1 to 247; text: as written
        UnknownModel, // model<N> is neither VR30 nor VR31 in any letter case; text: as written
        BeyondCount,  // a whole-number count ends the list before it; text: the count
        BeyondMost    // N is above MostLoggers
    };
    int number = 0; // the N of its keys port<N>, address<N>, model<N>
    Reason reason = Reason::NoPort;
    QString text;
    bool operator==(const LeftOutLogger &other) const
    {
        return number == other.number && reason == other.reason && text == other.text;
    }
};

// The list of loggers as the settings file holds it: the entries a download
// takes and the ones it leaves out.
struct LoggerList
{
    // How the count key was taken.
    enum class Count {
        Clean,      // a whole number from 0 to MostLoggers: entries 1 to count
        Absent,     // no count, yet numbered entries: those present are taken
        NotNumber,  // not a plain whole number ("2 ; two", "-1"): those present are taken
        AboveMost,  // a whole number above MostLoggers, past the integer range too: those present are taken
        PastEntries // a whole number beyond the last numbered entry present: the list ends at that entry
    };
    QVector<LoggerEntry> loggers;   // the usable entries, in their order
    QVector<int> entryNumbers;      // each usable entry's N
    QVector<LeftOutLogger> leftOut; // by N
    Count count = Count::Clean;
    QString countText; // the count as written, when it is not Clean
    int lastEntry = 0; // the last N the list runs to

    // Nothing listed, usable or not: a download takes the settings' one logger.
    bool isEmpty() const { return loggers.isEmpty() && leftOut.isEmpty(); }
};

// Reads section LOGGERS of the main settings file ("count", then "port<N>",
// "address<N>" and "model<N>" from 1) without writing anything back. An
// entry is present when any of its three keys holds a text. The count is
// believed when it is a plain whole number from 0 to MostLoggers; otherwise
// the entries present are the list (up to MostLoggers). A model is taken in
// any letter case and kept in capitals; a missing model is a VR30. Entries
// that cannot be used are in leftOut, with why.
LoggerList ReadLoggerList();
// Replaces the whole list. Throws AppError when the file cannot be written.
void WriteLoggerList(const QVector<LoggerEntry> &loggers);
// The one logger of the CONNECTION keys comport, address and devicemodel,
// with their defaults written back where missing, as a download reads them.
// A first entry added to an empty list starts from it.
LoggerEntry SingleLoggerOfSettings();
// The most entries the list holds: a count edited by hand is believed no
// further, so that a stray digit cannot make every reader of the list crawl.
constexpr int MostLoggers = 1000;
// The address range a slave may have on a Modbus bus.
constexpr int FirstSlaveAddress = 1;
constexpr int LastSlaveAddress = 247;
bool IsLoggerModel(const QString &model);

// What this collector remembers of one logger's downloads, kept in
// "LoggerRuns.ini" beside the settings: the outcome of the last run that
// tried it, and how many runs in a row it failed, for the schedule's back-off.
struct LoggerRunState
{
    QString lastOutcome; // "Completed", "Failed: <reason>", ...; empty before the first run
    // After a failure, what it came from, as far as the run could tell: the
    // system's reason for a port that did not open, the likely cause the
    // line showed ("No reply came from address 2 on ..."); empty otherwise.
    QString lastCause;
    QDateTime lastTime;
    QString deviceName;  // the name the logger gave last, empty before it answered
    // The serial number its device is stored under: the one it reported in
    // its last run that was not refused, empty before. Another entry of the
    // list that reports it is not stored under this logger's device.
    QString serialNumber;
    int failedRuns = 0;  // failed runs in a row
    int skippedRuns = 0; // scheduled runs left out since the last try
};
LoggerRunState ReadLoggerRunState(const LoggerEntry &logger);
void WriteLoggerRunState(const LoggerEntry &logger, const LoggerRunState &state);

// The run states of some loggers as one read at a run's start found them:
// the run goes by them and never reads the file while it runs.
struct LoggerRunStates
{
    QVector<LoggerEntry> loggers;
    QVector<LoggerRunState> states; // each logger's, in the same order
    // The state read for the logger of that port and address (its model
    // apart, as the file keeps it), or a fresh one.
    LoggerRunState of(const LoggerEntry &logger) const;
};
// Each logger's state; a logger whose state cannot be read gets a fresh one
// (it is due), and the write at the run's end says why.
LoggerRunStates ReadLoggerRunStates(const QVector<LoggerEntry> &loggers);

// The schedule's back-off: a logger that failed three runs in a row is tried
// only every fourth run until it answers.
constexpr int FailedRunsBeforeBackOff = 3;
constexpr int RunsPerTryWhenBackedOff = 4;
bool LoggerIsDue(const LoggerRunState &state);
