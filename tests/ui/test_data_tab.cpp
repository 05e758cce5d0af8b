// The Data tab as a user works it: sorting by a column header, copying cells,
// the device it names, the keys of its filter fields, the export dialog's
// choice of format, Send to Cloud on what it shows and the edges a new user
// ran into.
#include "HttpTestServer.h"
#include "WindowFixture.h"
#include "settings/AppError.h"
#include "settings/Settings.h"
#include "ui/ChartTab.h"
#include "ui/DataGridModel.h"
#include "ui/LogView.h"
#include "ui/LookupCombo.h"
#include "ui/OptionalDateEdit.h"
#include "ui/RecordCountBox.h"
#include "ui/StatusBar.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {

// Device 1 with two tags and six records whose values do not follow their
// ids; device 2 with one record.
void seed(WindowFixture &f)
{
    f.exec("INSERT INTO device (serino,caption,cloud_key) VALUES ('SN-1','Logger One','K1')");
    f.exec("INSERT INTO device (serino,caption) VALUES ('SN-2','Logger Two')");
    f.exec("INSERT INTO tags (device_id,pid,caption) VALUES (1,1,'Temperature')");
    f.exec("INSERT INTO tags (device_id,pid,caption) VALUES (1,2,'Humidity, \"rel\"')");
    f.exec("INSERT INTO tags (device_id,pid,caption) VALUES (2,1,'Pressure')");
    const struct
    {
        const char *time;
        int device, tag;
        double value;
        int status;
    } records[] = {{"2024-03-05 00:00:00", 1, 1, 12.5, 0}, {"2024-03-05 12:00:00", 1, 2, -0.25, 1},
                   {"2024-03-06 08:30:00", 1, 1, 3, 2},    {"2024-03-06 09:00:00", 1, 2, 40.125, 0},
                   {"2024-03-07 10:00:00", 1, 1, 3, 0},    {"2024-03-07 11:00:00", 1, 2, 0.1, 1},
                   {"2024-03-08 09:00:00", 2, 3, 7, 0}};
    for (const auto &r : records)
        f.exec("INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,cloud_trycount,"
               "memory_address) VALUES (?,?,?,1,?,?,0,0)",
               {QString::fromLatin1(r.time), r.device, r.tag, r.value, r.status});
    // The device list was read at start, before these rows.
    f.window->reloadDeviceLists();
}

QStringList ids(TestWindow &w)
{
    while (w.dataGrid->canFetchMore({}))
        w.dataGrid->fetchMore({});
    QStringList values;
    for (int r = 0; r < w.dataGrid->rowCount(); ++r)
        values << w.dataGrid->index(r, DataGridModel::Id).data().toString();
    return values;
}

void clickHeader(TestWindow &w, int column)
{
    QHeaderView *header = w.dataTable->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

void showActive(TestWindow &w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.pages->setCurrentIndex(1);
}

} // namespace

class TestDataTab : public QObject
{
    Q_OBJECT

private slots:
    void headerClickSortsBeforeTheLimit();
    void ctrlCCopiesTheSelectedCells_data();
    void ctrlCCopiesTheSelectedCells();
    void namesTheShownDevice();
    void emptiedRecordCountMeansNoLimit();
    void enterInAFilterFieldRunsFilter();
    void calendarOfAnEmptyDateOpensAtThisMonth();
    void columnWidths_data();
    void columnWidths();
    void exportDialogOffersCsvAndCtrlEOpensIt();
    void csvExportReadsBackAsTheGrid();
    void exportSaysHowManyRowsAndWhere();
    void wideCsvFromTheSaveDialog();
    void eachRowNamesItsDeviceAndTag();
    void deleteTakesTheDeviceOutOfEveryList();
    void deviceChangeDropsATagOfAnotherDevice_data();
    void deviceChangeDropsATagOfAnotherDevice();
    void dateFieldShowsWhatItApplies();
    void listsSeeWritesWhileTheGridHoldsRows();
    void sendKeepsItsRowsWhileTheUserWorksOn_data();
    void sendKeepsItsRowsWhileTheUserWorksOn();
    void secondSendWithoutFilterSendsNothingAgain();
};

