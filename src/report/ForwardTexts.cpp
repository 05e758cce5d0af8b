/*
 * Words the outcomes of forwarding records to an MQTT broker and reports a forward's progress,
 * reconnections and end through the host. Each outcome code has one form in a table, together with
 * the outcome parts that fill its marks. ForwardSentence finds that form, fills it in the wording
 * asked for and may add the tally. ForwardReporter gives the English sentence to the status and
 * the event log, and gives the status a way to word it again for the window. The last function
 * wraps a forward in such a reporter.
 */
#include "report/ForwardTexts.h"

#include "log/EventLog.h"

#include <QCoreApplication>

namespace {

using Code = ForwardOutcome::Code;

// A form and which of the outcome's parts fill its marks, in their order.
enum class Part { Broker, Topic, Detail, Seconds, ReasonCode, Forwarded, Left };

// The first entry in parts fills %1, the next %2, and so on. A form may put the broker second:
// CaFileUnreadable makes the CA file %1.
struct Form
{
    Code code;
    const char *text;
    std::initializer_list<Part> parts;
};

// ForwardSentence searches this table in order and stops at the first match. A code that has no
// entry here, None among them, gives an empty sentence. QT_TRANSLATE_NOOP leaves the English in
// the table while marking each form for the Outcomes catalogue.
const Form Forms[] = {
    {Code::Forwarded,
     QT_TRANSLATE_NOOP("Outcomes", "Forwarded %1 records to MQTT broker %2."),
     {Part::Forwarded, Part::Broker}},
    {Code::NothingWaits,
     QT_TRANSLATE_NOOP("Outcomes", "No records wait for MQTT broker %1."),
     {Part::Broker}},
    {Code::Stopped,
     QT_TRANSLATE_NOOP(
         "Outcomes", "Forwarding to MQTT broker %1 stopped: %2 records forwarded, %3 left for the next run."),
     {Part::Broker, Part::Forwarded, Part::Left}},
    {Code::NoUrl, QT_TRANSLATE_NOOP("Outcomes", "No MQTT broker is set (url in section MQTT)."), {}},
    {Code::BadUrl,
     QT_TRANSLATE_NOOP(
         "Outcomes",
         "The MQTT url \"%1\" (url in section MQTT) is not mqtt://host:port or mqtts://host:port."),
     {Part::Detail}},
    {Code::ClientNotCreated, QT_TRANSLATE_NOOP("Outcomes", "The MQTT client could not be created."), {}},
    {Code::TlsNotSetUp,
     QT_TRANSLATE_NOOP("Outcomes", "TLS for MQTT broker %1 could not be set up: %2."),
     {Part::Broker, Part::Detail}},
    {Code::CaFileUnreadable,
     QT_TRANSLATE_NOOP("Outcomes", "The CA file %1 for MQTT broker %2 cannot be read."),
     {Part::Detail, Part::Broker}},
    {Code::ConnectFailed,
     QT_TRANSLATE_NOOP("Outcomes", "Could not connect to MQTT broker %1: %2."),
     {Part::Broker, Part::Detail}},
    {Code::TlsFailed,
     QT_TRANSLATE_NOOP("Outcomes", "The TLS connection to MQTT broker %1 failed: %2."),
     {Part::Broker, Part::Detail}},
    {Code::NameNotResolved,
     QT_TRANSLATE_NOOP("Outcomes", "The name of MQTT broker %1 could not be resolved."),
     {Part::Broker}},
    {Code::ConnectionLost,
     QT_TRANSLATE_NOOP("Outcomes", "The connection to MQTT broker %1 was lost (%2)."),
     {Part::Broker, Part::Detail}},
    {Code::NoAnswer,
     QT_TRANSLATE_NOOP("Outcomes", "MQTT broker %1 did not answer within %2 seconds."),
     {Part::Broker, Part::Seconds}},
    {Code::CredentialsNeeded,
     QT_TRANSLATE_NOOP("Outcomes",
                       "MQTT broker %1 refused the connection: it needs a user name and password."),
     {Part::Broker}},
    {Code::CredentialsRefused,
     QT_TRANSLATE_NOOP("Outcomes", "MQTT broker %1 refused the user name or password."),
     {Part::Broker}},
    {Code::ConnectionRefused,
     QT_TRANSLATE_NOOP("Outcomes", "MQTT broker %1 refused the connection: %2."),
     {Part::Broker, Part::Detail}},
    {Code::TopicNotTaken,
     QT_TRANSLATE_NOOP("Outcomes", "MQTT broker %1 cannot take topic \"%2\": %3."),
     {Part::Broker, Part::Topic, Part::Detail}},
    {Code::RecordRefused,
     QT_TRANSLATE_NOOP("Outcomes",
                       "MQTT broker %1 refused the record for topic \"%2\": %3 (reason code 0x%4)."),
     {Part::Broker, Part::Topic, Part::Detail, Part::ReasonCode}},
    {Code::NoAcknowledgement,
     QT_TRANSLATE_NOOP("Outcomes", "MQTT broker %1 acknowledged nothing for %2 seconds."),
     {Part::Broker, Part::Seconds}},
    {Code::BrokerBusy,
     QT_TRANSLATE_NOOP("Outcomes",
                       "Another collector is forwarding to MQTT broker %1 from this database now."),
     {Part::Broker}},
    {Code::LockNotAsked,
     QT_TRANSLATE_NOOP("Outcomes", "The database could not be asked for MQTT broker %1: %2"),
     {Part::Broker, Part::Detail}},
    {Code::MarkNotRead,
     QT_TRANSLATE_NOOP("Outcomes", "The mark of MQTT broker %1 could not be read: %2"),
     {Part::Broker, Part::Detail}},
    {Code::MarkNotStored,
     QT_TRANSLATE_NOOP("Outcomes", "The mark of MQTT broker %1 could not be stored: %2"),
     {Part::Broker, Part::Detail}},
    {Code::NotCounted,
     QT_TRANSLATE_NOOP("Outcomes", "The records for MQTT broker %1 could not be counted: %2"),
     {Part::Broker, Part::Detail}},
    {Code::NotRead,
     QT_TRANSLATE_NOOP("Outcomes", "The records for MQTT broker %1 could not be read: %2"),
     {Part::Broker, Part::Detail}},
};

// Appended to a sentence whose outcome asks for the tally; forwarded fills %1 and left fills %2.
const char Tally[] = QT_TRANSLATE_NOOP("Outcomes", "%1 records forwarded, %2 left for the next run.");

// Counts go through CountText, so 1500 reads "1,500" in both wordings. The reason code is written
// in lower-case hex with no padding: 135 becomes "87", placed after the form's own "0x".
QString PartText(const ForwardOutcome &outcome, Part part)
{
    switch (part) {
    case Part::Broker:
        return outcome.broker;
    case Part::Topic:
        return outcome.topic;
    case Part::Detail:
        return outcome.detail;
    case Part::Seconds:
        return QStringLiteral("%1").arg(outcome.seconds);
    case Part::ReasonCode:
        return QString::number(outcome.reasonCode, 16);
    case Part::Forwarded:
        return CountText(outcome.forwarded);
    case Part::Left:
        return CountText(outcome.left);
    }
    return QString();
}

} // namespace

