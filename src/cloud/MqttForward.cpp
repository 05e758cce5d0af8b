#include "cloud/MqttForward.h"

#include "database/DataModule.h"
#include "database/ForwardMarkStore.h"
#include "host/Host.h"
#include "log/EventLog.h"
#include "run/RunContext.h"
#include "run/Wait.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>

#include <mosquitto.h>
#include <mqtt_protocol.h>

namespace {

void InitLibrary()
{
    static const int initialised = mosquitto_lib_init();
    static_cast<void>(initialised);
}

// The library's texts end in a full stop; ours add their own.
QString Reason(int rc)
{
    QString text = QString::fromUtf8(mosquitto_strerror(rc));
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString Count(qint64 n)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n);
}

qint64 NowMs()
{
    return SteadyNs() / 1000000;
}

// Where the settings' url points. The mark is kept under key(): scheme, host
// and port, lower case; never a user name or password that a url may carry.
struct BrokerAddress
{
    bool tls = false;
    QString host;
    int port = 0;
    ForwardOutcome::Code problem = ForwardOutcome::Code::None; // why the url names no broker
    QString shownUrl; // BadUrl: the url without its user name and password

    QString hostPort() const
    {
        const QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
        return h + QLatin1Char(':') + QString::number(port);
    }
    QString key() const
    {
        return (tls ? QStringLiteral("mqtts://") : QStringLiteral("mqtt://")) + hostPort().toLower();
    }
};

// The url as read, for a message, without the user name and password it may
// carry; QUrl cannot take apart a url it finds invalid, so this is done on the text.
QString UrlWithoutUserInfo(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid())
        return url.toString(QUrl::RemoveUserInfo);
    const int scheme = text.indexOf(QLatin1String("//"));
    const int start = scheme < 0 ? 0 : scheme + 2;
    int end = start;
    while (end < text.size() && !QStringLiteral("/?#").contains(text.at(end)))
        ++end;
    const int at = text.lastIndexOf(QLatin1Char('@'), end - 1);
    return at < start ? text : text.left(start) + text.mid(at + 1);
}

BrokerAddress ParseBrokerUrl(const QString &text)
{
    BrokerAddress address;
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (text.trimmed().isEmpty()) {
        address.problem = ForwardOutcome::Code::NoUrl;
        return address;
    }
    if (!url.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts")) ||
        url.host().isEmpty()) {
        // The url may carry a user name and password: never shown.
        address.problem = ForwardOutcome::Code::BadUrl;
        address.shownUrl = UrlWithoutUserInfo(text.trimmed());
        return address;
    }
    address.tls = scheme == QLatin1String("mqtts");
    address.host = url.host();
    address.port = url.port(address.tls ? 8883 : 1883);
    return address;
}

ForwardOutcome Outcome(ForwardOutcome::Code code, const QString &broker = QString(),
                       const QString &detail = QString())
{
    ForwardOutcome outcome;
    outcome.code = code;
    outcome.broker = broker;
    outcome.detail = detail;
    return outcome;
}

ForwardOutcome AddressProblem(const BrokerAddress &address)
{
    return Outcome(address.problem, QString(), address.shownUrl);
}

// One connection to the broker, driven from the calling thread: the socket's
// notifiers wake the event loop, and libmosquitto then reads and writes
// without blocking (mosquitto_loop with no time-out), so a wait costs no CPU
// and the window stays live.
class MqttSession
{
public:
    enum class State { Connecting, Connected, Refused, Failed, Lost };

    // The broker's answer to one message: reasonCode 0x80 and above is a refusal.
    struct Ack
    {
        int mid = 0;
        int reasonCode = 0;
    };

    // MQTT 5 first: its acknowledgement says whether the broker took the
    // message. A broker that knows only 3.1.1 refuses that CONNECT, and the
    // session falls back (v311Only from then on).
    MqttSession(const MqttSettings &settings, const BrokerAddress &address, int window, bool v311Only = false)
        : m_settings(settings)
        , m_address(address)
        , m_v5(!v311Only)
    {
        InitLibrary();
        // Unique per run: a broker drops the older of two clients of one id.
        const QByteArray id = "vr30-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        m_client = mosquitto_new(id.constData(), true, this);
        if (!m_client)
            return;
        mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION,
                             m_v5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
        // The forwarder keeps its own window; the library must not hold back within it.
        mosquitto_int_option(m_client, MOSQ_OPT_SEND_MAXIMUM, qBound(1, window, 65535));
        mosquitto_connect_callback_set(m_client, &MqttSession::onConnect);
        mosquitto_disconnect_callback_set(m_client, &MqttSession::onDisconnect);
        // The v5 form only: it carries the broker's reason code (0 over 3.1.1).
        mosquitto_publish_v5_callback_set(m_client, &MqttSession::onPublish);
        mosquitto_log_callback_set(m_client, &MqttSession::onLog);
    }

