/*
 * Shows several value-over-time lines in a QChartView and turns mouse and key input into zoom and
 * pan of the time range. A hidden QDateTimeAxis holds the visible range and the series' x values,
 * which are milliseconds since the epoch. A QCategoryAxis carries the labels, rebuilt at round
 * times whenever that range changes. Every range change, from code or the user, passes through
 * timeRangeChanged: it relabels the axis, refits the value axis unless the user dragged one, and
 * restarts a zero-interval single-shot timer. That timer emits visibleIntervalChanged once the
 * event queue drains. m_quiet silences the announcement for showInterval, m_rectangleZoom keeps
 * the refit off while the rubber band sets both axes, and m_valuesChosen keeps the dragged value
 * range until the next zoom step.
 */
#include "ui/TrendChartView.h"

#include "ui/InterfaceLanguage.h"
#include "ui/TimeAxisFormat.h"
#include "ui/ValueAxisFit.h"

#include <QCategoryAxis>
#include <QChart>
#include <QDateTimeAxis>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QSaveFile>
#include <QTimer>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// Wheel steps: one notch in shows 80 % of the time, one notch out 125 %.
constexpr double ZoomInStep = 0.8;
// The shortest time worth showing: a few records at one a second.
constexpr qint64 ShortestSpanMsecs = 10 * 1000;

// Every x coordinate in the chart, of points, labels and axis ranges alike, is this value turned
// into a double.
qint64 msecs(const QDateTime &time)
{
    return time.toMSecsSinceEpoch();
}

} // namespace

TrendChartView::TrendChartView(QWidget *parent)
    : QChartView(new QChart, parent)
    , m_timeAxis(new QDateTimeAxis)
    , m_timeLabels(new QCategoryAxis)
    , m_valueAxis(new QValueAxis)
    , m_cursor(new QLabel(this))
    , m_announce(new QTimer(this))
{
    setObjectName(QStringLiteral("trendChart"));
    setRenderHint(QPainter::Antialiasing);
    // The base class applies the dragged rectangle to both axes; mouseReleaseEvent detects
    // afterwards whether the value range changed.
    setRubberBand(QChartView::RectangleRubberBand);
    // Tracking delivers moves without a pressed button, which showCursorAt needs to follow the
    // pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    chart()->legend()->setAlignment(Qt::AlignBottom);
    // Room on the right for the half of the last time label that sits past the plot.
    chart()->setMargins(QMargins(4, 4, 20, 4));
    chart()->addAxis(m_timeAxis, Qt::AlignBottom);
    chart()->addAxis(m_timeLabels, Qt::AlignBottom);
    chart()->addAxis(m_valueAxis, Qt::AlignLeft);
    // Evenly spaced ticks from an odd start read 10:03:17, 10:41:52...: the
    // time axis only keeps the range, the labels go where the time is round.
    m_timeAxis->setVisible(false);
    m_timeLabels->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Dynamic ticks anchored at 0 fall on multiples of the step counted from zero, such as 0, 2,
    // 4, rather than from the range's odd minimum.
    m_valueAxis->setTickType(QValueAxis::TicksDynamic);
    m_valueAxis->setTickAnchor(0);
    // Any value range change, including one made by the rubber band, gets a step that suits the
    // new height.
    connect(m_valueAxis, &QValueAxis::rangeChanged, this, [this] { updateValueTicks(); });
    retranslateUi();

    m_cursor->setObjectName(QStringLiteral("chartCursor"));
    m_cursor->setStyleSheet(
        QStringLiteral("QLabel { background: #fffff0; border: 1px solid #808080; padding: 2px 4px; }"));
    m_cursor->hide();

    // Every change of the time axis (wheel, rectangle, right button, pan) ends
    // up here; the owner hears of it once the event queue is empty.
    m_announce->setSingleShot(true);
    // Calling start() again while the timer is pending restarts it, so a burst of range changes
    // handled in one pass of the event loop emits a single signal.
    m_announce->setInterval(0);
    connect(m_timeAxis, &QDateTimeAxis::rangeChanged, this, [this] { timeRangeChanged(); });
    connect(m_announce, &QTimer::timeout, this,
            [this] { emit visibleIntervalChanged(visibleFrom(), visibleTo()); });
}

