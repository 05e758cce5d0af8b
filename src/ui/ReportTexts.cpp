#include "ui/ReportTexts.h"

#include "report/Wording.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>

namespace {

const char Context[] = "ReportTexts";

// Every form of the texts the window's status bar and the Device tab's
// outcome column show; "%1".."%n" stand for the parts the program fills in.
// Kept in step with the sentences the libraries build: a form missing here
// shows in English, and the language test finds it.
const char *const Forms[] = {
    // The download's progress and its ends.
    QT_TRANSLATE_NOOP("ReportTexts", "Connecting..."),
    QT_TRANSLATE_NOOP("ReportTexts", "Reading data..."),
    QT_TRANSLATE_NOOP("ReportTexts", "Read Count: %1 Saved Count: %2   (%3 mn. %4 sc.)"),
    QT_TRANSLATE_NOOP("ReportTexts", "Reached records downloaded on %1"),
    QT_TRANSLATE_NOOP("ReportTexts", "Stopped"),
    QT_TRANSLATE_NOOP("ReportTexts",
                      "Records may have been overwritten before they were read, between %1 and %2"),
    QT_TRANSLATE_NOOP("ReportTexts", "Device is not in the database"),
    // The download's failures, as the status bar says them and as the outcome keeps them.
    QT_TRANSLATE_NOOP("ReportTexts", "No Connection"),
    QT_TRANSLATE_NOOP("ReportTexts", "Connection Error"),
    QT_TRANSLATE_NOOP("ReportTexts", "Serial Port Connection Error"),
    QT_TRANSLATE_NOOP("ReportTexts", "Cannot read device name"),
    QT_TRANSLATE_NOOP("ReportTexts", "Cannot read serial number"),
    QT_TRANSLATE_NOOP("ReportTexts", "Serial Number is empty"),
    QT_TRANSLATE_NOOP("ReportTexts", "Serial number is empty"),
    QT_TRANSLATE_NOOP("ReportTexts", "Cannot read tag name"),
    QT_TRANSLATE_NOOP("ReportTexts", "Tag could not be saved: %1. Tag Name: %2"),
    QT_TRANSLATE_NOOP("ReportTexts", "Device Capacity"),
    QT_TRANSLATE_NOOP("ReportTexts", "Reading Device Capacity Error"),
    QT_TRANSLATE_NOOP("ReportTexts", "Reading latest memory address"),
    QT_TRANSLATE_NOOP("ReportTexts", "Cannot read latest memory address"),
    QT_TRANSLATE_NOOP("ReportTexts", "Writing cloud status error"),
    QT_TRANSLATE_NOOP("ReportTexts", "Cannot write start of read address"),
    QT_TRANSLATE_NOOP("ReportTexts", "Reading data error"),
    QT_TRANSLATE_NOOP("ReportTexts", "Device is not in the database, its data cannot be shown"),
    // Outcomes of a download, one line each.
    QT_TRANSLATE_NOOP("ReportTexts", "Completed: read %1, saved %2"),
    QT_TRANSLATE_NOOP("ReportTexts", "Stopped: read %1, saved %2"),
    QT_TRANSLATE_NOOP("ReportTexts", "Stopped: read %1, saved %2, %3 could not be saved"),
    QT_TRANSLATE_NOOP("ReportTexts", "Incomplete: %1 records not saved"),
    QT_TRANSLATE_NOOP("ReportTexts",
                      "Incomplete: a record may have been lost on the line; read %1, saved %2"),
    QT_TRANSLATE_NOOP("ReportTexts", "Incomplete: read %1, saved %2, %3 could not be saved"),
    QT_TRANSLATE_NOOP("ReportTexts", "Reached records downloaded on %1: read %2, saved %3"),
    QT_TRANSLATE_NOOP("ReportTexts", "Failed: %1"),
    QT_TRANSLATE_NOOP("ReportTexts", "Skipped: %1"),
    QT_TRANSLATE_NOOP("ReportTexts", "the run was stopped before its turn"),
    QT_TRANSLATE_NOOP("ReportTexts", "failed %1 runs in a row, tried every %2th run"),
    // Two loggers of a list that report one serial number.
    QT_TRANSLATE_NOOP("ReportTexts",
                      "Serial number %1 is reported by logger %2 (%3) too: nothing of this logger is stored"),
    QT_TRANSLATE_NOOP("ReportTexts", "Serial number %1 belongs to logger %2 (%3), which reported it before: "
                                     "nothing of this logger is stored"),
    // A list of loggers: each logger's texts behind its place and name, and the summary.
    QT_TRANSLATE_NOOP("ReportTexts", "Loggers: %1 of %2 completed"),
    QT_TRANSLATE_NOOP("ReportTexts", "Loggers: %1 of %2 completed; failed: %3"),
    QT_TRANSLATE_NOOP("ReportTexts", "Loggers stopped: %1 of %2 completed"),
    QT_TRANSLATE_NOOP("ReportTexts", "Loggers stopped: %1 of %2 completed; failed: %3"),
    QT_TRANSLATE_NOOP("ReportTexts", "Left out of the list: entry %1"),
    QT_TRANSLATE_NOOP("ReportTexts", "Left out of the list: entries %1"),
    // A list that could not be read in full: each entry left out, and a count not taken as it stands.
    QT_TRANSLATE_NOOP("ReportTexts", "Entry %1 of the list is left out: it has no port"),
    QT_TRANSLATE_NOOP(
        "ReportTexts",
        "Entry %1 of the list is left out: its address \"%2\" is not a whole number from %3 to %4"),
    QT_TRANSLATE_NOOP("ReportTexts",
                      "Entry %1 of the list is left out: its model \"%2\" is neither VR30 nor VR31"),
    QT_TRANSLATE_NOOP("ReportTexts", "Entry %1 of the list is left out: it lies beyond the list's count, %2"),
    QT_TRANSLATE_NOOP("ReportTexts", "Entry %1 of the list is left out: a list holds at most %2 loggers"),
    QT_TRANSLATE_NOOP("ReportTexts", "The list has no count: its %1 numbered entries are taken"),
    QT_TRANSLATE_NOOP("ReportTexts",
                      "The list's count \"%1\" is not a whole number: its %2 numbered entries are taken"),
    QT_TRANSLATE_NOOP("ReportTexts",
                      "The list's count %1 is above the %2 loggers a list holds: its %3 numbered "
                      "entries are taken"),
    QT_TRANSLATE_NOOP("ReportTexts", "The list's count is %1, but its entries end at %2"),
    // Sending to the cloud.
    QT_TRANSLATE_NOOP("ReportTexts", "Sending to cloud %1/%2 Success: %3  Errors: %4"),
    QT_TRANSLATE_NOOP("ReportTexts",
                      "Sending to cloud stopped after %1 of %2 records. Success: %3  Errors: %4"),
    // Sentences a download adds after its last text: records kept back, and
    // what the line showed of a failure.
    QT_TRANSLATE_NOOP("ReportTexts",
                      "Skipped %1 record already sent to the cloud (setting \"Don't receive data "
                      "from device that sended to cloud\")"),
    QT_TRANSLATE_NOOP("ReportTexts",
                      "Skipped %1 records already sent to the cloud (setting \"Don't receive data "
                      "from device that sended to cloud\")"),
    QT_TRANSLATE_NOOP(
        "ReportTexts",
        "A logger at address %1 answered; the settings say %2: set the Modbus address to the logger's"),
    QT_TRANSLATE_NOOP("ReportTexts",
                      "Loggers at addresses %1 answered; the settings say %2: set the Modbus address "
                      "to the logger's"),
    QT_TRANSLATE_NOOP("ReportTexts",
                      "No reply came from address %1 on %2: check the Modbus address, the baud rate "
                      "(%3) and parity (%4) against the logger's, the wiring and the adapter"),
    QT_TRANSLATE_NOOP("ReportTexts",
                      "Only garbled replies came on %1: check the baud rate (%2) and parity (%3) "
                      "against the logger's, and the wiring"),
    QT_TRANSLATE_NOOP(
        "ReportTexts",
        "Check the device model in the settings (%1): the %2 keeps its serial number in another register"),
    // The system's reason for a port that did not open, behind the failure's text.
    QT_TRANSLATE_NOOP("ReportTexts", "%1 cannot be opened: %2"),
    QT_TRANSLATE_NOOP("ReportTexts",
                      "%1 is in use by another program. Close it, or end that download, and try again."),
    QT_TRANSLATE_NOOP("ReportTexts", "%1 is in use by another program (process %2). Close it, or end that "
                                     "download, and try again."),
    QT_TRANSLATE_NOOP("ReportTexts",
                      "%1 is in use by another program (process %2, %3). Close it, or end that "
                      "download, and try again."),
    QT_TRANSLATE_NOOP("ReportTexts",
                      "You have no access to %1. On Linux the device belongs to the group \"%2\": "
                      "add your user to it with sudo usermod -aG %2 $USER then log out and in again."),
    // The system's own words for the usual reasons.
    QT_TRANSLATE_NOOP("ReportTexts", "No such file or directory"),
    QT_TRANSLATE_NOOP("ReportTexts", "Permission denied"),
    QT_TRANSLATE_NOOP("ReportTexts", "Device or resource busy"),
    QT_TRANSLATE_NOOP("ReportTexts", "No such device"),
    QT_TRANSLATE_NOOP("ReportTexts", "Inappropriate ioctl for device"),
    QT_TRANSLATE_NOOP("ReportTexts", "Input/output error"),
    QT_TRANSLATE_NOOP("ReportTexts", "none"),
    QT_TRANSLATE_NOOP("ReportTexts", "even"),
    QT_TRANSLATE_NOOP("ReportTexts", "odd"),
    QT_TRANSLATE_NOOP("ReportTexts", "space"),
    QT_TRANSLATE_NOOP("ReportTexts", "mark"),
};

// Where one of those sentences follows another text ("<last text>. <sentence>",
// or "<text ending in a full stop> <sentence>"), each part is translated on
// its own; at the end of a list's run a sentence may stand behind the label
// of its logger ("ttyUSB0 #2: No reply came ...").
const QRegularExpression &addedSentence()
{
    static const QRegularExpression split(
        QStringLiteral(
            "^(.*?)(\\. | )((?:\\S+ #\\d+: )?(?:Skipped \\d+ records? already sent to the cloud|A logger at "
            "address \\d+ answered|Loggers at addresses [\\d, ]+ answered|No reply came from address|Only "
            "garbled replies came on|Check the device model in the settings|\\S+ cannot be opened: |\\S+ is "
            "in use by another program|You have no access to |Left out of the list: entr).*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    return split;
}

struct Form
{
    const char *source;
    QRegularExpression pattern; // the whole text, one group per argument in the order of its marks
    QVector<int> argumentOfGroup;
    int fixedLength; // the more fixed words a form has, the sooner it is tried
};

QVector<Form> buildForms()
{
    static const QRegularExpression mark(QStringLiteral("%(\\d)"));
    QVector<Form> forms;
    for (const char *source : Forms) {
        const QString text = QString::fromUtf8(source);
        Form form{source, {}, {}, 0};
        QString pattern = QStringLiteral("^");
        int at = 0;
        for (auto it = mark.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString fixed = text.mid(at, m.capturedStart() - at);
            pattern += QRegularExpression::escape(fixed) + QStringLiteral("(.*?)");
            form.fixedLength += int(fixed.size());
            form.argumentOfGroup.append(m.captured(1).toInt());
            at = int(m.capturedEnd());
        }
        pattern += QRegularExpression::escape(text.mid(at)) + QLatin1Char('$');
        form.fixedLength += int(text.size() - at);
        form.pattern = QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
        forms.append(form);
    }
    std::stable_sort(forms.begin(), forms.end(),
                     [](const Form &a, const Form &b) { return a.fixedLength > b.fixedLength; });
    return forms;
}

const QVector<Form> &forms()
{
    static const QVector<Form> all = buildForms();
    return all;
}

bool hasForm(const QString &text)
{
    const QVector<Form> &all = forms();
    return std::any_of(all.begin(), all.end(),
                       [&text](const Form &form) { return form.pattern.match(text).hasMatch(); });
}

// A logger of a list speaks behind its place and name: "2/3 Boiler (ttyUSB0 #4): <text>",
// or at the run's end behind its label alone: "ttyUSB0 #4: <text>".
const QRegularExpression &loggerPrefix()
{
    static const QRegularExpression prefix(QStringLiteral("^(\\d+/\\d+ [^:]+: |\\S+ #\\d+: )(.+)$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    return prefix;
}

QString translated(const QString &text, int depth)
{
    if (text.isEmpty() || depth > 6)
        return text;
    const QRegularExpressionMatch joined = addedSentence().match(text);
    if (joined.hasMatch() && !joined.captured(1).isEmpty()) {
        // A text that ends in a full stop is followed by a blank alone, so
        // "Connecting... No reply" splits after the third dot, not the second.
        QString head = joined.captured(1);
        QString separator = joined.captured(2);
        // A reason whose form ends in its own full stop keeps it.
        if (separator.startsWith(QLatin1Char('.')) &&
            (head.endsWith(QLatin1Char('.')) || (!hasForm(head) && hasForm(head + QLatin1Char('.'))))) {
            head += QLatin1Char('.');
            separator = QStringLiteral(" ");
        }
        return translated(head, depth + 1) + separator + translated(joined.captured(3), depth + 1);
    }
    for (const Form &form : forms()) {
        const QRegularExpressionMatch m = form.pattern.match(text);
        if (!m.hasMatch())
            continue;
        QStringList arguments(form.argumentOfGroup.size());
        for (int g = 0; g < form.argumentOfGroup.size(); ++g) {
            const int argument = form.argumentOfGroup.at(g) - 1;
            if (argument >= 0 && argument < arguments.size())
                arguments[argument] = translated(m.captured(g + 1), depth + 1);
        }
        // The marks are filled in one pass, so an argument holding "%1" stays as it is.
        return FilledMarks(QCoreApplication::translate(Context, form.source), arguments);
    }
    const QRegularExpressionMatch prefixed = loggerPrefix().match(text);
    if (prefixed.hasMatch())
        return prefixed.captured(1) + translated(prefixed.captured(2), depth + 1);
    return text;
}

} // namespace

QString TranslatedReport(const QString &text)
{
    return translated(text, 0);
}
