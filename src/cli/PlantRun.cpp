/*
 * Helpers that let a download or collect command choose its loggers and report on them.
 * TakeLoggerOption reads the logger list and removes "--logger N" from the arguments, filling a
 * LoggerSelection. PrintLeftOut reports that selection's skipped entries and any count that was
 * not believed, and its result is passed to ListExitStatus along with the run's outcomes.
 * PrintOutcomes and AnyStopped read the same outcome vector once the run is over.
 * DownloadSettingsLogger downloads a single logger using settings read at the moment of the call.
 */
#include "cli/PlantRun.h"

#include "settings/AppError.h"

#include <algorithm>
#include <cstdio>

void DownloadSettingsLogger(Download &download, RunContext &run)
{
    // The settings are read inside the try so that an AppError ends the download through
    // failOnSettings before run is called, which means the port is never opened.
    DownloadSettings settings;
    try {
        settings = ReadDownloadSettings(DownloadTarget::SettingsLogger);
    } catch (const AppError &e) {
        download.failOnSettings(e.text());
        return;
    }
    download.run(run, settings);
}

bool TakeLoggerOption(const QString &command, QStringList *args, LoggerSelection *selection)
{
    // The list is read on every call, even without --logger, so that PrintLeftOut can always see
    // the left-out entries.
    selection->list = ReadLoggerList();
    const QVector<LoggerEntry> &list = selection->list.loggers;
    int only = 0;
    // Only the first "--logger" is taken; a repeated one stays in args for the caller to reject.
    const int at = int(args->indexOf(QStringLiteral("--logger")));
    if (at >= 0) {
        bool ok = false;
        // When "--logger" is the last argument, ok stays false and the option fails. With 3 listed
        // loggers, "--logger 5" fails because 5 > 3, and the message offers 1 to 3.
        only = at + 1 < args->size() ? args->at(at + 1).toInt(&ok) : 0;
        const int count = int(list.size());
        // An empty list has the settings' one logger as its number 1.
        if (!ok || only < 1 || only > qMax(1, count)) {
            QTextStream(stderr) << "vr30-cli " << command << ": --logger takes a number from 1 to "
                                << qMax(1, count) << " (vr30-cli loggers list)\n";
            return false;
        }
        // Removes both the option and its number, so later argument parsing never sees them.
        args->remove(at, at + 1 < args->size() ? 2 : 1);
        selection->oneLogger = true;
    }
    // A list whose every entry is left out is still a list: the settings'
    // logger is not taken in its place.
    selection->fromList = !selection->list.isEmpty();
    // With an empty list, loggers and numbers stay empty, but oneLogger may still be set by
    // "--logger 1".
    if (!selection->fromList)
        return true;
    // numbers holds the 1-based position of each chosen entry in list.loggers, kept parallel to
    // loggers. For example, "--logger 2" on 3 loggers gives loggers = {entry 2} and numbers = {2}.
    for (int n = 1; n <= list.size(); ++n) {
        if (only != 0 && n != only)
            continue;
        selection->loggers.append(list.at(n - 1));
        selection->numbers.append(n);
    }
    return true;
}

