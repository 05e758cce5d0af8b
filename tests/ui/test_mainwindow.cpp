/*
 * Qt Test cases that drive the main window through WindowFixture and check what a user would see
 * and what lands in the database and the settings files. Each test makes its own fixture and calls
 * start(); most then call seed(), which inserts two devices, three tags and four records and
 * reloads the device lists. The tests then press buttons or call handlers and compare fields, grid
 * columns, row counts and file bytes. Dialogs are answered from the window's answers list and
 * recorded in questions and messages. Some tests start python3 with xlrd, xls2csv or locale, so
 * those programs must be on the machine.
 */
#include "WindowFixture.h"
#include "settings/AppError.h"
#include "settings/Settings.h"
#include "ui/DataGridModel.h"
#include "ui/LogView.h"
#include "ui/LookupCombo.h"
#include "ui/OptionalDateEdit.h"
#include "ui/RecordCountBox.h"
#include "ui/StatusBar.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTextDocumentFragment>
#include <QWindow>
#include <QtTest>

namespace {

// Two loggers with their tags and records, ids known to the tests.
void seed(WindowFixture &f)
{
    // The tests rely on these rows taking ids 1 and 2 in insertion order. Only device 1 gets a
    // cloud key, so cloudIdWithQuoteIsStored expects an empty string back for device 2.
    f.exec("INSERT INTO device (serino,caption,lastconnection,cloud_key) VALUES ('SN-1','Logger "
           "One','2024-12-31 23:59:59','K1')");
    f.exec("INSERT INTO device (serino,caption,lastconnection) VALUES ('SN-2','Logger Two','2024-01-01 "
           "00:00:00')");
    // The tags take ids 1 to 3 in this order. Pressure reuses pid 1 under device 2, so gridTexts
    // can check that record 4 is labelled with its own device's tag and not with Temperature.
    f.exec("INSERT INTO tags (device_id,pid,caption) VALUES (1,1,'Temperature')");
    f.exec("INSERT INTO tags (device_id,pid,caption) VALUES (1,2,'Humidity')");
    f.exec("INSERT INTO tags (device_id,pid,caption) VALUES (2,1,'Pressure')");
    // Device 1: tag 1 on 2024-03-05 (midnight and noon), tag 2 on 2024-03-06, one sent.
    f.exec(
        "INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,cloud_trycount,memory_address) "
        "VALUES ('2024-03-05 00:00:00',1,1,1,12.5,0,0,10)");
    // The noon record shares a day with the midnight one. The filter row with from and to both on
    // 2024-03-05 keeps only id 1, which shows that the upper date bound stops at the start of its
    // day.
    f.exec(
        "INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,cloud_trycount,memory_address) "
        "VALUES ('2024-03-05 12:00:00',1,1,1,-0.25,1,1,11)");
    // status_cloud values 0, 1 and 2 give the grid's three Cloud texts, which gridTexts checks.
    // The hide-sent filter drops only status 1, so this row, with status 2, stays visible.
    f.exec(
        "INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,cloud_trycount,memory_address) "
        "VALUES ('2024-03-06 08:30:00',1,2,2,3,2,6,12)");
    // Device 2: one record.
    f.exec(
        "INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,cloud_trycount,memory_address) "
        "VALUES ('2024-03-07 09:00:00',2,3,1,7,0,0,1)");
    // The device list was read at start, before these rows.
    f.window->reloadDeviceLists();
}

// The date field's own reading of a typed text.
class ReadableDateEdit : public OptionalDateEdit
{
public:
    using OptionalDateEdit::dateTimeFromText;
    using OptionalDateEdit::validate;
};

// The windows that are shown, in the order they are.
class ShownWindows : public QObject
{
public:
    // Each window is added on its first Show event only; a window shown again is not added a
    // second time.
    QList<QObject *> order;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sits on qApp, so it sees Show events for every object. Widgets that are not
        // top-level windows are skipped.
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->isWindow() && !order.contains(watched))
            order.append(watched);
        // Returning false lets every event go on to its target, so the filter only watches.
        return false;
    }
};