void TestDataTab::headerClickSortsBeforeTheLimit()
{
    WindowFixture f;
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    showActive(w);
    w.cxdevice->setValue(1);
    w.btnShowDeviceClick();
    QCOMPARE(ids(w), QStringList({"6", "5", "4", "3", "2", "1"})); // newest first, no indicator

    w.cxlimit->setValue(3);
    clickHeader(w, DataGridModel::Value);
    // The three smallest values of all six, not the newest three re-sorted.
    QCOMPARE(ids(w), QStringList({"2", "6", "5"}));
    clickHeader(w, DataGridModel::Value);
    QCOMPARE(ids(w), QStringList({"4", "1", "5"})); // 3 twice: the newer first
    // The order stays for Filter and for the next device shown.
    w.btnTagFilterClick();
    QCOMPARE(ids(w), QStringList({"4", "1", "5"}));
    clickHeader(w, DataGridModel::Tag);
    QCOMPARE(ids(w), QStringList({"6", "4", "2"})); // "Humidity..." before "Temperature"
    clickHeader(w, DataGridModel::Id);
    QCOMPARE(ids(w), QStringList({"1", "2", "3"}));
}

void TestDataTab::ctrlCCopiesTheSelectedCells_data()
{
    QTest::addColumn<bool>("wholeRows");
    QTest::addColumn<bool>("shift"); // Ctrl+Shift+C rather than Ctrl+C
    QTest::addColumn<bool>("header");
    QTest::newRow("rows, Ctrl+C") << true << false << true;
    QTest::newRow("rows, Ctrl+Shift+C") << true << true << false;
    QTest::newRow("cells, Ctrl+C") << false << false << false;
    QTest::newRow("cells, Ctrl+Shift+C") << false << true << false;
}

void TestDataTab::ctrlCCopiesTheSelectedCells()
{
    QFETCH(bool, wholeRows);
    QFETCH(bool, shift);
    QFETCH(bool, header);
    WindowFixture f;
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    showActive(w);
    w.cxdevice->setValue(1);
    w.btnShowDeviceClick();
    // The user moved Value to the front and hid Cloud.
    QHeaderView *gridHeader = w.dataTable->horizontalHeader();
    gridHeader->moveSection(gridHeader->visualIndex(DataGridModel::Value), 0);
    w.dataTable->setColumnHidden(DataGridModel::Cloud, true);
    const QList<int> columns{int(DataGridModel::Value), int(DataGridModel::Id), int(DataGridModel::Date),
                             int(DataGridModel::Tag)};
    QItemSelectionModel *selection = w.dataTable->selectionModel();
    for (const int r : {2, 0}) {
        if (wholeRows)
            selection->select(w.dataGrid->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        else // the same cells picked one by one, which is not a whole row
            for (const int c : columns)
                selection->select(w.dataGrid->index(r, c), QItemSelectionModel::Select);
    }
    QApplication::clipboard()->clear();
    w.dataTable->setFocus();
    QTest::keyClick(w.dataTable, Qt::Key_C, shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    QStringList lines = QApplication::clipboard()->text().split('\n');
    if (header) {
        QStringList captions;
        for (const int c : columns)
            captions << w.dataGrid->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QVERIFY(!captions.contains(QString()));
        QCOMPARE(lines.value(0), captions.join('\t'));
        lines.removeFirst();
    }
    QCOMPARE(lines.size(), 3); // two rows and the final line break
    const auto row = [&w, &columns](int r) {
        QStringList cells;
        for (const int c : columns)
            cells << w.dataGrid->index(r, c).data().toString();
        return cells.join('\t');
    };
    QCOMPARE(lines[0], row(0)); // top to bottom, whatever order they were picked in
    QCOMPARE(lines[1], row(2));
    QVERIFY(lines[1].endsWith("\tHumidity, \"rel\""));
}

void TestDataTab::namesTheShownDevice()
{
    WindowFixture f;
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    QCOMPARE(w.dataDevice->text(), QString()); // nothing shown yet
    w.cxdevice->setValue(1);
    w.btnShowDeviceClick();
    QCOMPARE(w.dataDevice->text(), QString("Device: Logger One (SN-1)"));
    w.cxdevice->clearValue();
    w.btnTagFilterClick();
    QCOMPARE(w.dataDevice->text(), QString("All devices"));
    // A device registered after the list was read is named too.
    f.exec("INSERT INTO device (serino,caption) VALUES ('SN-3','Logger Three')");
    w.showDevice(3);
    QCOMPARE(w.dataDevice->text(), QString("Device: Logger Three (SN-3)"));
}

void TestDataTab::emptiedRecordCountMeansNoLimit()
{
    WindowFixture f;
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    showActive(w);
    w.cxlimit->setValue(2);
    w.btnTagFilterClick();
    QCOMPARE(ids(w).size(), 2);

    w.cxlimit->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return w.cxlimit->hasFocus(); }));
    w.cxlimit->selectAll();
    QTest::keyClick(w.cxlimit, Qt::Key_Delete);
    QCOMPARE(w.cxlimit->text(), QString());
    w.btnTagFilter->setFocus(); // the box loses the focus, as to a click on Filter
    QVERIFY(QTest::qWaitFor([&] { return !w.cxlimit->hasFocus(); }));
    QCOMPARE(w.cxlimit->value(), 0);
    w.btnTagFilterClick();
    QCOMPARE(ids(w).size(), 7);
}

