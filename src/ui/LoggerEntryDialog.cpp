/*
 * Builds the form for one logger entry and checks it as the user types. Each change of the port
 * text or the address reruns checkEntry. It compares the entry with the other listed entries and
 * sets both the red message line and whether OK can be pressed. A repeated slave blocks OK, while
 * a port name that has no device now only brings a warning. entry() reads the fields back with the
 * port trimmed. retranslateUi sets every text and reruns the check, so the message follows a
 * language change.
 */
#include "ui/LoggerEntryDialog.h"

#include "link/SerialLink.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

LoggerEntryDialog::LoggerEntryDialog(const LoggerEntry &entry, const QStringList &ports,
                                     const QVector<LoggerEntry> &taken, QWidget *parent)
    : QDialog(parent)
    , m_taken(taken)
{
    setObjectName(QStringLiteral("loggerEntryDialog"));
    cxport = new QComboBox(this);
    cxport->setObjectName(QStringLiteral("cxport"));
    // Editable so that a port not in the list can be typed; NoInsert keeps typed names out of the
    // list.
    cxport->setEditable(true);
    cxport->setInsertPolicy(QComboBox::NoInsert);
    cxport->addItems(ports);
    cxport->setCurrentText(entry.port);
    cxport->setMinimumWidth(260);
    cxaddress = new QSpinBox(this);
    cxaddress->setObjectName(QStringLiteral("cxaddress"));
    // The spin box clamps to this range, so a stored address outside it shows as the nearest end.
    cxaddress->setRange(FirstSlaveAddress, LastSlaveAddress);
    cxaddress->setValue(entry.address);
    cxmodel = new QComboBox(this);
    cxmodel->setObjectName(QStringLiteral("cxmodel"));
    cxmodel->addItems({QStringLiteral("VR30"), QStringLiteral("VR31")});
    // Any model other than VR31 is shown as VR30.
    cxmodel->setCurrentIndex(entry.model == QLatin1String("VR31") ? 1 : 0);

    auto *form = new QFormLayout;
    m_portLabel = new QLabel(this);
    m_addressLabel = new QLabel(this);
    m_modelLabel = new QLabel(this);
    form->addRow(m_portLabel, cxport);
    form->addRow(m_addressLabel, cxaddress);
    form->addRow(m_modelLabel, cxmodel);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    QPalette warning = m_problem->palette();
    warning.setColor(QPalette::WindowText, Qt::darkRed);
    m_problem->setPalette(warning);

    btnCancel = new QPushButton(this);
    btnOK = new QPushButton(this);
    // Enter in a field presses OK, which checkEntry keeps disabled while there is a problem.
    btnOK->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOK);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addLayout(buttons);
    // The dialog resizes to fit as the message line appears and disappears.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cxport, &QComboBox::currentTextChanged, this, &LoggerEntryDialog::checkEntry);
    // Changes of the model do not rerun the check.
    connect(cxaddress, &QSpinBox::valueChanged, this, &LoggerEntryDialog::checkEntry);
    // Last, after every widget exists, because it runs checkEntry, which reads all the fields.
    retranslateUi();
}

LoggerEntry LoggerEntryDialog::entry() const
{
    LoggerEntry entry;
    entry.port = cxport->currentText().trimmed();
    entry.address = cxaddress->value();
    entry.model = cxmodel->currentText();
    return entry;
}

void LoggerEntryDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void LoggerEntryDialog::retranslateUi()
{
    setWindowTitle(tr("Logger"));
    m_portLabel->setText(tr("Port"));
    m_addressLabel->setText(tr("Address"));
    m_modelLabel->setText(tr("Model"));
    btnCancel->setText(tr("Cancel"));
    btnOK->setText(tr("OK"));
    checkEntry();
}

void LoggerEntryDialog::checkEntry()
{
    // Two entries for one slave of one port would download it twice and share its history.
    const LoggerEntry wanted = entry();
    QString problem;
    // An empty or blank port (trimmed by entry) is refused.
    if (wanted.port.isEmpty()) {
        problem = tr("Choose the port.");
    } else {
        // The first clash found decides the message.
        for (const LoggerEntry &other : m_taken)
            if (SameSlave(other, wanted)) {
                // A /dev/serial/by-id link and the device it points to are one line.
                problem =
                    PortDevicePath(other.port.trimmed()) == PortDevicePath(wanted.port.trimmed())
                        ? tr("This port and address are in the list already.")
                        : tr("This logger is in the list already as %1, address %2: both names lead to %3.")
                              .arg(other.port)
                              .arg(other.address)
                              .arg(PortIdentity(wanted.port));
                // If the device paths are equal, the same name was entered twice. If they differ,
                // these are two names for one device, and the message names the other entry and
                // the identity both lead to.
                break;
            }
    }
    // A port that names no device now is taken with a word: its adapter may be unplugged.
    const QString warning = problem.isEmpty() && !NamesPortOfThisSystem(wanted.port)
                                ? tr("%1 names no port of this system (there is no %2 now); the logger is "
                                     "added all the same.")
                                      .arg(wanted.port, PortDevicePath(wanted.port))
                                : QString();
    // A problem takes precedence over the warning; either one is shown on the same line.
    m_problem->setText(problem.isEmpty() ? warning : problem);
    m_problem->setVisible(!m_problem->text().isEmpty());
    // Only a problem disables OK; the warning alone leaves it enabled.
    btnOK->setEnabled(problem.isEmpty());
}