    ~MqttSession()
    {
        dropNotifiers();
        if (m_client) {
            if (m_state == State::Connected)
                mosquitto_disconnect(m_client);
            mosquitto_destroy(m_client);
        }
    }

    MqttSession(const MqttSession &) = delete;
    MqttSession &operator=(const MqttSession &) = delete;

    // Starts connecting; false (state Failed, problem() set) when it cannot even begin.
    bool start()
    {
        if (!m_client)
            return fail(State::Failed, Outcome(ForwardOutcome::Code::ClientNotCreated));
        if (m_address.tls) {
            const QByteArray caFile = m_settings.caFile.toLocal8Bit();
            const int rc =
                mosquitto_tls_set(m_client, caFile.isEmpty() ? nullptr : caFile.constData(),
                                  caFile.isEmpty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
            if (rc != MOSQ_ERR_SUCCESS)
                return fail(State::Failed,
                            m_settings.caFile.isEmpty()
                                ? Outcome(ForwardOutcome::Code::TlsNotSetUp, m_address.hostPort(), Reason(rc))
                                : Outcome(ForwardOutcome::Code::CaFileUnreadable, m_address.hostPort(),
                                          m_settings.caFile));
            // The server's name must match its certificate.
            mosquitto_tls_insecure_set(m_client, false);
            mosquitto_tls_opts_set(m_client, 1, nullptr, nullptr);
        }
        if (!m_settings.username.isEmpty())
            mosquitto_username_pw_set(
                m_client, m_settings.username.toUtf8().constData(),
                m_settings.password.isEmpty() ? nullptr : m_settings.password.toUtf8().constData());
        errno = 0;
        const int rc =
            mosquitto_connect_async(m_client, m_address.host.toUtf8().constData(), m_address.port, 30);
        if (rc != MOSQ_ERR_SUCCESS) {
            const int error = errno;
            return fail(State::Failed, connectProblem(rc, error));
        }
        m_state = State::Connecting;
        return true;
    }

    State state() const { return m_state; }
    ForwardOutcome problem() const { return m_problem; }
    // The session speaks MQTT 5: a refused message is told apart from a taken one.
    bool speaksV5() const { return m_v5; }
    // The broker turned down the MQTT 5 CONNECT for its protocol version.
    bool wantsV311() const { return m_wantsV311; }

    // Connects again over MQTT 3.1.1, after the broker refused MQTT 5.
    bool restartAsV311()
    {
        m_v5 = false;
        m_wantsV311 = false;
        m_problem = ForwardOutcome();
        dropNotifiers();
        mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        return start();
    }

    // Queues one QoS 1 message; the mid names its acknowledgement. A false
    // return is a message the broker will never take (problem() says why).
    bool publish(const QByteArray &topic, const QByteArray &payload, bool retain, int *mid)
    {
        const int rc = mosquitto_publish(m_client, mid, topic.constData(), payload.size(),
                                         payload.constData(), 1, retain);
        if (rc == MOSQ_ERR_SUCCESS)
            return true;
        if (rc == MOSQ_ERR_INVAL || rc == MOSQ_ERR_MALFORMED_UTF8 || rc == MOSQ_ERR_PAYLOAD_SIZE ||
            rc == MOSQ_ERR_OVERSIZE_PACKET) {
            m_problem = Outcome(ForwardOutcome::Code::TopicNotTaken, m_address.hostPort(), Reason(rc));
            m_problem.topic = QString::fromUtf8(topic);
            m_badMessage = true;
            return false;
        }
        loseConnection(rc, errno);
        return false;
    }
    bool badMessage() const { return m_badMessage; }

    // One pass of a wait: blocks in the event loop until an event (the
    // socket's among them) or timeoutMs, then lets the library read and write.
    void pass(int timeoutMs)
    {
        if (m_state == State::Connecting || m_state == State::Connected)
            watchSocket();
        PumpEventsOnce(qMax(0, timeoutMs));
        service();
    }

    // The broker's answers since the last call.
    QVector<Ack> takeAcks()
    {
        QVector<Ack> acks;
        acks.swap(m_acks);
        return acks;
    }

private:
    bool fail(State state, const ForwardOutcome &problem)
    {
        m_state = state;
        m_problem = problem;
        dropNotifiers();
        return false;
    }

    ForwardOutcome connectProblem(int rc, int error) const
    {
        const QString broker = m_address.hostPort();
        if (m_address.tls && (rc == MOSQ_ERR_TLS || !m_libraryError.isEmpty()))
            return Outcome(ForwardOutcome::Code::TlsFailed, broker,
                           m_libraryError.isEmpty() ? Reason(rc) : m_libraryError);
        if (rc == MOSQ_ERR_EAI)
            return Outcome(ForwardOutcome::Code::NameNotResolved, broker);
        const QString reason =
            rc == MOSQ_ERR_ERRNO && error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : Reason(rc);
        return Outcome(ForwardOutcome::Code::ConnectFailed, broker, reason);
    }

    void loseConnection(int rc, int error)
    {
        if (m_state == State::Connecting)
            fail(State::Failed, connectProblem(rc, error));
        else if (m_state == State::Connected)
            fail(State::Lost,
                 Outcome(ForwardOutcome::Code::ConnectionLost, m_address.hostPort(),
                         rc == MOSQ_ERR_ERRNO && error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                                                            : Reason(rc)));
    }

    void service()
    {
        if (m_state != State::Connecting && m_state != State::Connected)
            return;
        errno = 0;
        const int rc = mosquitto_loop(m_client, 0, 1);
        if (rc != MOSQ_ERR_SUCCESS)
            loseConnection(rc, errno);
    }

    void watchSocket()
    {
        const int socket = mosquitto_socket(m_client);
        if (socket != m_socket) {
            dropNotifiers();
            m_socket = socket;
            if (socket >= 0) {
                // They only wake the event loop; service() does the reading and writing.
                m_readNotifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
                m_writeNotifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
            }
        }
        if (m_writeNotifier)
            m_writeNotifier->setEnabled(mosquitto_want_write(m_client));
    }

    void dropNotifiers()
    {
        m_readNotifier.reset();
        m_writeNotifier.reset();
        m_socket = -1;
    }

    static void onConnect(mosquitto *, void *self, int rc)
    {
        auto *session = static_cast<MqttSession *>(self);
        if (rc == 0) {
            session->m_state = State::Connected;
            return;
        }
        if (session->m_v5 &&
            (rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || rc == CONNACK_REFUSED_PROTOCOL_VERSION))
            session->m_wantsV311 = true;
        const QString broker = session->m_address.hostPort();
        ForwardOutcome problem;
        const bool credentials =
            session->m_v5
                ? rc == MQTT_RC_BAD_USERNAME_OR_PASSWORD || rc == MQTT_RC_NOT_AUTHORIZED
                : rc == CONNACK_REFUSED_BAD_USERNAME_PASSWORD || rc == CONNACK_REFUSED_NOT_AUTHORIZED;
        if (credentials)
            problem =
                Outcome(session->m_settings.username.isEmpty() ? ForwardOutcome::Code::CredentialsNeeded
                                                               : ForwardOutcome::Code::CredentialsRefused,
                        broker);
        else
            problem = Outcome(ForwardOutcome::Code::ConnectionRefused, broker,
                              QString::fromUtf8(session->m_v5 ? mosquitto_reason_string(rc)
                                                              : mosquitto_connack_string(rc)));
        session->fail(State::Refused, problem);
    }

    static void onDisconnect(mosquitto *, void *self, int rc)
    {
        auto *session = static_cast<MqttSession *>(self);
        if (session->m_state == State::Connecting || session->m_state == State::Connected)
            session->loseConnection(rc == 0 ? MOSQ_ERR_CONN_LOST : rc, 0);
    }

    static void onPublish(mosquitto *, void *self, int mid, int reasonCode, const mosquitto_property *)
    {
        static_cast<MqttSession *>(self)->m_acks.append({mid, reasonCode});
    }

    static void onLog(mosquitto *, void *self, int level, const char *text)
    {
        auto *session = static_cast<MqttSession *>(self);
        // The first error says most: OpenSSL's reason for a failed handshake,
        // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed".
        if ((level & MOSQ_LOG_ERR) && session->m_libraryError.isEmpty()) {
            const QString line = QString::fromUtf8(text);
            session->m_libraryError = line.mid(line.lastIndexOf(QLatin1Char(':')) + 1).trimmed();
        }
    }

    const MqttSettings &m_settings;
    const BrokerAddress &m_address;
    mosquitto *m_client = nullptr;
    State m_state = State::Failed;
    ForwardOutcome m_problem;
    QString m_libraryError;
    bool m_badMessage = false;
    bool m_v5 = true;
    bool m_wantsV311 = false;
    int m_socket = -1;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QVector<Ack> m_acks;
};

// Connects and waits for the broker's answer; false with the reason when it refused or did not answer.
bool Connect(MqttSession &session, const BrokerAddress &address, int timeoutMs, const RunContext *run,
             ForwardOutcome *problem)
{
    if (!session.start()) {
        *problem = session.problem();
        return false;
    }
    const qint64 deadline = NowMs() + timeoutMs;
    for (;;) {
        if (session.state() != MqttSession::State::Connecting) {
            if (!session.wantsV311())
                break;
            if (!session.restartAsV311()) {
                *problem = session.problem();
                return false;
            }
        }
        const qint64 left = deadline - NowMs();
        if (left <= 0) {
            *problem = Outcome(ForwardOutcome::Code::NoAnswer, address.hostPort());
            problem->seconds = timeoutMs / 1000.0;
            return false;
        }
        if (run && run->stopRequested()) {
            *problem = ForwardOutcome();
            return false;
        }
        session.pass(int(qMin<qint64>(left, 1000)));
    }
    if (session.state() != MqttSession::State::Connected) {
        *problem = session.problem();
        return false;
    }
    return true;
}

} // namespace

