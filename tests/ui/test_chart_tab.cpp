// The "Chart" tab on the embedded database: the device list follows the
// database, a ticked tag draws with its caption in the legend, the empty
// states say what to do, the dates bound the reading, a zoom step reads the
// narrower time again, the pointer shows the nearest point and Save as PNG
// writes a picture.
#include "WindowFixture.h"

#include "database/DateText.h"
#include "ui/ChartTab.h"
#include "ui/OptionalDateEdit.h"
#include "ui/TrendChartView.h"

#include <QCategoryAxis>
#include <QChart>
#include <QDateTimeAxis>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QValueAxis>

namespace {

const QDateTime Start = DateText::wallClock(QDate(2024, 5, 6), QTime(0, 0));
const int Records = 5000; // one a minute: about three and a half days

struct ChartFixture : WindowFixture
{
    int device = 0;
    int temperature = 0; // Records records
    int pressure = 0;    // none

    ChartTab &tab() { return *window->chartTab; }

    void fill()
    {
        start();
        exec(QStringLiteral("INSERT INTO device (serino,caption) VALUES ('SN1','Boiler room')"));
        device = dataModule->lastInsertId().toInt();
        exec(QStringLiteral("INSERT INTO tags (device_id,pid,caption) VALUES (?,1,'Temperature')"), {device});
        temperature = dataModule->lastInsertId().toInt();
        exec(QStringLiteral("INSERT INTO tags (device_id,pid,caption) VALUES (?,2,'Pressure')"), {device});
        pressure = dataModule->lastInsertId().toInt();
        QSqlDatabase db = dataModule->database();
        db.transaction();
        for (int i = 0; i < Records; ++i)
            exec(QStringLiteral("INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,cloud_trycount,"
                                "memory_address) VALUES (?,?,?,1,?,0,0,0)"),
                 {DateText::storageText(Start.addSecs(60 * i)), device, temperature, 20.0 + (i % 50) * 0.1});
        db.commit();
        window->resize(1000, 700);
        window->show();
        window->pages->setCurrentWidget(window->chartTab);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
};

} // namespace

class TestChartTab : public QObject
{
    Q_OBJECT

private slots:
    void isTheLastTab();
    void devicesAppearWhenShown();
    void tickedTagDrawsWithCaption();
    void emptyStates();
    void datesBoundTheReading();
    void zoomReadsNarrowerInterval();
    void pointerShowsNearestPoint();
    void axesFitTheShownTimeAndHomeReturns();
    void saveAsPng();
};

void TestChartTab::isTheLastTab()
{
    WindowFixture f;
    f.start();
    const QStringList before{QStringLiteral("Device"), QStringLiteral("Data"), QStringLiteral("Log")};
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(f.window->pages->tabText(i), before[i]);
    QCOMPARE(f.window->pages->count(), 4);
    QCOMPARE(f.window->pages->widget(3), f.window->chartTab);
}

void TestChartTab::devicesAppearWhenShown()
{
    ChartFixture f;
    f.fill();
    QComboBox *box = f.tab().deviceBox;
    QVERIFY(box->findData(f.device) > 0);
    // A device registered while the tab was hidden (a download) is there when it shows again.
    f.window->pages->setCurrentIndex(1);
    f.exec(QStringLiteral("INSERT INTO device (serino,caption) VALUES ('SN2','Attic')"));
    const int attic = f.dataModule->lastInsertId().toInt();
    QCOMPARE(box->findData(attic), -1);
    f.window->pages->setCurrentWidget(f.window->chartTab);
    QVERIFY(box->findData(attic) > 0);
}

void TestChartTab::tickedTagDrawsWithCaption()
{
    ChartFixture f;
    f.fill();
    f.tab().chooseDevice(f.device);
    QCOMPARE(f.tab().tagList->count(), 2);
    f.tab().chooseTag(f.temperature);
    TrendChartView *view = f.tab().chartView;
    QVERIFY(f.tab().emptyText().isEmpty());
    QCOMPARE(view->lineCount(), 1);
    QCOMPARE(view->lineAt(0)->name(), QStringLiteral("Temperature"));
    const QList<QLegendMarker *> markers = view->chart()->legend()->markers();
    QCOMPARE(markers.size(), 1);
    QCOMPARE(markers[0]->label(), QStringLiteral("Temperature"));
    // The whole interval of the records, decimated to the plot's width.
    QCOMPARE(f.tab().shownFrom(), Start);
    QCOMPARE(f.tab().shownTo(), Start.addSecs(60 * (Records - 1) + 1));
    QVERIFY(view->lineAt(0)->count() > 0);
    QVERIFY(view->lineAt(0)->count() <= 2 * view->plotColumns());

    // A second tag, without records: its own line, marked so.
    f.tab().chooseTag(f.pressure);
    QCOMPARE(view->lineCount(), 2);
    QCOMPARE(view->lineAt(1)->name(), QStringLiteral("Pressure (no records)"));
    f.tab().chooseTag(f.pressure, false);
    QCOMPARE(view->lineCount(), 1);
    QCOMPARE(view->lineAt(0)->name(), QStringLiteral("Temperature"));
}

void TestChartTab::emptyStates()
{
    ChartFixture f;
    f.fill();
    QCOMPARE(f.tab().emptyText(), QStringLiteral("Choose a device, then tick one or more of its tags."));
    f.tab().chooseDevice(f.device);
    QCOMPARE(f.tab().emptyText(), QStringLiteral("Tick one or more tags to draw them."));
    f.tab().chooseTag(f.pressure);
    QCOMPARE(f.tab().emptyText(), QStringLiteral("No records for this tag in this interval"));
    // Records, but none in the chosen days.
    f.tab().chooseTag(f.pressure, false);
    f.tab().dateFrom->setValue(QDate(2030, 1, 1));
    f.tab().chooseTag(f.temperature);
    QCOMPARE(f.tab().emptyText(), QStringLiteral("No records for this tag in this interval"));
    QVERIFY(!f.tab().btnSavePng->isEnabled());
}

void TestChartTab::datesBoundTheReading()
{
    ChartFixture f;
    f.fill();
    f.tab().chooseDevice(f.device);
    // Both dates on one day: that whole day.
    f.tab().dateFrom->setValue(QDate(2024, 5, 7));
    f.tab().dateTo->setValue(QDate(2024, 5, 7));
    f.tab().chooseTag(f.temperature);
    QCOMPARE(f.tab().shownFrom(), DateText::wallClock(QDate(2024, 5, 7), QTime(0, 0)));
    QCOMPARE(f.tab().shownTo(), DateText::wallClock(QDate(2024, 5, 8), QTime(0, 0)));
    // Only the second date: from the first record to the end of that day.
    f.tab().dateFrom->setValue(QDate());
    f.tab().draw();
    QCOMPARE(f.tab().shownFrom(), Start);
    QCOMPARE(f.tab().shownTo(), DateText::wallClock(QDate(2024, 5, 8), QTime(0, 0)));
    const QList<QPointF> points = f.tab().chartView->lineAt(0)->points();
    QVERIFY(!points.isEmpty());
    QVERIFY(points.last().x() < double(f.tab().shownTo().toMSecsSinceEpoch()));
}

void TestChartTab::zoomReadsNarrowerInterval()
{
    ChartFixture f;
    f.fill();
    f.tab().chooseDevice(f.device);
    f.tab().chooseTag(f.temperature);
    TrendChartView *view = f.tab().chartView;
    const qint64 wholeSpan = f.tab().shownFrom().secsTo(f.tab().shownTo());
    QVERIFY(view->lineAt(0)->count() < Records);

    // Steps until the visible time holds few enough records to draw them all.
    QDateTime from = f.tab().shownFrom();
    QDateTime to = f.tab().shownTo();
    for (int step = 0; step < 30 && f.tab().shownFrom().secsTo(f.tab().shownTo()) > 3600; ++step) {
        view->zoomAt(view->chart()->plotArea().center().x(), 0.5);
        QTRY_VERIFY(f.tab().shownFrom().secsTo(f.tab().shownTo()) < from.secsTo(to));
        QVERIFY(f.tab().shownFrom() >= from);
        QVERIFY(f.tab().shownTo() <= to);
        from = f.tab().shownFrom();
        to = f.tab().shownTo();
    }
    QVERIFY(from.secsTo(to) <= 3600);
    // Every record of the visible hour, each at its minute.
    const QList<QPointF> points = view->lineAt(0)->points();
    QVERIFY(points.size() >= from.secsTo(to) / 60 - 1);
    for (const QPointF &p : points) {
        const qint64 minute = Start.msecsTo(QDateTime::fromMSecsSinceEpoch(qint64(p.x()))) / 60000;
        QCOMPARE(p.y(), 20.0 + (minute % 50) * 0.1);
    }

    // Reset: the whole interval again.
    f.tab().resetZoom();
    QCOMPARE(f.tab().shownFrom().secsTo(f.tab().shownTo()), wholeSpan);
}

void TestChartTab::pointerShowsNearestPoint()
{
    ChartFixture f;
    f.fill();
    f.tab().dateFrom->setValue(Start.date());
    f.tab().dateTo->setValue(Start.date());
    f.tab().chooseDevice(f.device);
    f.tab().chooseTag(f.temperature);
    TrendChartView *view = f.tab().chartView;
    // Zoomed to twenty minutes (as a dragged rectangle does), every record
    // has a point of its own.
    view->timeAxis()->setRange(Start.addSecs(600), Start.addSecs(1800));
    QTRY_COMPARE(f.tab().shownFrom(), Start.addSecs(600));
    const QDateTime target = Start.addSecs(60 * 17);
    const double value = 20.0 + 17 * 0.1;
    const QPointF scene = view->chart()->mapToPosition(QPointF(double(target.toMSecsSinceEpoch()), value));
    QTest::mouseMove(view->viewport(), view->mapFromScene(scene) + QPoint(2, 3));
    QTRY_VERIFY(view->cursorLabel()->isVisible());
    const QString text = view->cursorLabel()->text();
    QVERIFY2(text.contains(QStringLiteral("Temperature")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("2024-05-06 00:17:00")), qPrintable(text));
    QVERIFY2(text.contains(QLocale().toString(value, 'g', 10)), qPrintable(text));
}

namespace {

QString valueRange(TrendChartView *view)
{
    return QString::number(view->valueAxis()->min()) + ".." + QString::number(view->valueAxis()->max());
}

bool rangeIs(TrendChartView *view, double low, double high)
{
    return qAbs(view->valueAxis()->min() - low) < 1e-6 && qAbs(view->valueAxis()->max() - high) < 1e-6;
}

// Every time label sits on a whole multiple of `unitSecs` of the day.
void checkRoundLabels(TrendChartView *view, int unitSecs)
{
    const QStringList labels = view->timeLabels()->categoriesLabels();
    QVERIFY(labels.size() >= 2);
    for (const QString &label : labels) {
        const QDateTime tick = QDateTime::fromMSecsSinceEpoch(qint64(view->timeLabels()->endValue(label)));
        QVERIFY2(tick.time().msecsSinceStartOfDay() % (unitSecs * 1000) == 0, qPrintable(tick.toString()));
        QVERIFY(tick >= view->visibleFrom() && tick <= view->visibleTo());
    }
}

} // namespace

// One day of records whose values run from 20.0 to 24.9 every 50 minutes.
void TestChartTab::axesFitTheShownTimeAndHomeReturns()
{
    ChartFixture f;
    f.fill();
    f.tab().dateFrom->setValue(Start.date());
    f.tab().dateTo->setValue(Start.date());
    f.tab().chooseDevice(f.device);
    f.tab().chooseTag(f.temperature);
    TrendChartView *view = f.tab().chartView;
    const QDateTime wholeFrom = f.tab().shownFrom();
    const QDateTime wholeTo = f.tab().shownTo();
    // 5 % of 4.9 free above and below.
    const double low = 20.0 - 0.245;
    const double high = 24.9 + 0.245;
    QVERIFY2(rangeIs(view, low, high), qPrintable(valueRange(view)));
    checkRoundLabels(view, 3600);

    // Twenty minutes (as the wheel or keys step to): only their values, 21.0 to 23.0.
    view->timeAxis()->setRange(Start.addSecs(600), Start.addSecs(1800));
    QTRY_COMPARE(f.tab().shownFrom(), Start.addSecs(600));
    QVERIFY2(rangeIs(view, 20.9, 23.1), qPrintable(valueRange(view)));
    checkRoundLabels(view, 60);
    if (const QString shots = qEnvironmentVariable("VR30_SHOTS_DIR"); !shots.isEmpty())
        QVERIFY(view->grab().save(QDir(shots).filePath("chart-zoomed.png")));

    // A dragged rectangle zooms both axes, and the reading that follows keeps its values.
    const auto place = [view](int minute, double value) {
        return view->mapFromScene(
            view->chart()->mapToPosition(QPointF(double(Start.addSecs(60 * minute).toMSecsSinceEpoch()), value)));
    };
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, place(15, 22.8));
    QTest::mouseMove(view->viewport(), place(20, 22.0));
    QTest::mouseMove(view->viewport(), place(25, 21.2));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, place(25, 21.2));
    QTRY_VERIFY(qAbs(f.tab().shownFrom().secsTo(Start.addSecs(15 * 60))) < 10);
    QVERIFY(qAbs(f.tab().shownTo().secsTo(Start.addSecs(25 * 60))) < 10);
    QTest::qWait(50); // the finer reading has come
    QVERIFY2(qAbs(view->valueAxis()->min() - 21.2) < 0.05, qPrintable(valueRange(view)));
    QVERIFY2(qAbs(view->valueAxis()->max() - 22.8) < 0.05, qPrintable(valueRange(view)));

    // The right button: the whole interval, fitted again.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->viewport()->rect().center());
    QTRY_COMPARE(f.tab().shownFrom(), wholeFrom);
    QCOMPARE(f.tab().shownTo(), wholeTo);
    QVERIFY2(rangeIs(view, low, high), qPrintable(valueRange(view)));

    // Home does the same after a zoom step.
    view->zoomAt(view->chart()->plotArea().center().x(), 0.25);
    QTRY_VERIFY(f.tab().shownFrom() > wholeFrom);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Home);
    QTRY_COMPARE(f.tab().shownFrom(), wholeFrom);
    QCOMPARE(f.tab().shownTo(), wholeTo);
    QVERIFY2(rangeIs(view, low, high), qPrintable(valueRange(view)));
    if (const QString shots = qEnvironmentVariable("VR30_SHOTS_DIR"); !shots.isEmpty())
        QVERIFY(view->grab().save(QDir(shots).filePath("chart-whole.png")));
}

void TestChartTab::saveAsPng()
{
    ChartFixture f;
    f.fill();
    f.tab().chooseDevice(f.device);
    f.tab().chooseTag(f.temperature);
    QVERIFY(f.tab().btnSavePng->isEnabled());
    const QString path = f.config.file(QStringLiteral("chart.png"));
    QVERIFY(f.tab().saveAsPng(path));
    QCOMPARE(f.config.read(QStringLiteral("chart.png")).left(8), QByteArray("\x89PNG\r\n\x1a\n"));
    QImage image(path);
    QCOMPARE(image.size(), f.tab().chartView->size() * f.tab().chartView->devicePixelRatio());
}

QTEST_MAIN(TestChartTab)
#include "test_chart_tab.moc"
