#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

// The logger simulator as a process of its own, reached through a link to its
// pty. A child QProcess would put its pipes and process handle into this
// process's event loop, which the program itself never has to watch.
class DetachedSimulator
{
public:
    bool start(const QStringList &args)
    {
        const QString link = m_dir.filePath(QStringLiteral("logger"));
        if (!QProcess::startDetached(QStringLiteral(VR30_LOGGER_SIM), args + QStringList{"--link", link},
                                     QString(), &m_pid))
            return false;
        for (int i = 0; i < 500 && !QFileInfo::exists(link); ++i)
            QThread::msleep(10);
        m_port = link;
        return QFileInfo::exists(link);
    }
    ~DetachedSimulator()
    {
        if (m_pid > 0)
            ::kill(pid_t(m_pid), SIGTERM);
    }
    QString portPath() const { return m_port; }

private:
    QTemporaryDir m_dir;
    qint64 m_pid = 0;
    QString m_port;
};