namespace {

// Builds a key as written in the settings: key "model", n 2 and value VR40 give model2="VR40".
QString keyText(const char *key, int n, const QString &value)
{
    return QLatin1String(key) + QString::number(n) + QStringLiteral("=\"") + value + QLatin1Char('"');
}

// Why an entry is left out, naming the keys to mend.
QString leftOutReason(const LeftOutLogger &entry)
{
    switch (entry.reason) {
    case LeftOutLogger::Reason::NoPort:
        return QStringLiteral("it has no port (port%1)").arg(entry.number);
    case LeftOutLogger::Reason::BadAddress:
        return keyText("address", entry.number, entry.text) +
               QStringLiteral(" is not a slave address, a whole number from %1 to %2")
                   .arg(FirstSlaveAddress)
                   .arg(LastSlaveAddress);
    case LeftOutLogger::Reason::UnknownModel:
        return keyText("model", entry.number, entry.text) + QStringLiteral(" is neither VR30 nor VR31");
    case LeftOutLogger::Reason::BeyondCount:
        return QStringLiteral("it lies beyond count=%1").arg(entry.text);
    case LeftOutLogger::Reason::BeyondMost:
        return QStringLiteral("a list holds at most %1 loggers").arg(MostLoggers);
    }
    // Reached only for a reason value that no case handles; an empty reason is printed then.
    return {};
}

// How the list was taken when its count was not believed; empty when it was.
QString countNote(const LoggerList &list)
{
    // Kept and left-out entries are counted together, because every numbered entry present forms
    // the list.
    const int present = int(list.loggers.size() + list.leftOut.size());
    const QString taken = QStringLiteral("the %1 numbered entries present are the list").arg(present);
    switch (list.count) {
    case LoggerList::Count::Clean:
        return {};
    case LoggerList::Count::Absent:
        return QStringLiteral("section LOGGERS has no count: ") + taken;
    case LoggerList::Count::NotNumber:
        return QStringLiteral("count=\"%1\" of section LOGGERS is not a whole number: ").arg(list.countText) +
               taken;
    case LoggerList::Count::AboveMost:
        return QStringLiteral("count=%1 of section LOGGERS is above the %2 loggers a list holds: ")
                   .arg(list.countText)
                   .arg(MostLoggers) +
               taken;
    case LoggerList::Count::PastEntries:
        // PastEntries names the last entry that was found instead of saying how the list was
        // taken.
        return list.lastEntry == 0
                   ? QStringLiteral("count=%1 of section LOGGERS, but no numbered entry is present")
                         .arg(list.countText)
                   : QStringLiteral("count=%1 of section LOGGERS, but its entries end at %2")
                         .arg(list.countText)
                         .arg(list.lastEntry);
    }
    return {};
}

} // namespace

bool PrintLeftOut(const QString &command, const LoggerSelection &selection, QTextStream &err)
{
    const QString who = QStringLiteral("vr30-cli ") + command + QStringLiteral(": ");
    const QString note = countNote(selection.list);
    if (!note.isEmpty())
        err << who << note << '\n';
    for (const LeftOutLogger &entry : selection.list.leftOut)
        err << who << "entry " << entry.number << " of section LOGGERS is left out: " << leftOutReason(entry)
            << '\n';
    err.flush();
    // With --logger N the left-out entries are still printed, but this returns false, so a run of
    // that one logger can end with 0.
    return !selection.oneLogger && !selection.list.leftOut.isEmpty();
}

int ListExitStatus(const QVector<LoggerOutcome> &outcomes, bool leftOut)
{
    const int status = PlantDownload::ExitStatus(outcomes);
    // A nonzero status from ExitStatus is kept as it is. Only a 0 is turned into 3, or into 1 when
    // no outcome exists.
    if (!leftOut || status != 0)
        return status;
    return outcomes.isEmpty() ? 1 : 3;
}

bool AnyStopped(const QVector<LoggerOutcome> &outcomes)
{
    return std::any_of(outcomes.cbegin(), outcomes.cend(), [](const LoggerOutcome &outcome) {
        // Both are checked, since an outcome whose result is not Stopped can still carry the
        // stopped flag.
        return outcome.result == LoggerOutcome::Result::Stopped || outcome.stopped;
    });
}

void PrintOutcomes(const QString &command, const QVector<LoggerOutcome> &outcomes, QTextStream &out,
                   QTextStream &err)
{
    for (const LoggerOutcome &outcome : outcomes) {
        out << PlantDownload::OutcomeLine(outcome) << '\n';
        const QString who =
            QStringLiteral("vr30-cli ") + command + QStringLiteral(": ") + outcome.logger.label();
        // The failure text is printed only for Failed. The hint, gap and advice are printed
        // whenever they are non-empty, whatever the result.
        if (outcome.result == LoggerOutcome::Result::Failed)
            err << who << " failed: " << outcome.failureText << '\n';
        if (!outcome.failureHint.isEmpty())
            err << who << ": " << outcome.failureHint << '\n';
        if (!outcome.gapText.isEmpty())
            err << who << ": " << outcome.gapText << '\n';
        if (!outcome.frequencyAdvice.isEmpty())
            err << who << ": " << outcome.frequencyAdvice << '\n';
    }
    out.flush();
    err.flush();
}
