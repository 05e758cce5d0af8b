#include "LoggerSimulator.h"
#include "TempConfig.h"
#include "database/DateText.h"
#include "WindowFixture.h"
#include "settings/AppError.h"
#include "settings/LoggerList.h"
#include "settings/Settings.h"
#include "ui/BusScanDialog.h"
#include "ui/InterfaceLanguage.h"
#include "ui/LoggerEntryDialog.h"
#include "ui/LoggerListEditor.h"
#include "ui/LoggerPanel.h"
#include "ui/LoggerTableModel.h"
#include "ui/LogView.h"
#include "ui/Settings.h"
#include "ui/StatusBar.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTextDocumentFragment>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <unistd.h>

#include <cstdlib>

namespace {

// Runs `act` on the next modal dialog of type D once it is shown. A dialog
// that `act` leaves open (a failed check returned early) is closed, so the
// test fails instead of waiting for ever.
template <typename D> void onModal(const std::function<void(D &)> &act)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        const auto close = qScopeGuard([dialog] {
            if (dialog->isVisible())
                dialog->done(QDialog::Rejected);
        });
        act(*dialog);
    });
    poll->start();
}

LoggerEntry entry(const QString &port, int address, const QString &model = QStringLiteral("VR30"))
{
    LoggerEntry e;
    e.port = port;
    e.address = address;
    e.model = model;
    return e;
}

QString rows(const QTreeWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        texts << item->text(0) + " #" + item->text(1) + " " + item->text(2);
    }
    return texts.join(", ");
}

void select(QTreeWidget *list, int row)
{
    list->setCurrentItem(list->topLevelItem(row));
}

// What the Device tab shows, one text per row.
QStringList shownLoggers(TfMain &w)
{
    QStringList texts;
    const QAbstractItemModel *model = w.loggerPanel->table->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        texts << cells.join('|');
    }
    return texts;
}

// A tool tip as its reader sees it: the text of its rich form.
QString tipText(const QVariant &tip)
{
    return QTextDocumentFragment::fromHtml(tip.toString()).toPlainText();
}

// The long fixed waits of the window's commands, shortened.
void shortenWaits(LongCommands &commands)
{
    commands.runDurations().portOpenWait = 500;
    commands.runDurations().exceptionPause = 50;
    commands.runDurations().longRetryTimeout = 300;
}

} // namespace

class TestWindowLoggers : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { ApplyInterfaceLanguage(QStringLiteral("designed")); }
    void saveStoresTheEditedList();
    void cancelKeepsTheStoredList();
    void newEntriesStartFromTheSettingsThenTheList();
    void firstAddKeepsTheSettingsLogger_data();
    void firstAddKeepsTheSettingsLogger();
    void listIsWrittenOnlyWhenEdited();
    void scanOffersTheLoggersThatAnswer_data();
    void scanOffersTheLoggersThatAnswer();
    void scanCancelStopsAndKeepsTheDialog();
    void scanOfAPortThatDoesNotOpen();
    void deviceTabListsLoggersWithTheirLastOutcome();
    void failedLoggerSaysWhy_data();
    void failedLoggerSaysWhy();
    void loggersBoxShowsWholeTexts();
    void downloadThisLoggerDownloadsOnlyIt();
    void deviceTabFollowsSettingsSave();
    void listReadInFullNamesWhatIsLeftOut();
    void entryDialogKnowsALinkFromItsDevice();
    void entryDialogWarnsOfAPortThatNamesNoDevice();
};

void TestWindowLoggers::saveStoresTheEditedList()
{
    TempConfig dir;
    WriteLoggerList({entry("/dev/ttyUSB0", 2), entry("/dev/ttyUSB1", 7, "VR31")});
    TfSettings dialog;
    dialog.FormCreate();
    LoggerListEditor &list = *dialog.loggerList;
    QCOMPARE(rows(list.list), QString("/dev/ttyUSB0 #2 VR30, /dev/ttyUSB1 #7 VR31"));

    onModal<LoggerEntryDialog>([](LoggerEntryDialog &d) {
        d.cxport->setCurrentText("/dev/ttyUSB2");
        d.cxaddress->setValue(3);
        d.cxmodel->setCurrentText("VR31");
        d.btnOK->click();
    });
    list.btnAdd->click();
    select(list.list, 0);
    onModal<LoggerEntryDialog>([](LoggerEntryDialog &d) {
        QCOMPARE(d.entry(), entry("/dev/ttyUSB0", 2));
        d.cxaddress->setValue(4);
        d.btnOK->click();
    });
    list.btnEdit->click();
    select(list.list, 1);
    list.btnRemove->click();
    QCOMPARE(rows(list.list), QString("/dev/ttyUSB0 #4 VR30, /dev/ttyUSB2 #3 VR31"));
    // Nothing is stored before Save.
    QCOMPARE(ReadLoggerList().loggers.size(), 2);
    QCOMPARE(ReadLoggerList().loggers.at(1), entry("/dev/ttyUSB1", 7, "VR31"));

    dialog.btnOKClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(ReadLoggerList().loggers,
             (QVector<LoggerEntry>{entry("/dev/ttyUSB0", 4), entry("/dev/ttyUSB2", 3, "VR31")}));
    QCOMPARE(PeekIni("LOGGERS", "count", "x"), QString("2"));

    // Emptied to the end: the one logger of the settings again.
    select(list.list, 0);
    list.btnRemove->click();
    list.btnRemove->click();
    QVERIFY(!list.btnRemove->isEnabled());
    dialog.btnOKClick();
    QVERIFY(ReadLoggerList().isEmpty());
}

