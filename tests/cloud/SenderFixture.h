#pragma once

#include "DbEngines.h"
#include "RecordingHost.h"
#include "StartedDatabase.h"
#include "TempConfig.h"
#include "cloud/CloudSender.h"
#include "cloud/CloudUrl.h"
#include "database/DataModule.h"
#include "database/DataView.h"
#include "database/DateText.h"
#include "database/Startup.h"
#include "run/RunContext.h"
#include "settings/SecretCipher.h"
#include "settings/Settings.h"

#include <QSqlError>
#include <QSqlQuery>

// One run of the sender against a fresh database of one engine: records are
// stored, the sender walks the data view of the fixture's filters on the
// fixture's run context, and the stored statuses are read back.
class SenderFixture
{
public:
    explicit SenderFixture(DbEngines::Engine engine = DbEngines::Sqlite)
        : db(engine)
    {
        // A dead or dribbling server costs a second or two, not the product's minute.
        limits.connectTimeoutMs = 1000;
        limits.totalTimeoutMs = 1500;
        limits.lowSpeedSeconds = 1;
        run.durations().uploadPause = 10;
    }

    // False when the engine is missing (see DBENGINES_REQUIRE) or the program's start failed.
    bool start() { return StartOnTestDatabase(db, dataModule); }

    int addDevice(const QString &cloudKey)
    {
        QSqlQuery q(db.check());
        q.prepare("INSERT INTO device (serino, caption, lastconnection, cloud_key) VALUES ('S1', 'Logger', "
                  "NULL, ?)");
        q.addBindValue(cloudKey);
        if (!q.exec())
            qWarning() << q.lastError().text();
        return q.lastInsertId().toInt();
    }

    int addRecord(int deviceId, int pid, const QVariant &value, const QDateTime &time,
                  const QVariant &status = 0, const QVariant &tries = 0)
    {
        QSqlQuery q(db.check());
        q.prepare("INSERT INTO data (data_time, device_id, tag_id, pid, data, status_cloud, cloud_trycount, "
                  "memory_address) VALUES (?, ?, ?, ?, ?, ?, ?, 0)");
        q.addBindValue(DateText::storageText(time));
        q.addBindValue(deviceId);
        q.addBindValue(pid);
        q.addBindValue(pid);
        q.addBindValue(value);
        q.addBindValue(status);
        q.addBindValue(tries);
        if (!q.exec())
            qWarning() << q.lastError().text();
        return q.lastInsertId().toInt();
    }

    static void cloudSettings(const QString &url, const QString &company, const QString &type,
                              const QString &password)
    {
        const QString s = QStringLiteral("SETTINGS");
        WriteIni(s, "cxurl", url);
        WriteIni(s, "cxfirma", company);
        WriteIni(s, "cxtype", type);
        WriteIni(s, "cxsifre", password.isEmpty() ? QString() : EncryptSetting(password, CloudPasswordKey()));
    }

    void send()
    {
        CloudSender sender(host, dataModule, ReadCloudSettings(SenderDefaultUrl()));
        sender.setFetchLimits(limits);
        sender.sendAfterAsking(run, filter);
        if (!sender.viewOpened())
            qWarning() << sender.viewStatement() << sender.viewError().text();
    }

    // status_cloud and cloud_trycount as stored.
    QPair<int, int> stored(int id)
    {
        QSqlQuery q(db.check());
        q.prepare("SELECT status_cloud, cloud_trycount FROM data WHERE id=?");
        q.addBindValue(id);
        if (!q.exec() || !q.next())
            return {-1, -1};
        return {q.value(0).toInt(), q.value(1).toInt()};
    }

    TempConfig config;
    DbEngines::TestDatabase db;
    RecordingHost host{RecordingHost::SystemLines::Shown};
    DataModule dataModule{host};
    FetchLimits limits;    // of the sender's requests
    DataViewFilter filter; // the view's filters as Send was pressed
    RunContext run;
};
