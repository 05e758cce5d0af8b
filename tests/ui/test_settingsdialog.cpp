/*
 * Qt Test cases that drive the settings dialog TfSettings against a temporary configuration folder
 * and check what lands in the file. Each case creates a TempConfig, may seed keys with WriteIni,
 * calls FormCreate to load the fields, edits widgets directly, and ends with btnOKClick or
 * btnCancelClick. Results are read back through ReadIni, PeekIni or the raw file bytes. Message
 * boxes raised inside Save are answered by a short repeating timer that reads and accepts the
 * active modal box, so the run never blocks. Port cases inject a port source and a by-id folder
 * through an environment variable, and the connection case starts a local broker when its script
 * exists.
 */
#include "MosquittoBroker.h"
#include "TempConfig.h"
#include "link/PortScan.h"
#include "settings/AppError.h"
#include "settings/SecretCipher.h"
#include "settings/Settings.h"
#include "ui/InterfaceLanguage.h"
#include "ui/LoggerListEditor.h"
#include "ui/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The MQTT page's field of a key, as the stored text it stands for.
QString mqttField(const TfSettings &dialog, const QString &key)
{
    // Both check boxes read as "1" when ticked and "0" otherwise, the same spelling the rows of
    // mqttKeysLoadAndSave_data use for stored and shown texts.
    if (key == "enabled" || key == "retain") {
        const QCheckBox *box = key == "enabled" ? dialog.chmqttenabled : dialog.chmqttretain;
        return box->isChecked() ? "1" : "0";
    }
    // The rate spin box is read as its integer value, so a stored "0250" would read back as "250".
    if (key == "rate")
        return QString::number(dialog.cxmqttrate->value());
    // Any key not matched above ends at the password line edit, so callers pass only names from
    // kMqttKeys.
    const QLineEdit *line = key == "url"        ? dialog.cxmqtturl
                            : key == "cafile"   ? dialog.cxmqttcafile
                            : key == "topic"    ? dialog.cxmqtttopic
                            : key == "username" ? dialog.cxmqttusername
                                                : dialog.cxmqttpassword;
    return line->text();
}

// Mirror of mqttField: a check box ticks only on exactly "1", the rate goes through toInt (a
// non-number becomes 0), and unmatched keys write the password field.
void setMqttField(TfSettings &dialog, const QString &key, const QString &value)
{
    if (key == "enabled")
        dialog.chmqttenabled->setChecked(value == "1");
    else if (key == "retain")
        dialog.chmqttretain->setChecked(value == "1");
    else if (key == "rate")
        dialog.cxmqttrate->setValue(value.toInt());
    else if (key == "url")
        dialog.cxmqtturl->setText(value);
    else if (key == "cafile")
        dialog.cxmqttcafile->setText(value);
    else if (key == "topic")
        dialog.cxmqtttopic->setText(value);
    else if (key == "username")
        dialog.cxmqttusername->setText(value);
    else
        dialog.cxmqttpassword->setText(value);
}

// Runs `action` and answers the message box it shows; returns the box's text.
template <class Action> QString answeredMessage(Action action)
{
    // Stays empty when no message box ever became the active modal widget.
    QString shown;
    // The timer must run before action starts: a modal box runs its own event loop inside action,
    // and the timeout fires within that loop, letting action return.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // Only a QMessageBox is answered; with no modal widget, or another kind, the tick does
        // nothing and polling continues every 10 ms.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    answer.start();
    action();
    // The timer is destroyed on return, which stops the polling.
    return shown;
}

// The order matters: uneditedMqttPageWritesNothing pairs its expected texts with these keys by
// index.
const QStringList kMqttKeys{"url", "cafile", "topic", "username", "password", "retain", "enabled", "rate"};

} // namespace

// QTEST_MAIN runs every private slot in turn; a slot with a _data twin runs once per row that twin
// adds, each row with its own temporary folder.
class TestSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void loadsDefaultsIntoFreshFile();
    void saveStoresEveryField();
    void cancelStoresNothing();
    void unmatchedAndOutOfRangeValuesSurviveSave();
    void unconvertibleNumberStopsLoading();
    void saveRefusesOutOfRange_data();
    void saveRefusesOutOfRange();
    void scanKeepsTextWithoutPorts();
    void downloadSwitchesLoadAndSave_data();
    void downloadSwitchesLoadAndSave();
    void stableNamesLeadToTheirPorts();
    void scanListsStableNamesWithDetails();
    void noStoredPortOffersTheScannedOne_data();
    void noStoredPortOffersTheScannedOne();
    void typedPortIsNotReplacedByTheOffer();
    void lineSettingsShareOnePage();
    void portFieldTakesATypedPath();
    void mqttKeysLoadAndSave_data();
    void mqttKeysLoadAndSave();
    void mqttPasswordStoredEnciphered();
    void uneditedMqttPageWritesNothing();
    void forwardingWithoutBrokerIsRefused_data();
    void forwardingWithoutBrokerIsRefused();
    void busScanTakesItsOwnTimeout_data();
    void busScanTakesItsOwnTimeout();
    void testConnectionUsesTheFieldsAsTheyStand_data();
    void testConnectionUsesTheFieldsAsTheyStand();
};