void TestDataTab::enterInAFilterFieldRunsFilter()
{
    WindowFixture f;
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    showActive(w);
    QCOMPARE(ids(w), QStringList()); // the grid is empty until Filter runs
    w.ShowDeviceData(1); // the tag list offers the tags of device 1

    const struct
    {
        QWidget *field;
        std::function<void()> change;
        QStringList expected;
    } cases[] = {
        {w.cxlimit, [&] { w.cxlimit->findChild<QLineEdit *>()->setText("1"); }, {"7"}},
        {w.dateFrom, [&] { w.dateFrom->setValue(QDate(2024, 3, 7)); }, {"7", "6", "5"}},
        {w.dateTo, [&] { w.dateTo->setValue(QDate(2024, 3, 8)); }, {"6", "5"}},
        {w.cxtag, [&] { w.cxtag->setValue(2); }, {"6"}},
        {w.chnoshowcloud, [&] { w.chnoshowcloud->setChecked(true); }, {}},
    };
    for (const auto &c : cases) {
        c.change();
        c.field->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return c.field->hasFocus(); }));
        QTest::keyClick(c.field, Qt::Key_Return);
        QCOMPARE(ids(w), c.expected);
        w.cxlimit->setValue(0);
    }
}

void TestDataTab::calendarOfAnEmptyDateOpensAtThisMonth()
{
    WindowFixture f;
    f.start();
    TestWindow &w = *f.window;
    showActive(w);
    // A click on the field's arrow, where the calendar opens.
    const auto openCalendar = [](OptionalDateEdit *edit) {
        QStyleOptionComboBox option;
        option.initFrom(edit);
        option.editable = true;
        option.subControls = QStyle::SC_All;
        const QRect arrow =
            edit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, edit);
        QTest::mouseClick(edit, Qt::LeftButton, {}, arrow.center());
        return QTest::qWaitFor([edit] { return edit->calendarWidget()->isVisible(); });
    };
    const QDate today = QDate::currentDate();
    for (OptionalDateEdit *edit : {w.dateFrom, w.dateTo}) {
        QVERIFY(openCalendar(edit));
        QCalendarWidget *calendar = edit->calendarWidget();
        QCOMPARE(calendar->yearShown(), today.year());
        QCOMPARE(calendar->monthShown(), today.month());
        calendar->window()->close();
        QVERIFY(edit->value().isNull()); // opening it chose nothing
    }
    // A field with a date opens at that date's month.
    w.dateFrom->setValue(QDate(2019, 7, 4));
    QVERIFY(openCalendar(w.dateFrom));
    QCOMPARE(w.dateFrom->calendarWidget()->yearShown(), 2019);
    QCOMPARE(w.dateFrom->calendarWidget()->monthShown(), 7);
    w.dateFrom->calendarWidget()->window()->close();
}

