#include "cloud/CloudSender.h"

#include "cloud/CloudUrl.h"
#include "cloud/ConnectionFailureStreak.h"
#include "cloud/HttpFetch.h"
#include "cloud/SecretMask.h"
#include "database/CloudStatusStore.h"
#include "database/DataModule.h"
#include "host/Host.h"
#include "log/EventLog.h"
#include "run/RunContext.h"
#include "run/Wait.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

namespace {

// Puts the buttons and views back however the walk ends.
class SendingState
{
public:
    explicit SendingState(Host &host)
        : m_host(host)
    {
        m_host.setUploadRunning(true);
        m_host.freezeViews(true);
    }
    ~SendingState()
    {
        m_host.freezeViews(false);
        m_host.setUploadRunning(false);
    }
    SendingState(const SendingState &) = delete;
    SendingState &operator=(const SendingState &) = delete;

private:
    Host &m_host;
};

// "HTTP 200", or "no HTTP status" when none arrived (the server was not reached).
QString statusText(int status)
{
    return status == 0 ? QStringLiteral("no HTTP status") : QStringLiteral("HTTP %1").arg(status);
}

// The server as a sentence may name it: host and port of the base URL, never
// its user-info, path or query (which carries the company's password).
QString serverOf(const QString &baseUrl)
{
    const QUrl url(WithScheme(baseUrl));
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QString host = url.host();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return host + QLatin1Char(':') + QString::number(url.port(tls ? 443 : 80));
}

void pumpPending()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

// One row of the view still to be sent, as it was read when the run began.
struct CloudSender::UnsentRow
{
    int position = 0; // 1-based, among all the view's rows
    qlonglong id = 0;
    CloudRecord record;
    int tries = 0; // cloud_trycount
};

CloudSender::CloudSender(Host &host, DataModule &dataModule, const CloudSettings &settings)
    : m_host(host)
    , m_settings(settings)
    , m_dataModule(dataModule)
{}

void CloudSender::sendAfterAsking(RunContext &run, const DataViewFilter &filter)
{
    send(run, filter, true);
}

void CloudSender::sendWithoutAsking(RunContext &run, const DataViewFilter &filter)
{
    send(run, filter, false);
}

bool CloudSender::readView(const DataViewFilter &filter, QList<UnsentRow> &unsent)
{
    m_viewStatement = BuildCloudSendSql(filter, m_dataModule);
    m_viewError = QSqlError();
    m_viewRecords = 0;
    // Read to the end and let go at once: a read left open on the view
    // connection would pin its snapshot for the whole run.
    QSqlQuery query(m_dataModule.viewDatabase());
    query.setForwardOnly(true);
    {
        const DataModule::InFlight inFlight(m_dataModule);
        m_viewOpened = query.exec(m_viewStatement);
    }
    if (m_viewOpened) {
        const QSqlRecord columns = query.record();
        const int id = columns.indexOf(QStringLiteral("id"));
        const int time = columns.indexOf(QStringLiteral("data_time"));
        const int pid = columns.indexOf(QStringLiteral("pid"));
        const int value = columns.indexOf(QStringLiteral("data"));
        const int status = columns.indexOf(QStringLiteral("status_cloud"));
        const int tries = columns.indexOf(QStringLiteral("cloud_trycount"));
        const int cloudKey = columns.indexOf(QStringLiteral("cloud_key"));
        while (query.next()) {
            ++m_viewRecords;
            // A null status reads as 0: never sent.
            if (query.value(status).toInt() != 0)
                continue;
            unsent.append({m_viewRecords, query.value(id).toLongLong(),
                           CloudRecord{query.value(pid), query.value(value), query.value(time),
                                       query.value(cloudKey).toString()},
                           query.value(tries).toInt()});
        }
        // A read that broke off would leave the run's rows and count short.
        m_viewOpened = !query.lastError().isValid();
    }
    if (!m_viewOpened) {
        m_viewError = query.lastError();
        m_viewRecords = 0;
        unsent.clear();
    }
    return m_viewOpened;
}

void CloudSender::send(RunContext &run, const DataViewFilter &filter, bool ask)
{
    m_dataModule.newCommand();
    // A statement that Cancel finds waiting for a server that does not
    // answer is abandoned, not waited out for querytimeout.
    const RunContext::StopHook abandonOnStop(run, [this] { m_dataModule.abandonStatementsOnStop(); });
    m_failedTries = 0;
    m_unsavedOutcomes = 0;
    m_end = CloudSendEnd();

    QList<UnsentRow> unsent;
    if (!readView(filter, unsent))
        return;
    const int count = m_viewRecords;
    if (count <= 0)
        return;

    if (ask && !AskYesNo(m_host, QStringLiteral("Records that not sended to cloud will send to cloud?")))
        return;

    if (m_settings.keepDefaults)
        m_settings.keepDefaults();
    const QString &baseUrl = m_settings.url;
    const QString &companyId = m_settings.company;
    const CloudFormat format = CloudFormatOf(m_settings.type);
    const QString &password = m_settings.password;
    const QString marker = SuccessMarker(format);
    // The password goes out only in the V2 format; only then can a reply echo it.
    const SecretMask replyMask(format == CloudFormat::V2 ? password : QString(),
                               {SuccessMarker(CloudFormat::V1), SuccessMarker(CloudFormat::V2)});

    SendingState sending(m_host);
    // One client for the whole walk: the records go over the connection the
    // server keeps open instead of a new connection and handshake each.
    HttpSession session;
    ConnectionFailureStreak notReached(ConnectionFailuresInARow);
    int successes = 0;
    int errors = 0;
    // Set when the run must end on its own account (the database is gone);
    // the run's stop request stays the user's.
    bool endRun = false;
    m_host.setProgressMaximum(count);

    auto next = unsent.cbegin();
    for (int position = 1; position <= count; ++position) {
        m_host.setProgressPosition(position);

        if (next != unsent.cend() && next->position == position) {
            const UnsentRow &row = *next++;
            const QString url = BuildCloudUrl(format, baseUrl, companyId, password, row.record);
            // The log shows where the record went, never the API password.
            m_host.eventLog().Log(
                QStringLiteral("Web >>>  "),
                BuildCloudUrl(format, baseUrl, companyId, password, row.record, PasswordIn::Log), SYSTEM);

            QString reply;
            int status = 0;
            session.fetch(url, reply, m_fetchLimits, &status);
            const bool serverNotReached = notReached.add(session.connectionFailure());
            if (serverNotReached)
                m_end = {CloudSendEnd::Code::ServerNotReached, notReached.failure(), serverOf(baseUrl),
                         notReached.length(), int(unsent.cend() - next)};

            // A server may echo the request back, encoded or decoded; its password stays out of the log too.
            const QString maskedReply = replyMask.apply(reply);
            m_host.eventLog().Log(QStringLiteral("HTTP status"), statusText(status), SYSTEM);
            m_host.eventLog().Log(QStringLiteral("Web <<<  "), maskedReply, SYSTEM);

            CloudOutcome outcome = CloudOutcome::Sent;
            if (reply.contains(marker, Qt::CaseSensitive)) {
                ++successes;
            } else {
                ++errors;
                m_failedTries = errors;
                // Counted as an error either way; the user must see why.
                m_host.eventLog().Log(QStringLiteral("Cloud"),
                                      QStringLiteral("No success marker \"") + marker +
                                          QStringLiteral("\" in the reply (") + statusText(status) +
                                          QStringLiteral("): \"") + SecretMask::excerpt(maskedReply) +
                                          QLatin1Char('"'),
                                      WARNING);
                // The try count as read when the run began, not as stored by this run.
                outcome = row.tries < 5 ? CloudOutcome::NotSent : CloudOutcome::GivenUp;
            }
            if (!StoreCloudOutcome(m_dataModule, row.id, outcome)) {
                ++m_unsavedOutcomes;
                // Sending on would deliver records whose outcome cannot be
                // kept, and send them again next time.
                if (m_dataModule.sessionLost())
                    endRun = true;
            }
            // Giving up on the server, the run ends here: no pause before nothing.
            if (!endRun && !serverNotReached)
                PauseWithEvents(run, run.durations().uploadPause);
        }

        const QString tally =
            QStringLiteral("Success: ") + QString::number(successes) + QStringLiteral("  Errors: ") +
            QString::number(errors);
        m_host.BarBilgi(QStringLiteral("Sending to cloud ") + QString::number(position) + QLatin1Char('/') +
                        QString::number(count) + QLatin1Char(' ') + tally);
        pumpPending();

        // The rows after this one keep their try counts; the caller says why.
        if (m_end.code == CloudSendEnd::Code::ServerNotReached)
            break;
        if (run.stopRequested() || endRun) {
            m_end.code = CloudSendEnd::Code::Stopped;
            // The last status text alone reads like a run that got that far
            // and went on; say that it ended there and what is left unsent.
            if (position < count) {
                const QString text = QStringLiteral("Sending to cloud stopped after ") +
                                     QString::number(position) + QStringLiteral(" of ") +
                                     QString::number(count) + QStringLiteral(" records. ") + tally;
                m_host.BarBilgi(text);
                m_host.eventLog().Log(QStringLiteral("INFO"), text, NORMAL);
            }
            break;
        }
    }
}
