#include "ui/Settings.h"

#include "cloud/CloudUrl.h"
#include "cloud/MqttForward.h"
#include "link/LinkSettingRange.h"
#include "link/LinkSettings.h"
#include "link/PortScan.h"
#include "report/ForwardTexts.h"
#include "settings/AppError.h"
#include "settings/SecretCipher.h"
#include "settings/Settings.h"
#include "settings/StrictConvert.h"
#include "ui/BusScanDialog.h"
#include "ui/ErrorDisplay.h"
#include "ui/InterfaceLanguage.h"
#include "ui/LoggerListEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QString kConnection = QStringLiteral("CONNECTION");
const QString kSettings = QStringLiteral("SETTINGS");
// The dialog's own default for the cloud API; the sender's default path differs.
QString dialogDefaultCloudUrl()
{
    return QStringLiteral("http://") + QLatin1String(CloudServiceHost) + QStringLiteral("/api/port.php");
}

QComboBox *editableCombo(const QStringList &items, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->addItems(items);
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

// A fixed list that stores each item's value; the items' texts are captions.
QComboBox *pickList(const QStringList &values, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    for (const QString &value : values)
        combo->addItem(QString(), value);
    combo->setCurrentIndex(-1);
    return combo;
}

QSpinBox *spin(int minimum, int maximum, int value, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

bool sameMqttSettings(const MqttSettings &a, const MqttSettings &b)
{
    return a.url == b.url && a.caFile == b.caFile && a.topic == b.topic && a.username == b.username &&
           a.password == b.password && a.retain == b.retain && a.enabled == b.enabled && a.rate == b.rate;
}

// A number of the main settings file, read with its default written back.
int storedNumber(const QString &section, const QString &key, const QString &defaultText)
{
    return SettingToInt(section, key, ReadIni(section, key, defaultText));
}

// The broker as a user names it, without anything a URL may carry besides host and port.
QString brokerAddress(const QString &url)
{
    const QUrl parsed(url.trimmed());
    if (parsed.host().isEmpty())
        return url.trimmed();
    return parsed.port() < 0 ? parsed.host() : parsed.host() + QLatin1Char(':') + QString::number(parsed.port());
}
} // namespace

TfSettings::TfSettings(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fSettings"));
    QFont tahoma(QStringLiteral("Tahoma"), 8);
    setFont(tahoma);

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));

    auto *serial = new QWidget;
    auto *serialForm = new QFormLayout;
    cxDeviceModel = editableCombo({QStringLiteral("VR30"), QStringLiteral("VR31")}, serial);
    cxDeviceModel->setCurrentText(QStringLiteral("VR30"));
    cxcomport = editableCombo({}, serial);
    cxcomport->setCurrentText(QStringLiteral("COM1"));
    // The scan lists each port with its adapter's details in a second column,
    // so a user can tell two adapters apart; the field takes only the name.
    auto *portView = new QTreeView(cxcomport);
    portView->setHeaderHidden(true);
    portView->setRootIsDecorated(false);
    portView->setItemsExpandable(false);
    portView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    portView->header()->setStretchLastSection(true);
    cxcomport->setView(portView);
    btnscan = new QToolButton(serial);
    btnscan->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    auto *portRow = new QHBoxLayout;
    portRow->addWidget(cxcomport, 1);
    portRow->addWidget(btnscan);
    m_portRow = portRow;
    cxbaudrate = editableCombo(
        {"2400", "4800", "9600", "14400", "19200", "28800", "38400", "56000", "57600", "115200"}, serial);
    cxbaudrate->setCurrentText(QStringLiteral("38400"));
    cxdatabits = spin(4, 16, 8, serial);
    cxparity = pickList({"ptEVEN", "ptNONE", "ptODD"}, serial);
    cxstopbit = pickList({"sbONE", "sbONE5", "sbTWO"}, serial);
    serialForm->addRow(new QLabel(serial), cxDeviceModel);
    serialForm->addRow(new QLabel(serial), portRow);
    serialForm->addRow(new QLabel(serial), cxbaudrate);
    serialForm->addRow(new QLabel(serial), cxdatabits);
    serialForm->addRow(new QLabel(serial), cxparity);
    serialForm->addRow(new QLabel(serial), cxstopbit);
    // Every setting of the line on one page: a reply that never comes is
    // mended here, beside the baud rate and parity it most often comes from.
    cxtimeout = spin(50, 20000, 1000, serial);
    auto *timeoutRow = new QHBoxLayout;
    m_timeoutRow = timeoutRow;
    timeoutRow->addWidget(cxtimeout);
    m_msUnit = new QLabel(serial);
    timeoutRow->addWidget(m_msUnit);
    timeoutRow->addStretch();
    cxadres = spin(1, 255, 1, serial);
    serialForm->addRow(new QLabel(serial), timeoutRow);
    serialForm->addRow(new QLabel(serial), cxadres);
    // The loggers share the line settings beside them; each has a port and address of its own.
    loggerList = new LoggerListEditor(serial);
    loggerList->setPortNames([this] { return portNames(); });
    loggerList->setSettingsLogger([this] { return settingsLogger(); });
    auto *serialPage = new QVBoxLayout(serial);
    serialPage->addLayout(serialForm);
    serialPage->addWidget(loggerList, 1);
    pages->addTab(serial, style()->standardIcon(QStyle::SP_DriveNetIcon), QString());

    auto *cloud = new QWidget;
    auto *cloudForm = new QFormLayout(cloud);
    cxurl = new QLineEdit(cloud);
    cxurl->setMinimumWidth(399);
    cxfirma = new QLineEdit(cloud);
    cxsifre = new QLineEdit(cloud);
    cxsifre->setEchoMode(QLineEdit::Password);
    cxtype = editableCombo({QStringLiteral("V1"), QStringLiteral("V2")}, cloud);
    cxtype->setCurrentText(QStringLiteral("V1"));
    cloudForm->addRow(new QLabel(cloud), cxurl);
    cloudForm->addRow(new QLabel(cloud), cxfirma);
    cloudForm->addRow(new QLabel(cloud), cxsifre);
    cloudForm->addRow(new QLabel(cloud), cxtype);
    pages->addTab(cloud, style()->standardIcon(QStyle::SP_DirLinkIcon), QString());

    auto *other = new QWidget;
    auto *otherForm = new QFormLayout(other);
    chweb = new QCheckBox(other);
    otherForm->addRow(chweb);
    chfullread = new QCheckBox(other);
    chfullread->setObjectName(QStringLiteral("chfullread"));
    cxdownloadevery = spin(0, 1440, 0, other);
    cxdownloadevery->setObjectName(QStringLiteral("cxdownloadevery"));
    auto *everyRow = new QHBoxLayout;
    m_everyRow = everyRow;
    everyRow->addWidget(cxdownloadevery);
    m_minutesUnit = new QLabel(other);
    everyRow->addWidget(m_minutesUnit);
    everyRow->addStretch();
    chsendafterdownload = new QCheckBox(other);
    chsendafterdownload->setObjectName(QStringLiteral("chsendafterdownload"));
    cxlanguage = new QComboBox(other);
    cxlanguage->setObjectName(QStringLiteral("cxlanguage"));
    for (const QString &code : InterfaceLanguageCodes())
        cxlanguage->addItem(QString(), code);
    cxlanguage->setCurrentIndex(0);
    otherForm->addRow(chfullread);
    otherForm->addRow(new QLabel(other), everyRow);
    otherForm->addRow(chsendafterdownload);
    otherForm->addRow(new QLabel(other), cxlanguage);
    pages->addTab(other, style()->standardIcon(QStyle::SP_FileDialogDetailedView), QString());

    auto *mqtt = new QWidget;
    auto *mqttForm = new QFormLayout(mqtt);
    chmqttenabled = new QCheckBox(mqtt);
    chmqttenabled->setObjectName(QStringLiteral("chmqttenabled"));
    cxmqtturl = new QLineEdit(mqtt);
    cxmqtturl->setObjectName(QStringLiteral("cxmqtturl"));
    cxmqttcafile = new QLineEdit(mqtt);
    cxmqttcafile->setObjectName(QStringLiteral("cxmqttcafile"));
    btnmqttcafile = new QToolButton(mqtt);
    btnmqttcafile->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    auto *cafileRow = new QHBoxLayout;
    m_cafileRow = cafileRow;
    cafileRow->addWidget(cxmqttcafile, 1);
    cafileRow->addWidget(btnmqttcafile);
    cxmqtttopic = new QLineEdit(MqttSettings().topic, mqtt);
    cxmqtttopic->setObjectName(QStringLiteral("cxmqtttopic"));
    m_topicHint = new QLabel(mqtt);
    cxmqttusername = new QLineEdit(mqtt);
    cxmqttusername->setObjectName(QStringLiteral("cxmqttusername"));
    cxmqttpassword = new QLineEdit(mqtt);
    cxmqttpassword->setObjectName(QStringLiteral("cxmqttpassword"));
    cxmqttpassword->setEchoMode(QLineEdit::Password);
    chmqttretain = new QCheckBox(mqtt);
    chmqttretain->setObjectName(QStringLiteral("chmqttretain"));
    cxmqttrate = spin(0, 1000000, 0, mqtt);
    cxmqttrate->setObjectName(QStringLiteral("cxmqttrate"));
    auto *rateRow = new QHBoxLayout;
    m_rateRow = rateRow;
    rateRow->addWidget(cxmqttrate);
    m_rateUnit = new QLabel(mqtt);
    rateRow->addWidget(m_rateUnit);
    rateRow->addStretch();
    btnmqtttest = new QPushButton(mqtt);
    btnmqtttest->setObjectName(QStringLiteral("btnmqtttest"));
    btnmqtttest->setAutoDefault(false);
    lbmqttresult = new QLabel(mqtt);
    lbmqttresult->setObjectName(QStringLiteral("lbmqttresult"));
    lbmqttresult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A reason runs to a sentence: it wraps within the dialog's fixed width.
    lbmqttresult->setWordWrap(true);
    auto *testRow = new QHBoxLayout;
    testRow->addWidget(btnmqtttest);
    testRow->addStretch();
    mqttForm->addRow(chmqttenabled);
    mqttForm->addRow(new QLabel(mqtt), cxmqtturl);
    mqttForm->addRow(new QLabel(mqtt), cafileRow);
    mqttForm->addRow(new QLabel(mqtt), cxmqtttopic);
    mqttForm->addRow(QString(), m_topicHint);
    mqttForm->addRow(new QLabel(mqtt), cxmqttusername);
    mqttForm->addRow(new QLabel(mqtt), cxmqttpassword);
    mqttForm->addRow(chmqttretain);
    mqttForm->addRow(new QLabel(mqtt), rateRow);
    mqttForm->addRow(testRow);
    mqttForm->addRow(lbmqttresult);
    pages->addTab(mqtt, style()->standardIcon(QStyle::SP_ArrowRight), QString());
    m_forms = {serialForm, cloudForm, otherForm, mqttForm};

    QFont fieldFont(QStringLiteral("Tahoma"), 10);
    for (QWidget *field : std::initializer_list<QWidget *>{
             cxDeviceModel, cxcomport, cxbaudrate, cxdatabits, cxparity, cxstopbit, cxurl, cxfirma, cxsifre,
             cxtype, cxtimeout, cxadres, chweb, chfullread, cxdownloadevery, chsendafterdownload, cxlanguage,
             chmqttenabled, cxmqtturl, cxmqttcafile, cxmqtttopic, cxmqttusername, cxmqttpassword, chmqttretain,
             cxmqttrate})
        field->setFont(fieldFont);

    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    for (QPushButton *button : {btnCancel, btnOK}) {
        button->setFixedHeight(32);
        button->setMinimumWidth(75);
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setFont(fieldFont);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOK);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnscan, &QToolButton::clicked, this, [this] { btnscanClick(); });
    connect(loggerList, &LoggerListEditor::scanRequested, this, [this] { btnScanBusClick(); });
    connect(btnmqttcafile, &QToolButton::clicked, this, [this] { btnMqttCaFileClick(); });
    connect(btnmqtttest, &QPushButton::clicked, this, [this] { btnMqttTestClick(); });

    retranslateUi();
}

