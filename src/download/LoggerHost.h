#pragma once

#include "host/Host.h"
#include "log/EventLog.h"
#include "settings/LoggerList.h"

#include <QObject>
#include <QString>
#include <QThread>

// The host of one port's downloads: forwards to the run's host on that
// host's thread (directly from the same thread, queued from a port's own),
// names the logger in each status text, and keeps to the run what belongs to
// the run (emptying the log view, the toolbar). A message box would hold up
// every other logger of an unattended run: its text goes to the log instead.
class LoggerHost : public Host, private LogSink
{
public:
    LoggerHost(Host &target, QObject *targetContext)
        : m_target(target)
        , m_context(targetContext)
    {
        m_log.setShowLog(target.eventLog().showLog());
        m_log.setShowSystem(target.eventLog().showSystem());
        m_log.setSink(this);
    }

    void beginLogger(const QString &place, const LoggerEntry &logger, const QString &knownName)
    {
        m_place = place;
        m_logger = logger;
        m_name = knownName;
        m_lastMessage.clear();
    }
    QString loggerText() const
    {
        return m_place + QLatin1Char(' ') +
               (m_name.isEmpty() ? m_logger.label()
                                 : m_name + QStringLiteral(" (") + m_logger.label() + QLatin1Char(')'));
    }
    QString lastMessage() const { return m_lastMessage; }

    EventLog &eventLog() override { return m_log; }
    void clearLogView() override {}
    void BarBilgi(const QString &text) override
    {
        const QString shown = loggerText() + QStringLiteral(": ") + text;
        post([shown](Host &host) { host.BarBilgi(shown); });
    }
    void setPortName(const QString &name) override
    {
        post([name](Host &host) { host.setPortName(name); });
    }
    void setPortConnected(bool connected) override
    {
        post([connected](Host &host) { host.setPortConnected(connected); });
    }
    void setProgressMaximum(int maximum) override
    {
        post([maximum](Host &host) { host.setProgressMaximum(maximum); });
    }
    void setProgressPosition(int position) override
    {
        post([position](Host &host) { host.setProgressPosition(position); });
    }
    void setDownloadRunning(bool) override {}
    void setUploadRunning(bool) override {}
    bool AskYesNo(const QString &) override { return false; }
    void showMessage(const QString &text) override
    {
        m_lastMessage = text;
        m_log.Log(QStringLiteral("ERROR"), m_logger.label() + QStringLiteral(": ") + text, ERROR);
    }
    void showNotice(const QString &text) override
    {
        post([text](Host &host) { host.showNotice(text); });
    }
    void deviceIdentified(const QString &deviceName) override
    {
        m_name = deviceName;
        const QString shown = loggerText();
        post([shown, deviceName](Host &host) {
            host.deviceIdentified(deviceName);
            host.BarBilgi(shown);
        });
    }
    void showDevice(int deviceId) override
    {
        post([deviceId](Host &host) { host.showDevice(deviceId); });
    }
    void freezeViews(bool frozen) override
    {
        post([frozen](Host &host) { host.freezeViews(frozen); });
    }

private:
    void appendLine(const QString &line) override
    {
        post([line](Host &host) { host.eventLog().appendDirect(line); });
    }

    template <typename Call> void post(Call call)
    {
        if (QThread::currentThread() == m_context->thread()) {
            call(m_target);
            return;
        }
        // The run's host outlives every port's thread: the run waits for them all.
        Host *target = &m_target;
        QMetaObject::invokeMethod(
            m_context, [target, call] { call(*target); }, Qt::QueuedConnection);
    }

    Host &m_target;
    QObject *m_context;
    EventLog m_log;
    QString m_place;
    LoggerEntry m_logger;
    QString m_name;
    QString m_lastMessage;
};