// A fresh folder: FormCreate writes the defaults into the file as well as showing them.
void TestSettingsDialog::loadsDefaultsIntoFreshFile()
{
    TempConfig dir;
    TfSettings dialog;
    dialog.FormCreate();
    // The "x" fallback never equals the expected text, so each comparison holds only if the key is
    // in the file.
    QCOMPARE(ReadIni("CONNECTION", "baudrate", "x"), QString("9600"));
    QCOMPARE(ReadIni("CONNECTION", "timeout", "x"), QString("5000"));
    QCOMPARE(ReadIni("SETTINGS", "chweb", "x"), QString("1"));
    QVERIFY(ReadIni("SETTINGS", "cxurl", "x").endsWith("/api/port.php"));
    QCOMPARE(dialog.cxparity->currentText(), QString("None"));
    QCOMPARE(dialog.cxstopbit->currentText(), QString("1 Stop"));
    QVERIFY(dialog.chweb->isChecked());
    QCOMPARE(dialog.cxtimeout->value(), 5000);
}

void TestSettingsDialog::saveStoresEveryField()
{
    TempConfig dir;
    // The ini text is written before the dialog exists so FormCreate reads it.
    WriteIni("SETTINGS", "chweb", "True"); // not exactly "1": unticked, and Save stores "0"
    TfSettings dialog;
    dialog.FormCreate();
    QVERIFY(!dialog.chweb->isChecked());
    dialog.cxbaudrate->setCurrentText("250000");
    dialog.cxparity->setCurrentIndex(dialog.cxparity->findText("Odd"));
    dialog.cxstopbit->setCurrentIndex(dialog.cxstopbit->findText("1.5 Stop"));
    dialog.cxcomport->setCurrentText("/dev/ttyUSB0");
    dialog.cxsifre->setText(QString::fromUtf8("gizli-şifre"));
    dialog.cxfirma->setText("ACME");
    // btnOKClick both stores the fields and accepts the dialog, as the result check shows.
    dialog.btnOKClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(ReadIni("CONNECTION", "baudrate", "x"), QString("250000"));
    // Parity and stop bits are stored as enumeration-style names, e.g. "Odd" becomes ptODD and
    // "1.5 Stop" becomes sbONE5.
    QCOMPARE(ReadIni("CONNECTION", "parity", "x"), QString("ptODD"));
    QCOMPARE(ReadIni("CONNECTION", "stopbit", "x"), QString("sbONE5"));
    QCOMPARE(ReadIni("CONNECTION", "comport", "x"), QString("/dev/ttyUSB0"));
    QCOMPARE(ReadIni("SETTINGS", "chweb", "x"), QString("0"));
    const QString stored = ReadIni("SETTINGS", "cxsifre", "x");
    // The raw bytes must not carry the plain password anywhere.
    QVERIFY(!dir.read("vr30-collector.ini").contains("gizli"));
    // Deciphering with the key "mowza" must give back the exact UTF-8 text typed.
    QCOMPARE(DecryptSetting(stored, "mowza"), QString::fromUtf8("gizli-şifre"));
}

void TestSettingsDialog::cancelStoresNothing()
{
    TempConfig dir;
    TfSettings dialog;
    dialog.FormCreate();
    // The snapshot is taken after FormCreate, because loading a fresh folder already writes its
    // defaults.
    const QByteArray before = dir.read("vr30-collector.ini");
    dialog.cxfirma->setText("edited");
    dialog.btnCancelClick();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Compared byte for byte, so even a rewrite with equal values would show if the order or
    // layout changed.
    QCOMPARE(dir.read("vr30-collector.ini"), before);
    QCOMPARE(dialog.cxfirma->text(), QString("edited")); // shown again next time, stored by a later Save
}

void TestSettingsDialog::unmatchedAndOutOfRangeValuesSurviveSave()
{
    TempConfig dir;
    // The row seeds values the combos and spin box do not offer.
    WriteIni("CONNECTION", "timeout", "25000");
    WriteIni("CONNECTION", "parity", "ptMARK");
    WriteIni("CONNECTION", "stopbit", "SBTWO");
    TfSettings dialog;
    dialog.FormCreate();
    // "SBTWO" matches the stop-bit name without regard to letter case and shows as "2 Stop".
    QCOMPARE(dialog.cxstopbit->currentText(), QString("2 Stop")); // names without letter case
    dialog.btnOKClick();
    // Save writes back the stored text it could not show rather than the field's value.
    QCOMPARE(ReadIni("CONNECTION", "timeout", "x"), QString("25000"));
    QCOMPARE(ReadIni("CONNECTION", "parity", "x"), QString("ptMARK"));
}

void TestSettingsDialog::unconvertibleNumberStopsLoading()
{
    TempConfig dir;
    // "eight" cannot be converted to an integer.
    WriteIni("CONNECTION", "databits", "eight");
    TfSettings dialog;
    // The failure comes out of FormCreate as an AppError rather than a fallback value.
    QVERIFY_THROWS_EXCEPTION(AppError, dialog.FormCreate());
    // The keys after the faulty one were not read, so not written back.
    QCOMPARE(PeekIni("CONNECTION", "timeout", "absent"), QString("absent"));
    // The field keeps what it held before loading, not the 5000 a full load of a fresh file gives.
    QCOMPARE(dialog.cxtimeout->value(), 1000); // the design value
}