void TestWindowLoggers::cancelKeepsTheStoredList()
{
    TempConfig dir;
    WriteLoggerList({entry("/dev/ttyUSB0", 2)});
    TfSettings dialog;
    dialog.FormCreate();
    const QByteArray before = dir.read("vr30-collector.ini");
    select(dialog.loggerList->list, 0);
    dialog.loggerList->btnRemove->click();
    dialog.loggerList->addLoggers({entry("/dev/ttyUSB5", 9)});
    dialog.btnCancelClick();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(dir.read("vr30-collector.ini"), before);
    // Like every field, the list shows its cancelled edits the next time, and a later Save stores them.
    QCOMPARE(rows(dialog.loggerList->list), QString("/dev/ttyUSB5 #9 VR30"));
}

void TestWindowLoggers::newEntriesStartFromTheSettingsThenTheList()
{
    TempConfig dir;
    TfSettings dialog;
    dialog.FormCreate();
    // The fields as they are now, saved or not.
    dialog.cxcomport->setCurrentText("/dev/ttyS3");
    dialog.cxadres->setValue(9);
    dialog.cxDeviceModel->setCurrentText("VR31");
    LoggerListEditor &list = *dialog.loggerList;
    QVERIFY(list.findChild<QLabel *>("emptyNote")->isVisibleTo(&list));

    LoggerEntry offered;
    QStringList ports;
    onModal<LoggerEntryDialog>([&](LoggerEntryDialog &d) {
        offered = d.entry();
        for (int i = 0; i < d.cxport->count(); ++i)
            ports << d.cxport->itemText(i);
        d.btnOK->click();
    });
    list.btnAdd->click();
    QCOMPARE(offered, entry("/dev/ttyS3", 9, "VR31"));
    QVERIFY(ports.contains("/dev/ttyS3"));
    QCOMPARE(rows(list.list), QString("/dev/ttyS3 #9 VR31")); // taken as it was offered: that logger alone
    QVERIFY(!list.findChild<QLabel *>("emptyNote")->isVisibleTo(&list));

    // Later ones: the last entry's port and model at the next address nobody there has.
    list.setLoggers({entry("/dev/ttyS3", 9, "VR31"), entry("/dev/ttyS3", 10, "VR31"), entry("/dev/ttyS3", 11)});
    QCOMPARE(list.newEntry(), entry("/dev/ttyS3", 12));
    list.setLoggers({entry("/dev/ttyS3", 1), entry("/dev/ttyS3", 247)});
    QCOMPARE(list.newEntry(), entry("/dev/ttyS3", 2)); // past the last address, from the first

    // A port and address in the list already hold OK back, until one of them changes.
    onModal<LoggerEntryDialog>([](LoggerEntryDialog &d) {
        d.cxaddress->setValue(247);
        QVERIFY(!d.btnOK->isEnabled());
        d.cxport->setCurrentText("");
        QVERIFY(!d.btnOK->isEnabled());
        d.cxport->setCurrentText("ttyS3"); // the same device, written without its folder
        QVERIFY(!d.btnOK->isEnabled());
        d.cxport->setCurrentText("/dev/ttyS4");
        QVERIFY(d.btnOK->isEnabled());
        d.btnOK->click();
    });
    list.btnAdd->click();
    QCOMPARE(rows(list.list), QString("/dev/ttyS3 #1 VR30, /dev/ttyS3 #247 VR30, /dev/ttyS4 #247 VR30"));
    // An entry edited keeps its own place free.
    select(list.list, 1);
    onModal<LoggerEntryDialog>([](LoggerEntryDialog &d) {
        QVERIFY(d.btnOK->isEnabled());
        d.btnOK->click();
    });
    list.btnEdit->click();
    QCOMPARE(list.loggers().size(), 3);
}

