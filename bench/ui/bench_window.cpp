// Window figures on a database of 1,000,000 records: start to a painted
// window, "Filter" to the first painted rows (record count 10000 and 0), and
// the export of 65,535 rows. Prints its figures; asserts nothing.
//
//   bench_window [ROWS]      (default 1000000; runs in a temporary folder)
#include "database/DataModule.h"
#include "database/Startup.h"
#include "UntilPainted.h"
#include "ui/Application.h"
#include "ui/DataGridModel.h"
#include "ui/LogView.h"
#include "ui/Main.h"
#include "ui/RecordCountBox.h"
#include "ui/Settings.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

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
    db.transaction();
    for (int t = 1; t <= 30; ++t)
        q.exec(QStringLiteral("INSERT INTO tags (device_id,pid,caption) VALUES (1,%1,'Tag%1')").arg(t));
    q.prepare(QStringLiteral(
        "INSERT INTO data "
        "(data_time,device_id,tag_id,pid,data,status_cloud,status_alarm,cloud_trycount,memory_address) "
        "VALUES (?,1,?,?,?,?,0,0,?)"));
    const QDateTime base(QDate(2020, 1, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
        q.addBindValue(base.addSecs(qint64(i) * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        q.addBindValue(i % 30 + 1);
        q.addBindValue(i % 30 + 1);
        q.addBindValue(i * 0.25);
        q.addBindValue(i % 3 == 0 ? 1 : 0);
        q.addBindValue(i % 100000);
        q.exec();
    }
    db.commit();
    db.close();
}

} // namespace

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    qputenv("VR30_CONFIG_DIR", dir.path().toLocal8Bit());

    // A first start creates the empty database; then it is filled outside the program.
    {
        ProgramObjects first;
    }
    QElapsedTimer timer;
    timer.start();
    fill(dir.filePath(QStringLiteral("DB.mdb")), rows);
    out << "database: " << rows << " records, filled in " << timer.elapsed() / 1000.0 << " s, "
        << QFileInfo(dir.filePath(QStringLiteral("DB.mdb"))).size() / (1024 * 1024) << " MiB\n";
    out.flush();

    // Start: the three objects with their creation handlers (connect, rapor,
    // device list, settings), then the window up to its first paint.
    timer.restart();
    ProgramObjects objects;
    TfMain &window = *objects.fMain;
    untilPainted(&window, [&] { window.show(); });
    out << "start to painted window: " << timer.nsecsElapsed() / 1e6 << " ms\n";

    window.pages->setCurrentIndex(1);
    for (const int limit : {10000, 0}) {
        window.cxlimit->setValue(limit);
        const double ms = untilPainted(window.dataTable->viewport(), [&] { window.btnTagFilterClick(); });
        out << "Filter to first painted rows, record count " << limit << ": " << ms << " ms ("
            << window.dataFooter->text() << ")\n";
        out.flush();
    }

    // The log view during a long download with communication detail on: two
    // lines per exchange arrive between event-loop passes.
    window.eventLog().setShowLog(true);
    window.eventLog().setShowSystem(true);
    window.pages->setCurrentIndex(2);
    timer.restart();
    qint64 slowestPass = 0;
    QElapsedTimer pass;
    const int exchanges = 100000;
    for (int i = 0; i < exchanges; ++i) {
        window.eventLog().Log(QStringLiteral("SEND"), QStringLiteral("01 03 27 15 00 08 5F 7C "), SYSTEM);
        window.eventLog().Log(
            QStringLiteral("RECEIVE"),
            QStringLiteral("01 03 10 00 05 00 00 03 18 0C 1F 17 3B 3B 08 00 00 41 20 AB CD "), SYSTEM);
        if (i % 10 == 0) {
            pass.start();
            QCoreApplication::processEvents();
            slowestPass = qMax(slowestPass, pass.elapsed());
        }
    }
    window.logView->flush();
    out << "log view: " << 2 * exchanges << " detail lines in " << timer.elapsed() / 1000.0
        << " s, slowest event-loop pass " << slowestPass << " ms\n";
    out.flush();

    window.pages->setCurrentIndex(1);
    window.cxlimit->setValue(65535);
    window.btnTagFilterClick();
    timer.restart();
    window.ExportDataGrid(dir.filePath(QStringLiteral("export.xls")));
    out << "export of 65,535 rows: " << timer.elapsed() / 1000.0 << " s, "
        << QFileInfo(dir.filePath(QStringLiteral("export.xls"))).size() / 1024 << " KiB\n";
    return 0;
}