void TestSettingsDialog::saveRefusesOutOfRange_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("value");
    // true means the value is written to the file before loading; false means it is set on the
    // spin box after loading.
    QTest::addColumn<bool>("stored"); // loaded from the file, or typed into the field
    // Each row holds a value Save must refuse, e.g. an address of 300 or a timeout of 0.
    QTest::newRow("stored address 300") << "address" << 300 << true;
    QTest::newRow("typed address 250") << "address" << 250 << false;
    QTest::newRow("stored timeout 0") << "timeout" << 0 << true;
    QTest::newRow("stored timeout -5") << "timeout" << -5 << true;
    QTest::newRow("typed databits 4") << "databits" << 4 << false;
    QTest::newRow("typed databits 9") << "databits" << 9 << false;
}

void TestSettingsDialog::saveRefusesOutOfRange()
{
    QFETCH(QString, key);
    QFETCH(int, value);
    QFETCH(bool, stored);
    TempConfig dir;
    if (stored)
        WriteIni("CONNECTION", key, QString::number(value));
    TfSettings dialog;
    dialog.FormCreate();
    QSpinBox *field = key == "address"   ? dialog.cxadres
                      : key == "timeout" ? dialog.cxtimeout
                                         : dialog.cxdatabits;
    if (!stored)
        field->setValue(value);
    // Confirms the field holds the value unclamped, so the refusal comes from Save's own check
    // rather than the spin box range.
    QCOMPARE(field->value(), value);
    // A second edited field shows that a refused Save stores nothing partial.
    dialog.cxfirma->setText("edited");
    const QByteArray before = dir.read("vr30-collector.ini");

    // The same answering timer as answeredMessage, written inline and stopped once Save returns.
    QString shown;
    QTimer answer;
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    answer.start();
    dialog.btnOKClick();
    answer.stop();

    // The message must name the offending pair, e.g. "address=300".
    QVERIFY2(shown.contains(key + "=" + QString::number(value)), qPrintable(shown));
    QVERIFY(dialog.result() != int(QDialog::Accepted));
    QCOMPARE(dir.read("vr30-collector.ini"), before); // nothing stored, not even the other fields
}

// Uses the machine's real ports and skips FormCreate, so either branch below may run.
void TestSettingsDialog::scanKeepsTextWithoutPorts()
{
    TempConfig dir;
    TfSettings dialog;
    dialog.cxcomport->setCurrentText("typed");
    dialog.btnscanClick();
    // With no ports found the typed text stays; otherwise the scan selects its first item.
    if (dialog.cxcomport->count() == 0)
        QCOMPARE(dialog.cxcomport->currentText(), QString("typed"));
    else
        QCOMPARE(dialog.cxcomport->currentText(), dialog.cxcomport->itemText(0));
}

void TestSettingsDialog::downloadSwitchesLoadAndSave_data()
{
    // Stored texts (empty: no key) of fullread, downloadevery and sendafterdownload.
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<bool>("fullRead");
    QTest::addColumn<int>("every");
    QTest::addColumn<bool>("sendAfter");
    QTest::addColumn<QStringList>("saved");
    // Absent keys load as off and 0, and Save then writes "0" for all three.
    QTest::newRow("fresh file") << QStringList{"", "", ""} << false << 0 << false
                                << QStringList{"0", "0", "0"};
    QTest::newRow("all on") << QStringList{"1", "15", "1"} << true << 15 << true
                            << QStringList{"1", "15", "1"};
    // Only exactly "1" ticks a box: "True" and "-1" both load unticked and save as "0", while 1440
    // passes through unchanged.
    QTest::newRow("only 1 ticks") << QStringList{"True", "1440", "-1"} << false << 1440 << false
                                  << QStringList{"0", "1440", "0"};
    // 2880 is loaded and saved as is, so the field's range reaches past 1440.
    QTest::newRow("longer than a day kept")
        << QStringList{"0", "2880", "0"} << false << 2880 << false << QStringList{"0", "2880", "0"};
}

