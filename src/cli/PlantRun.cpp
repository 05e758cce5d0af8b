#include "cli/PlantRun.h"

#include <cstdio>

bool TakeLoggerOption(const QString &command, QStringList *args, LoggerSelection *selection)
{
    const QVector<LoggerEntry> list = ReadLoggerList();
    int only = 0;
    const int at = int(args->indexOf(QStringLiteral("--logger")));
    if (at >= 0) {
        bool ok = false;
        only = at + 1 < args->size() ? args->at(at + 1).toInt(&ok) : 0;
        const int count = int(list.size());
        // An empty list has the settings' one logger as its number 1.
        if (!ok || only < 1 || only > qMax(1, count)) {
            QTextStream(stderr) << "vr30-cli " << command << ": --logger takes a number from 1 to "
                                << qMax(1, count) << " (vr30-cli loggers list)\n";
            return false;
        }
        args->remove(at, at + 1 < args->size() ? 2 : 1);
    }
    selection->fromList = !list.isEmpty();
    if (!selection->fromList)
        return true;
    for (int n = 1; n <= list.size(); ++n) {
        if (only != 0 && n != only)
            continue;
        selection->loggers.append(list.at(n - 1));
        selection->numbers.append(n);
    }
    return true;
}

void PrintOutcomes(const QString &command, const QVector<LoggerOutcome> &outcomes, QTextStream &out,
                   QTextStream &err)
{
    for (const LoggerOutcome &outcome : outcomes) {
        out << PlantDownload::OutcomeLine(outcome) << '\n';
        const QString who =
            QStringLiteral("vr30-cli ") + command + QStringLiteral(": ") + outcome.logger.label();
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