void TestWindowLoggers::firstAddKeepsTheSettingsLogger_data()
{
    // The dialog's own logger (its fields) and what is added to the empty list.
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QVector<LoggerEntry>>("added");
    QTest::addColumn<QString>("expected");
    QTest::newRow("another logger") << "/dev/ttyUSB0" << 1 << "VR30"
                                    << QVector<LoggerEntry>{entry("/dev/ttyUSB0", 2, "VR31")}
                                    << "/dev/ttyUSB0 #1 VR30, /dev/ttyUSB0 #2 VR31";
    QTest::newRow("that logger, another model")
        << "/dev/ttyUSB0" << 1 << "VR30" << QVector<LoggerEntry>{entry("ttyUSB0", 1, "VR31")} << "ttyUSB0 #1 VR31";
    QTest::newRow("found by a scan, it among them")
        << "/dev/ttyUSB0" << 5 << "VR31"
        << QVector<LoggerEntry>{entry("/dev/ttyUSB0", 3), entry("/dev/ttyUSB0", 5, "VR31")}
        << "/dev/ttyUSB0 #3 VR30, /dev/ttyUSB0 #5 VR31";
    QTest::newRow("no port") << "" << 1 << "VR30" << QVector<LoggerEntry>{entry("/dev/ttyUSB1", 4)}
                             << "/dev/ttyUSB1 #4 VR30";
    QTest::newRow("the default COM1, no device here")
        << "COM1" << 1 << "VR30" << QVector<LoggerEntry>{entry("/dev/ttyUSB1", 4)} << "/dev/ttyUSB1 #4 VR30";
    QTest::newRow("address off the bus") << "/dev/ttyUSB0" << 250 << "VR30"
                                         << QVector<LoggerEntry>{entry("/dev/ttyUSB1", 4)} << "/dev/ttyUSB1 #4 VR30";
}

void TestWindowLoggers::firstAddKeepsTheSettingsLogger()
{
    QFETCH(QString, port);
    QFETCH(int, address);
    QFETCH(QString, model);
    QFETCH(QVector<LoggerEntry>, added);
    QFETCH(QString, expected);
    TempConfig dir;
    WriteIni("CONNECTION", "address", QString::number(address));
    TfSettings dialog;
    dialog.FormCreate();
    dialog.cxcomport->setCurrentText(port);
    dialog.cxDeviceModel->setCurrentText(model);
    dialog.loggerList->addLoggers(added);
    QCOMPARE(rows(dialog.loggerList->list), expected);
    // Not once more when the list is no longer empty.
    dialog.loggerList->addLoggers({entry("/dev/ttyUSB7", 7)});
    QCOMPARE(rows(dialog.loggerList->list), expected + ", /dev/ttyUSB7 #7 VR30");
}

void TestWindowLoggers::listIsWrittenOnlyWhenEdited()
{
    TempConfig dir;
    {
        // A fresh file gets no list from a Save that did not touch it.
        TfSettings dialog;
        dialog.FormCreate();
        dialog.btnOKClick();
        QVERIFY(!dir.read("vr30-collector.ini").contains("[LOGGERS]"));
    }

    WriteLoggerList({entry("/dev/ttyUSB0", 2)});
    TfSettings dialog;
    dialog.FormCreate();
    // vr30-cli changes the list while the window runs: the unedited dialog shows that
    // list when opened again, and its Save leaves it as it is.
    WriteLoggerList({entry("/dev/ttyUSB0", 2), entry("/dev/ttyUSB0", 3)});
    dialog.show();
    QCOMPARE(rows(dialog.loggerList->list), QString("/dev/ttyUSB0 #2 VR30, /dev/ttyUSB0 #3 VR30"));
    WriteLoggerList({entry("/dev/ttyUSB9", 1)});
    dialog.btnOKClick();
    QCOMPARE(ReadLoggerList().loggers, QVector<LoggerEntry>{entry("/dev/ttyUSB9", 1)});

    // A key that stops the loading does not leave an empty list for Save to store.
    WriteIni("CONNECTION", "databits", "eight");
    TfSettings stopped;
    QVERIFY_THROWS_EXCEPTION(AppError, stopped.FormCreate());
    QCOMPARE(stopped.loggerList->loggers(), QVector<LoggerEntry>{entry("/dev/ttyUSB9", 1)});
}

void TestWindowLoggers::scanOffersTheLoggersThatAnswer_data()
{
    QTest::addColumn<bool>("listed");
    QTest::newRow("new logger") << false;
    QTest::newRow("listed already") << true;
}