void TfSettings::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void TfSettings::showEvent(QShowEvent *event)
{
    // An unedited list shows what is stored now: vr30-cli may have changed it.
    if (loggerList->loggers() == m_storedLoggers) {
        m_storedLoggers = ReadLoggerList().loggers;
        loggerList->setLoggers(m_storedLoggers);
    }
    // The same for the MQTT page. A section vr30-cli cannot read now is
    // left to Save's own reading (FormCreate reports it).
    if (sameMqttSettings(mqttSettings(), m_storedMqtt)) {
        try {
            m_storedMqtt = ReadMqttSettings();
            showMqttSettings(m_storedMqtt);
        } catch (const AppError &) {
        }
    }
    // "COM1" is no port on Linux: until a port is saved, the dialog offers the
    // one a logger is most likely on, scanned as it opens so an adapter plugged
    // in since is found; a port the user typed stays.
    if (!m_unchosenPort.isEmpty() && cxcomport->currentText() == m_unchosenPort)
        scanPorts(SerialByIdDir());
    // The screen the dialog comes up on decides the texts' room only now.
    fitSize();
    QDialog::showEvent(event);
}

void TfSettings::setRowLabel(QWidget *field, const QString &text)
{
    for (QFormLayout *form : m_forms)
        if (auto *label = qobject_cast<QLabel *>(form->labelForField(field))) {
            label->setText(text);
            return;
        }
}

