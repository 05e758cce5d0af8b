#pragma once

#include "database/ChartSeries.h"

#include <QChartView>
#include <QDateTime>
#include <QVector>

class QCategoryAxis;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QTimer;
class QValueAxis;

// Value over time of some tags, one line each with its caption in the legend.
// The mouse wheel zooms the time axis around the pointer, a dragged rectangle
// zooms to it on both axes, the right button or Home goes back to the whole
// interval, the middle button or the arrow keys pan; the pointer shows the time
// and value of the nearest point. The value axis fits the points of the shown
// time (after a rectangle: the rectangle's values, until the next zoom step);
// the time labels sit on round times.
// A change of the visible time is announced once the burst of wheel steps or
// drag moves that made it is over, so the owner reads the finer detail once.
class TrendChartView : public QChartView
{
    Q_OBJECT

public:
    struct Line
    {
        QString caption;
        QVector<ChartSeries::Point> points;
    };

    explicit TrendChartView(QWidget *parent = nullptr);

    // Replaces the lines; the time axis keeps its range.
    void setLines(const QVector<Line> &lines);
    // Shows [from, to] on the time axis without announcing it.
    void showInterval(const QDateTime &from, const QDateTime &to);
    QDateTime visibleFrom() const;
    QDateTime visibleTo() const;
    // The width of the plot in pixels: the number of columns worth reading.
    int plotColumns() const;

    // One zoom step around the time at `x` (a position in the view): a factor
    // below 1 zooms in.
    void zoomAt(double x, double factor);
    // Moves the visible time by a share of its width (negative: back in time).
    void pan(double share);

    // Writes what the chart shows to a PNG file; the file is replaced only
    // when the picture was written whole. False with the reason in *error.
    bool savePng(const QString &path, QString *error) const;

    QLineSeries *lineAt(int index) const;
    int lineCount() const { return m_lines.size(); }
    QLabel *cursorLabel() const { return m_cursor; }
    // The visible time; it draws nothing itself: the labels are timeLabels().
    QDateTimeAxis *timeAxis() const { return m_timeAxis; }
    // The time labels, one on each round time of the visible time, in milliseconds since the epoch.
    QCategoryAxis *timeLabels() const { return m_timeLabels; }
    QValueAxis *valueAxis() const { return m_valueAxis; }

signals:
    // The user zoomed or panned to this interval.
    void visibleIntervalChanged(const QDateTime &from, const QDateTime &to);
    // Home: back to the whole interval.
    void resetRequested();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();
    void timeRangeChanged();
    void fitValueAxis();
    void updateValueTicks();
    void updateTimeLabels();
    void showCursorAt(const QPointF &position);

    QDateTimeAxis *m_timeAxis;
    QCategoryAxis *m_timeLabels;
    QValueAxis *m_valueAxis;
    QVector<QLineSeries *> m_lines;
    QVector<QVector<ChartSeries::Point>> m_points;
    QLabel *m_cursor;
    QTimer *m_announce;
    bool m_quiet = false; // set while the program itself moves the axis
    bool m_valuesChosen = false; // the value range is a dragged rectangle's, not fitted
    bool m_rectangleZoom = false; // set while a dragged rectangle moves the axes
    bool m_panning = false;
    QPointF m_lastPan;
};