// Reuses existing series by index and only adds or removes at the end. m_points keeps a copy of
// each line's points, with their QDateTime, for the value fit and the cursor, at the same index as
// its series.
void TrendChartView::setLines(const QVector<Line> &lines)
{
    // The shown cursor may refer to a point index that no longer exists.
    m_cursor->hide();
    while (m_lines.size() > lines.size()) {
        QLineSeries *gone = m_lines.takeLast();
        chart()->removeSeries(gone);
        // removeSeries hands the series back to the caller, so it is deleted here.
        delete gone;
    }
    m_points.resize(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        if (i == m_lines.size()) {
            // New series are attached to all three axes so they use the same coordinate system as
            // the others.
            auto *series = new QLineSeries(this);
            chart()->addSeries(series);
            series->attachAxis(m_timeAxis);
            series->attachAxis(m_timeLabels);
            series->attachAxis(m_valueAxis);
            m_lines.append(series);
        }
        QList<QPointF> points;
        points.reserve(lines[i].points.size());
        for (const ChartSeries::Point &p : lines[i].points)
            points.append(QPointF(double(msecs(p.time)), p.value));
        m_lines[i]->setName(lines[i].caption);
        // replace() swaps the whole point list in one call instead of appending point by point.
        m_lines[i]->replace(points);
        m_points[i] = lines[i].points;
    }
    // A range the user dragged stays as it is when new data arrive.
    if (!m_valuesChosen)
        fitValueAxis();
}

// Clears any dragged value range and sets the time without starting the announcement.
void TrendChartView::showInterval(const QDateTime &from, const QDateTime &to)
{
    m_valuesChosen = false;
    m_quiet = true;
    m_timeAxis->setRange(from, to);
    m_quiet = false;
    // Labels and values are also redone directly, which does not depend on whether setRange
    // emitted rangeChanged.
    updateTimeLabels();
    fitValueAxis();
}

QDateTime TrendChartView::visibleFrom() const
{
    return m_timeAxis->min();
}

QDateTime TrendChartView::visibleTo() const
{
    return m_timeAxis->max();
}

int TrendChartView::plotColumns() const
{
    const int plot = int(chart()->plotArea().width());
    // Before the first layout the plot area can be empty or tiny, so the view width less 100 px is
    // used instead, with at least 200: a 640 px wide view gives 540.
    return plot > 50 ? plot : qMax(200, width() - 100);
}

// The slot for every rangeChanged of the time axis.
void TrendChartView::timeRangeChanged()
{
    updateTimeLabels();
    // The values of the new time at once; the finer reading that follows fits again.
    if (!m_valuesChosen && !m_rectangleZoom)
        fitValueAxis();
    if (!m_quiet)
        m_announce->start();
}

void TrendChartView::updateTimeLabels()
{
    const QDateTime from = visibleFrom();
    const QDateTime to = visibleTo();
    // Month names and dates as the window's language writes them.
    const QLocale locale = InterfaceLocale();
    // The format also goes to the hidden time axis, which keeps it in step with the labels.
    const QString format = TimeAxisFormat(from, to, locale);
    m_timeAxis->setFormat(format);
    // As many labels as fit side by side, at least 120 pixels each, so a long
    // date with its time does not overlap the next.
    const QFontMetrics metrics(m_timeLabels->labelsFont());
    // The measured label is a sample time whose day, month, hour, minute and second all have two
    // digits, so it is about as wide as any label in this format. The 24 px add a gap between
    // labels.
    const int labelWidth = metrics.horizontalAdvance(
                               locale.toString(QDateTime(QDate(2024, 12, 28), QTime(23, 58, 58)), format)) +
                           24;
    // Example: an 800 px plot with labels 96 px wide uses 120 px per label, so 800 / 120 = 6, plus
    // 1 gives 7 ticks. The result always lies between 2 and 12.
    const int maxTicks = qBound(2, plotColumns() / qMax(120, labelWidth) + 1, 12);
    // Removes every old label before the new ones are appended.
    for (const QString &label : m_timeLabels->categoriesLabels())
        m_timeLabels->remove(label);
    // Starts one millisecond before the visible start, so a tick at exactly `from` still lies
    // after the start value.
    m_timeLabels->setStartValue(double(msecs(from)) - 1);
    QStringList used;
    for (const QDateTime &tick : TimeAxisTicks(from, to, maxTicks)) {
        // The axis tells its labels apart by their text: midnight at both ends
        // of a day reads the same, so the second gets an invisible mark.
        QString label = locale.toString(tick, format);
        while (used.contains(label))
            label += QChar(0x200B);
        used << label;
        m_timeLabels->append(label, double(msecs(tick)));
    }
}

// The 5 % margin leaves the top and bottom points clear of the frame; no visible points give
// FitValueSpan's default range of 0 to 1.
void TrendChartView::fitValueAxis()
{
    // The points of the shown time only: zoomed into a calm hour, its small
    // changes fill the height instead of the whole interval's swings.
    const qint64 from = msecs(visibleFrom());
    const qint64 to = msecs(visibleTo());
    QVector<double> values;
    for (const QVector<ChartSeries::Point> &line : m_points)
        for (const ChartSeries::Point &p : line) {
            const qint64 t = msecs(p.time);
            // Both ends are inclusive, so a point exactly at an edge counts.
            if (t >= from && t <= to)
                values.append(p.value);
        }
    const ValueSpan span = FitValueSpan(values, 0.05);
    m_valueAxis->setRange(span.low, span.high);
    // Called directly as well, so the ticks follow even if setRange emits nothing.
    updateValueTicks();
}