// A substituted text is exactly one topic level, whatever it holds: a "/"
// would add levels (a subscriber to vr30/+/+ would get none of a tag named
// "Flow/m3h"), "+" and "#" would read as wildcards to some brokers, and
// control characters and Unicode non-characters are refused by the library
// (the whole forward would stop at that record). Each becomes "_"; so does an
// empty text, since an empty level is easily missed and a topic of "{tag}"
// alone must not become empty.
QString ForwardTopicLevel(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("_");
    QString part;
    part.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t u = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
            if ((u & 0xfffe) == 0xfffe)
                part += QLatin1Char('_');
            else
                part += QStringView(text).mid(i - 1, 2);
            continue;
        }
        const ushort u = c.unicode();
        const bool bad = u == '/' || u == '+' || u == '#' || u < 0x20 || (u >= 0x7f && u <= 0x9f) ||
                         (u >= 0xfdd0 && u <= 0xfdef) || u >= 0xfffe || c.isSurrogate();
        part += bad ? QLatin1Char('_') : c;
    }
    return part;
}

QByteArray ForwardTopic(const QString &pattern, const ForwardRecord &r)
{
    // One pass over the pattern: a name that holds "{tag}" stays as it is.
    QString topic;
    int from = 0;
    for (;;) {
        const int open = pattern.indexOf(QLatin1Char('{'), from);
        const int close = open < 0 ? -1 : pattern.indexOf(QLatin1Char('}'), open);
        if (close < 0) {
            topic += QStringView(pattern).mid(from);
            break;
        }
        const QStringView name = QStringView(pattern).mid(open + 1, close - open - 1);
        topic += QStringView(pattern).mid(from, open - from);
        if (name == QLatin1String("serial"))
            topic += ForwardTopicLevel(r.serial);
        else if (name == QLatin1String("device"))
            topic += ForwardTopicLevel(r.device);
        else if (name == QLatin1String("pid"))
            topic += QString::number(r.pid);
        else if (name == QLatin1String("tag"))
            topic += ForwardTopicLevel(r.tag);
        else {
            // Not a name: the brace is text, and what follows it is read again.
            topic += QLatin1Char('{');
            from = open + 1;
            continue;
        }
        from = close + 1;
    }
    return topic.toUtf8();
}

