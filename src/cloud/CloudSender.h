#pragma once

#include "cloud/CloudSendEnd.h"
#include "cloud/HttpFetch.h"
#include "database/DataView.h"
#include "settings/RunSettings.h"

#include <QSqlError>
#include <QString>

class Host;
class RunContext;
class DataModule;

// The Send to Cloud command and its Cancel.
//
// The rows walked are those the data view's filters select (the window's as
// it last built the view, the command line's, or one device's unsent
// records), highest id first, and under a record count the highest ids
// (BuildCloudSendSql): the order and choice the cloud service has always
// received, whatever order the grid shows. They are read
// whole on the data module's view connection as the run begins, so neither a
// Filter pressed during the run nor a record stored meanwhile changes what the
// run walks; the statuses are written on the main connection.
//
// The requests of one run share one HTTP session (HttpSession), which ends
// with the run: a server that keeps the connection open gets every record on
// it, with the same request bytes and the same pause after each.
//
// Everything runs on the calling thread; events are pumped in the pause after
// each request and after each row's status text, which is where Cancel runs:
// it requests a stop on the run's context, and the run ends after the current
// row and says so in the status text and the log, with the rows walked.
//
// A server that is not there ends the run too: once ConnectionFailuresInARow
// records in a row failed to reach it the same way, the rows after them are
// not tried and keep their try counts (end() says so; the caller words it).
class CloudSender
{
public:
    // Records in a row that must fail to reach the server the same way
    // (refused, unreachable, unknown host, TLS) before the run gives up on it.
    static constexpr int ConnectionFailuresInARow = 3;

    // `settings`: the service's address and credentials as the command read
    // them at its start (ReadCloudSettings).
    CloudSender(Host &host, DataModule &dataModule, const CloudSettings &settings);

    // The limits of each request; the product's unless set.
    const FetchLimits &fetchLimits() const { return m_fetchLimits; }
    void setFetchLimits(const FetchLimits &limits) { m_fetchLimits = limits; }

    // Asks for confirmation, then sends every row whose status_cloud is 0,
    // highest id first, one GET each, and records the outcome in table data.
    void sendAfterAsking(RunContext &run, const DataViewFilter &filter);

    // As sendAfterAsking, without the question: for a run nobody watches (the
    // schedule, vr30-cli collect), where the settings already said yes.
    void sendWithoutAsking(RunContext &run, const DataViewFilter &filter);

    // Whether the last run could select its rows; when not, the statement it
    // ran and the database's error.
    bool viewOpened() const { return m_viewOpened; }
    const QString &viewStatement() const { return m_viewStatement; }
    const QSqlError &viewError() const { return m_viewError; }
    // How many rows the last run's view held, sent or not.
    int viewRecords() const { return m_viewRecords; }
    // How many records of the last run were sent without success (kept for a
    // later try or given up); 0 when nothing was sent or the run was declined.
    int failedTries() const { return m_failedTries; }
    // How many outcomes of the last run table data did not take: such a
    // record goes out again at the next run, so the run is not clean either.
    int unsavedOutcomes() const { return m_unsavedOutcomes; }
    // How the last run ended.
    const CloudSendEnd &end() const { return m_end; }

private:
    struct UnsentRow;
    void send(RunContext &run, const DataViewFilter &filter, bool ask);
    // Reads the view's rows: how many there are, and those still unsent.
    bool readView(const DataViewFilter &filter, QList<UnsentRow> &unsent);

    Host &m_host;
    CloudSettings m_settings;
    DataModule &m_dataModule;
    FetchLimits m_fetchLimits;
    bool m_viewOpened = false;
    QString m_viewStatement;
    QSqlError m_viewError;
    int m_viewRecords = 0;
    int m_failedTries = 0;
    int m_unsavedOutcomes = 0;
    CloudSendEnd m_end;
};