void TestDataTab::columnWidths_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("Turkish") << "tr_TR";
    QTest::newRow("US English: AM/PM") << "en_US";
    QTest::newRow("German") << "de_DE";
}

void TestDataTab::columnWidths()
{
    QFETCH(QString, locale);
    QLocale::setDefault(QLocale(locale));
    auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
    WindowFixture f;
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    const struct
    {
        int column, width;
    } widths[] = {{DataGridModel::Id, 84}, {DataGridModel::Tag, 264}, {DataGridModel::Value, 80},
                  {DataGridModel::Cloud, 128}};
    for (const auto &c : widths)
        QCOMPARE(w.dataTable->columnWidth(c.column), c.width);

    // Date: 122, or as wide as the regional date and time need, never cut off.
    w.btnTagFilterClick();
    const int width = w.dataTable->columnWidth(DataGridModel::Date);
    int widest = 0;
    for (int r = 0; r < w.dataGrid->rowCount(); ++r)
        widest = qMax(widest, w.dataTable->fontMetrics().horizontalAdvance(
                                  w.dataGrid->index(r, DataGridModel::Date).data().toString()));
    QVERIFY2(width >= 122 && widest + 8 <= width && width < 2 * 122,
             qPrintable(QStringLiteral("column %1, text %2").arg(width).arg(widest)));
}

void TestDataTab::exportDialogOffersCsvAndCtrlEOpensIt()
{
    WindowFixture f;
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    showActive(w);
    // Before the first Filter: the grid is empty, and so is the file.
    QStringList filters;
    QString title;
    const QString path = f.config.file("by-key");
    // The dialog is modal: it is answered from a timer, CSV chosen, a name without extension.
    QTimer::singleShot(0, &w, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        dialog->selectNameFilter(filters.value(1));
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(title, QString("Kaydedilecek Dosya"));
    QCOMPARE(filters,
             QStringList({"Excel (*.xls)", "CSV, UTF-8 (*.csv)", "CSV, one column per tag (*.csv)"}));
    QFile written(path + ".csv");
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("ID,Date,Tag,Value,Cloud\r\n"));
    QVERIFY(!QFile::exists(path + ".xls"));
}

// What the window writes reads back with Python's csv module as the grid
// shows it: the visible columns in their order, every row, dates in ISO form.
void TestDataTab::csvExportReadsBackAsTheGrid()
{
    WindowFixture f;
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    w.cxdevice->setValue(1);
    w.btnShowDeviceClick();
    w.dataTable->setColumnHidden(DataGridModel::MemoryAddress, false);
    w.dataTable->horizontalHeader()->moveSection(
        w.dataTable->horizontalHeader()->visualIndex(DataGridModel::MemoryAddress), 0);
    w.dataTable->setColumnHidden(DataGridModel::Cloud, true);
    const QString path = f.config.file("records.csv");
    w.ExportDataGridAs(path);

    QProcess python;
    python.start("/usr/bin/python3", {"-c", R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    print(json.dumps(list(csv.reader(f, strict=True))))
)",
                                      path});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rows[0].toArray(), QJsonArray({"Memory Address", "ID", "Date", "Tag", "Value"}));
    QCOMPARE(rows[1].toArray(), QJsonArray({"0", "6", "2024-03-07T11:00:00", "Humidity, \"rel\"", "0.1"}));
    QCOMPARE(rows[6].toArray(), QJsonArray({"0", "1", "2024-03-05T00:00:00", "Temperature", "12.5"}));

    QVERIFY_THROWS_EXCEPTION(AppError, w.ExportDataGridAs(f.config.file("missing/records.csv")));
}