void TrendChartView::updateValueTicks()
{
    const double plotHeight = chart()->plotArea().height();
    // About one tick per 40 px of height, between 2 and 10, or 6 before layout. A 300 px plot
    // gives 7; a range of 0 to 13 then gives a rough step of 13 / 7 ≈ 1.86, so NiceValueStep
    // returns 2 and the labels print "%.0f".
    const int maxTicks = plotHeight > 50 ? qBound(2, int(plotHeight / 40), 10) : 6;
    const double step = NiceValueStep(m_valueAxis->max() - m_valueAxis->min(), maxTicks);
    m_valueAxis->setTickInterval(step);
    m_valueAxis->setLabelFormat(QStringLiteral("%.") + QString::number(StepDecimals(step)) + QStringLiteral("f"));
}

// Keeps the time under `x` at the same share of the width. From 0 to 100000 ms, with the pointer
// at 25 % and factor 0.8: anchor 25000, new span 80000, new range 5000 to 85000, and 25000 still
// sits at 25 %.
void TrendChartView::zoomAt(double x, double factor)
{
    m_valuesChosen = false; // a zoom step fits the values again
    const QRectF plot = chart()->plotArea();
    const qint64 from = msecs(visibleFrom());
    const qint64 to = msecs(visibleTo());
    // A plot with no width zooms around its centre; a pointer outside the plot is clamped to the
    // nearer edge.
    const double share = plot.width() > 0 ? qBound(0.0, (x - plot.left()) / plot.width(), 1.0) : 0.5;
    const double anchor = from + share * double(to - from);
    // Zooming in stops at a span of 10 s, however many wheel notches come.
    const double span = qMax(double(ShortestSpanMsecs), double(to - from) * factor);
    const qint64 newFrom = qint64(std::llround(anchor - share * span));
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(newFrom),
                         QDateTime::fromMSecsSinceEpoch(newFrom + qint64(std::llround(span))));
}

void TrendChartView::pan(double share)
{
    const qint64 from = msecs(visibleFrom());
    const qint64 to = msecs(visibleTo());
    // Both ends move by the same rounded amount, so the span stays exactly as it was: 0.1 of an
    // hour moves the view by 6 minutes.
    const qint64 shift = qint64(std::llround(double(to - from) * share));
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(from + shift), QDateTime::fromMSecsSinceEpoch(to + shift));
}

bool TrendChartView::savePng(const QString &path, QString *error) const
{
    // QSaveFile writes to a temporary file and replaces `path` only on commit(), so a failed
    // encoding leaves any old file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // grab() is not const, hence the cast; it renders the widget as it is shown now.
    const QPixmap picture = const_cast<TrendChartView *>(this)->grab();
    if (!picture.save(&file, "PNG")) {
        file.cancelWriting();
        *error = file.error() != QFileDevice::NoError ? file.errorString() : tr("the picture could not be encoded");
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

QLineSeries *TrendChartView::lineAt(int index) const
{
    // QVector::value returns nullptr for an index out of range.
    return m_lines.value(index);
}

void TrendChartView::wheelEvent(QWheelEvent *event)
{
    // A notch is 120 units of angle delta. Smaller partial deltas, as touchpads send, truncate to
    // 0 and are left to the parent; 240 gives 2 notches, a factor of 0.8² = 0.64, and -120 gives
    // 1.25.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) {
        event->ignore();
        return;
    }
    zoomAt(event->position().x(), std::pow(ZoomInStep, notches));
    event->accept();
}

void TrendChartView::mousePressEvent(QMouseEvent *event)
{
    // Only the middle button is handled here; the left button goes on to the base class and its
    // rubber band.
    if (event->button() == Qt::MiddleButton) {
        m_panning = true;
        m_lastPan = event->position();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void TrendChartView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_panning) {
        const double width = chart()->plotArea().width();
        // Moving the pointer right moves back in time: 80 px to the right on an 800 px plot pans
        // by -0.1. The cursor label is not updated while panning.
        if (width > 0)
            pan(-(event->position().x() - m_lastPan.x()) / width);
        m_lastPan = event->position();
        event->accept();
        return;
    }
    showCursorAt(event->position());
    QChartView::mouseMoveEvent(event);
}

void TrendChartView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton && m_panning) {
        m_panning = false;
        unsetCursor();
        event->accept();
        return;
    }
    // The base class is not called, so its own right-button handling does not run.
    if (event->button() == Qt::RightButton) {
        // Back to the whole interval in one click, not a step out of unknown size.
        emit resetRequested();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // The value range before the release is compared with the one after, because only the base
        // class knows whether a rectangle was applied.
        const double low = m_valueAxis->min();
        const double high = m_valueAxis->max();
        // Set around the base call so the refit in timeRangeChanged stays off while the rubber
        // band changes both axes.
        m_rectangleZoom = true;
        QChartView::mouseReleaseEvent(event);
        m_rectangleZoom = false;
        if (m_valueAxis->min() != low || m_valueAxis->max() != high)
            m_valuesChosen = true;
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

void TrendChartView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        pan(-0.1);
        break;
    case Qt::Key_Right:
        pan(0.1);
        break;
    case Qt::Key_Plus:
    // Equal is accepted as well as Plus, since on many keyboards + is the shifted = key.
    case Qt::Key_Equal:
        zoomAt(chart()->plotArea().center().x(), ZoomInStep);
        break;
    case Qt::Key_Minus:
        zoomAt(chart()->plotArea().center().x(), 1 / ZoomInStep);
        break;
    case Qt::Key_Home:
        emit resetRequested();
        break;
    default:
        // Unhandled keys go to the base class and are not accepted here.
        QChartView::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TrendChartView::leaveEvent(QEvent *event)
{
    m_cursor->hide();
    QChartView::leaveEvent(event);
}

void TrendChartView::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    // The tick count depends on the plot width, so the labels are redone after the base class has
    // taken the new size.
    updateTimeLabels();
}

