#pragma once

#include <QProcess>
#include <QString>

// A child process holding the folder lock of `folder` (vr30-lock-holder).
class FolderLockHolder
{
public:
    ~FolderLockHolder() { release(); }

    bool start(const QString &folder, const QString &what)
    {
        m_process.start(QStringLiteral(VR30_LOCK_HOLDER), {folder, what});
        if (!m_process.waitForStarted(5000))
            return false;
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(5000))
                return false;
        return m_process.readLine().trimmed() == "HELD";
    }
    qint64 pid() const { return m_process.processId(); }
    // Lets the lock go the way a finishing run does.
    void release()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

private:
    QProcess m_process;
};