// The model may load rows in batches. Without fetching everything first, rowCount would report
// only the rows loaded so far.
int dataRows(TestWindow &w)
{
    while (w.dataGrid->canFetchMore({}))
        w.dataGrid->fetchMore({});
    return w.dataGrid->rowCount();
}

QStringList column(TestWindow &w, int c)
{
    QStringList values;
    // dataRows is called on each pass, but after the first call nothing is left to fetch, so it
    // only returns the count.
    for (int r = 0; r < dataRows(w); ++r)
        values << w.dataGrid->index(r, c).data().toString();
    return values;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs these slots in declaration order. Each test makes its own fixture, so no test
    // depends on an earlier one.
    void freshFolderReceivesKeysInOrder();
    void toolbarAndStatusAtRest();
    void startOnUnconvertibleSwitchStillOpens();
    void showDeviceFillsFieldsAndViews();
    void cloudIdWithQuoteIsStored();
    void deleteAsksAndReportsEachStep();
    void filters_data();
    void filters();
    void dateFilterTextInEveryLocale_data();
    void dateFilterTextInEveryLocale();
    void gridTexts();
    void exportReadBackWithIndependentReaders();
    void sizeLimits();
    void clientAreaHoldsToolbarTabsAndStatusBar();
    void logViewSwitchesAndSave();
    void emptyLogSaysHowToTurnItOn();
    void longStatusIsCutWithTheWholeTextInItsTip();
};

void TestMainWindow::freshFolderReceivesKeysInOrder()
{
    WindowFixture f;
    f.realNotices = true;
    f.start();
    // The file is compared byte for byte, so both the CRLF line endings and the key order are part
    // of what is checked.
    QCOMPARE(f.config.read("DB.ini"), QByteArray("[DB]\r\nshowerrors=0\r\nsql_logerror=0\r\ndbtype="
                                                 "access\r\nuser=\r\npassword=\r\ndbname=.\\DB.mdb\r\n"));
    const QByteArray main = f.config.read("vr30-collector.ini");
    const QList<QByteArray> lines = main.split('\n');
    QStringList keys;
    // Each key is the text before the first '='. A section header has no '=', so the whole line is
    // kept; for example, "chlog=False" gives "chlog" and "[CONNECTION]" stays as it is.
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (!line.isEmpty())
            keys << QString::fromUtf8(line.left(line.indexOf('=') < 0 ? line.size() : line.indexOf('=')));
    }
    // The keys read first in the order the program has always read them; the
    // dialog's newer keys (the schedule's among them) follow the password, the
    // interface language last of all.
    QCOMPARE(keys, QStringList({"[SETTINGS]",
                                "chlogsystem",
                                "chlog",
                                "chweb",
                                "cxurl",
                                "cxfirma",
                                "cxtype",
                                "cxsifre",
                                "fullread",
                                "downloadevery",
                                "sendafterdownload",
                                "language",
                                "[CONNECTION]",
                                "devicemodel",
                                "comport",
                                "baudrate",
                                "databits",
                                "stopbit",
                                "parity",
                                "timeout",
                                "address"}));
    QVERIFY(main.contains("chlog=False\r\n"));
    QVERIFY(main.contains("timeout=5000\r\n"));
    QVERIFY(main.contains("/api/port.php\r\n"));
    QCOMPARE(f.window->pages->currentIndex(), 0);
    // The window's message list stays empty even though the start reports the new database through
    // a notice box.
    QVERIFY(f.window->messages.isEmpty()); // the rapor statement's failure is never shown
    // The database file was made by this start: a notice that does not hold the
    // start up. It waits for the window and then opens above it: a window of the
    // main window's, shown after it.
    const QList<QMessageBox *> boxes = f.window->findChildren<QMessageBox *>();
    // The notice exists as a non-modal box before the window is shown, but it stays hidden until
    // then.
    QCOMPARE(boxes.size(), 1);
    QVERIFY(!boxes[0]->isModal());
    QVERIFY2(boxes[0]->text().contains(QDir::toNativeSeparators(f.config.file("DB.mdb"))),
             qPrintable(boxes[0]->text()));
    QVERIFY(!boxes[0]->isVisible());
    // The event filter records the order of Show events, which proves that the main window appears
    // before its notice.
    ShownWindows shown;
    qApp->installEventFilter(&shown);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QTRY_VERIFY(boxes[0]->isVisible());
    qApp->removeEventFilter(&shown);
    QCOMPARE(shown.order, (QList<QObject *>{f.window.get(), boxes[0]}));
    QCOMPARE(boxes[0]->parentWidget(), f.window.get());
    QVERIFY(boxes[0]->windowHandle());
    // Because the box's transient parent is the main window's handle, the window system keeps the
    // notice above the main window.
    QCOMPARE(boxes[0]->windowHandle()->transientParent(), f.window->windowHandle());
    // Later notices, with the window up, open at once.
    f.window->showNotice(QStringLiteral("Another notice"));
    // QTRY is used because the second box opens through the event loop and not inside showNotice
    // itself.
    QTRY_COMPARE(f.window->findChildren<QMessageBox *>().size(), 2);
    for (QMessageBox *box : f.window->findChildren<QMessageBox *>())
        QVERIFY(box->isVisible());
}