// The nearest point on screen of any line, within 40 pixels.
void TrendChartView::showCursorAt(const QPointF &position)
{
    // The plot area is in scene coordinates, so the pointer is mapped into the scene before the
    // test.
    const QPointF scenePosition = mapToScene(position.toPoint());
    if (!chart()->plotArea().contains(scenePosition)) {
        m_cursor->hide();
        return;
    }
    const qint64 pointerTime = qint64(chart()->mapToValue(scenePosition).x());
    // Distances are compared squared, so 40 * 40 is a 40 px radius.
    double best = 40 * 40;
    int bestLine = -1;
    int bestIndex = -1;
    for (int l = 0; l < m_points.size(); ++l) {
        const QVector<ChartSeries::Point> &points = m_points[l];
        // m_lines and m_points share their indexes, as setLines keeps them. Hidden and empty lines
        // are skipped.
        if (!m_lines[l]->isVisible() || points.isEmpty())
            continue;
        // The points are in time order: look at the neighbours of the pointer's time.
        const auto at = std::lower_bound(points.begin(), points.end(), pointerTime,
                                         [](const ChartSeries::Point &p, qint64 t) { return msecs(p.time) < t; });
        const int centre = int(at - points.begin());
        // Looks at the two points before the pointer's time and the two from it on, four in all,
        // clamped at both ends of the line.
        for (int i = qMax(0, centre - 2); i < qMin(int(points.size()), centre + 2); ++i) {
            const QPointF onScreen =
                chart()->mapToPosition(QPointF(double(msecs(points[i].time)), points[i].value), m_lines[l]);
            const QPointF d = onScreen - scenePosition;
            const double distance = d.x() * d.x() + d.y() * d.y();
            if (distance < best) {
                best = distance;
                bestLine = l;
                bestIndex = i;
            }
        }
    }
    if (bestLine < 0) {
        m_cursor->hide();
        return;
    }
    const ChartSeries::Point &p = m_points[bestLine][bestIndex];
    m_cursor->setText(QStringLiteral("%1\n%2   %3")
                          .arg(m_lines[bestLine]->name(),
                               p.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                               QLocale().toString(p.value, 'g', 10)));
    m_cursor->adjustSize();
    // The label sits 14 px below and right of the pointer and flips to the other side of any view
    // edge it would cross.
    QPoint place = position.toPoint() + QPoint(14, 14);
    if (place.x() + m_cursor->width() > width())
        place.setX(position.toPoint().x() - 14 - m_cursor->width());
    if (place.y() + m_cursor->height() > height())
        place.setY(position.toPoint().y() - 14 - m_cursor->height());
    m_cursor->move(place);
    m_cursor->show();
    // Raised so the label stays above the chart's own drawing.
    m_cursor->raise();
}

void TrendChartView::retranslateUi()
{
    m_timeLabels->setTitleText(tr("Time"));
    m_valueAxis->setTitleText(tr("Value"));
}

void TrendChartView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        // The labels are redone so month names follow the new language.
        updateTimeLabels(); // the month names of the new language
    }
    QChartView::changeEvent(event);
}
