#include "settings/LoggerList.h"

#include "settings/Settings.h"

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
    return logger.port + QLatin1Char('#') + QString::number(logger.address);
}

int wholeNumber(const QString &text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// The count the file gives, believed up to MostLoggers.
int storedCount()
{
    return qBound(0, wholeNumber(PeekIni(Section, QStringLiteral("count"), QStringLiteral("0")), 0),
                  MostLoggers);
}

} // namespace

QString LoggerEntry::label() const
{
    QString name = port;
    if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    return name + QStringLiteral(" #") + QString::number(address);
}

bool IsLoggerModel(const QString &model)
{
    return model == QLatin1String("VR30") || model == QLatin1String("VR31");
}

QVector<LoggerEntry> ReadLoggerList()
{
    QVector<LoggerEntry> loggers;
    const int count = storedCount();
    for (int n = 1; n <= count; ++n) {
        LoggerEntry entry;
        entry.port = PeekIni(Section, numbered("port", n), QString()).trimmed();
        entry.address = wholeNumber(PeekIni(Section, numbered("address", n), QString()), 0);
        entry.model = PeekIni(Section, numbered("model", n), QStringLiteral("VR30")).trimmed();
        if (entry.port.isEmpty() || entry.address < FirstSlaveAddress || entry.address > LastSlaveAddress ||
            !IsLoggerModel(entry.model))
            continue;
        loggers.append(entry);
    }
    return loggers;
}

void WriteLoggerList(const QVector<LoggerEntry> &loggers)
{
    const int before = storedCount();
    for (int n = 1; n <= loggers.size(); ++n) {
        const LoggerEntry &entry = loggers.at(n - 1);
        WriteIni(Section, numbered("port", n), entry.port);
        WriteIni(Section, numbered("address", n), QString::number(entry.address));
        WriteIni(Section, numbered("model", n), entry.model);
    }
    // Entries beyond the new end are emptied, which reads as absent.
    for (int n = loggers.size() + 1; n <= before; ++n) {
        for (const char *key : {"port", "address", "model"})
            WriteIni(Section, numbered(key, n), QString());
    }
    WriteIni(Section, QStringLiteral("count"), QString::number(loggers.size()));
}

LoggerEntry SingleLoggerOfSettings()
{
    const QString connection = QStringLiteral("CONNECTION");
    LoggerEntry entry;
    entry.port = ReadIni(connection, QStringLiteral("comport"), QStringLiteral("COM1"));
    entry.address = wholeNumber(ReadIni(connection, QStringLiteral("address"), QStringLiteral("1")), 1);
    entry.model = ReadIni(connection, QStringLiteral("devicemodel"), QStringLiteral("VR30"));
    if (!IsLoggerModel(entry.model))
        entry.model = QStringLiteral("VR31"); // what a download makes of any other text
    return entry;
}

LoggerRunState ReadLoggerRunState(const LoggerEntry &logger)
{
    const QString section = runSection(logger);
    LoggerRunState state;
    state.lastOutcome = PeekIni(section, QStringLiteral("lastoutcome"), QString(), RunsFile);
    state.lastTime =
        QDateTime::fromString(PeekIni(section, QStringLiteral("lasttime"), QString(), RunsFile), Qt::ISODate);
    state.deviceName = PeekIni(section, QStringLiteral("devicename"), QString(), RunsFile);
    state.failedRuns = wholeNumber(PeekIni(section, QStringLiteral("failedruns"), QString(), RunsFile), 0);
    state.skippedRuns = wholeNumber(PeekIni(section, QStringLiteral("skippedruns"), QString(), RunsFile), 0);
    return state;
}

void WriteLoggerRunState(const LoggerEntry &logger, const LoggerRunState &state)
{
    const QString section = runSection(logger);
    WriteIni(section, QStringLiteral("lastoutcome"), state.lastOutcome, RunsFile);
    WriteIni(section, QStringLiteral("lasttime"), state.lastTime.toString(Qt::ISODate), RunsFile);
    WriteIni(section, QStringLiteral("devicename"), state.deviceName, RunsFile);
    WriteIni(section, QStringLiteral("failedruns"), QString::number(state.failedRuns), RunsFile);
    WriteIni(section, QStringLiteral("skippedruns"), QString::number(state.skippedRuns), RunsFile);
}

bool LoggerIsDue(const LoggerRunState &state)
{
    return state.failedRuns < FailedRunsBeforeBackOff || state.skippedRuns >= RunsPerTryWhenBackedOff - 1;
}