void TestMainWindow::toolbarAndStatusAtRest()
{
    WindowFixture f;
    f.start();
    TestWindow &w = *f.window;
    QVERIFY(w.mnStart->isVisible());
    QVERIFY(!w.mnStop->isVisible());
    QVERIFY(w.btnCloud->isVisible());
    QVERIFY(!w.btnStopCloud->isVisible());
    QVERIFY(w.mnSettings->isVisible());
    QCOMPARE(w.mnStart->toolTip(), QString::fromUtf8("Yenile, Cihaza göre ayar listesini oluşturur"));
    // At rest the message panel shows "[ ]" and no port, and only the disconnected indicator is
    // shown.
    QCOMPARE(w.statusPanels->message(), QString("[ ]"));
    QCOMPARE(w.statusPanels->portName(), QString());
    QVERIFY(!w.statusPanels->connectedShown());
    QVERIFY(w.statusPanels->disconnectedShown());

    // A long command hides its own button and disables the other long command and the delete.
    w.setDownloadRunning(true);
    QVERIFY(!w.mnStart->isVisible() && w.mnStop->isVisible());
    QVERIFY(!w.btnCloud->isEnabled());
    QVERIFY(!w.btnDelete->isEnabled());
    // After the download stops, both buttons that it disabled are enabled again.
    w.setDownloadRunning(false);
    QVERIFY(w.btnCloud->isEnabled() && w.btnDelete->isEnabled());
    w.setUploadRunning(true);
    QVERIFY(!w.btnCloud->isVisible() && w.btnStopCloud->isVisible());
    // The upload run disables the start button in the same way that the download run disabled
    // Cloud and Delete.
    QVERIFY(!w.mnStart->isEnabled());
    w.setUploadRunning(false);
    QVERIFY(w.mnStart->isEnabled());

    // An empty text clears the port name as well as the message.
    w.BarBilgi(QString());
    QCOMPARE(w.statusPanels->message(), QString());
    QCOMPARE(w.statusPanels->portName(), QString());
}

