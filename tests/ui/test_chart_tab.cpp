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