void TestWindowLoggers::scanOffersTheLoggersThatAnswer()
{
    QFETCH(bool, listed);
    LoggerSimulator sim;
    QVERIFY(sim.start({"--address", "5", "--name", "A-Kazan", "--serial", "SN-0005"}));
    TempConfig dir;
    if (listed)
        WriteLoggerList({entry(sim.portPath(), 5)});
    // A silent address costs one scan time-out, whatever the download's.
    WriteIni("CONNECTION", "scantimeout", "50");
    TfSettings dialog;
    dialog.FormCreate();
    // The line as the fields hold it, unsaved.
    dialog.cxcomport->setCurrentText(sim.portPath());

    QVector<ScanHit> hits;
    QString note;
    onModal<BusScanDialog>([&](BusScanDialog &d) {
        QCOMPARE(d.cxport->currentText(), sim.portPath()); // the port field's, unless chosen otherwise
        d.btnScan->click();
        hits = d.hits();
        QCOMPARE(d.found->topLevelItemCount(), 1);
        note = d.found->topLevelItem(0)->text(4);
        QCOMPARE(d.btnAdd->isEnabled(), !listed);
        QCOMPARE(d.chosen().size(), listed ? 0 : 1);
        if (!listed)
            d.btnAdd->click();
    });
    dialog.loggerList->btnScanBus->click();

    QCOMPARE(hits.size(), 1);
    QCOMPARE(hits[0].address, 5);
    QCOMPARE(hits[0].model, QString("VR30"));
    QCOMPARE(hits[0].name, QString("A-Kazan"));
    QCOMPARE(hits[0].serialNumber, QString("SN-0005"));
    QCOMPARE(note.isEmpty(), !listed);
    // Added to an empty list, after the logger of the fields (address 1), which stays.
    QCOMPARE(dialog.loggerList->loggers(), listed ? QVector<LoggerEntry>{entry(sim.portPath(), 5)}
                                                  : (QVector<LoggerEntry>{entry(sim.portPath(), 1), entry(sim.portPath(), 5)}));
    QVERIFY(sim.errors().isEmpty());
}

void TestWindowLoggers::scanCancelStopsAndKeepsTheDialog()
{
    LoggerSimulator sim;
    QVERIFY(sim.start({"--address", "200"}));
    TempConfig dir;
    TfSettings dialog;
    dialog.FormCreate();
    dialog.cxcomport->setCurrentText(sim.portPath());

    bool stillOpen = false;
    bool scanning = true;
    QString status;
    onModal<BusScanDialog>([&](BusScanDialog &d) {
        // Pressed while the scan waits: its waits keep the dialog live.
        QTimer::singleShot(400, d.btnCancel, &QPushButton::click);
        d.scan();
        stillOpen = d.isVisible();
        scanning = d.scanning();
        status = d.status->text();
        QVERIFY(d.hits().isEmpty());
    });
    dialog.loggerList->btnScanBus->click();
    QVERIFY(stillOpen);
    QVERIFY(!scanning);
    QVERIFY2(status.startsWith("Scan cancelled at address "), qPrintable(status));
    QVERIFY(dialog.loggerList->loggers().isEmpty());
}

void TestWindowLoggers::scanOfAPortThatDoesNotOpen()
{
    TempConfig dir;
    TfSettings dialog;
    dialog.FormCreate();
    dialog.cxcomport->setCurrentText(dir.file("no-such-port"));
    QString status;
    onModal<BusScanDialog>([&](BusScanDialog &d) {
        d.scan();
        status = d.status->text();
        QVERIFY(!d.btnAdd->isEnabled());
    });
    dialog.loggerList->btnScanBus->click();
    QVERIFY2(status.startsWith("Serial Port Connection Error"), qPrintable(status));

    // A baud rate the line cannot take is refused before any port is touched.
    dialog.cxbaudrate->setCurrentText("fast");
    QString refused;
    onModal<QMessageBox>([&](QMessageBox &box) {
        refused = box.text();
        box.accept();
    });
    dialog.loggerList->btnScanBus->click();
    QVERIFY2(refused.contains("fast"), qPrintable(refused));
}

void TestWindowLoggers::deviceTabListsLoggersWithTheirLastOutcome()
{
    WindowFixture f;
    WriteIni("CONNECTION", "comport", "/dev/ttyUSB0");
    WriteIni("CONNECTION", "address", "4");
    {
        // No list: the one logger of the settings, with what its runs left.
        f.start();
        QCOMPARE(shownLoggers(*f.window), QStringList{"1|/dev/ttyUSB0|4|VR30|||"});
        f.window.reset();
        f.dataModule.reset();
    }
    const QDateTime when(QDate(2026, 12, 1), QTime(8, 30));
    LoggerRunState done;
    done.lastOutcome = "Completed";
    done.lastTime = when;
    done.deviceName = "A-Kazan";
    WriteLoggerRunState(entry("/dev/ttyUSB0", 2), done);
    LoggerRunState failed;
    failed.lastOutcome = "Failed: Cannot read device name";
    failed.lastTime = when.addSecs(60);
    failed.failedRuns = 2;
    WriteLoggerRunState(entry("/dev/ttyUSB1", 7), failed);
    WriteLoggerList({entry("/dev/ttyUSB0", 2), entry("/dev/ttyUSB1", 7, "VR31"), entry("/dev/ttyUSB1", 8)});
    f.start();
    TfMain &w = *f.window;
    QCOMPARE(w.pages->currentIndex(), 0);
    QVERIFY(w.loggerPanel->table->isVisibleTo(w.pages->widget(0)));
    const QString at = DateText::format(when);
    const QString later = DateText::format(when.addSecs(60));
    QCOMPARE(shownLoggers(w), (QStringList{"1|/dev/ttyUSB0|2|VR30|A-Kazan|Completed|" + at,
                                           "2|/dev/ttyUSB1|7|VR31||Failed: Cannot read device name|" + later,
                                           "3|/dev/ttyUSB1|8|VR30|||"}));
    QCOMPARE(w.loggerPanel->table->model()->headerData(LoggerTableModel::LastOutcome, Qt::Horizontal).toString(),
             QString("Last Outcome"));
}