void TestSettingsDialog::downloadSwitchesLoadAndSave()
{
    QFETCH(QStringList, stored);
    QFETCH(bool, fullRead);
    QFETCH(int, every);
    QFETCH(bool, sendAfter);
    QFETCH(QStringList, saved);
    // Same order as the stored and saved lists of each row.
    const QStringList keys{"fullread", "downloadevery", "sendafterdownload"};
    TempConfig dir;
    // Empty entries skip WriteIni, so those keys are missing from the file.
    for (int i = 0; i < keys.size(); ++i)
        if (!stored[i].isEmpty())
            WriteIni("SETTINGS", keys[i], stored[i]);
    TfSettings dialog;
    dialog.FormCreate();
    QCOMPARE(dialog.chfullread->isChecked(), fullRead);
    QCOMPARE(dialog.cxdownloadevery->value(), every);
    QCOMPARE(dialog.chsendafterdownload->isChecked(), sendAfter);
    dialog.btnOKClick();
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(PeekIni("SETTINGS", keys[i], "absent"), saved[i]);

    // Each control flips its own key and no other.
    dialog.chfullread->setChecked(!fullRead);
    dialog.cxdownloadevery->setValue(30);
    dialog.chsendafterdownload->setChecked(!sendAfter);
    dialog.btnOKClick();
    // Flipping from the loaded state gives the opposite text, "0" for a box that loaded ticked.
    QCOMPARE(PeekIni("SETTINGS", "fullread", "absent"), fullRead ? QString("0") : QString("1"));
    QCOMPARE(PeekIni("SETTINGS", "downloadevery", "absent"), QString("30"));
    QCOMPARE(PeekIni("SETTINGS", "sendafterdownload", "absent"), sendAfter ? QString("0") : QString("1"));

    // Only when VR30_SHOTS_DIR is set, and only for the "all on" row, the page at index 2 is saved
    // as a picture.
    if (const QString shots = qEnvironmentVariable("VR30_SHOTS_DIR");
        !shots.isEmpty() && QTest::currentDataTag() == QLatin1String("all on")) {
        dialog.pages->setCurrentIndex(2);
        dialog.cxdownloadevery->setValue(15);
        dialog.chsendafterdownload->setChecked(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.grab().save(QDir(shots).filePath("settings-other-tab.png")));
    }
}

