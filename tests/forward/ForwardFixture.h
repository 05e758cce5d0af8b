#pragma once

#include "DbEngines.h"
#include "MosquittoBroker.h"
#include "MqttSubscriber.h"
#include "RecordingHost.h"
#include "StartedDatabase.h"
#include "TempConfig.h"

#include "cloud/MqttForward.h"
#include "database/DataModule.h"
#include "database/Startup.h"
#include "report/ForwardTexts.h"
#include "run/RunContext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <functional>
#include <memory>

// One forwarding test's pieces: a configuration folder, a database of the
// row's engine opened as the program opens it, and what the broker received.
struct ForwardFixture
{
    // A record as the database holds it, in the form a message must carry it.
    struct Row
    {
        qint64 id = 0;
        QString serial;
        QString device;
        int pid = 0;
        QString tag;
        QString time; // yyyy-MM-ddTHH:mm:ss
        QVariant value;
    };

    explicit ForwardFixture(DbEngines::Engine engine)
        : db(engine)
    {}

    bool open()
    {
        if (!db.ready())
            return false;
        dataModule = std::make_unique<DataModule>(host);
        return StartOnTestDatabase(db, *dataModule);
    }

    // A device with tags 1..tags and `count` records cycling over them, one a minute.
    int addDevice(const QString &serial, const QString &caption, int tags = 3)
    {
        QSqlQuery q(db.check());
        q.prepare(QStringLiteral("INSERT INTO device (serino, caption) VALUES (?, ?)"));
        q.addBindValue(serial);
        q.addBindValue(caption);
        if (!q.exec())
            return 0;
        const int deviceId = scalar(QStringLiteral("SELECT MAX(id) FROM device")).toInt();
        for (int pid = 1; pid <= tags; ++pid) {
            q.prepare(QStringLiteral("INSERT INTO tags (device_id, pid, caption) VALUES (?, ?, ?)"));
            q.addBindValue(deviceId);
            q.addBindValue(pid);
            q.addBindValue(QStringLiteral("Tag %1").arg(pid));
            q.exec();
        }
        return deviceId;
    }

    // Inserts `count` records of the device in one transaction of `connection` (the check connection by
    // default).
    bool addRecords(int deviceId, int count, int tags = 3, QSqlDatabase connection = QSqlDatabase(),
                    bool commit = true)
    {
        QSqlDatabase c = connection.isValid() ? connection : db.check();
        if (!c.transaction())
            return false;
        QSqlQuery q(c);
        q.prepare(
            QStringLiteral("INSERT INTO data (data_time, device_id, tag_id, pid, data, status_cloud, "
                           "cloud_trycount, memory_address) VALUES (?, ?, (SELECT MIN(id) FROM tags WHERE "
                           "device_id=? AND pid=?), ?, ?, 0, 0, ?)"));
        const QDateTime start(QDate(2024, 3, 31), QTime(1, 0, 0));
        for (int i = 0; i < count; ++i) {
            const int pid = 1 + (m_serial % tags);
            const QVariantList values{
                start.addSecs(60 * m_serial).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                deviceId,
                deviceId,
                pid,
                pid,
                m_serial * 0.1 + 1.0 / 3.0,
                m_serial};
            for (int v = 0; v < values.size(); ++v)
                q.bindValue(v, values[v]);
            ++m_serial;
            if (!q.exec()) {
                qWarning() << q.lastError().text();
                return false;
            }
        }
        return commit ? c.commit() : true;
    }

    QVariant scalar(const QString &sql)
    {
        QSqlQuery q(db.check());
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    }

    // Every stored record, by id, read with the engine's own text functions.
    QMap<qint64, Row> rows()
    {
        const QString time = db.engine() == DbEngines::Sqlite
                                 ? QStringLiteral("REPLACE(d.data_time, ' ', 'T')")
                                 : QStringLiteral("DATE_FORMAT(d.data_time, '%Y-%m-%dT%H:%i:%s')");
        QSqlQuery q(db.check());
        q.exec(QStringLiteral("SELECT d.id, v.serino, v.caption, d.pid, t.caption, ") + time +
               QStringLiteral(", d.data FROM data d LEFT JOIN device v ON v.id=d.device_id "
                              "LEFT JOIN tags t ON t.id=d.tag_id ORDER BY d.id"));
        QMap<qint64, Row> result;
        while (q.next())
            result.insert(q.value(0).toLongLong(),
                          {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                           q.value(3).toInt(), q.value(4).toString(), q.value(5).toString(), q.value(6)});
        return result;
    }

    ForwardResult forward(const MqttSettings &settings, const ForwardLimits &limits = ForwardLimits())
    {
        run = std::make_unique<RunContext>();
        return ForwardToBroker(host, *dataModule, *run, settings, limits);
    }

    // Settings that point at the broker, with its user when it has one.
    static MqttSettings settingsFor(const MosquittoBroker &broker, const QString &user = QString(),
                                    const QString &password = QString())
    {
        MqttSettings s;
        s.url = broker.url();
        s.caFile = broker.caFile();
        s.username = user;
        s.password = password;
        s.enabled = true;
        return s;
    }

    TempConfig config;
    RecordingHost host;
    DbEngines::TestDatabase db;
    std::unique_ptr<DataModule> dataModule;
    std::unique_ptr<RunContext> run;

private:
    int m_serial = 0;
};

// The ids of the messages, each as often as it arrived; fails the test on a
// message that is not the record it names, field for field.
inline bool CheckMessages(const QVector<MqttSubscriber::Message> &messages,
                          const QMap<qint64, ForwardFixture::Row> &rows, QMap<qint64, int> *arrivals,
                          QString *problem)
{
    const QStringList keys{"device", "id", "pid", "serial", "tag", "time", "value"};
    for (const MqttSubscriber::Message &m : messages) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(m.payload, &error);
        if (!doc.isObject()) {
            *problem = QStringLiteral("not a JSON object: ") + QString::fromUtf8(m.payload);
            return false;
        }
        const QJsonObject o = doc.object();
        if (o.keys() != keys) {
            *problem = QStringLiteral("fields ") + o.keys().join(QLatin1Char(','));
            return false;
        }
        const qint64 id = o.value(QStringLiteral("id")).toInteger(-1);
        if (!rows.contains(id)) {
            *problem = QStringLiteral("no record %1").arg(id);
            return false;
        }
        const ForwardFixture::Row &r = rows[id];
        const QJsonValue value = o.value(QStringLiteral("value"));
        const bool valueRight =
            r.value.isNull() ? value.isNull() : value.isDouble() && value.toDouble() == r.value.toDouble();
        if (o.value(QStringLiteral("serial")).toString() != r.serial ||
            o.value(QStringLiteral("device")).toString() != r.device ||
            !o.value(QStringLiteral("pid")).isDouble() || o.value(QStringLiteral("pid")).toInt() != r.pid ||
            o.value(QStringLiteral("tag")).toString() != r.tag ||
            o.value(QStringLiteral("time")).toString() != r.time || !valueRight) {
            *problem = QStringLiteral("record %1 arrived as %2").arg(id).arg(QString::fromUtf8(m.payload));
            return false;
        }
        (*arrivals)[id] += 1;
    }
    return true;
}