void TestWindowLoggers::failedLoggerSaysWhy_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("listed");      // a list of one logger, or the one logger of the settings
    QTest::addColumn<bool>("portMissing"); // else a logger that does not answer its address
    QTest::addColumn<QString>("ownText"); // the failure's own status text
    QTest::addColumn<QString>("outcome");   // the outcome as kept
    QTest::addColumn<QString>("summary");   // the list's run: its summary, %1 the logger's label
    QTest::addColumn<QString>("cause");     // %1: the port
    const QString noReplyEn = QStringLiteral(
        "No reply came from address 2 on %1: check the Modbus address, the baud rate (9600) and parity (none) "
        "against the logger's, the wiring and the adapter");
    const QString noReplyTr = QStringLiteral(
        "%1 üzerinde 2 adresinden yanıt gelmedi: Modbus adresini, baud hızını (9600) ve eşliği (yok) "
        "kaydedicininkilerle karşılaştırın; kabloları ve dönüştürücüyü denetleyin");
    const QString summaryEn = QStringLiteral("Loggers: 0 of 1 completed; failed: %1");
    const QString summaryTr = QStringLiteral("Veri kaydediciler: 1 kaydediciden 0 tanesi tamamlandı; başarısız: %1");
    for (const bool listed : {false, true}) {
        const char *path = listed ? "list" : "no list";
        QTest::addRow("%s, wrong address, English", path)
            << "en" << listed << false << "Cannot read device name" << "Failed: Cannot read device name"
            << summaryEn << noReplyEn;
        QTest::addRow("%s, wrong address, Turkish", path)
            << "tr" << listed << false << "Cihaz adı okunamıyor" << "Başarısız: Cihaz adı okunamıyor" << summaryTr
            << noReplyTr;
        QTest::addRow("%s, missing port, English", path)
            << "en" << listed << true << "Serial Port Connection Error" << "Failed: Serial Port Connection Error"
            << summaryEn << "%1 cannot be opened: No such file or directory";
        QTest::addRow("%s, missing port, Turkish", path)
            << "tr" << listed << true << "Seri port bağlantı hatası" << "Başarısız: Seri port bağlantı hatası"
            << summaryTr << "%1 açılamıyor: Böyle bir dosya ya da dizin yok";
    }
}