// Each format names the file it wrote and its rows, in the status bar in the
// window's language and in the log in the system's words.
void TestDataTab::exportSaysHowManyRowsAndWhere()
{
    WindowFixture f;
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    w.eventLog().setShowLog(true);
    w.btnTagFilterClick(); // every device: 7 records
    w.logView->flush();
    const int before = int(w.logView->lines().size());

    w.ExportDataGridAs(f.config.file("all.txt"));
    const QString xls = f.config.file("all.xls");
    QCOMPARE(w.statusPanels->message(), QStringLiteral("Exported 7 rows to ") + xls);
    w.ExportDataGridAs(f.config.file("all.csv"));
    QCOMPARE(w.statusPanels->message(), QStringLiteral("Exported 7 rows to ") + f.config.file("all.csv"));
    w.cxdevice->setValue(1);
    w.btnShowDeviceClick();
    w.ExportWideCsv(f.config.file("wide"));
    // Device 1's six records stand at six time stamps.
    QCOMPARE(w.statusPanels->message(), QStringLiteral("Exported 6 rows to ") + f.config.file("wide.csv"));

    w.logView->flush();
    const QStringList lines = w.logView->lines().mid(before);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].contains(QStringLiteral("Exported 7 rows to ") + xls), qPrintable(lines[0]));
    QVERIFY2(lines[2].contains(QStringLiteral("Exported 6 rows to ") + f.config.file("wide.csv")),
             qPrintable(lines[2]));
}

// "CSV, one column per tag" writes the shown records one row per time stamp:
// one device's tags, or every device's, named by the device too.
void TestDataTab::wideCsvFromTheSaveDialog()
{
    WindowFixture f;
    f.start();
    seed(f);
    f.exec(
        "INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,cloud_trycount,memory_address) "
        "VALUES ('2024-03-05 00:00:00',1,2,2,55,0,0,0)");
    TestWindow &w = *f.window;
    showActive(w);
    const QString path = f.config.file("trend");
    const auto answerDialog = [&] {
        QTimer::singleShot(0, &w, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->selectNameFilter(dialog->nameFilters().value(2));
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        });
    };

    w.btnTagFilterClick(); // every device: each device's columns, named by the device too
    answerDialog();
    QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(w.messages.size(), 0);
    const auto written = [&] {
        QFile file(path + ".csv");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
    };
    QCOMPARE(written(), QByteArray("Date,Logger One: Temperature,\"Logger One: Humidity, \"\"rel\"\"\",Logger Two: Pressure\r\n"
                                   "2024-03-05T00:00:00,12.5,55,\r\n"
                                   "2024-03-05T12:00:00,,-0.25,\r\n"
                                   "2024-03-06T08:30:00,3,,\r\n"
                                   "2024-03-06T09:00:00,,40.125,\r\n"
                                   "2024-03-07T10:00:00,3,,\r\n"
                                   "2024-03-07T11:00:00,,0.1,\r\n"
                                   "2024-03-08T09:00:00,,,7\r\n"));

    w.cxdevice->setValue(1);
    w.btnShowDeviceClick();
    showActive(w);
    answerDialog();
    QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(w.messages.size(), 0);
    QCOMPARE(written(), QByteArray("Date,Temperature,\"Humidity, \"\"rel\"\"\"\r\n"
                                   "2024-03-05T00:00:00,12.5,55\r\n"
                                   "2024-03-05T12:00:00,,-0.25\r\n"
                                   "2024-03-06T08:30:00,3,\r\n"
                                   "2024-03-06T09:00:00,,40.125\r\n"
                                   "2024-03-07T10:00:00,3,\r\n"
                                   "2024-03-07T11:00:00,,0.1\r\n"));
}

