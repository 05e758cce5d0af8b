#pragma once

#include "DbEngines.h"
#include "LoggerSimulator.h"
#include "RecordingHost.h"
#include "SimulatorFixture.h"
#include "TempConfig.h"

#include "database/DataModule.h"
#include "database/DateText.h"
#include "database/Startup.h"
#include "download/Download.h"
#include "link/SerialLink.h"
#include "run/RunContext.h"
#include "settings/AppError.h"
#include "settings/Settings.h"

#include <QSqlQuery>
#include <QVariant>
#include <memory>

// One download as the window runs it, against the simulator on a pty and a
// real database of the row's engine, with the long fixed durations shortened.
class DownloadRun
{
public:
    struct StoredRow
    {
        QDateTime time;
        int pid = 0;
        double value = 0;
        int statusCloud = 0;
        int memoryAddress = 0;
        int tagId = 0;
        int deviceId = 0;
    };

    explicit DownloadRun(DbEngines::Engine engine)
        : db(engine)
    {
        durations.portOpenWait = 500;
        durations.exceptionPause = 40;
        durations.longRetryTimeout = 120;
    }
    ~DownloadRun()
    {
        download.reset();
        dataModule.reset();
    }

    // Connects the data module as the program's start does.
    bool connect()
    {
        db.writeDbIni();
        dataModule = std::make_unique<DataModule>(host);
        StartDatabase(*dataModule, ReadDatabaseSettings());
        download = std::make_unique<Download>(host, link, *dataModule);
        return dataModule->isOpen();
    }

    // Starts the simulator (with --dump) and points the settings at it.
    bool startLogger(const QStringList &args, const QString &model = QStringLiteral("VR30"),
                     int timeoutMs = 300)
    {
        if (!StartSimulatorOnLine(sim, args + QStringList{QStringLiteral("--dump"), dumpPath()}, timeoutMs))
            return false;
        WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("devicemodel"), model);
        return true;
    }

    void setSkipSent(bool skip)
    {
        WriteIni(QStringLiteral("SETTINGS"), QStringLiteral("chweb"),
                 skip ? QStringLiteral("1") : QStringLiteral("0"));
    }

    QString dumpPath() const { return config.file(QStringLiteral("sim-dump.csv")); }
    QVector<LoggerSimulator::Row> served() const { return LoggerSimulator::readDump(dumpPath()); }

    void start()
    {
        host.lines.clear();
        host.statusTexts.clear();
        host.downloadRunning.clear();
        host.shownDevices.clear();
        host.progressPositions.clear();
        // Each download its own run, as each command of the window has.
        context = std::make_unique<RunContext>(durations);
        // As a command reads them at its start: a setting that does not
        // convert ends the download before it runs.
        DownloadSettings settings;
        try {
            settings = ReadDownloadSettings(DownloadTarget::SettingsLogger);
        } catch (const AppError &e) {
            download->failOnSettings(e.text());
            return;
        }
        download->run(*context, settings);
    }

    // Stop, as the window's button asks it of the download in progress.
    void stop() { context->requestStop(); }

    int count(const QString &sql)
    {
        QSqlQuery q(db.check());
        if (!q.exec(sql) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    QVector<StoredRow> rows(const QString &where = QString())
    {
        QVector<StoredRow> result;
        QSqlQuery q(db.check());
        q.exec(
            QStringLiteral(
                "SELECT data_time, pid, data, status_cloud, memory_address, tag_id, device_id FROM data ") +
            where + QStringLiteral(" ORDER BY id"));
        while (q.next()) {
            StoredRow r;
            r.time = DateText::fromDatabase(q.value(0));
            r.pid = q.value(1).toInt();
            r.value = q.value(2).toDouble();
            r.statusCloud = q.value(3).toInt();
            r.memoryAddress = q.value(4).toInt();
            r.tagId = q.value(5).toInt();
            r.deviceId = q.value(6).toInt();
            result.append(r);
        }
        return result;
    }

    TempConfig config;
    // The durations each start's run gets: the long ones shortened.
    FixedDurations durations;
    // The run of the last start.
    std::unique_ptr<RunContext> context;
    RecordingHost host;
    DbEngines::TestDatabase db;
    std::unique_ptr<DataModule> dataModule;
    SerialLink link{host};
    std::unique_ptr<Download> download;
    std::unique_ptr<LoggerSimulator> sim;
};
