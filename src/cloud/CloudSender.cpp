#include "cloud/CloudSender.h"

#include "cloud/CloudUrl.h"
#include "cloud/HttpFetch.h"
#include "cloud/SecretMask.h"
#include "database/Module.h"
#include "host/Host.h"
#include "log/EventLog.h"
#include "run/Durations.h"
#include "run/RunState.h"
#include "run/Wait.h"
#include "settings/SecretCipher.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QSqlQueryModel>
#include <QSqlRecord>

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

void pumpPending()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

CloudSender::CloudSender(Host &host, Tfm &fm)
    : m_host(host)
    , m_fm(fm)
{}

void CloudSender::btnStopCloudClick()
{
    Run.requestStop();
}

// The record count of the view as it stands now. The window stays live while
// rows are walked, so "Filter" may rebuild the view in the middle of a run;
// the walk then goes on in the rebuilt view, as a dataset cursor would.
int CloudSender::viewRecordCount(QSqlQueryModel &qData)
{
    while (qData.canFetchMore())
        qData.fetchMore();
    return qData.rowCount();
}

void CloudSender::btnCloudClick(QSqlQueryModel &qData)
{
    send(qData, true);
}

void CloudSender::sendWithoutAsking(QSqlQueryModel &qData)
{
    send(qData, false);
}

void CloudSender::send(QSqlQueryModel &qData, bool ask)
{
    Run.clearStopRequest();
    m_fm.newCommand();
    m_failedTries = 0;
    m_unsavedOutcomes = 0;

    if (viewRecordCount(qData) <= 0)
        return;

    if (ask && !AskYesNo(m_host, QStringLiteral("Records that not sended to cloud will send to cloud?")))
        return;

    const QString section = QStringLiteral("SETTINGS");
    const QString baseUrl = ReadIni(section, QStringLiteral("cxurl"), SenderDefaultUrl());
    const QString companyId = ReadIni(section, QStringLiteral("cxfirma"), QString());
    const CloudFormat format =
        CloudFormatOf(ReadIni(section, QStringLiteral("cxtype"), QStringLiteral("V1")));
    const QString password =
        DecryptSetting(ReadIni(section, QStringLiteral("cxsifre"), QString()), CloudPasswordKey());
    const QString marker = SuccessMarker(format);
    // The password goes out only in the V2 format; only then can a reply echo it.
    const SecretMask replyMask(format == CloudFormat::V2 ? password : QString(),
                               {SuccessMarker(CloudFormat::V1), SuccessMarker(CloudFormat::V2)});

    SendingState sending(m_host);
    int position = 0;
    int successes = 0;
    int errors = 0;
    m_host.setProgressMaximum(viewRecordCount(qData));

    for (int row = 0; row < viewRecordCount(qData); ++row) {
        ++position;
        m_host.setProgressPosition(position);

        const QSqlRecord rec = qData.record(row);
        if (rec.value(QStringLiteral("status_cloud")).toInt() == 0) {
            const CloudRecord record{rec.value(QStringLiteral("pid")), rec.value(QStringLiteral("data")),
                                     rec.value(QStringLiteral("data_time")),
                                     rec.value(QStringLiteral("cloud_key")).toString()};
            const QString url = BuildCloudUrl(format, baseUrl, companyId, password, record);
            // The log shows where the record went, never the API password.
            m_host.eventLog().Log(
                QStringLiteral("Web >>>  "),
                BuildCloudUrl(format, baseUrl, companyId, password, record, PasswordIn::Log), SYSTEM);

            QString reply;
            GetUrl(url, reply, m_fetchLimits);

            // A server may echo the request back, encoded or decoded; its password stays out of the log too.
            m_host.eventLog().Log(QStringLiteral("Web <<<  "), replyMask.apply(reply), SYSTEM);

            const QString id = QString::number(rec.value(QStringLiteral("id")).toLongLong());
            QString update;
            if (reply.contains(marker, Qt::CaseSensitive)) {
                ++successes;
                update = QStringLiteral(
                    "UPDATE data SET cloud_trycount=cloud_trycount+1, status_cloud=1 WHERE id=");
            } else {
                ++errors;
                m_failedTries = errors;
                // The try count as loaded into the view, not as stored by this run.
                if (rec.value(QStringLiteral("cloud_trycount")).toInt() < 5)
                    update = QStringLiteral("UPDATE data SET cloud_trycount=cloud_trycount+1 WHERE id=");
                else
                    update = QStringLiteral(
                        "UPDATE data SET cloud_trycount=cloud_trycount+1, status_cloud=2 WHERE id=");
            }
            if (!m_fm.SqlExec(update + id)) {
                ++m_unsavedOutcomes;
                // Sending on would deliver records whose outcome cannot be
                // kept, and send them again next time.
                if (m_fm.sessionLost())
                    Run.requestStop();
            }
            PauseWithEvents(Durations.uploadPause);
        }

        const QString tally =
            QStringLiteral("Success: ") + QString::number(successes) + QStringLiteral("  Errors: ") +
            QString::number(errors);
        m_host.BarBilgi(QStringLiteral("Sending to cloud ") + QString::number(position) + QLatin1Char('/') +
                        QString::number(viewRecordCount(qData)) + QLatin1Char(' ') + tally);
        pumpPending();

        if (Run.StopRequested()) {
            // The last status text alone reads like a run that got that far
            // and went on; say that it ended there and what is left unsent.
            const int count = viewRecordCount(qData);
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