// The system's own links are relative ("../../ttyUSB0"); a device may be reached through several names.
void TestSettingsDialog::stableNamesLeadToTheirPorts()
{
    // A throwaway device folder: three empty files stand for devices and serial/by-id holds links
    // to them.
    QTemporaryDir dev;
    QVERIFY(QDir(dev.path()).mkpath("serial/by-id"));
    const QString byId = dev.filePath("serial/by-id");
    for (const char *device : {"ttyUSB0", "ttyUSB1", "ttyACM0"}) {
        QFile file(dev.filePath(device));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A relative link to a listed port, an absolute link to an unlisted device, and a link to a
    // device that does not exist.
    QVERIFY(QFile::link("../../ttyUSB1", byId + "/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
    QVERIFY(QFile::link(dev.filePath("ttyACM0"), byId + "/usb-Other_Modem-if00"));
    QVERIFY(QFile::link("../../ttyUSB9", byId + "/usb-Pulled_Adapter-if00-port0"));

    // Only ttyUSB0 and ttyUSB1 are reported by the system; the second carries product, maker and
    // serial details.
    const QList<PortFacts> ports{{dev.filePath("ttyUSB0"), "", "", ""},
                                 {dev.filePath("ttyUSB1"), "FT232R USB UART", "FTDI", "A50285BI"}};
    const QList<PortChoice> choices = PortChoices(ports, byId);

    QStringList seen;
    for (const PortChoice &choice : choices)
        seen << choice.name + " | " + choice.detail;
    // System ports come first in their order, details joined by ", "; a link to a listed port
    // borrows its details, a link to an unlisted device shows that device's path, and a dangling
    // link is left out.
    const QStringList expected{
        dev.filePath("ttyUSB0") + " | ",
        dev.filePath("ttyUSB1") + " | FT232R USB UART, FTDI, A50285BI",
        byId + "/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 | FT232R USB UART, FTDI, A50285BI",
        // Not among the ports the system listed: its device path tells the user where it leads.
        byId + "/usb-Other_Modem-if00 | " + dev.filePath("ttyACM0"),
    };
    QCOMPARE(seen, expected);
    // A by-id folder that does not exist yields just the two system ports.
    QCOMPARE(PortChoices(ports, dev.filePath("absent")).size(), 2);
}

void TestSettingsDialog::scanListsStableNamesWithDetails()
{
    TempConfig dir;
    QTemporaryDir byId;
    const QString name = byId.filePath("usb-SIM_Logger_Adapter_S1-if00-port0");
    // The link leads to the ini file, which is enough because PortChoices checks only where a link
    // leads.
    QVERIFY(QFile::link(dir.file("vr30-collector.ini"), name)); // any device the link leads to
    // A stored port keeps the opening scan from offering a different one.
    WriteIni("CONNECTION", "comport", "x");
    // The variable points the scan at the temporary by-id folder and is removed right after, so
    // later cases use the default.
    qputenv("VR30_SERIAL_BY_ID_DIR", byId.path().toLocal8Bit());
    TfSettings dialog;
    dialog.FormCreate();
    dialog.btnscanClick();
    qunsetenv("VR30_SERIAL_BY_ID_DIR");

    const int row = dialog.cxcomport->findText(name);
    QVERIFY(row >= 0);
    // The tooltip holds the canonical path the link resolves to.
    QCOMPARE(dialog.cxcomport->itemData(row, Qt::ToolTipRole).toString(),
             QFileInfo(dir.file("vr30-collector.ini")).canonicalFilePath());
    // The scan selects its first item, whatever row the link takes.
    QCOMPARE(dialog.cxcomport->currentText(), dialog.cxcomport->itemText(0));
    // The field and the setting take the name as picked, never its details.
    dialog.cxcomport->setCurrentIndex(row);
    dialog.btnOKClick();
    QCOMPARE(ReadIni("CONNECTION", "comport", "x"), name);
}

void TestSettingsDialog::noStoredPortOffersTheScannedOne_data()
{
    // With no stored key, a fresh file gets "COM1".
    QTest::addColumn<QString>("stored"); // empty: no key
    QTest::addColumn<QStringList>("system"); // the ports as the system lists them
    QTest::addColumn<QString>("offered");
    // Expected list order: adapters such as ttyUSB and ttyACM first in the system's order, then
    // built-in ttyS ports; the first entry is offered.
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("adapter after built-in ports")
        << "" << QStringList{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0"} << "/dev/ttyUSB0"
        << QStringList{"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyS1"};
    QTest::newRow("adapters keep the system's order")
        << "" << QStringList{"/dev/ttyS0", "/dev/ttyACM0", "/dev/ttyUSB1"} << "/dev/ttyACM0"
        << QStringList{"/dev/ttyACM0", "/dev/ttyUSB1", "/dev/ttyS0"};
    QTest::newRow("built-in ports only") << "" << QStringList{"/dev/ttyS0", "/dev/ttyS1"} << "/dev/ttyS0"
                                         << QStringList{"/dev/ttyS0", "/dev/ttyS1"};
    // No port at all leaves the default "COM1" and an empty list.
    QTest::newRow("no port at all") << "" << QStringList{} << "COM1" << QStringList{};
    // A stored port suppresses the offer, and the list stays empty.
    QTest::newRow("a stored port stays") << "/dev/ttyS3" << QStringList{"/dev/ttyUSB0"} << "/dev/ttyS3"
                                         << QStringList{};
}

void TestSettingsDialog::noStoredPortOffersTheScannedOne()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, system);
    QFETCH(QString, offered);
    QFETCH(QStringList, listed);
    TempConfig dir;
    // A path that does not exist, so no by-id names join the list.
    qputenv("VR30_SERIAL_BY_ID_DIR", dir.file("no-by-id").toLocal8Bit());
    if (!stored.isEmpty())
        WriteIni("CONNECTION", "comport", stored);
    TfSettings dialog;
    // The lambda captures system by reference, so reassigning it below changes what later scans
    // report.
    dialog.setPortSource([&system] {
        QList<PortFacts> ports;
        for (const QString &path : system)
            ports.append({path, "", "", ""});
        return ports;
    });
    dialog.FormCreate();
    const QString kept = stored.isEmpty() ? QString("COM1") : stored;
    QCOMPARE(dialog.cxcomport->currentText(), kept); // loading alone scans nothing
    // Showing the dialog triggers the scan that fills the list and offers a port.
    dialog.show(); // the scan runs as the dialog opens
    qunsetenv("VR30_SERIAL_BY_ID_DIR");
    QCOMPARE(dialog.cxcomport->currentText(), offered);
    QStringList seen;
    for (int i = 0; i < dialog.cxcomport->count(); ++i)
        seen << dialog.cxcomport->itemText(i);
    QCOMPARE(seen, listed);
    // Offered, not stored: the key keeps what it held, or the default a fresh file gets.
    QCOMPARE(PeekIni("CONNECTION", "comport", "absent"), kept);
    dialog.btnCancelClick();
    QCOMPARE(PeekIni("CONNECTION", "comport", "absent"), kept);
    dialog.show();
    dialog.btnOKClick();
    QCOMPARE(PeekIni("CONNECTION", "comport", "absent"), offered);

    // Once a port is saved, opening again offers nothing else.
    system = QStringList{"/dev/ttyACM5"};
    dialog.show();
    QCOMPARE(dialog.cxcomport->currentText(), offered);
    dialog.hide();
}

void TestSettingsDialog::typedPortIsNotReplacedByTheOffer()
{
    TempConfig dir;
    TfSettings dialog;
    dialog.setPortSource([] { return QList<PortFacts>{{"/dev/ttyUSB0", "", "", ""}}; });
    dialog.FormCreate();
    // The typed text no longer equals what was loaded, so the opening scan leaves it alone.
    dialog.cxcomport->setCurrentText("/dev/ttyS2");
    dialog.show();
    QCOMPARE(dialog.cxcomport->currentText(), QString("/dev/ttyS2"));
    dialog.hide();
}

void TestSettingsDialog::lineSettingsShareOnePage()
{
    TempConfig dir;
    TfSettings dialog;
    dialog.FormCreate();
    // Page 0 must be the serial page and hold every line setting plus the logger list.
    QWidget *serial = dialog.pages->widget(0);
    QCOMPARE(dialog.pages->tabText(0), QString("Serial Port"));
    const QList<QWidget *> line{dialog.cxDeviceModel, dialog.cxcomport, dialog.cxbaudrate,
                                dialog.cxdatabits,    dialog.cxparity,  dialog.cxstopbit,
                                dialog.cxtimeout,     dialog.cxadres,   static_cast<QWidget *>(dialog.loggerList)};
    for (QWidget *field : line)
        QVERIFY2(serial->isAncestorOf(field), qPrintable(field->metaObject()->className()));
    // The page shows them all at the dialog's fixed size, the loggers below the line.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (QWidget *field : line) {
        QVERIFY(field->isVisible());
        // The field's rectangle in page coordinates must lie wholly inside the page, so nothing is
        // clipped at the fixed size.
        const QRect onPage(field->mapTo(serial, QPoint()), field->size());
        QVERIFY2(serial->rect().contains(onPage), qPrintable(field->metaObject()->className()));
    }
    // The logger list's top is at or below the bottom edge of the address field.
    QVERIFY(dialog.loggerList->mapTo(serial, QPoint()).y() >=
            dialog.cxadres->mapTo(serial, QPoint(0, dialog.cxadres->height())).y());
    dialog.hide();
}

// A pseudo-terminal (the logger simulator's) or any device path is typed, not picked.
void TestSettingsDialog::portFieldTakesATypedPath()
{
    TempConfig dir;
    TfSettings dialog;
    dialog.setPortSource([] { return QList<PortFacts>{{"/dev/ttyUSB0", "", "", ""}}; });
    dialog.FormCreate();
    QVERIFY(dialog.cxcomport->isEditable());
    // Clearing and then typing key by key checks the field accepts a path that no scan lists.
    dialog.cxcomport->lineEdit()->clear();
    QTest::keyClicks(dialog.cxcomport->lineEdit(), "/dev/pts/17");
    QCOMPARE(dialog.cxcomport->currentText(), QString("/dev/pts/17"));
    dialog.btnOKClick();
    QCOMPARE(ReadIni("CONNECTION", "comport", "x"), QString("/dev/pts/17"));
}

void TestSettingsDialog::mqttKeysLoadAndSave_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored"); // empty: no key
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    // Each row: the stored text, what the field shows after loading, and a new value typed before
    // Save.
    QTest::newRow("url") << "url" << "mqtt://broker.local:1883" << "mqtt://broker.local:1883"
                         << "mqtts://broker.example:8883";
    QTest::newRow("cafile") << "cafile" << "/etc/vr30/ca.pem" << "/etc/vr30/ca.pem" << "/tmp/other-ca.pem";
    // An absent topic shows the default "vr30/{serial}/{pid}".
    QTest::newRow("topic default") << "topic" << "" << "vr30/{serial}/{pid}" << "plant/{device}/{tag}";
    QTest::newRow("topic stored") << "topic" << "a/{serial}" << "a/{serial}" << "vr30/{serial}/{pid}";
    QTest::newRow("username") << "username" << QString::fromUtf8("işletme") << QString::fromUtf8("işletme")
                              << "collector";
    QTest::newRow("retain on") << "retain" << "1" << "1" << "0";
    QTest::newRow("retain default") << "retain" << "" << "0" << "1";
    QTest::newRow("enabled default off") << "enabled" << "" << "0" << "1";
    QTest::newRow("enabled on") << "enabled" << "1" << "1" << "0";
    QTest::newRow("rate") << "rate" << "250" << "250" << "0";
    // A stored rate of 5000000 is expected to read back unchanged from the field.
    QTest::newRow("rate beyond the field kept") << "rate" << "5000000" << "5000000" << "7";
}