// Three loggers store a record at the same time with the same value: each
// row names its own device and tag, whichever device's tags were shown last;
// the Device column and the exports' device follow the number of devices.
void TestDataTab::eachRowNamesItsDeviceAndTag()
{
    WindowFixture f;
    f.start();
    seed(f);
    f.exec("INSERT INTO device (serino,caption) VALUES ('SN-3','Logger Three')");
    f.exec("INSERT INTO tags (device_id,pid,caption) VALUES (3,1,'Temperature')");
    for (const QVariantList &r : {QVariantList{1, 1}, {2, 3}, {3, 4}})
        f.exec("INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,cloud_trycount,"
               "memory_address) VALUES ('2024-03-09 10:00:00',?,?,1,5.5,0,0,0)",
               r);
    f.window->reloadDeviceLists();
    TestWindow &w = *f.window;
    w.ShowDeviceData(2); // the tag lists hold another device's tags
    w.dateFrom->setValue(QDate(2024, 3, 9));
    w.btnTagFilterClick();
    const auto cells = [&w](int column) {
        QStringList texts;
        for (int r = 0; r < w.dataGrid->rowCount(); ++r)
            texts << w.dataGrid->index(r, column).data().toString();
        return texts;
    };
    QCOMPARE(cells(DataGridModel::Device), QStringList({"Logger Three", "Logger Two", "Logger One"}));
    QCOMPARE(cells(DataGridModel::Tag), QStringList({"Temperature", "Pressure", "Temperature"}));
    QVERIFY(!w.dataTable->isColumnHidden(DataGridModel::Device));
    QHeaderView *header = w.dataTable->horizontalHeader();
    QCOMPARE(header->visualIndex(DataGridModel::Device) + 1, header->visualIndex(DataGridModel::Tag));
    w.ExportDataGridAs(f.config.file("all.csv"));
    QFile all(f.config.file("all.csv"));
    QVERIFY(all.open(QIODevice::ReadOnly));
    QCOMPARE(all.readAll(), QByteArray("ID,Date,Device,Tag,Value,Cloud\r\n"
                                       "10,2024-03-09T10:00:00,Logger Three,Temperature,5.5,Gönderilmedi\r\n"
                                       "9,2024-03-09T10:00:00,Logger Two,Pressure,5.5,Gönderilmedi\r\n"
                                       "8,2024-03-09T10:00:00,Logger One,Temperature,5.5,Gönderilmedi\r\n"));

    // One device: the grid and its file as they always were.
    w.cxdevice->setValue(3);
    w.btnTagFilterClick();
    QVERIFY(w.dataTable->isColumnHidden(DataGridModel::Device));
    QCOMPARE(cells(DataGridModel::Tag), QStringList({"Temperature"}));
    w.ExportDataGridAs(f.config.file("one.csv"));
    QFile one(f.config.file("one.csv"));
    QVERIFY(one.open(QIODevice::ReadOnly));
    QCOMPARE(one.readAll(), QByteArray("ID,Date,Tag,Value,Cloud\r\n"
                                       "10,2024-03-09T10:00:00,Temperature,5.5,Gönderilmedi\r\n"));
}

void TestDataTab::deleteTakesTheDeviceOutOfEveryList()
{
    WindowFixture f;
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    w.cxdevice->setValue(1);
    w.btnShowDeviceClick();
    w.cxtag->setValue(1);
    w.ShowData();
    w.chartTab->reloadDevices();
    QCOMPARE(w.chartTab->deviceBox->count(), 3); // the blank entry and two devices
    QCOMPARE(ids(w), QStringList({"5", "3", "1"}));

    w.answers << true;
    w.btnDeleteClick();
    QCOMPARE(w.messages, QStringList{"Completed"});
    QCOMPARE(w.qDevice.rowCount(), 1);
    QCOMPARE(w.cxdevice->value(), std::nullopt);
    QCOMPARE(w.cxdevice->currentText(), QString());
    QCOMPARE(w.chartTab->deviceBox->count(), 2);
    QCOMPARE(w.chartTab->deviceBox->findData(1), -1);
    // What showed the device is empty, and the tag filter went with its tags.
    QCOMPARE(w.qTags.rowCount(), 0);
    QCOMPARE(w.cxtag->value(), std::nullopt);
    QCOMPARE(w.cxserino->text(), QString());
    QCOMPARE(w.cxcloudid->text(), QString());
    // The data view is built again, for every device since none is chosen now.
    QCOMPARE(ids(w), QStringList{"7"});
    QCOMPARE(w.dataDevice->text(), QString("All devices"));
}

