#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QThread>
#include <QUuid>
#include <QVector>

#include <mosquitto.h>

// A test's subscriber: takes every message on `topicFilter` with QoS 1 and
// keeps it. Its session outlives a broker restart (clean session off, the
// broker saves it), so a message the broker acknowledged to a publisher before
// it stopped still arrives here after it starts again. libmosquitto runs it on
// a thread of its own, reconnecting by itself.
class MqttSubscriber
{
public:
    struct Message
    {
        QString topic;
        QByteArray payload;
        bool retain = false;
    };

    struct Options
    {
        int port = 0;
        QString user;
        QString password;
        QString caFile; // set: TLS to 127.0.0.1, verified against this CA
        QString topicFilter = QStringLiteral("#");
    };

    explicit MqttSubscriber(const Options &options)
        : m_options(options)
    {
        mosquitto_lib_init();
        const QByteArray id =
            "vr30-test-sub-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toLatin1();
        m_client = mosquitto_new(id.constData(), false, this);
        mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_reconnect_delay_set(m_client, 1, 1, false);
        mosquitto_connect_callback_set(m_client, &MqttSubscriber::onConnect);
        mosquitto_subscribe_callback_set(m_client, &MqttSubscriber::onSubscribe);
        mosquitto_message_callback_set(m_client, &MqttSubscriber::onMessage);
        if (!options.user.isEmpty())
            mosquitto_username_pw_set(m_client, options.user.toUtf8().constData(),
                                      options.password.toUtf8().constData());
        if (!options.caFile.isEmpty())
            mosquitto_tls_set(m_client, options.caFile.toLocal8Bit().constData(), nullptr, nullptr, nullptr,
                              nullptr);
        m_connectResult = mosquitto_connect(m_client, "127.0.0.1", options.port, 30);
        if (m_connectResult == MOSQ_ERR_SUCCESS)
            mosquitto_loop_start(m_client);
    }

    ~MqttSubscriber()
    {
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, true);
        mosquitto_destroy(m_client);
        mosquitto_lib_cleanup();
    }

    MqttSubscriber(const MqttSubscriber &) = delete;
    MqttSubscriber &operator=(const MqttSubscriber &) = delete;

    // True once the broker acknowledged the subscription `times` times (it
    // subscribes again on each new connection, as a broker that lost its
    // sessions needs).
    bool waitSubscribed(int times = 1, int timeoutMs = 10000) const
    {
        return waitFor([this, times] { return m_subscriptions >= times; }, timeoutMs);
    }
    // True once at least `count` messages arrived.
    bool waitForCount(int count, int timeoutMs = 30000) const
    {
        return waitFor([this, count] { return m_messages.size() >= count; }, timeoutMs);
    }
    QVector<Message> messages() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_messages;
    }
    int count() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_messages.size();
    }

private:
    template <typename Condition> bool waitFor(Condition condition, int timeoutMs) const
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            {
                const QMutexLocker lock(&m_mutex);
                if (condition())
                    return true;
            }
            if (m_connectResult != MOSQ_ERR_SUCCESS || timer.elapsed() > timeoutMs)
                return false;
            QThread::msleep(10);
        }
    }

    static void onConnect(mosquitto *client, void *self, int rc)
    {
        if (rc == 0) {
            auto *subscriber = static_cast<MqttSubscriber *>(self);
            mosquitto_subscribe(client, nullptr, subscriber->m_options.topicFilter.toUtf8().constData(), 1);
        }
    }
    static void onSubscribe(mosquitto *, void *self, int, int, const int *)
    {
        auto *subscriber = static_cast<MqttSubscriber *>(self);
        const QMutexLocker lock(&subscriber->m_mutex);
        ++subscriber->m_subscriptions;
    }
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message)
    {
        auto *subscriber = static_cast<MqttSubscriber *>(self);
        Message m;
        m.topic = QString::fromUtf8(message->topic);
        m.payload = QByteArray(static_cast<const char *>(message->payload), message->payloadlen);
        m.retain = message->retain;
        const QMutexLocker lock(&subscriber->m_mutex);
        subscriber->m_messages.append(m);
    }

    Options m_options;
    mosquitto *m_client = nullptr;
    int m_connectResult = MOSQ_ERR_UNKNOWN;
    mutable QMutex m_mutex;
    int m_subscriptions = 0;
    QVector<Message> m_messages;
};