void TestMainWindow::startOnUnconvertibleSwitchStillOpens()
{
    WindowFixture f;
    // The value is written before the window is built, so FormCreate reads a switch that cannot be
    // turned into a boolean.
    WriteIni("SETTINGS", "chlogsystem", "maybe");
    // The lambda is built and called in place, so every construction step runs inside the
    // exception check.
    QVERIFY_THROWS_EXCEPTION(AppError, [&] {
        f.window = std::make_unique<TestWindow>();
        // The data module is built on the window's command host and must be given to the window
        // before FormCreate runs.
        f.dataModule = std::make_unique<DataModule>(f.window->commandHost());
        f.window->setDataModule(*f.dataModule);
        f.window->FormCreate();
    }());
    // The steps after the faulty switch were skipped: the device list stays empty,
    // "Log Göster" keeps its design default.
    QCOMPARE(f.window->qDevice.rowCount(), 0);
    QVERIFY(f.window->eventLog().showLog());
}

void TestMainWindow::showDeviceFillsFieldsAndViews()
{
    WindowFixture f;
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    // With no device chosen the handler returns without filling any field.
    w.btnShowDeviceClick(); // nothing chosen: nothing happens
    QCOMPARE(w.cxserino->text(), QString());

    w.cxdevice->setValue(1);
    w.cxtag->setValue(2);
    w.btnShowDeviceClick();
    QCOMPARE(w.cxserino->text(), QString("SN-1"));
    QVERIFY(w.cxlastconnection->text().contains("23:59:59"));
    QCOMPARE(w.cxcloudid->text(), QString("K1"));
    QCOMPARE(w.qTags.rowCount(), 2);
    // Showing a device clears the tag filter, so all three of device 1's records are listed even
    // though tag 2 was chosen.
    QVERIFY(!w.cxtag->value().has_value()); // the tag filter is cleared
    QCOMPARE(dataRows(w), 3);

    // A device that is not there any more: empty fields, the zero date.
    w.ShowDeviceData(99);
    QCOMPARE(w.cxserino->text(), QString());
    // An id with no row fills the date field from a zero value, and that date shows the year 1899.
    QVERIFY(w.cxlastconnection->text().contains("1899"));
    QCOMPARE(w.qTags.rowCount(), 0);
}

void TestMainWindow::cloudIdWithQuoteIsStored()
{
    WindowFixture f;
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    // A quote and a semicolon must come back unchanged, which shows the text is stored as a value
    // and cannot end the statement early.
    w.cxcloudid->setText("O'Br;en");
    w.btnSaveCloudIdClick(); // no device chosen: nothing is written
    QCOMPARE(f.dataModule->SqlString("SELECT cloud_key FROM device WHERE id=1"), QString("K1"));
    w.cxdevice->setValue(1);
    w.btnSaveCloudIdClick();
    QCOMPARE(f.dataModule->SqlString("SELECT cloud_key FROM device WHERE id=1"), QString("O'Br;en"));
    // Only the chosen device's row changes; device 2 keeps its missing key.
    QCOMPARE(f.dataModule->SqlString("SELECT cloud_key FROM device WHERE id=2"), QString());
    QVERIFY(w.messages.isEmpty());
}

void TestMainWindow::deleteAsksAndReportsEachStep()
{
    WindowFixture f;
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    w.cxdevice->setValue(1);
    // Both devices have a marker: the deleted one's must go, or its next
    // download would stop at records that are no longer stored.
    f.exec("INSERT INTO download_state (device_id, marker_address, marker_pid, marker_time, marker_value) "
           "VALUES (1, 5, 1, '2024-03-05 00:00:00', '1.5'), (2, 7, 1, '2024-03-06 00:00:00', '2.5')");

    // Answering No records the question but deletes nothing, so all four records remain.
    w.answers = {false};
    w.btnDeleteClick();
    QCOMPARE(w.questions, QStringList{"Are you sure to delete the device data"});
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data"), 4);

    w.answers = {true};
    // Answering Yes for device 1 removes its three records, two tags, its device row and its
    // marker. That leaves 1 record, 1 tag, 1 device and device 2's marker.
    w.btnDeleteClick();
    QCOMPARE(w.messages.last(), QString("Completed"));
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data"), 1);
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM tags"), 1);
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM device"), 1);
    QCOMPARE(f.dataModule->SqlInt("SELECT device_id FROM download_state"), 2);
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM download_state"), 1);

    // A failing step is reported and "Completed" is not claimed.
    f.dataModule->ShowSqlErrors = false;
    // Dropping the log table makes one step of the delete fail. The count of 0 below shows that
    // device 2's records were still deleted.
    f.exec("DROP TABLE log");
    w.cxdevice->setValue(2);
    w.answers = {true};
    w.messages.clear();
    w.btnDeleteClick();
    QCOMPARE(w.messages.size(), 1);
    QVERIFY(w.messages.last() != QString("Completed"));
    QVERIFY(w.messages.last().contains("log table"));
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data"), 0);

    // No device chosen, Yes: the conversion error, nothing deleted.
    w.cxdevice->clearValue();
    w.answers = {true};
    QVERIFY_THROWS_EXCEPTION(AppError, w.btnDeleteClick());
}