namespace {

void AppendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

// {"serial","device","pid","tag","time","value","id"}; the value with the
// fewest digits that read back as the stored double.
QByteArray Payload(const ForwardRecord &r)
{
    QByteArray out;
    out.reserve(160);
    out += "{\"serial\":";
    AppendJsonString(out, r.serial);
    out += ",\"device\":";
    AppendJsonString(out, r.device);
    out += ",\"pid\":";
    out += QByteArray::number(r.pid);
    out += ",\"tag\":";
    AppendJsonString(out, r.tag);
    out += ",\"time\":";
    AppendJsonString(out, r.timeText);
    out += ",\"value\":";
    if (r.valueNull || !std::isfinite(r.value))
        out += "null";
    else
        out += QString::number(r.value, 'g', QLocale::FloatingPointShortest).toLatin1();
    out += ",\"id\":";
    out += QByteArray::number(r.id);
    out += '}';
    return out;
}

// One forward run: the records past the broker's mark go out in id order with
// at most limits.window of them unacknowledged; the acknowledged prefix moves
// the mark, which is committed every window's worth of acknowledgements (and
// every two seconds, and at the end). So a crash or a lost broker sends again
// at most the messages in flight plus those acknowledged since the last
// commit: fewer than twice the window.
class Forwarder
{
public:
    Forwarder(Host &host, DataModule &dataModule, RunContext &run, ForwardReport &report,
              const MqttSettings &settings, const ForwardLimits &limits)
        : m_host(host)
        , m_run(run)
        , m_report(report)
        , m_settings(settings)
        , m_limits(limits)
        , m_address(ParseBrokerUrl(settings.url))
        , m_store(dataModule)
        , m_window(qMax(1, limits.window))
    {}

