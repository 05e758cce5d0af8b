#pragma once

#include "link/LinkSettings.h"
#include "link/PortScan.h"
#include "settings/LoggerList.h"
#include "settings/MqttSettings.h"

#include <QDialog>
#include <functional>
#include <optional>

class LoggerListEditor;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLayout;
class QPushButton;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QToolButton;

// The settings dialog: serial link, logger model and address, cloud API access,
// the download switch and the MQTT broker records are forwarded to. Loads every value once when created and writes every
// value back on Save.
class TfSettings : public QDialog
{
    Q_OBJECT

public:
    explicit TfSettings(QWidget *parent = nullptr);

    // Where the scan takes the ports from: the system's ports, unless a test
    // gives its own.
    void setPortSource(std::function<QList<PortFacts>()> source) { m_ports = std::move(source); }

    // Loads the fields from the main settings file. With no port stored, the
    // dialog offers the first port the scan finds each time it is shown,
    // until a Save stores the port (the stored default stays till then). An error (a stored number
    // that does not convert) stops the loading at that key and is thrown.
    void FormCreate();
    // Stores every field and closes with OK; a number out of its range is
    // refused with a message naming its key, and nothing is stored. So is
    // forwarding switched on with no broker URL, with the MQTT page shown.
    void btnOKClick();
    void btnCancelClick();
    void btnscanClick();
    // The scan with the stable-name folder given (the tests' own folder of links).
    void scanPorts(const QString &byIdDir);
    // "Scan bus…" of the Loggers list: asks which port, scans it with the
    // line settings of the fields and adds the loggers the user ticks.
    void btnScanBusClick();
    // The line "Scan bus…" scans with: the line fields as they stand, and the
    // scan's own reply time-out (scantimeout, DefaultScanTimeoutMs when not
    // stored) rather than the download's. Empty, with `problem` saying why,
    // when a field or that setting cannot be used.
    std::optional<LinkSettings> scanLine(QString *problem) const;
    // The port names the dialog offers: the port field's, then its list's,
    // then those of the loggers listed.
    QStringList portNames() const;
    // The one logger of the fields (port, address, model), as a download
    // with no list takes it; the address as the field holds it, in range or not.
    LoggerEntry settingsLogger() const;
    // The MQTT page's fields as they stand, saved or not.
    MqttSettings mqttSettings() const;
    // "Test connection": tries the broker of the MQTT fields as they stand and
    // shows the outcome beside the button; the window stays live meanwhile.
    void btnMqttTestClick();

    QTabWidget *pages;
    QComboBox *cxDeviceModel;
    QComboBox *cxcomport;
    QToolButton *btnscan;
    QComboBox *cxbaudrate;
    QSpinBox *cxdatabits;
    QComboBox *cxparity;
    QComboBox *cxstopbit;
    QLineEdit *cxurl;
    QLineEdit *cxfirma;
    QLineEdit *cxsifre;
    QComboBox *cxtype;
    QSpinBox *cxtimeout;
    QSpinBox *cxadres;
    LoggerListEditor *loggerList;
    QCheckBox *chweb;
    QCheckBox *chfullread;
    QSpinBox *cxdownloadevery;
    QCheckBox *chsendafterdownload;
    QComboBox *cxlanguage; // SETTINGS/language: a code of InterfaceLanguageCodes()
    // Section MQTT.
    QCheckBox *chmqttenabled;
    QLineEdit *cxmqtturl;
    QLineEdit *cxmqttcafile;
    QToolButton *btnmqttcafile;
    QLineEdit *cxmqtttopic;
    QLineEdit *cxmqttusername;
    QLineEdit *cxmqttpassword;
    QCheckBox *chmqttretain;
    QSpinBox *cxmqttrate;
    QPushButton *btnmqtttest;
    QLabel *lbmqttresult; // the last "Test connection" outcome
    QPushButton *btnCancel;
    QPushButton *btnOK;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Every text a user reads in the dialog, in the language installed now.
    void retranslateUi();
    void fitSize();
    void setRowLabel(QWidget *field, const QString &text);
    void setRowLabel(QLayout *row, const QString &text);

    // One line per number field outside its range, each naming its key.
    QString rangeErrors() const;
    static void selectValue(QComboBox *pickList, const QString &value);
    static void loadNumber(QSpinBox *spin, int value);
    void showMqttSettings(const MqttSettings &settings);
    void btnMqttCaFileClick();

    std::function<QList<PortFacts>()> m_ports = SystemPorts;
    // The port field's text as loaded while no port is stored; empty once one is.
    QString m_unchosenPort;
    QList<QFormLayout *> m_forms;
    // The list as stored when last read or saved: an unedited list is
    // neither written back nor kept stale when vr30-cli changed it meanwhile.
    QVector<LoggerEntry> m_storedLoggers;
    // The MQTT section as stored when last read or saved: an unedited page is
    // not written, so Save adds no section a user never filled in.
    MqttSettings m_storedMqtt;
    // A "Test connection" runs: its wait pumps events, and a second click must not nest another.
    bool m_mqttTesting = false;
    QLayout *m_portRow;
    QLayout *m_timeoutRow;
    QLayout *m_everyRow;
    QLabel *m_msUnit;
    QLabel *m_minutesUnit;
    QLayout *m_cafileRow;
    QLayout *m_rateRow;
    QLabel *m_topicHint;
    QLabel *m_rateUnit;
};