void TestMainWindow::filters_data()
{
    // A device or tag of 0 means no filter, an invalid date means no bound, and a limit of 0 lists
    // every record.
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("hideSent");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("ids");
    const QDate none;
    QTest::newRow("everything, newest first")
        << 0 << 0 << none << none << false << 0 << QStringList{"4", "3", "2", "1"};
    // With a limit of 2 the two highest ids, 4 and 3, are kept, in the same newest-first order.
    QTest::newRow("record count 2: highest ids")
        << 0 << 0 << none << none << false << 2 << QStringList{"4", "3"};
    QTest::newRow("device") << 1 << 0 << none << none << false << 10000 << QStringList{"3", "2", "1"};
    QTest::newRow("tag") << 0 << 1 << none << none << false << 10000 << QStringList{"2", "1"};
    QTest::newRow("same day: only midnight")
        << 0 << 0 << QDate(2024, 3, 5) << QDate(2024, 3, 5) << false << 0 << QStringList{"1"};
    // A to-date of 2024-03-06 keeps ids 1 and 2 but not id 3 at 08:30 that day, because the bound
    // stops at the start of the day.
    QTest::newRow("only the second date")
        << 0 << 0 << none << QDate(2024, 3, 6) << false << 0 << QStringList{"2", "1"};
    // A from-date of 2024-03-06 keeps id 3 at 08:30 and id 4 on the 7th.
    QTest::newRow("only the first date")
        << 0 << 0 << QDate(2024, 3, 6) << none << false << 0 << QStringList{"4", "3"};
    QTest::newRow("hide sent") << 0 << 0 << none << none << true << 0 << QStringList{"4", "3", "1"};
}

void TestMainWindow::filters()
{
    QFETCH(int, device);
    QFETCH(int, tag);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, hideSent);
    QFETCH(int, limit);
    QFETCH(QStringList, ids);
    WindowFixture f;
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    // The device is shown first so that the tag box holds device 1's tags before a tag is chosen
    // from it.
    w.ShowDeviceData(1); // the tag list offers the tags of device 1
    w.cxdevice->setValue(device ? std::optional<int>(device) : std::nullopt);
    w.cxtag->setValue(tag ? std::optional<int>(tag) : std::nullopt);
    w.dateFrom->setValue(from);
    w.dateTo->setValue(to);
    w.chnoshowcloud->setChecked(hideSent);
    w.cxlimit->setValue(limit);
    w.btnTagFilterClick();
    QCOMPARE(column(w, DataGridModel::Id), ids);
    // The footer ends with the number of rows shown, so it must match the expected id count.
    QVERIFY(w.dataFooter->text().endsWith(QString::number(ids.size())));
}