void TfSettings::setRowLabel(QLayout *row, const QString &text)
{
    for (QFormLayout *form : m_forms)
        if (auto *label = qobject_cast<QLabel *>(form->labelForField(row))) {
            label->setText(text);
            return;
        }
}

void TfSettings::retranslateUi()
{
    setWindowTitle(tr("Settings"));
    pages->setTabText(0, tr("Serial Port"));
    pages->setTabText(1, tr("Cloud Settings"));
    pages->setTabText(2, tr("Other"));
    setRowLabel(cxDeviceModel, tr("Device Model"));
    setRowLabel(m_portRow, tr("Com Port"));
    btnscan->setToolTip(tr("Scan serial ports"));
    setRowLabel(cxbaudrate, tr("Baudrate"));
    setRowLabel(cxdatabits, tr("Data Bit"));
    setRowLabel(cxparity, tr("Parity"));
    setRowLabel(cxstopbit, tr("Stop Bit"));
    const QPair<QComboBox *, QList<QPair<QString, QString>>> pickItems[] = {
        {cxparity,
         {{QStringLiteral("ptEVEN"), tr("Even")},
          {QStringLiteral("ptNONE"), tr("None")},
          {QStringLiteral("ptODD"), tr("Odd")}}},
        {cxstopbit,
         {{QStringLiteral("sbONE"), tr("1 Stop")},
          {QStringLiteral("sbONE5"), tr("1.5 Stop")},
          {QStringLiteral("sbTWO"), tr("2 Stop")}}}};
    for (const auto &[list, items] : pickItems)
        for (const auto &[value, text] : items) {
            const int index = list->findData(value);
            if (index >= 0)
                list->setItemText(index, text);
        }
    setRowLabel(cxurl, tr("Cloud API Url"));
    setRowLabel(cxfirma, tr("Company ID"));
    setRowLabel(cxsifre, tr("API Password"));
    setRowLabel(cxtype, tr("API Type"));
    setRowLabel(m_timeoutRow, tr("Timeout"));
    setRowLabel(cxadres, tr("Device Modbus Address"));
    setRowLabel(m_everyRow, tr("Download every"));
    m_msUnit->setText(tr("ms"));
    m_minutesUnit->setText(tr("minutes"));
    chweb->setText(tr("Don't receive data from device that sended to cloud"));
    chfullread->setText(tr("Read the whole memory at every download"));
    cxdownloadevery->setSpecialValueText(tr("off"));
    chsendafterdownload->setText(tr("Send to cloud after each download"));
    setRowLabel(cxlanguage, tr("Language"));
    cxlanguage->setItemText(0, tr("as designed"));
    // Each language by its own name, so a user who cannot read the current one still finds theirs.
    cxlanguage->setItemText(1, QStringLiteral("English"));
    cxlanguage->setItemText(2, QString::fromUtf8("Türkçe"));
    pages->setTabText(3, tr("MQTT"));
    chmqttenabled->setText(tr("Forward every stored record to an MQTT broker"));
    setRowLabel(cxmqtturl, tr("Broker URL"));
    cxmqtturl->setPlaceholderText(tr("mqtt://host:1883 or mqtts://host:8883"));
    setRowLabel(m_cafileRow, tr("CA file"));
    cxmqttcafile->setPlaceholderText(tr("the system's certificates"));
    btnmqttcafile->setToolTip(tr("Choose the CA file"));
    setRowLabel(cxmqtttopic, tr("Topic"));
    m_topicHint->setText(tr("{serial} serial no., {device} logger name,\n{pid} parameter no., {tag} parameter name"));
    setRowLabel(cxmqttusername, tr("User name"));
    setRowLabel(cxmqttpassword, tr("Password"));
    chmqttretain->setText(tr("The broker keeps each parameter's last value (retain)"));
    setRowLabel(m_rateRow, tr("At most"));
    cxmqttrate->setSpecialValueText(tr("no limit"));
    m_rateUnit->setText(tr("records per second"));
    btnmqtttest->setText(tr("Test connection"));
    btnCancel->setText(tr("Cancel"));
    btnOK->setText(tr("Save"));
    fitSize();
}