// A logger that failed says why where its failure shows: the Device tab's
// outcome cell and its tip, and the status bar, each after the failure's own
// text, in the window's language; with no list of loggers as with a list.
// The outcome kept for the Device tab and the command line stays as it was.
void TestWindowLoggers::failedLoggerSaysWhy()
{
    QFETCH(QString, language);
    QFETCH(bool, listed);
    QFETCH(bool, portMissing);
    QFETCH(QString, ownText);
    QFETCH(QString, outcome);
    QFETCH(QString, summary);
    QFETCH(QString, cause);
    LoggerSimulator sim; // at address 1
    QVERIFY(sim.start({"--records", "10"}));
    const QString port = portMissing ? QStringLiteral("/dev/ttyUSB-nonexistent") : sim.portPath();
    const LoggerEntry logger = entry(port, 2);
    WindowFixture f;
    WriteIni("CONNECTION", "timeout", "100");
    if (listed) {
        WriteLoggerList({logger});
    } else {
        WriteIni("CONNECTION", "comport", port);
        WriteIni("CONNECTION", "address", "2");
    }
    f.start(shortenWaits);
    TestWindow &w = *f.window;
    QVERIFY(ApplyInterfaceLanguage(language));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    w.mnStartClick();

    const QString why = cause.arg(port);
    // The status bar: the failure's text first, unchanged, then why.
    const QString expectedStatus = listed ? summary.arg(logger.label()) + ". " + logger.label() + ": " + why
                                          : ownText + ". " + why;
    QCOMPARE(w.statusPanels->message(), expectedStatus);
    auto *panel = w.statusPanels->findChild<QLabel *>(QStringLiteral("messagePanel"));
    QCOMPARE(tipText(panel->toolTip()), expectedStatus);
    if (listed && !portMissing) // the logger's own text came first, behind its place and label
        QVERIFY2(!w.statusTexts.filter(QRegularExpression("^1/1 .*: " + QRegularExpression::escape(ownText) + "$")).isEmpty(),
                 qPrintable(w.statusTexts.join('\n')));

    // The Device tab: the outcome, then why; the tip holds both on lines of their own.
    const QAbstractItemModel *shown = w.loggerPanel->table->model();
    QCOMPARE(shown->rowCount(), 1);
    const QModelIndex cell = shown->index(0, LoggerTableModel::LastOutcome);
    QCOMPARE(cell.data().toString(), outcome + ". " + why);
    QCOMPARE(tipText(cell.data(Qt::ToolTipRole)), outcome + "\n" + why);

    // Kept as before: the outcome alone, on its line, in the program's words; why beside it.
    const LoggerRunState kept = ReadLoggerRunState(listed ? logger : SingleLoggerOfSettings());
    QCOMPARE(kept.lastOutcome, portMissing ? QStringLiteral("Failed: Serial Port Connection Error")
                                           : QStringLiteral("Failed: Cannot read device name"));
    if (language == "en")
        QCOMPARE(kept.lastCause, why);
    // A port that does not open still says so in a box when someone started the run.
    QCOMPARE(w.messages.size(), portMissing && !listed ? 1 : 0);
    if (!w.messages.isEmpty())
        QVERIFY2(w.messages.first().startsWith("Serial Port Connection Error\n\n" + port + ": "),
                 qPrintable(w.messages.first()));
}

// The Loggers box shows its texts whole at the window's opening width: an
// outcome with what its failure came from wraps onto lines of its own, a
// port's name has its column's room; each cell's tip holds its whole text.
void TestWindowLoggers::loggersBoxShowsWholeTexts()
{
    WindowFixture f;
    const LoggerEntry usb = entry("/dev/ttyUSB0", 2);
    const LoggerEntry byId = entry("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0", 3);
    LoggerRunState failed;
    failed.lastOutcome = "Failed: Cannot read device name";
    failed.lastCause = "No reply came from address 2 on /dev/ttyUSB0: check the Modbus address, the baud rate "
                       "(9600) and parity (none) against the logger's, the wiring and the adapter";
    failed.lastTime = QDateTime(QDate(2026, 12, 1), QTime(8, 30));
    WriteLoggerRunState(usb, failed);
    LoggerRunState done;
    done.lastOutcome = "Completed: read 200, saved 200";
    done.lastTime = failed.lastTime;
    done.deviceName = "B-Tank";
    WriteLoggerRunState(byId, done);
    WriteLoggerList({usb, byId});
    f.start();
    TestWindow &w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (const char *language : {"designed", "tr"}) {
        QVERIFY(ApplyInterfaceLanguage(QString::fromLatin1(language)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCoreApplication::processEvents();
        QTableView *table = w.loggerPanel->table;
        const QAbstractItemModel *model = table->model();
        const auto fits = [table](int row, int column) {
            const QString text = table->model()->index(row, column).data().toString();
            // The room of the cell's text: the cell less the item's margins.
            const int width = table->columnWidth(column) - 8;
            const QRect needed =
                table->fontMetrics().boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text);
            if (needed.width() <= width && needed.height() <= table->rowHeight(row))
                return true;
            qWarning("%d x %d needed, %d x %d there: %s", needed.width(), needed.height(), width,
                     table->rowHeight(row), qPrintable(text));
            return false;
        };
        for (int row = 0; row < 2; ++row) {
            QVERIFY2(fits(row, LoggerTableModel::LastOutcome),
                     qPrintable(QString::fromLatin1(language) + ": " +
                                model->index(row, LoggerTableModel::LastOutcome).data().toString()));
            QVERIFY(fits(row, LoggerTableModel::LastTime));
            for (int column = 0; column < LoggerTableModel::ColumnCount; ++column) {
                const QModelIndex cell = model->index(row, column);
                if (column != LoggerTableModel::LastOutcome && !cell.data().toString().isEmpty())
                    QCOMPARE(tipText(cell.data(Qt::ToolTipRole)), cell.data().toString());
            }
        }
        QVERIFY(table->rowHeight(0) > table->rowHeight(1)); // the failure's cause wraps
        QVERIFY(fits(0, LoggerTableModel::Port));
        // Every column within the box: none pushed past its right edge.
        QVERIFY2(table->horizontalHeader()->length() <= table->viewport()->width(),
                 qPrintable(QString::number(table->horizontalHeader()->length())));
    }
}

void TestWindowLoggers::downloadThisLoggerDownloadsOnlyIt()
{
    LoggerSimulator first;
    LoggerSimulator second;
    QVERIFY(first.start({"--address", "2", "--serial", "FIRST-01", "--name", "A-Kazan", "--records", "30"}));
    QVERIFY(second.start({"--address", "5", "--serial", "SECOND-02", "--name", "B-Tank", "--records", "20"}));
    WindowFixture f;
    WriteIni("CONNECTION", "timeout", "200");
    WriteLoggerList({entry(first.portPath(), 2), entry(second.portPath(), 5)});
    f.start(shortenWaits);
    TestWindow &w = *f.window;

    QVERIFY(!w.loggerPanel->btnDownload->isEnabled()); // no logger chosen
    w.loggerPanel->table->selectRow(1);
    QVERIFY(w.loggerPanel->btnDownload->isEnabled());
    // While the run is on, nothing more is started from the list.
    bool ran = false;
    bool offDuringRun = true;
    QTimer probe;
    probe.setInterval(2);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (w.mnStop->isVisible()) {
            ran = true;
            offDuringRun = offDuringRun && !w.loggerPanel->btnDownload->isEnabled();
        }
    });
    probe.start();
    w.loggerPanel->btnDownload->click();
    probe.stop();
    QVERIFY(ran);
    QVERIFY(offDuringRun);
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));

    QVERIFY(ReadLoggerRunState(entry(first.portPath(), 2)).lastOutcome.isEmpty());
    QVERIFY(ReadLoggerRunState(entry(second.portPath(), 5)).lastOutcome.startsWith("Completed"));
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data"), 20);
    QCOMPARE(f.dataModule->SqlString("SELECT serino FROM device"), QString("SECOND-02"));
    // The list shows what the run left, on the row still chosen.
    const QAbstractItemModel *shown = w.loggerPanel->table->model();
    QCOMPARE(shown->index(1, LoggerTableModel::Name).data().toString(), QString("B-Tank"));
    QVERIFY(shown->index(1, LoggerTableModel::LastOutcome).data().toString().startsWith("Completed"));
    QVERIFY(!shown->index(1, LoggerTableModel::LastTime).data().toString().isEmpty());
    QVERIFY(shown->index(0, LoggerTableModel::LastOutcome).data().toString().isEmpty());
    QVERIFY(w.loggerPanel->btnDownload->isEnabled());
}

