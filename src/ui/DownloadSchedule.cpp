#include "ui/DownloadSchedule.h"

#include "settings/Settings.h"

#include <utility>

namespace {
constexpr int MaxEveryMinutes = 1440;
}

DownloadSchedule::DownloadSchedule(std::function<bool()> busy, std::function<void()> run, QObject *parent)
    : QObject(parent)
    , m_busy(std::move(busy))
    , m_run(std::move(run))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { due(); });
}

void DownloadSchedule::reload()
{
    bool ok = false;
    const int every =
        ReadIni(QStringLiteral("SETTINGS"), QStringLiteral("downloadevery"), QStringLiteral("0"))
            .trimmed()
            .toInt(&ok);
    m_everyMinutes = ok ? qBound(0, every, MaxEveryMinutes) : 0;
    m_pending = false;
    if (m_running)
        return; // the run in progress plans the next one when it ends
    plan(m_clock());
}

void DownloadSchedule::turnOff()
{
    m_everyMinutes = 0;
    m_pending = false;
    m_timer.stop();
    m_next = QDateTime();
    emit nextRunChanged(QString());
}

void DownloadSchedule::plan(const QDateTime &from)
{
    if (m_everyMinutes <= 0) {
        m_timer.stop();
        m_next = QDateTime();
    } else {
        m_next = from.addMSecs(qint64(m_everyMinutes) * m_minuteMs);
        arm();
    }
    emit nextRunChanged(nextRunText());
}

// The timer is armed for at most one schedule minute at a time and the wall
// clock decides: a monotonic timer stands still while the computer sleeps,
// and would otherwise fire a whole sleep late.
void DownloadSchedule::arm()
{
    const qint64 left = m_clock().msecsTo(m_next);
    m_timer.start(int(qBound(qint64(0), left, qint64(qMax(1, m_minuteMs)))));
}

void DownloadSchedule::due()
{
    if (m_everyMinutes <= 0 || m_running)
        return;
    if (m_clock() < m_next) {
        arm();
        return;
    }
    if (m_busy()) {
        // Started when the command ends, not polled for.
        m_pending = true;
        return;
    }
    runNow();
}

void DownloadSchedule::commandEnded()
{
    if (!m_pending || m_running)
        return;
    m_pending = false;
    // Queued: the ending command's handler returns first.
    QTimer::singleShot(0, this, [this] {
        if (m_everyMinutes <= 0 || m_running)
            return;
        if (m_busy())
            m_pending = true;
        else
            runNow();
    });
}

void DownloadSchedule::runNow()
{
    m_running = true;
    emit runStarted();
    m_run();
    m_running = false;
    emit runFinished();
    plan(m_clock());
}

QString DownloadSchedule::nextRunText() const
{
    if (!m_next.isValid())
        return QString();
    // Seconds only where a schedule minute is shorter than a real one.
    const bool seconds = m_minuteMs < 60000;
    return tr("Next download at %1").arg(m_next.toString(seconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm")));
}