void TfSettings::fitSize()
{
    // A fixed border: the size follows the texts of the language shown, never the user.
    layout()->activate();
    const QSize needed = layout()->sizeHint().expandedTo(QSize(545, 0));
    setFixedSize(needed);
}

void TfSettings::selectValue(QComboBox *list, const QString &value)
{
    int index = list->findData(value, Qt::UserRole, Qt::MatchFixedString); // names without letter case
    if (index < 0) {
        // A stored text none of the items stands for stays as it is, so Save keeps it.
        list->addItem(value, value);
        index = list->count() - 1;
    }
    list->setCurrentIndex(index);
}

void TfSettings::loadNumber(QSpinBox *box, int value)
{
    // A stored number outside the field's range is kept, not cut, so Save does not change it.
    if (value < box->minimum())
        box->setMinimum(value);
    if (value > box->maximum())
        box->setMaximum(value);
    box->setValue(value);
}

void TfSettings::FormCreate()
{
    pages->setCurrentIndex(0);
    // First, and without writing anything: a loading stopped by a faulty key
    // below must not leave an empty list that Save would store over the real one.
    m_storedLoggers = ReadLoggerList().loggers;
    loggerList->setLoggers(m_storedLoggers);
    cxDeviceModel->setCurrentText(
        ReadIni(kConnection, QStringLiteral("devicemodel"), QStringLiteral("VR30")));
    const bool noPort = PeekIni(kConnection, QStringLiteral("comport"), QString()).isEmpty();
    cxcomport->setCurrentText(ReadIni(kConnection, QStringLiteral("comport"), QStringLiteral("COM1")));
    m_unchosenPort = noPort ? cxcomport->currentText() : QString();
    cxbaudrate->setCurrentText(ReadIni(kConnection, QStringLiteral("baudrate"), QStringLiteral("9600")));
    loadNumber(cxdatabits, storedNumber(kConnection, QStringLiteral("databits"), QStringLiteral("8")));
    selectValue(cxstopbit, ReadIni(kConnection, QStringLiteral("stopbit"), QStringLiteral("sbONE")));
    selectValue(cxparity, ReadIni(kConnection, QStringLiteral("parity"), QStringLiteral("ptNONE")));
    loadNumber(cxtimeout, storedNumber(kConnection, QStringLiteral("timeout"), QStringLiteral("5000")));
    loadNumber(cxadres, storedNumber(kConnection, QStringLiteral("address"), QStringLiteral("1")));
    chweb->setChecked(ReadIni(kSettings, QStringLiteral("chweb"), QStringLiteral("1")) == QLatin1String("1"));
    // The dialog's own default URL, which a fresh folder gets (the sender's
    // counts only where the key was emptied since).
    const CloudSettings cloud = ReadCloudSettings(dialogDefaultCloudUrl());
    cloud.keepDefaults();
    cxurl->setText(cloud.url);
    cxfirma->setText(cloud.company);
    cxtype->setCurrentText(cloud.type);
    cxsifre->setText(cloud.password);
    chfullread->setChecked(ReadIni(kSettings, QStringLiteral("fullread"), QStringLiteral("0")) ==
                           QLatin1String("1"));
    loadNumber(cxdownloadevery, storedNumber(kSettings, QStringLiteral("downloadevery"), QStringLiteral("0")));
    chsendafterdownload->setChecked(
        ReadIni(kSettings, QStringLiteral("sendafterdownload"), QStringLiteral("0")) == QLatin1String("1"));
    selectValue(cxlanguage, StoredInterfaceLanguage());
    m_storedMqtt = ReadMqttSettings();
    showMqttSettings(m_storedMqtt);
    lbmqttresult->clear();
}