    ForwardResult run();

private:
    enum class SessionEnd { Done, Stopped, ConnectFailed, Lost, DatabaseFailed, BadMessage, Refused };

    struct Pending
    {
        ForwardRecord record;
        QByteArray topic;
        QByteArray payload;
        bool published = false;
        bool acked = false;
    };

    SessionEnd runSession(ForwardOutcome *problem);
    bool fill();
    bool takeAcks(MqttSession &session);
    bool commitIfDue(bool force);
    void showProgress(bool force);
    ForwardResult finish(ForwardResult::Outcome outcome, const ForwardOutcome &end);
    ForwardOutcome databaseProblem(ForwardOutcome::Code code) const;
    ForwardOutcome tallied(ForwardOutcome outcome) const;
    ForwardOutcome stopped() const
    {
        return tallied(Outcome(ForwardOutcome::Code::Stopped, m_address.hostPort()));
    }

    Host &m_host;
    RunContext &m_run;
    ForwardReport &m_report;
    const MqttSettings &m_settings;
    const ForwardLimits &m_limits;
    const BrokerAddress m_address;
    ForwardMarkStore m_store;
    const int m_window;

    ForwardMark m_mark;
    QVector<ForwardGap> m_gapsAtStart;
    qint64 m_gapCursor = 0;
    bool m_gapsDone = false;
    qint64 m_newCursor = 0;
    bool m_newDone = false;

    // Fetched records in id order: acknowledged ones leave from the front.
    std::deque<Pending> m_queue;
    qint64 m_frontSeq = 0;         // sequence number of m_queue.front()
    QHash<int, qint64> m_inFlight; // mid -> sequence number
    size_t m_nextToPublish = 0;    // index into m_queue

