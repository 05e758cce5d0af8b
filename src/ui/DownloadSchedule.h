#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

// The window's "Download every N minutes": plans the next scheduled run and
// starts it when its time has come and no long command runs. It knows
// nothing of downloads or widgets; the window hands it two calls.
//
// The interval is counted from the end of the previous run, not from the
// planned time: a run that outlasts the interval (a slow line, a long send,
// a wait for another command) is then never followed at once by the next,
// and a computer that slept through several planned times makes one late
// run, not one per missed time.
class DownloadSchedule : public QObject
{
    Q_OBJECT

public:
    // `busy` says whether a long command runs now; `run` performs one
    // scheduled run to its end (it pumps events while it works).
    DownloadSchedule(std::function<bool()> busy, std::function<void()> run, QObject *parent = nullptr);

    // The wall clock the plan follows; tests move it as a computer's sleep would.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Reads "downloadevery" and plans from now; 0 (or not a number) turns the schedule off.
    void reload();
    // A long command has ended: a run that came due while it ran starts now.
    void commandEnded();
    // The window is closing: nothing more is planned.
    void turnOff();

    // The length of one of the schedule's minutes in ms: 60000, shorter in tests.
    int minuteMs() const { return m_minuteMs; }
    void setMinuteMs(int ms) { m_minuteMs = ms; }

    bool isScheduled() const { return m_everyMinutes > 0; }
    int everyMinutes() const { return m_everyMinutes; }
    // Local time of the next planned run; invalid when the schedule is off.
    QDateTime nextRun() const { return m_next; }
    bool isRunning() const { return m_running; }
    // "Next download at 14:30" or empty when the schedule is off.
    QString nextRunText() const;

signals:
    void nextRunChanged(const QString &text);
    void runStarted();
    void runFinished();

private:
    void plan(const QDateTime &from);
    void arm();
    void due();
    void runNow();

    std::function<bool()> m_busy;
    std::function<void()> m_run;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
    QTimer m_timer;
    int m_minuteMs = 60000;
    int m_everyMinutes = 0;
    QDateTime m_next;
    bool m_pending = false;
    bool m_running = false;
};