void TfSettings::showMqttSettings(const MqttSettings &settings)
{
    chmqttenabled->setChecked(settings.enabled);
    cxmqtturl->setText(settings.url);
    cxmqttcafile->setText(settings.caFile);
    cxmqtttopic->setText(settings.topic);
    cxmqttusername->setText(settings.username);
    cxmqttpassword->setText(settings.password);
    chmqttretain->setChecked(settings.retain);
    loadNumber(cxmqttrate, settings.rate);
}

MqttSettings TfSettings::mqttSettings() const
{
    MqttSettings settings;
    settings.enabled = chmqttenabled->isChecked();
    settings.url = cxmqtturl->text().trimmed();
    settings.caFile = cxmqttcafile->text();
    settings.topic = cxmqtttopic->text();
    settings.username = cxmqttusername->text();
    settings.password = cxmqttpassword->text();
    settings.retain = chmqttretain->isChecked();
    settings.rate = cxmqttrate->value();
    return settings;
}

QString TfSettings::rangeErrors() const
{
    QStringList errors;
    for (const auto &[range, box] :
         {std::pair{&DataBitsRange, cxdatabits}, std::pair{&TimeoutRange, cxtimeout},
          std::pair{&AddressRange, cxadres}}) {
        const QString error = LinkSettingRangeError(*range, box->value());
        if (!error.isEmpty())
            errors.append(error);
    }
    return errors.join(QLatin1Char('\n'));
}

