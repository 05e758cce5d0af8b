#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A mosquitto broker of one test's own (tests/scripts/mosquitto.sh) on
// 127.0.0.1 and a free port, removed when this object goes.
// Needs VR30_MOSQUITTO_SCRIPT, which vr30_require_mosquitto() sets.
class MosquittoBroker
{
public:
    // TlsOtherName: the test CA signs the broker's certificate for another host name only.
    enum Mode { Plain, Tls, TlsOtherName };

    static bool scriptKnown() { return !qEnvironmentVariableIsEmpty("VR30_MOSQUITTO_SCRIPT"); }

    // With a user, the broker takes no anonymous client. Tls: a test CA made now
    // (caFile()) signs the broker's certificate for 127.0.0.1 and localhost.
    bool start(Mode mode = Plain, const QString &user = QString(), const QString &password = QString())
    {
        if (!m_acl.isEmpty()) {
            QFile acl(m_state.path() + QStringLiteral("/acl"));
            if (!acl.open(QIODevice::WriteOnly) || acl.write(m_acl.toUtf8()) != m_acl.toUtf8().size())
                return false;
        }
        m_mode = mode;
        QStringList args{mode == Tls            ? QStringLiteral("tls")
                         : mode == TlsOtherName ? QStringLiteral("tls-othername")
                                                : QStringLiteral("plain")};
        if (!user.isEmpty())
            args << user << password;
        m_started = run(QStringLiteral("start"), args);
        if (m_started)
            readInfo();
        return m_started;
    }
    // The access list the next start() gives the broker, in mosquitto's acl_file form
    // ("topic write vr30/SN-1/#"); lines before any "user" line are the anonymous client's.
    void setAcl(const QString &text) { m_acl = text; }
    // Stops the broker as an operator would (it saves its sessions); restart() brings it back
    // on the same port with what it saved.
    bool kill() { return run(QStringLiteral("kill")); }
    // Ends the broker at once (SIGKILL): whatever it held only in memory is gone.
    bool crash() { return run(QStringLiteral("crash")); }
    bool restart() { return run(QStringLiteral("restart")); }
    // Freezes the broker (SIGSTOP): connections stay open and nothing answers; resume() lets it go on.
    bool pause() { return run(QStringLiteral("pause")); }
    bool resume() { return run(QStringLiteral("resume")); }
    bool stop()
    {
        const bool ok = run(QStringLiteral("stop"));
        m_started = false;
        return ok;
    }

    int port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString caFile() const { return m_caFile; }
    // A CA that signed nothing of this broker's.
    QString otherCaFile() const { return m_otherCaFile; }
    // The url the settings name this broker by.
    QString url() const
    {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(m_mode == Plain ? QStringLiteral("mqtt") : QStringLiteral("mqtts"))
            .arg(m_port);
    }
    QString stateDir() const { return m_state.path(); }

    ~MosquittoBroker()
    {
        if (m_started)
            run(QStringLiteral("stop"));
    }

private:
    bool run(const QString &command, const QStringList &extra = {}) const
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        script.start(QStringLiteral("sh"),
                     QStringList{qEnvironmentVariable("VR30_MOSQUITTO_SCRIPT"), command, m_state.path()} +
                         extra);
        const bool ok = script.waitForFinished(60000) && script.exitStatus() == QProcess::NormalExit &&
                        script.exitCode() == 0;
        script.readAllStandardOutput();
        return ok;
    }

    void readInfo()
    {
        QFile file(m_state.path() + QStringLiteral("/broker.ini"));
        if (!file.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray &raw : file.readAll().split('\n')) {
            const int eq = raw.indexOf('=');
            if (eq < 0)
                continue;
            const QByteArray key = raw.left(eq);
            const QString value = QString::fromUtf8(raw.mid(eq + 1));
            if (key == "port")
                m_port = value.toInt();
            else if (key == "ca")
                m_caFile = value;
            else if (key == "otherca")
                m_otherCaFile = value;
        }
    }

    QTemporaryDir m_state;
    Mode m_mode = Plain;
    QString m_acl;
    int m_port = 0;
    QString m_caFile;
    QString m_otherCaFile;
    bool m_started = false;
};
