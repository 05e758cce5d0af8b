#include "TempConfig.h"
#include "host/AppError.h"
#include "settings/SecretCipher.h"
#include "settings/Settings.h"
#include "ui/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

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
};

void TestSettingsDialog::loadsDefaultsIntoFreshFile()
{
    TempConfig dir;
    TfSettings dialog;
    dialog.FormCreate();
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
    dialog.btnOKClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(ReadIni("CONNECTION", "baudrate", "x"), QString("250000"));
    QCOMPARE(ReadIni("CONNECTION", "parity", "x"), QString("ptODD"));
    QCOMPARE(ReadIni("CONNECTION", "stopbit", "x"), QString("sbONE5"));
    QCOMPARE(ReadIni("CONNECTION", "comport", "x"), QString("/dev/ttyUSB0"));
    QCOMPARE(ReadIni("SETTINGS", "chweb", "x"), QString("0"));
    const QString stored = ReadIni("SETTINGS", "cxsifre", "x");
    QVERIFY(!dir.read("vr30-collector.ini").contains("gizli"));
    QCOMPARE(DecryptSetting(stored, "mowza"), QString::fromUtf8("gizli-şifre"));
}

void TestSettingsDialog::cancelStoresNothing()
{
    TempConfig dir;
    TfSettings dialog;
    dialog.FormCreate();
    const QByteArray before = dir.read("vr30-collector.ini");
    dialog.cxfirma->setText("edited");
    dialog.btnCancelClick();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(dir.read("vr30-collector.ini"), before);
    QCOMPARE(dialog.cxfirma->text(), QString("edited")); // shown again next time, stored by a later Save
}

void TestSettingsDialog::unmatchedAndOutOfRangeValuesSurviveSave()
{
    TempConfig dir;
    WriteIni("CONNECTION", "timeout", "25000");
    WriteIni("CONNECTION", "parity", "ptMARK");
    WriteIni("CONNECTION", "stopbit", "SBTWO");
    TfSettings dialog;
    dialog.FormCreate();
    QCOMPARE(dialog.cxstopbit->currentText(), QString("2 Stop")); // names without letter case
    dialog.btnOKClick();
    QCOMPARE(ReadIni("CONNECTION", "timeout", "x"), QString("25000"));
    QCOMPARE(ReadIni("CONNECTION", "parity", "x"), QString("ptMARK"));
}

void TestSettingsDialog::unconvertibleNumberStopsLoading()
{
    TempConfig dir;
    WriteIni("CONNECTION", "databits", "eight");
    TfSettings dialog;
    QVERIFY_THROWS_EXCEPTION(AppError, dialog.FormCreate());
    // The keys after the faulty one were not read, so not written back.
    QCOMPARE(PeekIni("CONNECTION", "timeout", "absent"), QString("absent"));
    QCOMPARE(dialog.cxtimeout->value(), 1000); // the design value
}

void TestSettingsDialog::saveRefusesOutOfRange_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("stored"); // loaded from the file, or typed into the field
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
    QCOMPARE(field->value(), value);
    dialog.cxfirma->setText("edited");
    const QByteArray before = dir.read("vr30-collector.ini");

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

    QVERIFY2(shown.contains(key + "=" + QString::number(value)), qPrintable(shown));
    QVERIFY(dialog.result() != int(QDialog::Accepted));
    QCOMPARE(dir.read("vr30-collector.ini"), before); // nothing stored, not even the other fields
}

void TestSettingsDialog::scanKeepsTextWithoutPorts()
{
    TempConfig dir;
    TfSettings dialog;
    dialog.cxcomport->setCurrentText("typed");
    dialog.btnscanClick();
    if (dialog.cxcomport->count() == 0)
        QCOMPARE(dialog.cxcomport->currentText(), QString("typed"));
    else
        QCOMPARE(dialog.cxcomport->currentText(), dialog.cxcomport->itemText(0));
}

QTEST_MAIN(TestSettingsDialog)
#include "test_settingsdialog.moc"
