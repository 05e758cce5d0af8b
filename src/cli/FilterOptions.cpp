/*
 * Turns the filter options of a command line into a DataViewFilter and leaves every other
 * argument, in order, for the command to judge. ParseFilterOptions walks the arguments once and
 * tries each option name in turn through optionValue. optionValue accepts both the spaced and the
 * "=" form and moves the index past a value it consumes. The first bad or missing value ends the
 * parse with its error text, and a later option of the same name overwrites an earlier one.
 */
#include "cli/FilterOptions.h"

const char *const FilterOptionsHelp =
    "  --device ID   only the records of this device (its id in table device)\n"
    "  --tag ID      only the records of this tag (its id in table tags)\n"
    "  --from DATE   records stamped at or after midnight starting DATE (yyyy-MM-dd)\n"
    "  --to DATE     records stamped on or before DATE (its whole day)\n"
    "  --hide-sent   leave out the records already sent to the cloud\n"
    "  --limit N     at most the N newest records (default 10000, 0 = all)\n";

namespace {

// Matches "--name VALUE" or "--name=VALUE" at args[i] and advances i past it.
// A bare "--name" at the end sets *missing.
bool optionValue(const QStringList &args, int &i, const QString &name, QString *value, bool *missing)
{
    const QString &arg = args[i];
    // The "=" form is tried first, so "--device=5" never reaches the exact-name comparison; an
    // empty text after "=" counts as a given value, not a missing one.
    if (arg.startsWith(name + QLatin1Char('='))) {
        *value = arg.mid(name.size() + 1);
        return true;
    }
    if (arg != name)
        return false;
    // A name as the last argument has no value to take; returning true with *missing set lets the
    // caller report it rather than pass the name on as a stray argument.
    if (i + 1 >= args.size()) {
        *missing = true;
        return true;
    }
    *value = args[++i];
    return true;
}

} // namespace

QString ParseFilterOptions(const QStringList &args, DataViewFilter *filter, QStringList *rest)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        QString value;
        bool missing = false;
        bool ok = false;
        if (arg == QLatin1String("--hide-sent")) {
            filter->hideSent = true;
        } else if (optionValue(args, i, QStringLiteral("--device"), &value, &missing)) {
            if (missing)
                return QStringLiteral("--device needs a value");
            filter->deviceId = value.toInt(&ok);
            if (!ok)
                return QStringLiteral("--device needs a whole number, not \"%1\"").arg(value);
        } else if (optionValue(args, i, QStringLiteral("--tag"), &value, &missing)) {
            if (missing)
                return QStringLiteral("--tag needs a value");
            filter->tagId = value.toInt(&ok);
            if (!ok)
                return QStringLiteral("--tag needs a whole number, not \"%1\"").arg(value);
        } else if (optionValue(args, i, QStringLiteral("--from"), &value, &missing)) {
            // The date is parsed before missing is looked at: with no value it is invalid, and
            // both cases give one message with empty quotes.
            filter->from = QDate::fromString(value, Qt::ISODate);
            if (missing || !filter->from.isValid())
                return QStringLiteral("--from needs a date as yyyy-MM-dd, not \"%1\"").arg(value);
        } else if (optionValue(args, i, QStringLiteral("--to"), &value, &missing)) {
            filter->to = QDate::fromString(value, Qt::ISODate);
            // A day named on a command line means that day, as the chart's
            // second date does: "--from D --to D" gives the records of D.
            filter->toWholeDay = true;
            if (missing || !filter->to.isValid())
                return QStringLiteral("--to needs a date as yyyy-MM-dd, not \"%1\"").arg(value);
        } else if (optionValue(args, i, QStringLiteral("--limit"), &value, &missing)) {
            // The next argument is taken as the value even when it starts with "-": "--limit -1"
            // parses to -1 and is refused by the range check.
            filter->limit = value.toInt(&ok);
            if (missing || !ok || filter->limit < 0)
                return QStringLiteral("--limit needs a whole number from 0 up, not \"%1\"").arg(value);
        } else {
            // Unknown "--" options land here too; the command decides what to do with them.
            rest->append(arg);
        }
    }
    return QString();
}