void TestSettingsDialog::mqttKeysLoadAndSave()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    TempConfig dir;
    if (!stored.isEmpty())
        WriteIni("MQTT", key, stored);
    TfSettings dialog;
    dialog.FormCreate();
    QCOMPARE(mqttField(dialog, key), shown);

    setMqttField(dialog, key, typed);
    // Forwarding on with an empty URL is refused by Save, so a URL is filled in to let the save
    // through.
    if (dialog.chmqttenabled->isChecked() && dialog.cxmqtturl->text().isEmpty())
        dialog.cxmqtturl->setText("mqtt://broker.local:1883"); // forwarding on needs its broker
    dialog.btnOKClick();
    // The saved text must equal the typed text exactly, e.g. "0" for a rate typed as 0.
    QCOMPARE(PeekIni("MQTT", key, "absent"), typed);
    // Each field writes its own key: a second dialog shows what was saved, and the rest as before.
    TfSettings again;
    again.FormCreate();
    // A second dialog loads the file; each other key must match the first dialog's field,
    // including any URL set above.
    for (const QString &other : kMqttKeys)
        QCOMPARE(mqttField(again, other), other == key ? typed : mqttField(dialog, other));
}

void TestSettingsDialog::mqttPasswordStoredEnciphered()
{
    TempConfig dir;
    TfSettings dialog;
    dialog.FormCreate();
    // The field masks its text while typing.
    QCOMPARE(dialog.cxmqttpassword->echoMode(), QLineEdit::Password);
    const QString password = QString::fromUtf8("broker-şifre-7");
    dialog.cxmqttpassword->setText(password);
    dialog.btnOKClick();
    // The raw file must not contain the plain text.
    QVERIFY(!dir.read("vr30-collector.ini").contains("broker-"));
    // The cloud password's cipher and key.
    QCOMPARE(DecryptSetting(PeekIni("MQTT", "password", "absent"), "mowza"), password);
    TfSettings again;
    again.FormCreate();
    // Loading again must decipher the stored text back into the field.
    QCOMPARE(again.cxmqttpassword->text(), password);
}

