/*
 * Words the outcome of taking the folder lock, in English or for the window, and pairs the two as
 * a status. A holder's own description goes in unchanged; only the fallbacks for an unnamed holder
 * are translated.
 */
#include "report/LockTexts.h"

#include <QCoreApplication>

QString LockHolderText(const QString &holder, Wording wording)
{
    return holder.isEmpty() ? Worded(QT_TRANSLATE_NOOP("Outcomes", "another run"), wording) : holder;
}

QString LockSentence(const LockOutcome &outcome, Wording wording)
{
    switch (outcome.code) {
    case LockOutcome::Code::Waiting:
        return Worded(QT_TRANSLATE_NOOP("Outcomes", "Waiting for %1"), wording,
                      {LockHolderText(outcome.holder, wording)});
    case LockOutcome::Code::CannotRun:
        return Worded(QT_TRANSLATE_NOOP("Outcomes", "Cannot run: %1"), wording, {outcome.failure});
    case LockOutcome::Code::InUse:
        // An empty holder here means the wait ended with nobody named, so the text tells the user
        // to try again instead of saying "another run".
        return Worded(QT_TRANSLATE_NOOP("Outcomes", "Another run uses the port and the database: %1"),
                      wording,
                      {outcome.holder.isEmpty()
                           ? Worded(QT_TRANSLATE_NOOP("Outcomes", "it has just ended, try again"), wording)
                           : outcome.holder});
    }
    return QString();
}

StatusText LockStatus(const LockOutcome &outcome)
{
    return {LockSentence(outcome), [outcome] { return LockSentence(outcome, Wording::Shown); }};
}
