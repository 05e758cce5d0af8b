#pragma once

#include "cloud/HttpFetch.h"

class Host;
class Tfm;
class QSqlQueryModel;

// The Send to Cloud command and its Cancel.
//
// The rows walked are those of the data view as last built by its filters: the
// window hands over its qData model, the command-line tool a model it set up
// with the same statement (BuildDataViewSql). The model must carry the columns
// id, data_time, pid, data, status_cloud, cloud_trycount and cloud_key; the
// sender fetches all its rows first and never reloads it, so a grid on it keeps
// showing the statuses as they were loaded.
//
// Everything runs on the calling thread; events are pumped in the pause after
// each request and after each row's status text, which is where Cancel runs.
class CloudSender
{
public:
    CloudSender(Host &host, Tfm &fm);

    // The limits of each request; the product's unless set.
    const FetchLimits &fetchLimits() const { return m_fetchLimits; }
    void setFetchLimits(const FetchLimits &limits) { m_fetchLimits = limits; }

    // Asks for confirmation, then sends every row whose status_cloud is 0,
    // newest first, one GET each, and records the outcome in table data.
    void btnCloudClick(QSqlQueryModel &qData);

    // As btnCloudClick, without the question: for a run nobody watches (the
    // schedule, vr30-cli collect), where the settings already said yes.
    void sendWithoutAsking(QSqlQueryModel &qData);

    // How many records of the last run were sent without success (kept for a
    // later try or given up); 0 when nothing was sent or the run was declined.
    int failedTries() const { return m_failedTries; }
    // How many outcomes of the last run table data did not take: such a
    // record goes out again at the next run, so the run is not clean either.
    int unsavedOutcomes() const { return m_unsavedOutcomes; }

    // Cancel: only raises the shared stop flag; the run ends after the current
    // row and says so in the status text and the log, with the rows walked.
    static void btnStopCloudClick();

private:
    void send(QSqlQueryModel &qData, bool ask);
    static int viewRecordCount(QSqlQueryModel &qData);

    Host &m_host;
    Tfm &m_fm;
    FetchLimits m_fetchLimits;
    int m_failedTries = 0;
    int m_unsavedOutcomes = 0;
};