void TestMainWindow::gridTexts()
{
    WindowFixture f;
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    w.cxdevice->setValue(1);
    w.btnShowDeviceClick();
    // Newest first, records 3, 2 and 1 carry status_cloud 2, 1 and 0, which give these three
    // texts.
    QCOMPARE(column(w, DataGridModel::Cloud),
             QStringList({QString::fromUtf8("Hata! Gönderilemedi"), QString::fromUtf8("Gönderildi"),
                          QString::fromUtf8("Gönderilmedi")}));
    QCOMPARE(column(w, DataGridModel::Tag), QStringList({"Humidity", "Temperature", "Temperature"}));
    // Rows of another device than the one shown name their own device's tag.
    w.cxdevice->clearValue();
    w.btnTagFilterClick();
    QCOMPARE(column(w, DataGridModel::Tag).first(), QString("Pressure"));
    // Memory Address is hidden by default, while Cloud is visible and has an icon.
    QVERIFY(w.dataTable->isColumnHidden(DataGridModel::MemoryAddress));
    QVERIFY(!w.dataTable->isColumnHidden(DataGridModel::Cloud));
    QVERIFY(!w.dataGrid->index(0, DataGridModel::Cloud).data(Qt::DecorationRole).isNull());
}

void TestMainWindow::exportReadBackWithIndependentReaders()
{
    WindowFixture f;
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    w.cxdevice->setValue(1);
    w.btnShowDeviceClick();
    // Memory Address is shown and moved to the first visual position, so the export must follow
    // the header's visible order and not the model's columns.
    w.dataTable->setColumnHidden(DataGridModel::MemoryAddress, false);
    w.dataTable->horizontalHeader()->moveSection(
        w.dataTable->horizontalHeader()->visualIndex(DataGridModel::MemoryAddress), 0);
    // Given a .txt name, the export writes an .xls file next to it and does not create the .txt
    // file.
    w.ExportDataGrid(f.config.file("records.txt"));
    QVERIFY(!QFile::exists(f.config.file("records.txt")));
    const QString xls = f.config.file("records.xls");
    QVERIFY(QFile::exists(xls));

    // xlrd reports each cell's type, so dates, numbers and texts are told apart by the D:, N: and
    // T: prefixes instead of only by their printed text.
    QProcess python;
    python.start("/usr/bin/python3", {"-c", R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
for r in range(sheet.nrows):
    cells = []
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        if cell.ctype == xlrd.XL_CELL_DATE:
            cells.append("D:" + "%04d-%02d-%02d %02d:%02d:%02d" % xlrd.xldate_as_tuple(cell.value, book.datemode))
        elif cell.ctype == xlrd.XL_CELL_NUMBER:
            cells.append("N:%g" % cell.value)
        else:
            cells.append("T:" + cell.value)
    print("|".join(cells))
)",
                                      xls});
    QVERIFY(python.waitForFinished(30000));
    const QStringList rows = QString::fromUtf8(python.readAllStandardOutput()).trimmed().split('\n');
    QCOMPARE(rows.value(0), QString("T:Memory Address|T:ID|T:Date|T:Tag|T:Value|T:Cloud"));
    // The sheet holds one header row and device 1's three records.
    QCOMPARE(rows.size(), 4);
    // The first data row is record 3, the newest, with its memory address 12 in the moved first
    // column and its date stored as a real date cell.
    QCOMPARE(rows.value(1),
             QString::fromUtf8("N:12|N:3|D:2024-03-06 08:30:00|T:Humidity|N:3|T:Hata! Gönderilemedi"));
    // The last row is record 1, the oldest, with its fractional value kept as 12.5.
    QCOMPARE(rows.value(3),
             QString::fromUtf8("N:10|N:1|D:2024-03-05 00:00:00|T:Temperature|N:12.5|T:Gönderilmedi"));

    QProcess xls2csv;
    // xls2csv reads the same file as a second, independent check of the header and the content.
    xls2csv.start("xls2csv", {"-d", "utf-8", xls});
    QVERIFY(xls2csv.waitForFinished(30000));
    const QString csv = QString::fromUtf8(xls2csv.readAllStandardOutput());
    QVERIFY2(csv.contains("\"Memory Address\",\"ID\",\"Date\""), qPrintable(csv));
    // Only records 1 and 2 carry Temperature.
    QCOMPARE(csv.count("Temperature"), 2);

    // A path that cannot be written: a clear error, no file left behind.
    QVERIFY_THROWS_EXCEPTION(AppError, w.ExportDataGrid(f.config.file("missing/folder/x.xls")));
}