// A list edited by hand: a count with a comment, a model in small letters and
// an entry no download can use. The Device tab lists the two usable loggers
// and says what is left out and why; Start downloads both, the log names the
// entry left out, and the status bar's summary ends on it.
void TestWindowLoggers::listReadInFullNamesWhatIsLeftOut()
{
    LoggerSimulator bus;
    QVERIFY(bus.start({"--address", "1", "--serial", "ONE", "--name", "A-Kazan", "--records", "10", "--next",
                       "--address", "2", "--serial", "TWO", "--name", "B-Tank", "--records", "10"}));
    WindowFixture f;
    const QByteArray port = bus.portPath().toUtf8();
    f.config.write(QStringLiteral("vr30-collector.ini"),
                   "[SETTINGS]\nchlog=True\n[CONNECTION]\ncomport=" + port + "\naddress=9\ntimeout=200\n[LOGGERS]\ncount=3 ; three\n"
                   "port1=" + port + "\naddress1=1\nmodel1=vr30\nport2=" + port + "\naddress2=2\n"
                   "port3=" + port + "\naddress3=0\n");
    f.start(shortenWaits);
    TestWindow &w = *f.window;
    QCOMPARE(shownLoggers(w), (QStringList{"1|" + bus.portPath() + "|1|VR30|||", "2|" + bus.portPath() + "|2|VR30|||"}));
    QVERIFY(w.loggerPanel->leftOutLabel->isVisibleTo(w.loggerPanel));
    QCOMPARE(w.loggerPanel->leftOutLabel->text(),
             QStringLiteral("The list's count \"3 ; three\" is not a whole number: its 3 numbered entries are "
                            "taken.\nEntry 3 of the list is left out: its address \"0\" is not a whole number "
                            "from 1 to 247."));

    w.mnStartClick();
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QCOMPARE(f.dataModule->SqlInt("SELECT COUNT(*) FROM data"), 20);
    QCOMPARE(w.statusTexts.last(), QStringLiteral("Loggers: 2 of 2 completed. Left out of the list: entry 3"));
    // The log view takes its lines in batches.
    QTRY_VERIFY_WITH_TIMEOUT(w.logView->toPlainText().contains(QStringLiteral(
                                 "Entry 3 of the list is left out: its address \"0\" is not a whole number from 1 to 247")),
                             5000);
    QVERIFY(w.loggerPanel->leftOutLabel->isVisibleTo(w.loggerPanel));
}