void TfSettings::btnOKClick()
{
    // A number the link would quietly turn into another is refused before
    // anything is written; the dialog stays open for the user to mend it.
    const QString errors = rangeErrors();
    if (!errors.isEmpty()) {
        ShowError(this, errors);
        return;
    }
    // Forwarding on with no broker would be saved quietly and forward nothing
    // after every download: the page is shown where it needs mending.
    if (chmqttenabled->isChecked() && cxmqtturl->text().trimmed().isEmpty()) {
        pages->setCurrentWidget(cxmqtturl->parentWidget());
        cxmqtturl->setFocus();
        ShowError(this, tr("Forwarding to MQTT is on, but no broker URL is given. Enter the broker's URL "
                           "(mqtt://host:1883 or mqtts://host:8883), or turn forwarding off."));
        return;
    }
    WriteIni(kConnection, QStringLiteral("devicemodel"), cxDeviceModel->currentText());
    WriteIni(kConnection, QStringLiteral("comport"), cxcomport->currentText());
    m_unchosenPort.clear();
    WriteIni(kConnection, QStringLiteral("baudrate"), cxbaudrate->currentText());
    WriteIni(kConnection, QStringLiteral("databits"), cxdatabits->text());
    WriteIni(kConnection, QStringLiteral("stopbit"), cxstopbit->currentData().toString());
    WriteIni(kConnection, QStringLiteral("parity"), cxparity->currentData().toString());
    WriteIni(kConnection, QStringLiteral("timeout"), cxtimeout->text());
    WriteIni(kConnection, QStringLiteral("address"), cxadres->text());
    WriteIni(kSettings, QStringLiteral("chweb"),
             chweb->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    CloudSettings cloud;
    cloud.url = cxurl->text();
    cloud.company = cxfirma->text();
    cloud.type = cxtype->currentText();
    cloud.password = cxsifre->text();
    WriteCloudSettings(cloud);
    const auto flag = [](const QCheckBox *box) {
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    };
    WriteIni(kSettings, QStringLiteral("fullread"), flag(chfullread));
    // The number, not the spin's "off".
    WriteIni(kSettings, QStringLiteral("downloadevery"), QString::number(cxdownloadevery->value()));
    WriteIni(kSettings, QStringLiteral("sendafterdownload"), flag(chsendafterdownload));
    const QString language = cxlanguage->currentData().toString();
    WriteIni(kSettings, QStringLiteral("language"), language);
    if (loggerList->loggers() != m_storedLoggers) {
        WriteLoggerList(loggerList->loggers());
        m_storedLoggers = loggerList->loggers();
    }
    const MqttSettings mqtt = mqttSettings();
    if (!sameMqttSettings(mqtt, m_storedMqtt)) {
        WriteMqttSettings(mqtt);
        m_storedMqtt = mqtt;
    }
    // The open windows change their texts at once; a translation that cannot
    // be loaded leaves the program's own texts, which is still a working window.
    ApplyInterfaceLanguage(language);
    accept();
}

void TfSettings::btnCancelClick()
{
    reject();
}

void TfSettings::btnscanClick()
{
    scanPorts(SerialByIdDir());
}

void TfSettings::scanPorts(const QString &byIdDir)
{
    // Device paths, USB adapters first, then their stable names; the field
    // takes the first and keeps its text when there is no port at all.
    const QList<PortChoice> choices = PortChoices(AdaptersFirst(m_ports()), byIdDir);
    const QString typed = cxcomport->currentText();
    auto *model = new QStandardItemModel(0, 2, cxcomport);
    for (const PortChoice &choice : choices) {
        auto *name = new QStandardItem(choice.name);
        name->setToolTip(choice.detail);
        auto *detail = new QStandardItem(choice.detail);
        detail->setToolTip(choice.detail);
        model->appendRow({name, detail});
    }
    cxcomport->setModel(model); // deletes the list of the previous scan, which it owns
    cxcomport->setCurrentIndex(-1);
    cxcomport->setCurrentText(choices.isEmpty() ? typed : choices.first().name);
}

QStringList TfSettings::portNames() const
{
    QStringList names;
    const auto offer = [&names](const QString &name) {
        if (!name.trimmed().isEmpty() && !names.contains(name.trimmed()))
            names << name.trimmed();
    };
    offer(cxcomport->currentText());
    for (int i = 0; i < cxcomport->count(); ++i)
        offer(cxcomport->itemText(i));
    for (const LoggerEntry &entry : loggerList->loggers())
        offer(entry.port);
    return names;
}

LoggerEntry TfSettings::settingsLogger() const
{
    LoggerEntry entry;
    entry.port = cxcomport->currentText().trimmed();
    entry.address = cxadres->value();
    entry.model = cxDeviceModel->currentText();
    if (!IsLoggerModel(entry.model))
        entry.model = QStringLiteral("VR31"); // what a download makes of any other text
    return entry;
}

std::optional<LinkSettings> TfSettings::scanLine(QString *problem) const
{
    // The line as the fields set it now, saved or not: the user scans before
    // deciding what to keep. A field the line could not take is refused as Save refuses it.
    LinkSettings line;
    QStringList errors;
    try {
        line.baud = StrToInt(cxbaudrate->currentText());
    } catch (const AppError &e) {
        errors << e.text();
    }
    for (const auto &[range, box] :
         {std::pair{&DataBitsRange, cxdatabits}, std::pair{&TimeoutRange, cxtimeout}}) {
        const QString error = LinkSettingRangeError(*range, box->value());
        if (!error.isEmpty())
            errors << error;
    }
    // Its own short time-out: a silent address costs one, and the download's
    // may be the 5000 ms this dialog first stored.
    try {
        line.replyTimeout =
            ScanTimeoutOfSetting(PeekIni(kConnection, QLatin1String(ScanTimeoutRange.key), QString()));
    } catch (const AppError &e) {
        errors << e.text();
    }
    if (!errors.isEmpty()) {
        *problem = errors.join(QLatin1Char('\n'));
        return std::nullopt;
    }
    line.dataBits = QSerialPort::DataBits(cxdatabits->value());
    TakeParityName(cxparity->currentData().toString(), &line.parity);
    TakeStopBitsName(cxstopbit->currentData().toString(), &line.stopBits);
    return line;
}

void TfSettings::btnScanBusClick()
{
    QString problem;
    const std::optional<LinkSettings> line = scanLine(&problem);
    if (!line) {
        ShowError(this, problem);
        return;
    }
    BusScanDialog scan(*line, portNames(), loggerList->loggers(), this);
    if (scan.exec() == QDialog::Accepted)
        loggerList->addLoggers(scan.chosen());
}

void TfSettings::btnMqttCaFileClick()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Choose the CA file"), cxmqttcafile->text(),
                                                      tr("Certificates (*.pem *.crt);;All files (*)"));
    if (!file.isEmpty())
        cxmqttcafile->setText(file);
}

void TfSettings::btnMqttTestClick()
{
    if (m_mqttTesting)
        return;
    const MqttSettings settings = mqttSettings();
    if (settings.url.isEmpty()) {
        lbmqttresult->setText(tr("Enter the broker URL first"));
        return;
    }
    m_mqttTesting = true;
    btnmqtttest->setEnabled(false);
    lbmqttresult->setText(tr("Connecting to %1...").arg(brokerAddress(settings.url)));
    // The test pumps events while it waits: the dialog may be closed, or the
    // window with it, before the broker answers.
    QPointer<TfSettings> alive(this);
    const ForwardOutcome outcome = TestBrokerConnection(settings);
    if (!alive)
        return;
    m_mqttTesting = false;
    btnmqtttest->setEnabled(true);
    // The sentence comes from the client library's side; whatever it quotes,
    // the password stays unseen.
    QString failure = ForwardSentence(outcome, Wording::Shown);
    if (!settings.password.isEmpty())
        failure.replace(settings.password, QStringLiteral("***"));
    lbmqttresult->setText(failure.isEmpty() ? tr("Connected to %1").arg(brokerAddress(settings.url))
                                            : tr("Not connected: %1").arg(failure));
}
