#pragma once

#include "cloud/MqttForward.h"
#include "run/Durations.h"

#include <QString>
#include <QStringList>

#include <functional>

#include <memory>

class DataModule;
class SerialLink;
class Download;
struct CloudSettings;
struct LoggerList;
class DownloadSchedule;
class FolderLock;
class RunHost;
class RunContext;
struct DataViewFilter;

// The window's long commands and the serial link they share: the download
// (Start/Stop), the upload (Send to Cloud/Cancel) and the scheduled runs.
// Keeps the window free of protocol code. One command at a time, and each
// holds the configuration folder's lock for its run, so vr30-cli never uses
// the port and the database at the same time.
class LongCommands
{
public:
    // `host` is the window's run host: a scheduled run makes it unattended.
    LongCommands(RunHost &host, DataModule &dataModule);
    ~LongCommands();

    // Start: the one logger of the settings, or every logger of the list.
    void startDownload();
    // The Device tab's "download this logger": logger `number` of the list
    // (1 with an empty list: the settings' own logger; 0: every logger, as Start).
    void downloadLogger(int number);
    // Runs after each download of the list, for the views that show the
    // loggers' outcomes.
    void setListRunEnded(std::function<void()> ended) { m_listRunEnded = std::move(ended); }
    // Send to Cloud on the rows the filters select, as the data view showed them.
    void sendToCloud(const DataViewFilter &filter);
    // One scheduled run: a download and, when "sendafterdownload" is on, the
    // device's unsent records to the cloud; then, when MQTT forwarding is on,
    // the records the broker has not acknowledged yet. Messages go to the
    // log, not to boxes.
    void runScheduled();
    // Stop and Cancel: requests Stop on the run in progress. Ends that run,
    // not the schedule; with no run in progress it does nothing.
    void stopRun();
    // After Save in the settings dialog: port settings, reply timeout, address, port panel.
    void applyPortSettings();
    void closePort();
    const SerialLink &link() const { return *m_link; }
    const Download &download() const { return *m_download; }
    DownloadSchedule &schedule() { return *m_schedule; }
    // A command (or the wait for the folder lock before it) is running.
    bool busy() const { return m_busy; }

    // The durations each command's run starts with: the product's, unless
    // changed (tests shorten them).
    const FixedDurations &runDurations() const { return m_durations; }
    FixedDurations &runDurations() { return m_durations; }
    // The limits of the forward to the MQTT broker: the product's, unless changed (tests).
    ForwardLimits &forwardLimits() { return m_forwardLimits; }

private:
    class BusyScope;
    bool takeFolderLock(RunContext &run, FolderLock &lock, bool isDownload);
    void scheduledDownloadAndSend(RunContext &run);
    // Downloads the loggers of the list (all, or the one `onlyNumber` names)
    // and says at the end how many completed; the device ids of the loggers
    // that were identified.
    QStringList downloadList(RunContext &run, const LoggerList &list, int onlyNumber, bool backOff);
    // The settings' one logger (no list), its outcome kept for the Device tab.
    void downloadSingle(RunContext &run);
    void sendAfterDownload(RunContext &run, const CloudSettings &cloud, int deviceId);
    void sendListAfterDownload(RunContext &run, const QStringList &deviceIds);
    void forwardAfterDownload(RunContext &run, const MqttSettings &settings);

    RunHost &m_host;
    DataModule &m_dataModule;
    std::unique_ptr<SerialLink> m_link;
    std::unique_ptr<Download> m_download;
    std::unique_ptr<DownloadSchedule> m_schedule;
    FixedDurations m_durations;
    ForwardLimits m_forwardLimits;
    bool m_busy = false;
    // The context of the run in progress, which Stop reaches; null between runs.
    RunContext *m_run = nullptr;
    std::function<void()> m_listRunEnded;
};
