#pragma once

#include "settings/MqttSettings.h"

#include <QString>

class Host;
class RunContext;
class DataModule;
struct ForwardRecord;

// Limits of a forward run; defaults are the product's. Tests shorten the time-outs.
struct ForwardLimits
{
    int window = 500; // QoS 1 messages in flight (published, PUBACK not yet in)
    int connectTimeoutMs = 10000;
    int ackTimeoutMs = 30000;    // no acknowledgement for this long: the broker is taken as gone
    int reconnectAttempts = 3;   // a broker lost mid-run is connected again this many times in a row
    int reconnectPauseMs = 1000; // before the first of them; doubled before each next one
    // Another forward to the same broker from the same database (its own
    // lock, not the configuration folder's): waited for this long, then refused.
    int lockWaitMs = 0;
};

// What a forward, or a connection test, came to: a code and the parts its
// sentence names. The sentences are made by whoever shows them
// (report/ForwardTexts.h), so the window can say them in its language and the
// log and the terminal keep the English ones.
struct ForwardOutcome
{
    enum class Code {
        None,               // the connection test: the broker accepted
        Forwarded,          // broker, forwarded
        NothingWaits,       // broker
        Stopped,            // broker, forwarded, left
        NoUrl,              //
        BadUrl,             // detail: the url without user name and password
        ClientNotCreated,   //
        TlsNotSetUp,        // broker, detail: the library's reason
        CaFileUnreadable,   // broker, detail: the CA file
        ConnectFailed,      // broker, detail: the system's or the library's reason
        TlsFailed,          // broker, detail
        NameNotResolved,    // broker
        ConnectionLost,     // broker, detail
        NoAnswer,           // broker, seconds
        CredentialsNeeded,  // broker
        CredentialsRefused, // broker
        ConnectionRefused,  // broker, detail: the broker's reason
        TopicNotTaken,      // broker, topic, detail
        RecordRefused,      // broker, topic, detail, reasonCode
        NoAcknowledgement,  // broker, seconds
        BrokerBusy,         // broker: another collector forwards to it from this database
        LockNotAsked,       // broker, detail: the database's error
        MarkNotRead,        // broker, detail
        MarkNotStored,      // broker, detail
        NotCounted,         // broker, detail
        NotRead,            // broker, detail
    };
    Code code = Code::None;
    QString broker; // "host:port"
    QString topic;
    QString detail;
    double seconds = 0;
    int reasonCode = 0;
    // Forwarded, Stopped, and a failure that came after a part went (withTally):
    // records acknowledged in this run and records the run left.
    qint64 forwarded = 0;
    qint64 left = 0;
    bool withTally = false;
};

struct ForwardResult
{
    enum class Outcome { AllForwarded, SomeLeft, Failed };
    Outcome outcome = Outcome::Failed;
    qint64 forwarded = 0; // records the broker acknowledged in this run
    qint64 left = 0;      // records still waiting when the run ended (another collector's included)
    ForwardOutcome end;   // the summary, or why it failed / stopped
};

// What a forward tells while it runs and when it ends; the caller words it.
class ForwardReport
{
public:
    virtual ~ForwardReport() = default;
    // Every 500 records, and once more at the end when that is news.
    virtual void progress(qint64 forwarded, qint64 total) = 0;
    // A broker lost mid-run is connected again after pauseMs.
    virtual void reconnecting(const ForwardOutcome &why, int pauseMs) = 0;
    virtual void ended(const ForwardResult &result) = 0;
};

// Publishes, QoS 1, every stored record past this broker's mark, oldest first, as JSON, and
// advances the mark (in the database) only over records the broker acknowledged and, over
// MQTT 5, took (an acknowledgement's reason code below 0x80); a broker of MQTT 3.1.1 only
// cannot say that it dropped a message. One run per broker and database at a time (its own
// lock, not the configuration folder's). Reports progress and its end through `report`,
// the progress bar and its log notes through the host; pumps events; honours run.stopRequested().
// AllForwarded: nothing left; SomeLeft: stopped or broker went away after some progress;
// Failed: could not connect / connection or a record refused / another run holds the
// broker's lock / database failure.
ForwardResult ForwardToBroker(Host &host, DataModule &dataModule, RunContext &run, ForwardReport &report,
                              const MqttSettings &settings, const ForwardLimits &limits = ForwardLimits());

// "Test connection": connects (TLS/credentials as set), waits for CONNACK, disconnects.
// Code None when the broker accepted; otherwise why not. Blocks at most timeoutMs,
// pumping events.
ForwardOutcome TestBrokerConnection(const MqttSettings &settings, int timeoutMs = 10000);

// Records stored but not yet acknowledged by the broker of `settings` (its mark), per device:
// for the health file. -1 when the database could not tell.
qint64 RecordsWaitingForBroker(DataModule &dataModule, const MqttSettings &settings, int deviceId);

// The topic of one record: the pattern with {serial}, {device}, {pid} and {tag}
// filled in, each name as exactly one topic level (ForwardTopicLevel).
QByteArray ForwardTopic(const QString &pattern, const ForwardRecord &record);
// A name as one topic level: "/", "+", "#", control characters and Unicode
// non-characters become "_"; an empty name is "_".
QString ForwardTopicLevel(const QString &text);