// A logger listed by a /dev/serial/by-id style link is the one the dialog is
// given by the device the link points to: OK stays off, and the dialog says
// under which name it is listed and what both names lead to.
void TestWindowLoggers::entryDialogKnowsALinkFromItsDevice()
{
    TempConfig dir;
    const int pty = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(pty >= 0 && ::grantpt(pty) == 0 && ::unlockpt(pty) == 0);
    const auto closePty = qScopeGuard([pty] { ::close(pty); });
    const QString device = QString::fromLocal8Bit(::ptsname(pty));
    const QString link = dir.file(QStringLiteral("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"));
    QVERIFY(QFile::link(device, link));
    LoggerEntryDialog dialog(entry(device, 3), {}, {entry(link, 3)});
    QVERIFY(!dialog.btnOK->isEnabled());
    const QLabel *problem = dialog.findChild<QLabel *>(QStringLiteral("problem"));
    QVERIFY(problem);
    QCOMPARE(problem->text(), QStringLiteral("This logger is in the list already as %1, address 3: both names lead "
                                             "to %2.")
                                  .arg(link, device));
    dialog.cxaddress->setValue(4);
    QVERIFY(dialog.btnOK->isEnabled());
}

// A port that names no device now is taken, as vr30-cli loggers add takes
// it, with a word under the fields: the adapter may be unplugged.
void TestWindowLoggers::entryDialogWarnsOfAPortThatNamesNoDevice()
{
    TempConfig dir;
    const QString here = dir.file(QStringLiteral("ttyVR30"));
    dir.write(QStringLiteral("ttyVR30"), QByteArray());
    LoggerEntryDialog dialog(entry(here, 1), {}, {});
    const QLabel *problem = dialog.findChild<QLabel *>(QStringLiteral("problem"));
    QVERIFY(problem);
    QCOMPARE(problem->text(), QString());
    dialog.cxport->setCurrentText(QStringLiteral("COM3"));
    QVERIFY(dialog.btnOK->isEnabled());
    QCOMPARE(problem->text(), QStringLiteral("COM3 names no port of this system (there is no /dev/COM3 now); the "
                                             "logger is added all the same."));
    QCOMPARE(dialog.entry().port, QStringLiteral("COM3"));
}

void TestWindowLoggers::deviceTabFollowsSettingsSave()
{
    WindowFixture f;
    WriteLoggerList({entry("/dev/ttyUSB0", 2), entry("/dev/ttyUSB0", 3)});
    f.start();
    TestWindow &w = *f.window;

    // Settings and Save: the list as saved; Cancel changes nothing.
    onModal<TfSettings>([](TfSettings &d) {
        d.loggerList->addLoggers({entry("/dev/ttyUSB1", 9, "VR31")});
        d.btnOKClick();
    });
    w.mnSettingsClick();
    QCOMPARE(w.loggerPanel->table->model()->rowCount(), 3);
    QCOMPARE(w.loggerPanel->table->model()->index(2, LoggerTableModel::Port).data().toString(), QString("/dev/ttyUSB1"));
    onModal<TfSettings>([](TfSettings &d) {
        d.loggerList->setLoggers({});
        d.btnCancelClick();
    });
    w.mnSettingsClick();
    QCOMPARE(w.loggerPanel->table->model()->rowCount(), 3);
    QCOMPARE(ReadLoggerList().loggers.size(), 3);

    if (const QString shots = qEnvironmentVariable("VR30_SHOTS_DIR"); !shots.isEmpty()) {
        LoggerRunState silent;
        silent.lastOutcome = "Failed: Cannot read device name";
        silent.lastTime = QDateTime::currentDateTime().addSecs(-30);
        silent.deviceName = "A-Kazan";
        WriteLoggerRunState(entry("/dev/ttyUSB0", 2), silent);
        LoggerRunState done;
        done.lastOutcome = "Completed: read 412, saved 412";
        done.lastTime = QDateTime::currentDateTime().addSecs(-20);
        done.deviceName = "B-Tank";
        WriteLoggerRunState(entry("/dev/ttyUSB0", 3), done);
        w.reloadLoggers();
        w.loggerPanel->table->selectRow(1);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.pages->setCurrentIndex(0);
        QVERIFY(w.grab().save(QDir(shots).filePath("device-loggers.png")));
        f.settings->loggerList->setLoggers(ReadLoggerList().loggers);
        f.settings->pages->setCurrentIndex(0);
        f.settings->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.settings));
        select(f.settings->loggerList->list, 1);
        QVERIFY(f.settings->grab().save(QDir(shots).filePath("settings-loggers.png")));
        f.settings->hide();
    }
}

QTEST_MAIN(TestWindowLoggers)
#include "test_window_loggers.moc"