void TestMainWindow::sizeLimits()
{
    WindowFixture f;
    f.start();
    f.window->show();
    // A resize below the limits is clamped to at least 700 by 500.
    f.window->resize(300, 200);
    QVERIFY(f.window->width() >= 700);
    QVERIFY(f.window->height() >= 500);
}

void TestMainWindow::logViewSwitchesAndSave()
{
    WindowFixture f;
    f.start();
    TestWindow &w = *f.window;
    // The start made the database file, and said so before the switches were read.
    w.logView->flush();
    QCOMPARE(w.logView->lines().size(), 1);
    QVERIFY2(w.logView->lines()[0].contains("New database"), qPrintable(w.logView->lines()[0]));
    w.clearLogView();
    // A fresh settings file: both switches off, nothing is shown.
    w.eventLog().Log("A", "b", NORMAL);
    w.logView->flush();
    QCOMPARE(w.logView->lines(), QStringList());
    w.logView->pmLogClick();
    // Turning the log on stores chlog as "-1".
    QCOMPARE(ReadIni("SETTINGS", "chlog", "x"), QString("-1"));
    w.eventLog().Log("Device Name", "LOGGER-1", NORMAL);
    // This SYSTEM entry is dropped because only the normal log is on.
    w.eventLog().Log("SEND", "01 03", SYSTEM);
    w.logView->pmLogSystemClick();
    w.eventLog().Log("SEND", "01 03", SYSTEM);
    // The two lines are the normal entry and the second SYSTEM entry, which was logged after the
    // system switch was turned on.
    QCOMPARE(w.logView->lines().size(), 2);
    w.logView->pmKaydetLogTxtClick();
    const QByteArray saved = f.config.read("Log.TXT");
    QCOMPARE(saved.count("\r\n"), 2);
    // The caption is padded to 18 characters: "Device Name" is 11 characters followed by 7 spaces.
    // Each saved line ends in CRLF.
    QVERIFY(saved.contains("Device Name       LOGGER-1\r\n"));
    w.clearLogView();
    QCOMPARE(w.logView->lines(), QStringList());
}

