#include "ui/Settings.h"

#include "cloud/CloudUrl.h"
#include "link/LinkSettingRange.h"
#include "link/PortScan.h"
#include "settings/SecretCipher.h"
#include "settings/Settings.h"
#include "settings/StrictConvert.h"
#include "ui/ErrorDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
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

QComboBox *pickList(const QList<QPair<QString, QString>> &items, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    for (const auto &item : items)
        combo->addItem(item.first, item.second);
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
} // namespace

TfSettings::TfSettings(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    QFont tahoma(QStringLiteral("Tahoma"), 8);
    setFont(tahoma);

    PC1 = new QTabWidget(this);
    PC1->setObjectName(QStringLiteral("PC1"));

    auto *serial = new QWidget;
    auto *serialForm = new QFormLayout(serial);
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
    btnscan->setToolTip(QStringLiteral("Scan serial ports"));
    auto *portRow = new QHBoxLayout;
    portRow->addWidget(cxcomport, 1);
    portRow->addWidget(btnscan);
    cxbaudrate = editableCombo(
        {"2400", "4800", "9600", "14400", "19200", "28800", "38400", "56000", "57600", "115200"}, serial);
    cxbaudrate->setCurrentText(QStringLiteral("38400"));
    cxdatabits = spin(4, 16, 8, serial);
    cxparity = pickList({{"Even", "ptEVEN"}, {"None", "ptNONE"}, {"Odd", "ptODD"}}, serial);
    cxstopbit = pickList({{"1 Stop", "sbONE"}, {"1.5 Stop", "sbONE5"}, {"2 Stop", "sbTWO"}}, serial);
    serialForm->addRow(QStringLiteral("Device Model"), cxDeviceModel);
    serialForm->addRow(QStringLiteral("Com Port"), portRow);
    serialForm->addRow(QStringLiteral("Baudrate"), cxbaudrate);
    serialForm->addRow(QStringLiteral("Data Bit"), cxdatabits);
    serialForm->addRow(QStringLiteral("Parity"), cxparity);
    serialForm->addRow(QStringLiteral("Stop Bit"), cxstopbit);
    PC1->addTab(serial, style()->standardIcon(QStyle::SP_DriveNetIcon), QStringLiteral("Serial Port"));

    auto *cloud = new QWidget;
    auto *cloudForm = new QFormLayout(cloud);
    cxurl = new QLineEdit(cloud);
    cxurl->setMinimumWidth(399);
    cxfirma = new QLineEdit(cloud);
    cxsifre = new QLineEdit(cloud);
    cxsifre->setEchoMode(QLineEdit::Password);
    cxtype = editableCombo({QStringLiteral("V1"), QStringLiteral("V2")}, cloud);
    cxtype->setCurrentText(QStringLiteral("V1"));
    cloudForm->addRow(QStringLiteral("Cloud API Url"), cxurl);
    cloudForm->addRow(QStringLiteral("Company ID"), cxfirma);
    cloudForm->addRow(QStringLiteral("API Password"), cxsifre);
    cloudForm->addRow(QStringLiteral("API Type"), cxtype);
    PC1->addTab(cloud, style()->standardIcon(QStyle::SP_DirLinkIcon), QStringLiteral("Cloud Settings"));

    auto *other = new QWidget;
    auto *otherForm = new QFormLayout(other);
    cxtimeout = spin(50, 20000, 1000, other);
    auto *timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(cxtimeout);
    timeoutRow->addWidget(new QLabel(QStringLiteral("ms"), other));
    timeoutRow->addStretch();
    cxadres = spin(1, 255, 1, other);
    chweb = new QCheckBox(QStringLiteral("Don't receive data from device that sended to cloud"), other);
    otherForm->addRow(QStringLiteral("Timeout"), timeoutRow);
    otherForm->addRow(QStringLiteral("Device Modbus Address"), cxadres);
    otherForm->addRow(chweb);
    chfullread = new QCheckBox(QStringLiteral("Read the whole memory at every download"), other);
    chfullread->setObjectName(QStringLiteral("chfullread"));
    cxdownloadevery = spin(0, 1440, 0, other);
    cxdownloadevery->setObjectName(QStringLiteral("cxdownloadevery"));
    cxdownloadevery->setSpecialValueText(QStringLiteral("off"));
    auto *everyRow = new QHBoxLayout;
    everyRow->addWidget(cxdownloadevery);
    everyRow->addWidget(new QLabel(QStringLiteral("minutes"), other));
    everyRow->addStretch();
    chsendafterdownload = new QCheckBox(QStringLiteral("Send to cloud after each download"), other);
    chsendafterdownload->setObjectName(QStringLiteral("chsendafterdownload"));
    otherForm->addRow(chfullread);
    otherForm->addRow(QStringLiteral("Download every"), everyRow);
    otherForm->addRow(chsendafterdownload);
    PC1->addTab(other, style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Other"));

    QFont fieldFont(QStringLiteral("Tahoma"), 10);
    for (QWidget *field : std::initializer_list<QWidget *>{
             cxDeviceModel, cxcomport, cxbaudrate, cxdatabits, cxparity, cxstopbit, cxurl, cxfirma, cxsifre,
             cxtype, cxtimeout, cxadres, chweb, chfullread, cxdownloadevery, chsendafterdownload})
        field->setFont(fieldFont);

    auto *btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *btnOK = new QPushButton(QStringLiteral("Save"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    for (QPushButton *button : {btnCancel, btnOK}) {
        button->setFixedSize(75, 32);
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
    layout->addWidget(PC1, 1);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnscan, &QToolButton::clicked, this, [this] { btnscanClick(); });

    // Taller than the first design by the three rows of the schedule and the full read.
    resize(545, 340);
    setMinimumSize(545, 340);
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
    PC1->setCurrentIndex(0);
    cxDeviceModel->setCurrentText(
        ReadIni(kConnection, QStringLiteral("devicemodel"), QStringLiteral("VR30")));
    cxcomport->setCurrentText(ReadIni(kConnection, QStringLiteral("comport"), QStringLiteral("COM1")));
    cxbaudrate->setCurrentText(ReadIni(kConnection, QStringLiteral("baudrate"), QStringLiteral("9600")));
    loadNumber(cxdatabits, StrToInt(ReadIni(kConnection, QStringLiteral("databits"), QStringLiteral("8"))));
    selectValue(cxstopbit, ReadIni(kConnection, QStringLiteral("stopbit"), QStringLiteral("sbONE")));
    selectValue(cxparity, ReadIni(kConnection, QStringLiteral("parity"), QStringLiteral("ptNONE")));
    loadNumber(cxtimeout, StrToInt(ReadIni(kConnection, QStringLiteral("timeout"), QStringLiteral("5000"))));
    loadNumber(cxadres, StrToInt(ReadIni(kConnection, QStringLiteral("address"), QStringLiteral("1"))));
    chweb->setChecked(ReadIni(kSettings, QStringLiteral("chweb"), QStringLiteral("1")) == QLatin1String("1"));
    cxurl->setText(ReadIni(kSettings, QStringLiteral("cxurl"), dialogDefaultCloudUrl()));
    cxfirma->setText(ReadIni(kSettings, QStringLiteral("cxfirma"), QString()));
    cxtype->setCurrentText(ReadIni(kSettings, QStringLiteral("cxtype"), QStringLiteral("V1")));
    cxsifre->setText(
        DecryptSetting(ReadIni(kSettings, QStringLiteral("cxsifre"), QString()), CloudPasswordKey()));
    chfullread->setChecked(ReadIni(kSettings, QStringLiteral("fullread"), QStringLiteral("0")) ==
                           QLatin1String("1"));
    loadNumber(cxdownloadevery,
               StrToInt(ReadIni(kSettings, QStringLiteral("downloadevery"), QStringLiteral("0"))));
    chsendafterdownload->setChecked(
        ReadIni(kSettings, QStringLiteral("sendafterdownload"), QStringLiteral("0")) == QLatin1String("1"));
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
    WriteIni(kConnection, QStringLiteral("devicemodel"), cxDeviceModel->currentText());
    WriteIni(kConnection, QStringLiteral("comport"), cxcomport->currentText());
    WriteIni(kConnection, QStringLiteral("baudrate"), cxbaudrate->currentText());
    WriteIni(kConnection, QStringLiteral("databits"), cxdatabits->text());
    WriteIni(kConnection, QStringLiteral("stopbit"), cxstopbit->currentData().toString());
    WriteIni(kConnection, QStringLiteral("parity"), cxparity->currentData().toString());
    WriteIni(kConnection, QStringLiteral("timeout"), cxtimeout->text());
    WriteIni(kConnection, QStringLiteral("address"), cxadres->text());
    WriteIni(kSettings, QStringLiteral("chweb"),
             chweb->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    WriteIni(kSettings, QStringLiteral("cxurl"), cxurl->text());
    WriteIni(kSettings, QStringLiteral("cxfirma"), cxfirma->text());
    WriteIni(kSettings, QStringLiteral("cxtype"), cxtype->currentText());
    WriteIni(kSettings, QStringLiteral("cxsifre"), EncryptSetting(cxsifre->text(), CloudPasswordKey()));
    const auto flag = [](const QCheckBox *box) {
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    };
    WriteIni(kSettings, QStringLiteral("fullread"), flag(chfullread));
    // The number, not the spin's "off".
    WriteIni(kSettings, QStringLiteral("downloadevery"), QString::number(cxdownloadevery->value()));
    WriteIni(kSettings, QStringLiteral("sendafterdownload"), flag(chsendafterdownload));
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
    // Device paths, in the order the system lists them, then their stable
    // names; the field keeps its text when there is no port at all.
    const QList<PortChoice> choices = PortChoices(SystemPorts(), byIdDir);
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
