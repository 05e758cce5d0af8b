// Chart figures on one tag of 1,000,000 records (one a minute, almost two
// years): ticking the tag to the painted chart over its whole interval, and one
// wheel step of zoom to the chart painted with the finer reading. Several
// repetitions, median and worst. Prints its figures; asserts nothing.
//
//   bench_chart [RECORDS] [REPETITIONS]   (default 1000000 and 9; runs in a temporary folder)
#include "database/ChartSeries.h"
#include "database/DataModule.h"
#include "database/Startup.h"
#include "UntilPainted.h"
#include "ui/Application.h"
#include "ui/ChartTab.h"
#include "ui/Main.h"
#include "ui/TrendChartView.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineSeries>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

QTextStream out(stdout);

void fill(const QString &file, int rows)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(file);
    db.open();
    QSqlQuery q(db);
    q.exec(QStringLiteral("INSERT INTO device (serino,caption,lastconnection) VALUES "
                          "('SIM0001','BENCH','2024-06-01 12:00:00')"));
    q.exec(QStringLiteral("INSERT INTO tags (device_id,pid,caption) VALUES (1,1,'Temperature')"));
    db.transaction();
    q.prepare(QStringLiteral(
        "INSERT INTO data "
        "(data_time,device_id,tag_id,pid,data,status_cloud,status_alarm,cloud_trycount,memory_address) "
        "VALUES (?,1,1,1,?,0,0,0,?)"));
    const QDateTime base(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < rows; ++i) {
        q.addBindValue(base.addSecs(qint64(i) * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // A daily wave, with a spike now and then.
        q.addBindValue(20 + 5 * std::sin(i * 2 * M_PI / 1440) + (i % 99991 == 0 ? 40 : 0));
        q.addBindValue(i % 100000);
        q.exec();
    }
    db.commit();
    db.close();
}

struct Figures
{
    QVector<double> ms;
    void print(const char *what)
    {
        std::sort(ms.begin(), ms.end());
        out << what << ": median " << ms[ms.size() / 2] << " ms, worst " << ms.last() << " ms, best "
            << ms.first() << " ms (" << ms.size() << " runs)\n";
        out.flush();
    }
};

} // namespace

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const int repetitions = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 9;
    QTemporaryDir dir;
    qputenv("VR30_CONFIG_DIR", dir.path().toLocal8Bit());
    {
        ProgramObjects first;
    }
    QElapsedTimer timer;
    timer.start();
    fill(dir.filePath(QStringLiteral("DB.mdb")), rows);
    out << "database: one tag, " << rows << " records, filled in " << timer.elapsed() / 1000.0 << " s, "
        << QFileInfo(dir.filePath(QStringLiteral("DB.mdb"))).size() / (1024 * 1024) << " MiB\n";
    out.flush();

    ProgramObjects objects;
    TfMain &window = *objects.fMain;
    window.resize(1200, 800);
    window.show();
    window.pages->setCurrentWidget(window.chartTab);
    ChartTab &tab = *window.chartTab;
    TrendChartView *view = tab.chartView;
    QCoreApplication::processEvents();
    tab.chooseDevice(1);
    const int tagId = 1;

    Figures choose;
    for (int r = 0; r < repetitions; ++r) {
        tab.chooseTag(tagId, false);
        QCoreApplication::processEvents();
        choose.ms << untilPainted(
            view->viewport(), [&] { tab.chooseTag(tagId, true); }, [] { return true; });
    }
    out << "points drawn for the whole interval: " << view->lineAt(0)->count() << " over "
        << view->plotColumns() << " pixel columns\n";
    choose.print("tick the tag to painted chart (whole interval)");

    // One wheel step in at the middle, then back out, so every step reads a
    // large share of the records.
    Figures zoom;
    for (int r = 0; r < repetitions; ++r) {
        for (const double factor : {0.8, 1.25}) {
            const QDateTime before = tab.shownTo();
            zoom.ms << untilPainted(
                view->viewport(), [&] { view->zoomAt(view->chart()->plotArea().center().x(), factor); },
                [&] { return tab.shownTo() != before; });
        }
    }
    zoom.print("one zoom step to painted chart (80 % and 100 % of the interval)");

    // Deep in: a day, and an hour (records drawn one by one).
    for (const qint64 span : {qint64(86400), qint64(3600)}) {
        Figures deep;
        const QDateTime from = tab.shownFrom().addSecs(tab.shownFrom().secsTo(tab.shownTo()) / 2);
        for (int r = 0; r < repetitions; ++r) {
            tab.resetZoom();
            QCoreApplication::processEvents();
            const QDateTime before = tab.shownTo();
            deep.ms << untilPainted(
                view->viewport(), [&] { view->timeAxis()->setRange(from, from.addSecs(span)); },
                [&] { return tab.shownTo() != before; });
        }
        out << "points for " << span << " s: " << view->lineAt(0)->count() << "; ";
        deep.print(span == 3600 ? "zoom to one hour to painted chart" : "zoom to one day to painted chart");
    }

    // The reading alone, without drawing.
    tab.resetZoom();
    Figures reading;
    for (int r = 0; r < repetitions; ++r) {
        timer.restart();
        ChartSeries::read(*objects.dataModule, tagId, tab.shownFrom(), tab.shownTo(), 1000);
        reading.ms << timer.nsecsElapsed() / 1e6;
    }
    reading.print("reading the whole interval at 1000 columns, without drawing");
    return 0;
}
