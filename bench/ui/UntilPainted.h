#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <functional>

// Milliseconds from an action to the widget's first paint after `ready`
// holds, so a figure ends when the result is on the screen, not when the
// data is read.
inline double untilPainted(QWidget *widget, const std::function<void()> &action,
                           const std::function<bool()> &ready = [] { return true; })
{
    class PaintWatch : public QObject
    {
    public:
        bool painted = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted = true;
            return false;
        }
    };

    QElapsedTimer timer;
    timer.start();
    action();
    while (!ready())
        QCoreApplication::processEvents();
    PaintWatch watch;
    widget->installEventFilter(&watch);
    widget->update();
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    widget->removeEventFilter(&watch);
    return timer.nsecsElapsed() / 1e6;
}
