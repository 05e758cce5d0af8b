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

// The list of loggers kept in the main settings file, section LOGGERS
// ("count", then "port<N>", "address<N>" and "model<N>" from 1). Entries
// that cannot be used (no port, an address outside 1..247, an unknown model)
// are left out. Nothing is written back.
QVector<LoggerEntry> ReadLoggerList();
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
    QDateTime lastTime;
    QString deviceName;  // the name the logger gave last, empty before it answered
    int failedRuns = 0;  // failed runs in a row
    int skippedRuns = 0; // scheduled runs left out since the last try
};
LoggerRunState ReadLoggerRunState(const LoggerEntry &logger);
void WriteLoggerRunState(const LoggerEntry &logger, const LoggerRunState &state);

// The schedule's back-off: a logger that failed three runs in a row is tried
// only every fourth run until it answers.
constexpr int FailedRunsBeforeBackOff = 3;
constexpr int RunsPerTryWhenBackedOff = 4;
bool LoggerIsDue(const LoggerRunState &state);