void TestSettingsDialog::uneditedMqttPageWritesNothing()
{
    // A user who never opened the page gets no section from saving the others.
    TempConfig dir;
    TfSettings dialog;
    dialog.FormCreate();
    // Saving an untouched dialog must not add an [MQTT] section.
    dialog.btnOKClick();
    QVERIFY(!dir.read("vr30-collector.ini").contains("[MQTT]"));

    // One field changed: the whole section is stored, the defaults included.
    dialog.chmqttretain->setChecked(true);
    dialog.btnOKClick();
    // Defaults by position in kMqttKeys: empty url, cafile, username and password, the default
    // topic, retain "1" as ticked above, enabled "0", rate "0".
    const QStringList expected{"", "", "vr30/{serial}/{pid}", "", "", "1", "0", "0"};
    const QByteArray file = dir.read("vr30-collector.ini");
    // The search runs from the section header on; the "\n" + key + "=" check proves each key is
    // written, which PeekIni's empty fallback cannot tell from a missing key.
    const QByteArray section = file.mid(file.indexOf("[MQTT]"));
    for (int i = 0; i < kMqttKeys.size(); ++i) {
        QVERIFY2(section.contains("\n" + kMqttKeys[i].toLatin1() + "="), file.constData());
        QCOMPARE(PeekIni("MQTT", kMqttKeys[i], ""), expected[i]);
    }

    // Written elsewhere while the dialog sat unedited: opening it shows the file, and Save keeps it.
    WriteIni("MQTT", "url", "mqtt://changed:1883");
    // Showing reloads the unedited page from the file.
    dialog.show();
    QCOMPARE(dialog.cxmqtturl->text(), QString("mqtt://changed:1883"));
    dialog.btnOKClick();
    QCOMPARE(PeekIni("MQTT", "url", "absent"), QString("mqtt://changed:1883"));
    dialog.hide();
}

void TestSettingsDialog::forwardingWithoutBrokerIsRefused_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("English") << "en" << "Forwarding to MQTT is on, but no broker URL is given.";
    // Each row pairs a language code with the opening sentence of the refusal in that language.
    QTest::newRow("Turkish") << "tr" << QString::fromUtf8("MQTT'ye iletme açık, ancak sunucu adresi (URL) verilmedi.");
}

// Forwarding switched on with no broker URL: Save says so on the MQTT page and
// stores nothing, whatever else was edited; blanks are no URL either.
void TestSettingsDialog::forwardingWithoutBrokerIsRefused()
{
    QFETCH(QString, language);
    QFETCH(QString, sentence);
    TempConfig dir;
    QVERIFY(ApplyInterfaceLanguage(language));
    // The guard restores the designed language when the slot exits, even after a failed check.
    const auto designed = qScopeGuard([] { ApplyInterfaceLanguage("designed"); });
    TfSettings dialog;
    dialog.FormCreate();
    // Save applies the language of the field: the one this row speaks.
    dialog.cxlanguage->setCurrentIndex(dialog.cxlanguage->findData(language));
    // The first Save writes the file and applies the row's language; resetting the result keeps
    // the later Accepted check meaningful.
    dialog.btnOKClick(); // what a fresh folder holds after a first Save
    dialog.setResult(QDialog::Rejected);
    const QByteArray before = dir.read("vr30-collector.ini");
    // Starting on page 0 makes the jump to the MQTT page observable.
    dialog.pages->setCurrentIndex(0);
    dialog.cxfirma->setText("edited");
    dialog.chmqttenabled->setChecked(true);
    // Only spaces, which count as no URL.
    dialog.cxmqtturl->setText("   ");

    const QString shown = answeredMessage([&] { dialog.btnOKClick(); });
    QVERIFY2(shown.startsWith(sentence), qPrintable(shown));
    // The current page must be the one holding the URL field.
    QCOMPARE(dialog.pages->currentWidget(), dialog.cxmqtturl->parentWidget());
    QVERIFY(dialog.result() != int(QDialog::Accepted));
    // The file is unchanged even though another field was edited.
    QCOMPARE(dir.read("vr30-collector.ini"), before);

    // With its broker the same page saves.
    dialog.cxmqtturl->setText("mqtt://broker.local:1883");
    // With a URL the same edits save and the dialog is accepted.
    dialog.btnOKClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(PeekIni("MQTT", "enabled", "absent"), QString("1"));
}

void TestSettingsDialog::busScanTakesItsOwnTimeout_data()
{
    QTest::addColumn<QString>("stored"); // scantimeout; empty: none
    // 0 marks a refused value, when scanLine returns no settings.
    QTest::addColumn<int>("used");       // 0: refused
    QTest::addColumn<QString>("problem");
    QTest::newRow("none stored") << "" << 100 << "";
    QTest::newRow("stored") << "250" << 250 << "";
    // Zero is refused with a message naming the key and section.
    QTest::newRow("zero") << "0" << 0 << "Invalid setting scantimeout=0 in section CONNECTION";
    // A non-number is refused with its own conversion message.
    QTest::newRow("not a number") << "fast" << 0 << "[CONNECTION] scantimeout: 'fast' is not a valid integer value";
}