// The grid fetches as it scrolls, so its statement stays open and keeps the
// snapshot it began with. The lists must not read from that snapshot: a
// device stored or deleted since would be missing from them or stay in them.
void TestDataTab::listsSeeWritesWhileTheGridHoldsRows()
{
    WindowFixture f;
    f.start();
    seed(f);
    for (int i = 0; i < 600; ++i)
        f.exec("INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,cloud_trycount,"
               "memory_address) VALUES (?,2,3,1,?,0,0,0)",
               {QStringLiteral("2024-04-01 00:%1:%2").arg(i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10,
                                                                                               QLatin1Char('0')),
                i});
    TestWindow &w = *f.window;
    w.cxdevice->setValue(2);
    w.btnShowDeviceClick();
    w.ShowData();
    QVERIFY2(w.dataGrid->canFetchMore({}), "the grid fetched every row: its statement is closed");

    // A download (here or by another program) registers a device.
    QVERIFY(f.exec("INSERT INTO device (serino,caption) VALUES ('SN-3','Logger Three')"));
    w.reloadDeviceLists();
    QCOMPARE(w.qDevice.rowCount(), 3);
    QVERIFY(w.chartTab->deviceBox->findData(3) > 0);

    // Device 1 deleted while the grid still shows device 2's rows.
    w.cxdevice->setValue(1);
    w.btnShowDeviceClick();
    w.answers << true;
    w.btnDeleteClick();
    QCOMPARE(w.messages, QStringList{"Completed"});
    QCOMPARE(w.qDevice.rowCount(), 2);
    QCOMPARE(w.chartTab->deviceBox->findData(1), -1);
    QCOMPARE(w.qTags.rowCount(), 0);
}

void TestDataTab::sendKeepsItsRowsWhileTheUserWorksOn_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QStringList>("sentValues");
    // Device 1's unsent records, newest first: ids 5, 4 and 1.
    QTest::newRow("Filter for another device") << false << QStringList{"3", "40.125", "12.5"};
    QTest::newRow("Cancel") << true << QStringList{"3"};
}

// Send to Cloud walks the rows the grid showed when it was pressed. Filter
// pressed in the pause after the first record shows other rows and leaves
// the run alone; Cancel ends it after that record.
void TestDataTab::sendKeepsItsRowsWhileTheUserWorksOn()
{
    QFETCH(bool, cancel);
    QFETCH(QStringList, sentValues);
    HttpTestServer::ignoreProxyEnvironment();
    HttpTestServer server;
    QVERIFY(server.isRunning());
    WindowFixture f;
    WriteIni("SETTINGS", "cxurl", server.url("/ok2/api"));
    WriteIni("SETTINGS", "cxfirma", "F");
    WriteIni("SETTINGS", "cxtype", "V2");
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    w.cxdevice->setValue(1);
    w.btnShowDeviceClick();
    w.answers << true;
    bool actedDuringTheRun = false;
    QTimer::singleShot(50, &w, [&] {
        actedDuringTheRun = !w.btnCloud->isVisible();
        if (cancel) {
            w.btnStopCloudClick();
        } else {
            w.cxdevice->setValue(2);
            w.btnTagFilterClick();
        }
    });
    w.btnCloudClick();

    QVERIFY(actedDuringTheRun);
    QStringList sent;
    for (const auto &request : server.requests())
        sent << request.query.section(',', -1);
    QCOMPARE(sent, sentValues);
    QCOMPARE(w.questions, QStringList{"Records that not sended to cloud will send to cloud?"});
    // Device 2's record and those of device 1 not sent are unsent still.
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data WHERE status_cloud=0"), 4 - sentValues.size());
    QCOMPARE(ids(w), cancel ? QStringList({"6", "5", "4", "3", "2", "1"}) : QStringList{"7"});
    QVERIFY(w.messages.isEmpty());
}