    qint64 m_total = 0;
    qint64 m_forwarded = 0;
    qint64 m_ackedSinceCommit = 0;
    qint64 m_lastCommitMs = 0;
    qint64 m_lastStatus = -1;
    qint64 m_publishedThisRun = 0;
    qint64 m_rateStartMs = 0;
    ForwardOutcome m_databaseProblem;
    // The broker spoke only MQTT 3.1.1: later connections of the run ask for nothing else.
    bool m_v311Only = false;
    // The first record the broker refused (sequence number; -1: none) and why.
    qint64 m_refusedSeq = -1;
    ForwardOutcome m_refusal;
};

ForwardOutcome Forwarder::databaseProblem(ForwardOutcome::Code code) const
{
    return Outcome(code, m_address.hostPort(), m_store.lastError());
}

// A failure after a part went says what the run did behind its reason.
ForwardOutcome Forwarder::tallied(ForwardOutcome outcome) const
{
    outcome.withTally = true;
    outcome.forwarded = m_forwarded;
    outcome.left = qMax<qint64>(0, m_total - m_forwarded);
    return outcome;
}

bool Forwarder::fill()
{
    while (m_queue.size() - m_nextToPublish < size_t(m_window) && !(m_gapsDone && m_newDone)) {
        QVector<ForwardRecord> rows;
        if (!m_gapsDone) {
            if (!m_store.readGaps(m_gapsAtStart, m_gapCursor, ForwardMarkStore::PageSize, &rows))
                return false;
            m_gapsDone = rows.size() < ForwardMarkStore::PageSize;
            if (!rows.isEmpty())
                m_gapCursor = rows.last().id;
        } else {
            if (!m_store.readAfter(m_newCursor, ForwardMarkStore::PageSize, &rows))
                return false;
            // A short page is the end of what was stored when it was read:
            // records stored from then on wait for the next run.
            m_newDone = rows.size() < ForwardMarkStore::PageSize;
            if (!rows.isEmpty())
                m_newCursor = rows.last().id;
        }
        for (const ForwardRecord &r : rows)
            m_queue.push_back({r, ForwardTopic(m_settings.topic, r), Payload(r), false, false});
    }
    return true;
}

bool Forwarder::takeAcks(MqttSession &session)
{
    const QVector<MqttSession::Ack> acks = session.takeAcks();
    for (const MqttSession::Ack &ack : acks) {
        const auto it = m_inFlight.find(ack.mid);
        if (it == m_inFlight.end())
            continue;
        const qint64 seq = it.value();
        m_inFlight.erase(it);
        Pending &p = m_queue[size_t(seq - m_frontSeq)];
        if (ack.reasonCode < 0x80) {
            p.acked = true;
            continue;
        }
        // Refused: the mark stops before it, so it is the first the next run sends.
        if (m_refusedSeq < 0 || seq < m_refusedSeq) {
            m_refusedSeq = seq;
            QString reason = QString::fromUtf8(mosquitto_reason_string(ack.reasonCode));
            if (!reason.isEmpty())
                reason[0] = reason[0].toLower();
            m_refusal = Outcome(ForwardOutcome::Code::RecordRefused, m_address.hostPort(), reason);
            m_refusal.topic = QString::fromUtf8(p.topic);
            m_refusal.reasonCode = ack.reasonCode;
        }
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    while (!m_queue.empty() && m_queue.front().acked) {
        const ForwardRecord &r = m_queue.front().record;
        if (r.fromGap)
            m_mark.fillGap(r.id);
        else
            m_mark.passRecord(r.id, now);
        m_queue.pop_front();
        ++m_frontSeq;
        if (m_nextToPublish > 0)
            --m_nextToPublish;
        ++m_forwarded;
        ++m_ackedSinceCommit;
    }
    return !acks.isEmpty();
}

bool Forwarder::commitIfDue(bool force)
{
    if (m_ackedSinceCommit == 0 && !force)
        return true;
    if (!force && m_ackedSinceCommit < m_window && NowMs() - m_lastCommitMs < 2000)
        return true;
    if (!m_store.save(m_address.key(), m_mark)) {
        // A download of another run may be writing the file right now: the
        // mark goes in at the next commit; only the last one must succeed.
        if (!force && m_store.lastSaveBusy()) {
            m_lastCommitMs = NowMs();
            return true;
        }
        m_databaseProblem = databaseProblem(ForwardOutcome::Code::MarkNotStored);
        return false;
    }
    m_ackedSinceCommit = 0;
    m_lastCommitMs = NowMs();
    return true;
}

void Forwarder::showProgress(bool force)
{
    const int maximum = int(qMin<qint64>(m_total, INT_MAX));
    const int position = int(qMin<qint64>(m_forwarded, maximum));
    m_host.setProgressPosition(position);
    // A forced line says where the run stands only when that is news: a run
    // with nothing waiting, or one that ends where the last line left it,
    // repeats no "0 of 0".
    const bool news = m_total > 0 && m_forwarded != m_lastStatus;
    if ((force && news) || m_forwarded - m_lastStatus >= 500) {
        m_lastStatus = m_forwarded;
        m_report.progress(m_forwarded, m_total);
    }
}

Forwarder::SessionEnd Forwarder::runSession(ForwardOutcome *problem)
{
    MqttSession session(m_settings, m_address, m_window, m_v311Only);
    if (!Connect(session, m_address, m_limits.connectTimeoutMs, &m_run, problem))
        return m_run.stopRequested() ? SessionEnd::Stopped : SessionEnd::ConnectFailed;
    if (!session.speaksV5() && !m_v311Only) {
        m_v311Only = true;
        m_host.eventLog().Log(
            QStringLiteral("MQTT"),
            QStringLiteral("MQTT broker %1 speaks MQTT 3.1.1 only: a message it refuses (its "
                           "access list, say) is acknowledged like one it takes, and counts "
                           "as forwarded.")
                .arg(m_address.hostPort()),
            NORMAL);
    }

    // What was in flight on a connection before this one goes out again.
    for (Pending &p : m_queue)
        p.published = p.acked;
    m_inFlight.clear();
    m_nextToPublish = 0;

    bool stopping = false;
    qint64 stopDeadline = 0;
    qint64 lastAckMs = NowMs();
    for (;;) {
        const qint64 now = NowMs();
        if (m_run.stopRequested() && !stopping) {
            // Wait a little for what is in flight, so the mark covers it.
            stopping = true;
            stopDeadline = now + qMin(m_limits.ackTimeoutMs, 5000);
        }
        if (takeAcks(session))
            lastAckMs = now;
        if (!commitIfDue(false)) {
            *problem = m_databaseProblem;
            return SessionEnd::DatabaseFailed;
        }
        showProgress(false);
        if (!stopping && !fill()) {
            *problem = databaseProblem(ForwardOutcome::Code::NotRead);
            return SessionEnd::DatabaseFailed;
        }
        if (m_queue.empty() && m_gapsDone && m_newDone)
            return SessionEnd::Done;
        if (stopping && (m_inFlight.isEmpty() || now >= stopDeadline))
            return SessionEnd::Stopped;
        if (m_refusedSeq >= 0) {
            // The records before the refused one may still be acknowledged:
            // their answers are awaited (the broker answers in order), nothing more is sent.
            const bool earlierInFlight = std::any_of(m_inFlight.cbegin(), m_inFlight.cend(),
                                                     [this](qint64 seq) { return seq < m_refusedSeq; });
            if (!earlierInFlight || session.state() != MqttSession::State::Connected) {
                *problem = m_refusal;
                return SessionEnd::Refused;
            }
        }
        if (session.state() != MqttSession::State::Connected) {
            *problem = session.problem();
            return SessionEnd::Lost;
        }

        qint64 wakeMs = now + 1000;
        while (!stopping && m_refusedSeq < 0 && m_inFlight.size() < m_window &&
               m_nextToPublish < m_queue.size()) {
            Pending &p = m_queue[m_nextToPublish];
            if (p.published) {
                ++m_nextToPublish;
                continue;
            }
            if (m_settings.rate > 0) {
                const qint64 due = m_rateStartMs + m_publishedThisRun * 1000 / m_settings.rate;
                if (due > NowMs()) {
                    wakeMs = qMin(wakeMs, due);
                    break;
                }
            }
            int mid = 0;
            if (!session.publish(p.topic, p.payload, m_settings.retain, &mid)) {
                *problem = session.problem();
                return session.badMessage() ? SessionEnd::BadMessage : SessionEnd::Lost;
            }
            if (m_inFlight.isEmpty())
                lastAckMs = NowMs();
            p.published = true;
            m_inFlight.insert(mid, m_frontSeq + qint64(m_nextToPublish));
            ++m_nextToPublish;
            ++m_publishedThisRun;
        }
        if (!m_inFlight.isEmpty()) {
            const qint64 ackDeadline = lastAckMs + m_limits.ackTimeoutMs;
            if (NowMs() >= ackDeadline) {
                *problem = Outcome(ForwardOutcome::Code::NoAcknowledgement, m_address.hostPort());
                problem->seconds = m_limits.ackTimeoutMs / 1000.0;
                return SessionEnd::Lost;
            }
            wakeMs = qMin(wakeMs, ackDeadline);
        }
        if (stopping)
            wakeMs = qMin(wakeMs, stopDeadline);
        session.pass(int(qMax<qint64>(0, wakeMs - NowMs())));
    }
}

ForwardResult Forwarder::finish(ForwardResult::Outcome outcome, const ForwardOutcome &end)
{
    m_store.release();
    ForwardResult result;
    result.outcome = outcome;
    result.forwarded = m_forwarded;
    result.end = end;
    const qint64 left = m_store.countWaiting(m_mark);
    result.left = left < 0 ? qMax<qint64>(0, m_total - m_forwarded) : left;
    showProgress(true);
    m_report.ended(result);
    return result;
}

ForwardResult Forwarder::run()
{
    if (m_address.problem != ForwardOutcome::Code::None)
        return finish(ForwardResult::Outcome::Failed, AddressProblem(m_address));
    bool busy = false;
    bool locked = m_store.lockBroker(m_address.key(), &busy);
    if (!locked && busy && m_limits.lockWaitMs > 0) {
        m_host.eventLog().Log(
            QStringLiteral("MQTT"),
            QStringLiteral("Another collector is forwarding to MQTT broker %1 from this database "
                           "now; waiting up to %2 s.")
                .arg(m_address.hostPort())
                .arg(m_limits.lockWaitMs / 1000.0),
            NORMAL);
        const WaitClock clock;
        while (!locked && busy && !m_run.stopRequested() && clock.elapsed() < quint32(m_limits.lockWaitMs)) {
            PauseWithEvents(m_run, 200);
            locked = m_store.lockBroker(m_address.key(), &busy);
        }
    }
    if (!locked)
        return finish(ForwardResult::Outcome::Failed,
                      busy ? Outcome(ForwardOutcome::Code::BrokerBusy, m_address.hostPort())
                           : databaseProblem(ForwardOutcome::Code::LockNotAsked));
    if (!m_store.prepare() || !m_store.load(m_address.key(), &m_mark))
        return finish(ForwardResult::Outcome::Failed, databaseProblem(ForwardOutcome::Code::MarkNotRead));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 givenUp = m_mark.dropOldGaps(now);
    if (givenUp > 0)
        m_host.eventLog().Log(
            QStringLiteral("MQTT"),
            QStringLiteral("%1 record ids that had no record for over an hour are no longer "
                           "looked for.")
                .arg(Count(givenUp)),
            NORMAL);
    m_total = m_store.countWaiting(m_mark);
    if (m_total < 0)
        return finish(ForwardResult::Outcome::Failed, databaseProblem(ForwardOutcome::Code::NotCounted));
    m_gapsAtStart = m_mark.gaps;
    m_gapsDone = m_gapsAtStart.isEmpty();
    m_newCursor = m_mark.lastId;
    m_host.setProgressMaximum(int(qMin<qint64>(m_total, INT_MAX)));
    showProgress(true);
    m_lastCommitMs = NowMs();
    m_rateStartMs = NowMs();
    if (m_total == 0) {
        if (givenUp > 0 && !commitIfDue(true))
            return finish(ForwardResult::Outcome::Failed, m_databaseProblem);
        return finish(ForwardResult::Outcome::AllForwarded,
                      Outcome(ForwardOutcome::Code::NothingWaits, m_address.hostPort()));
    }

    // A broker lost mid-run is tried again a few times, a little later each time.
    int attempt = 0;
    bool everConnected = false;
    for (;;) {
        ForwardOutcome problem;
        const qint64 forwardedBefore = m_forwarded;
        const SessionEnd end = runSession(&problem);
        const bool committed = commitIfDue(true);
        if (!committed && end != SessionEnd::DatabaseFailed)
            return finish(ForwardResult::Outcome::Failed, m_databaseProblem);
        if (end == SessionEnd::ConnectFailed && !everConnected)
            return finish(ForwardResult::Outcome::Failed, problem);
        if (end != SessionEnd::ConnectFailed)
            everConnected = true;
        switch (end) {
        case SessionEnd::Done: {
            ForwardOutcome done = Outcome(ForwardOutcome::Code::Forwarded, m_address.hostPort());
            done.forwarded = m_forwarded;
            return finish(ForwardResult::Outcome::AllForwarded, done);
        }
        case SessionEnd::Stopped:
            return finish(ForwardResult::Outcome::SomeLeft, stopped());
        case SessionEnd::DatabaseFailed:
        case SessionEnd::BadMessage:
            return finish(ForwardResult::Outcome::Failed, problem);
        case SessionEnd::Refused:
            return finish(ForwardResult::Outcome::Failed, tallied(problem));
        case SessionEnd::ConnectFailed:
        case SessionEnd::Lost:
            break;
        }
        // Progress on this connection earns the retries back.
        if (m_forwarded > forwardedBefore)
            attempt = 0;
        if (attempt >= m_limits.reconnectAttempts)
            return finish(m_forwarded > 0 ? ForwardResult::Outcome::SomeLeft : ForwardResult::Outcome::Failed,
                          tallied(problem));
        const int pauseMs = qMax(0, m_limits.reconnectPauseMs) << qMin(attempt, 10);
        m_report.reconnecting(problem, pauseMs);
        PauseWithEvents(m_run, pauseMs);
        ++attempt;
        if (m_run.stopRequested())
            return finish(ForwardResult::Outcome::SomeLeft, stopped());
    }
}

} // namespace

ForwardResult ForwardToBroker(Host &host, DataModule &dataModule, RunContext &run, ForwardReport &report,
                              const MqttSettings &settings, const ForwardLimits &limits)
{
    dataModule.newCommand();
    // A statement that the stop finds waiting for a server that does not
    // answer is abandoned, not waited out for querytimeout.
    const RunContext::StopHook abandonOnStop(run, [&dataModule] { dataModule.abandonStatementsOnStop(); });
    Forwarder forwarder(host, dataModule, run, report, settings, limits);
    return forwarder.run();
}

ForwardOutcome TestBrokerConnection(const MqttSettings &settings, int timeoutMs)
{
    const BrokerAddress address = ParseBrokerUrl(settings.url);
    if (address.problem != ForwardOutcome::Code::None)
        return AddressProblem(address);
    MqttSession session(settings, address, 1);
    ForwardOutcome problem;
    if (!Connect(session, address, timeoutMs, nullptr, &problem))
        return problem;
    return ForwardOutcome();
}

qint64 RecordsWaitingForBroker(DataModule &dataModule, const MqttSettings &settings, int deviceId)
{
    const BrokerAddress address = ParseBrokerUrl(settings.url);
    if (address.problem != ForwardOutcome::Code::None)
        return -1;
    ForwardMarkStore store(dataModule);
    ForwardMark mark;
    if (!store.load(address.key(), &mark))
        return -1;
    return store.countWaiting(mark, qMax(0, deviceId));
}