// The window's folder holds the dialog's 5000 ms for a download; "Scan bus…"
// waits its own short time-out per silent address whatever that is, and
// reading it leaves the file as it was.
void TestSettingsDialog::busScanTakesItsOwnTimeout()
{
    QFETCH(QString, stored);
    QFETCH(int, used);
    QFETCH(QString, problem);
    TempConfig dir;
    if (!stored.isEmpty())
        WriteIni("CONNECTION", "scantimeout", stored);
    TfSettings dialog;
    dialog.FormCreate();
    // The download time-out field keeps its 5000 whatever scantimeout holds.
    QCOMPARE(dialog.cxtimeout->value(), 5000);
    const QByteArray before = dir.read("vr30-collector.ini");
    QString said;
    // scanLine returns an empty optional on a refused value and writes the reason into said.
    const std::optional<LinkSettings> line = dialog.scanLine(&said);
    // With no key stored the scan uses 100 ms.
    QCOMPARE(line ? line->replyTimeout : 0, used);
    QVERIFY2(problem.isEmpty() ? said.isEmpty() : said.startsWith(problem), qPrintable(said));
    QCOMPARE(dir.read("vr30-collector.ini"), before);
    // scantimeout appears in the file only when the row seeded it, so reading it writes no
    // default.
    QVERIFY(!before.contains("scantimeout") || !stored.isEmpty());
}

void TestSettingsDialog::testConnectionUsesTheFieldsAsTheyStand_data()
{
    QTest::addColumn<bool>("tls");
    // Each row: whether TLS is used, the typed password, and whether the connection should
    // succeed.
    QTest::addColumn<QString>("password"); // typed; the broker's is "right-pass"
    QTest::addColumn<bool>("connected");
    QTest::newRow("accepted") << false << "right-pass" << true;
    QTest::newRow("wrong password") << false << "Wrong-Pass-93" << false;
    QTest::newRow("TLS with the test CA") << true << "right-pass" << true;
}

void TestSettingsDialog::testConnectionUsesTheFieldsAsTheyStand()
{
    QFETCH(bool, tls);
    QFETCH(QString, password);
    QFETCH(bool, connected);
    // Without the broker script the case is skipped rather than failed.
    if (!MosquittoBroker::scriptKnown())
        QSKIP("no broker script");
    MosquittoBroker broker;
    // The broker accepts only the user "collector" with the password "right-pass".
    QVERIFY(broker.start(tls ? MosquittoBroker::Tls : MosquittoBroker::Plain, "collector", "right-pass"));
    TempConfig dir;
    TfSettings dialog;
    dialog.FormCreate();
    dialog.cxmqtturl->setText(broker.url());
    dialog.cxmqttcafile->setText(broker.caFile());
    dialog.cxmqttusername->setText("collector");
    dialog.cxmqttpassword->setText(password);

    // The dialog stays live while the test waits, and the button cannot start a second one.
    int ticks = 0;
    bool enabledWhileTesting = false;
    QTimer probe;
    probe.setInterval(1);
    connect(&probe, &QTimer::timeout, [&] {
        ++ticks;
        // Any tick that sees the button enabled marks a failure, since a second click could start
        // another attempt.
        enabledWhileTesting |= dialog.btnmqtttest->isEnabled();
    });
    probe.start();
    dialog.btnMqttTestClick();
    probe.stop();

    const QString shown = dialog.lbmqttresult->text();
    if (connected) {
        QCOMPARE(shown, QString("Connected to 127.0.0.1:%1").arg(broker.port()));
    } else {
        QVERIFY2(shown.startsWith("Not connected: "), qPrintable(shown));
        QVERIFY2(shown.contains("password"), qPrintable(shown)); // says what to mend
        // The reply must not echo the typed password in any letter case.
        QVERIFY2(!shown.contains(password, Qt::CaseInsensitive), qPrintable(shown));
    }
    QVERIFY(ticks > 0);
    QVERIFY(!enabledWhileTesting);
    // The button is enabled again once the attempt ends.
    QVERIFY(dialog.btnmqtttest->isEnabled());
    // Tried as typed, nothing saved.
    QVERIFY(!dir.read("vr30-collector.ini").contains("[MQTT]"));

    // Only when VR30_SHOTS_DIR is set and the row is "accepted", the page at index 3 is saved as a
    // picture with forwarding ticked.
    if (const QString shots = qEnvironmentVariable("VR30_SHOTS_DIR");
        !shots.isEmpty() && QTest::currentDataTag() == QLatin1String("accepted")) {
        dialog.chmqttenabled->setChecked(true);
        dialog.pages->setCurrentIndex(3);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.grab().save(QDir(shots).filePath("settings-mqtt-tab.png")));
        dialog.hide();
    }
}

// QTEST_MAIN builds the application and runs every slot; the .moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestSettingsDialog)
#include "test_settingsdialog.moc"