// The grid keeps showing the statuses it was built with; a second Send must
// go by what is stored, or each record would reach the cloud twice.
void TestDataTab::secondSendWithoutFilterSendsNothingAgain()
{
    HttpTestServer::ignoreProxyEnvironment();
    HttpTestServer server;
    QVERIFY(server.isRunning());
    WindowFixture f;
    WriteIni("SETTINGS", "cxurl", server.url("/ok2/api"));
    WriteIni("SETTINGS", "cxtype", "V2");
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    w.cxdevice->setValue(1);
    w.btnShowDeviceClick();
    w.answers << true << true;
    w.btnCloudClick();
    QCOMPARE(server.requests().size(), 3);
    w.btnCloudClick();
    QCOMPARE(server.requests().size(), 3);
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data WHERE status_cloud=0"), 1); // device 2's
    QCOMPARE(f.dataModule->SqlInt("SELECT MAX(cloud_trycount) FROM data"), 1);
}

void TestDataTab::deviceChangeDropsATagOfAnotherDevice_data()
{
    QTest::addColumn<int>("device"); // 0: none chosen
    QTest::addColumn<bool>("tagKept");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("another device") << 2 << false << QStringList{"7"};
    QTest::newRow("the device of the tag") << 1 << true << QStringList{"5", "3", "1"};
    // Tag ids belong to one device: without a device the tag still finds its records.
    QTest::newRow("no device") << 0 << true << QStringList{"5", "3", "1"};
}

void TestDataTab::deviceChangeDropsATagOfAnotherDevice()
{
    QFETCH(int, device);
    QFETCH(bool, tagKept);
    QFETCH(QStringList, ids);
    WindowFixture f;
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    w.cxdevice->setValue(1);
    w.btnShowDeviceClick();
    w.cxtag->setValue(1);

    w.cxdevice->setValue(device ? std::optional<int>(device) : std::nullopt);
    QCOMPARE(w.cxtag->value().has_value(), tagKept);
    QCOMPARE(w.cxtag->currentText().isEmpty(), !tagKept);
    w.btnTagFilterClick();
    QCOMPARE(::ids(w), ids);
}

void TestDataTab::dateFieldShowsWhatItApplies()
{
    WindowFixture f;
    f.start();
    seed(f);
    TestWindow &w = *f.window;
    showActive(w);
    OptionalDateEdit *to = w.dateTo;
    QLineEdit *text = to->findChild<QLineEdit *>();
    const QDate today = QDate::currentDate();
    const QStringList all{"7", "6", "5", "4", "3", "2", "1"};
    const struct
    {
        const char *name;
        std::function<void()> edit; // with the field focused
        QDate applied;              // null: no date, the field shows empty
        QStringList ids;
    } cases[] = {
        // The year taken off a date: Filter keeps the date, and the field shows it whole again.
        {"half-typed over a date",
         [&] {
             to->setValue(QDate(2024, 3, 6));
             text->setCursorPosition(text->text().size());
             for (int i = 0; i < 4; ++i)
                 QTest::keyClick(to, Qt::Key_Backspace);
         },
         QDate(2024, 3, 6),
         {"2", "1"}},
        // A day typed into an empty field makes a date, not a blank that drops it.
        {"typed into an empty field",
         [&] {
             to->setValue(QDate());
             QTest::keyClick(to, Qt::Key_5);
         },
         QDate(today.year(), today.month(), 5),
         all},
        // A step from empty starts at today, not in September 1752.
        {"stepped from empty",
         [&] {
             to->setValue(QDate());
             QTest::keyClick(to, Qt::Key_Up);
         },
         today,
         all},
        {"emptied",
         [&] {
             to->setValue(QDate(2024, 3, 6));
             text->selectAll();
             QTest::keyClick(to, Qt::Key_Delete);
         },
         QDate(),
         all},
    };
    for (const auto &c : cases) {
        to->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return to->hasFocus(); }));
        c.edit();
        QTest::keyClick(to, Qt::Key_Return); // runs Filter
        QCOMPARE(ids(w), c.ids);
        const QString shown = c.applied.isNull() ? QStringLiteral(" ")
                                                 : to->locale().toString(c.applied, to->displayFormat());
        QVERIFY2(to->value() == c.applied && text->text() == shown,
                 qPrintable(QStringLiteral("%1: shows \"%2\", applies %3")
                                .arg(c.name, text->text(), to->value().toString(Qt::ISODate))));
    }
}

QTEST_MAIN(TestDataTab)
#include "test_data_tab.moc"