QString ForwardSentence(const ForwardOutcome &outcome, Wording wording)
{
    for (const Form &form : Forms) {
        if (form.code != outcome.code)
            continue;
        // One argument per part, in the form's order, so argument i fills mark %(i+1).
        QStringList arguments;
        for (const Part part : form.parts)
            arguments.append(PartText(outcome, part));
        // A ConnectFailed outcome with withTally set, after 3 of 10 records went, reads "Could not
        // connect to MQTT broker <broker>: <detail>. 3 records forwarded, 7 left for the next
        // run."
        QString sentence = Worded(form.text, wording, arguments);
        // The stopped run's sentence holds its tally already.
        if (outcome.withTally && outcome.code != Code::Stopped)
            sentence += QLatin1Char(' ') +
                        Worded(Tally, wording, {CountText(outcome.forwarded), CountText(outcome.left)});
        return sentence;
    }
    return QString();
}

QString ForwardProgressSentence(qint64 forwarded, qint64 total, Wording wording)
{
    // Both counts are grouped, so 1500 of 20000 reads "1,500 of 20,000".
    return Worded(QT_TRANSLATE_NOOP("Outcomes", "Forwarding to MQTT: %1 of %2"), wording,
                  {CountText(forwarded), CountText(total)});
}

void ForwardReporter::progress(qint64 forwarded, qint64 total)
{
    // The status gets the English sentence now and a lambda holding copies of both counts, which
    // words the same progress for the window when called.
    m_host.showStatus({ForwardProgressSentence(forwarded, total), [forwarded, total] {
                           return ForwardProgressSentence(forwarded, total, Wording::Shown);
                       }});
}

void ForwardReporter::reconnecting(const ForwardOutcome &why, int pauseMs)
{
    // Only the outcome's sentence is worded. The retry note is fixed English appended to it:
    // pauseMs 2500 gives " Connecting again in 2.5 s."
    m_host.eventLog().Log(
        QStringLiteral("MQTT"),
        ForwardSentence(why) + QStringLiteral(" Connecting again in %1 s.").arg(pauseMs / 1000.0), WARNING);
}

void ForwardReporter::ended(const ForwardResult &result)
{
    const QString sentence = ForwardSentence(result.end);
    // A copy of the end, so the lambda keeps no reference into result.
    const ForwardOutcome end = result.end;
    m_host.showStatus({sentence, [end] { return ForwardSentence(end, Wording::Shown); }});
    // AllForwarded logs under INFO at NORMAL. SomeLeft logs under MQTT as a warning, and every
    // other outcome logs under MQTT as an error.
    if (result.outcome == ForwardResult::Outcome::AllForwarded)
        m_host.eventLog().Log(QStringLiteral("INFO"), sentence, NORMAL);
    else
        m_host.eventLog().Log(QStringLiteral("MQTT"), sentence,
                              result.outcome == ForwardResult::Outcome::SomeLeft ? WARNING : ERROR);
}

ForwardResult ForwardToBroker(Host &host, DataModule &dataModule, RunContext &run,
                              const MqttSettings &settings, const ForwardLimits &limits)
{
    // The reporter lives only for this call. The overload that takes a ForwardReport does the
    // forward and reports through it.
    ForwardReporter reporter(host);
    return ForwardToBroker(host, dataModule, run, reporter, settings, limits);
}