void TestMainWindow::dateFilterTextInEveryLocale_data()
{
    QTest::addColumn<QString>("locale");
    QProcess list;
    // The list of installed locales comes from the machine, so the rows vary by machine.
    list.start(QStringLiteral("locale"), {QStringLiteral("-a")});
    QVERIFY(list.waitForFinished(30000));
    const QStringList locales =
        QString::fromLocal8Bit(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The check for sq_AL.utf8 fails the test when the machine has only a few locales, instead of
    // letting it pass with few rows.
    QVERIFY2(locales.contains(QStringLiteral("sq_AL.utf8")),
             "the machine's locales are missing: install locales-all");
    for (const QString &locale : locales)
        QTest::newRow(qPrintable(locale)) << locale;
}

void TestMainWindow::dateFilterTextInEveryLocale()
{
    // What the date filter shows is what a user types: it must read back as
    // the same day, whatever the locale's short date looks like.
    QFETCH(QString, locale);
    QLocale::setDefault(QLocale(locale));
    // The guard restores the system locale even when a comparison fails, so later tests do not run
    // in this locale.
    auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
    // The dates cover a leap day, a year late in the century and a single-digit month and day.
    for (const QDate &day :
         {QDate(2024, 6, 1), QDate(2024, 2, 29), QDate(2099, 12, 31), QDate(1999, 10, 9)}) {
        ReadableDateEdit edit;
        edit.setValue(day);
        QString text = edit.text();
        // The cursor is put at the end, as after typing, for the validator.
        int position = text.size();
        QCOMPARE(edit.validate(text, position), QValidator::Acceptable);
        QCOMPARE(edit.dateTimeFromText(text).date(), day);
    }
}

void TestMainWindow::clientAreaHoldsToolbarTabsAndStatusBar()
{
    WindowFixture f;
    f.start();
    TestWindow &w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The window's default size is 734 by 641. The toolbar takes 33 pixels at the top, the status
    // bar 24 at the bottom, and the pages get the 584 in between.
    QCOMPARE(w.size(), QSize(734, 641));
    QCOMPARE(w.barMain->geometry(), QRect(0, 0, 734, 33));
    QCOMPARE(w.pages->geometry(), QRect(0, 33, 734, 641 - 33 - 24));
    QCOMPARE(w.statusPanels->geometry(), QRect(0, 641 - 24, 734, 24));
    // The toolbar's buttons are not squeezed into its height.
    for (QToolButton *button : w.barMain->findChildren<QToolButton *>())
        if (button->isVisible())
            QVERIFY2(button->height() >= button->sizeHint().height(), qPrintable(button->text()));
}

// A fresh start leaves the log off: the empty view says where to turn it on,
// and says nothing once it is on.
void TestMainWindow::emptyLogSaysHowToTurnItOn()
{
    WindowFixture f;
    f.start();
    LogView &view = *f.window->logView;
    // A fresh start leaves showLog off.
    QVERIFY(!f.window->eventLog().showLog());
    QCOMPARE(view.placeholderText(),
             QString::fromUtf8("The log is off: right-click here and choose \"Log Göster\" to show the lines of the "
                               "next runs."));
    // Turning the log on clears the hint, and turning it off again brings the hint back.
    view.pmLogClick();
    QVERIFY(f.window->eventLog().showLog());
    QCOMPARE(view.placeholderText(), QString());
    view.pmLogClick();
    QVERIFY(!view.placeholderText().isEmpty());
}

// Where the window is too narrow for a message, its end gives way to "…" and
// its tip holds it whole; with room, it shows whole.
void TestMainWindow::longStatusIsCutWithTheWholeTextInItsTip()
{
    WindowFixture f;
    f.start();
    TestWindow &w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The window is set to its narrowest width, so the long message cannot fit.
    w.resize(w.minimumWidth(), w.height());
    const QString text = QStringLiteral(
        "2/5 A-Kazan (ttyUSB0 #2): Cannot read device name. No reply came from address 2 on /dev/ttyUSB0: check "
        "the Modbus address, the baud rate (9600) and parity (none) against the logger's, the wiring and the "
        "adapter");
    w.BarBilgi(text);
    QCoreApplication::processEvents();
    auto *panel = w.statusPanels->findChild<QLabel *>(QStringLiteral("messagePanel"));
    QCOMPARE(w.statusPanels->message(), text);
    const QString shown = w.statusPanels->shownMessage();
    // The shown text ends in the ellipsis character, and what comes before it is the start of the
    // whole message.
    QVERIFY2(shown.endsWith(QChar(0x2026)) && text.startsWith(shown.chopped(1)), qPrintable(shown));
    // The cut text fits inside the label's content area.
    QVERIFY(panel->fontMetrics().horizontalAdvance(shown) <= panel->contentsRect().width());
    // The panel ends inside the window.
    QVERIFY(panel->mapTo(&w, QPoint(panel->width(), 0)).x() <= w.width());
    // The tip is stored as HTML, so it is turned back into plain text before being compared with
    // the whole message.
    QCOMPARE(QTextDocumentFragment::fromHtml(panel->toolTip()).toPlainText(), text);

    w.BarBilgi(QStringLiteral("Stopped"));
    QCoreApplication::processEvents();
    // A short message is shown whole, and its tip is replaced as well.
    QCOMPARE(w.statusPanels->shownMessage(), QStringLiteral("Stopped"));
    QCOMPARE(QTextDocumentFragment::fromHtml(panel->toolTip()).toPlainText(), QStringLiteral("Stopped"));
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
