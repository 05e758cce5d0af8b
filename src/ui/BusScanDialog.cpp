/*
 * Runs a bus scan in the dialog and lists the loggers that answered. scan() runs ScanBus on the
 * calling thread, on a SerialLink with a NullHost. While it runs, m_run points at the RunContext
 * on scan()'s stack, and reject() uses it to ask for a stop. A scope guard resets the pointer,
 * turns the controls back on, refreshes the status and carries out a close that reject() put off.
 * showHits() fills the tree, and chosen() reads back the ticked rows.
 */
#include "ui/BusScanDialog.h"

#include "host/NullHost.h"
#include "link/LinkSettings.h"
#include "link/SerialLink.h"
#include "run/RunContext.h"
#include "ui/LoggerEntryDialog.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
enum Column { AddressColumn, ModelColumn, NameColumn, SerialColumn, NoteColumn, ColumnCount };
}

BusScanDialog::BusScanDialog(const LinkSettings &line, const QStringList &ports,
                             const QVector<LoggerEntry> &listed, QWidget *parent)
    : QDialog(parent)
    , m_line(std::make_unique<LinkSettings>(line))
    , m_listed(listed)
{
    setObjectName(QStringLiteral("busScanDialog"));
    cxport = new QComboBox(this);
    cxport->setObjectName(QStringLiteral("cxport"));
    cxport->setEditable(true);
    cxport->setInsertPolicy(QComboBox::NoInsert);
    cxport->addItems(ports);
    // With no ports, the index is -1, so the editable box starts empty and the scan uses whatever
    // port name the user types.
    cxport->setCurrentIndex(ports.isEmpty() ? -1 : 0);
    cxport->setMinimumWidth(260);
    btnScan = new QPushButton(this);
    btnScan->setObjectName(QStringLiteral("btnScan"));
    btnScan->setDefault(true);
    auto *portRow = new QHBoxLayout;
    m_portLabel = new QLabel(this);
    portRow->addWidget(m_portLabel);
    portRow->addWidget(cxport, 1);
    portRow->addWidget(btnScan);

    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    // This full-range setting only covers the idle look; scan() sets the range again from its own
    // bounds.
    progress->setRange(FirstSlaveAddress, LastSlaveAddress);
    progress->setValue(FirstSlaveAddress);
    progress->setTextVisible(false);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);

    found = new QTreeWidget(this);
    found->setObjectName(QStringLiteral("found"));
    found->setColumnCount(ColumnCount);
    found->setRootIsDecorated(false);
    found->setItemsExpandable(false);
    found->setAlternatingRowColors(true);
    found->header()->setStretchLastSection(true);
    found->setMinimumSize(520, 160);

    btnAdd = new QPushButton(this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setEnabled(false);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnAdd);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(portRow);
    layout->addWidget(progress);
    layout->addWidget(status);
    layout->addWidget(found, 1);
    layout->addLayout(buttons);

    connect(btnScan, &QPushButton::clicked, this, [this] { scan(); });
    connect(btnAdd, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &BusScanDialog::reject);
    // Ticking a box changes its item, so Add stays enabled only while at least one logger is
    // ticked.
    connect(found, &QTreeWidget::itemChanged, this, [this] { btnAdd->setEnabled(!chosen().isEmpty()); });
    retranslateUi();
}

// Defaulted here, where LinkSettings is a complete type, because the header only declares it and
// unique_ptr needs the full type to delete it.
BusScanDialog::~BusScanDialog() = default;

void BusScanDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void BusScanDialog::retranslateUi()
{
    setWindowTitle(tr("Scan bus"));
    m_portLabel->setText(tr("Port"));
    btnScan->setText(tr("Scan"));
    btnAdd->setText(tr("Add"));
    found->setHeaderLabels({tr("Address"), tr("Model"), tr("Name"), tr("Serial Number"), QString()});
    for (int i = 0; i < found->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = found->topLevelItem(i);
        // Rows without a check box are exactly the already-listed ones (see showHits), so only
        // they get this note, retranslated with the rest.
        if (!(item->flags() & Qt::ItemIsUserCheckable))
            item->setText(NoteColumn, tr("in the list already"));
    }
    updateStatus();
}

void BusScanDialog::updateStatus()
{
    btnCancel->setText(scanning() ? tr("Cancel") : tr("Close"));
    // While scanning, m_outcome stays None, so the first case shows the progress. Afterwards it
    // shows the hint, the count, the cancel point or the open error.
    switch (m_outcome) {
    case Outcome::None:
        status->setText(scanning() ? tr("Scanning %1: address %2 of %3")
                                         .arg(m_scannedPort)
                                         .arg(m_lastAddress)
                                         .arg(progress->maximum())
                                   : tr("Choose the port and press Scan."));
        break;
    case Outcome::Found:
        status->setText(tr("Loggers that answered on %1: %2").arg(m_scannedPort).arg(m_hits.size()));
        break;
    case Outcome::Stopped:
        status->setText(tr("Scan cancelled at address %1. Loggers that answered before: %2")
                            .arg(m_lastAddress)
                            .arg(m_hits.size()));
        break;
    case Outcome::NoPort:
        status->setText(m_openError);
        break;
    }
}

bool BusScanDialog::isListed(int address) const
{
    // Builds a probe entry on the scanned port at this address, so SameSlave compares it as it
    // would compare any two list entries.
    LoggerEntry found;
    found.port = m_scannedPort;
    found.address = address;
    for (const LoggerEntry &entry : m_listed)
        if (SameSlave(entry, found))
            return true;
    return false;
}

void BusScanDialog::scan(int from, int to)
{
    // The link's waits pump events, so this call can arrive again while a scan runs; it returns at
    // once.
    if (scanning())
        return;
    m_hits.clear();
    found->clear();
    btnAdd->setEnabled(false);
    // The port is fixed at the start and kept in m_scannedPort, so the status, isListed() and
    // chosen() all refer to the port that was actually scanned.
    m_scannedPort = cxport->currentText().trimmed();
    m_outcome = Outcome::None;
    m_lastAddress = from;
    progress->setRange(from, to);
    progress->setValue(from);

    // The scan's own line: its detail lines would flood the event log with
    // a request per address, and its failures are shown here.
    NullHost host;
    SerialLink line(host);
    LinkSettings settings = *m_line;
    settings.portName = m_scannedPort;
    line.configure(settings);
    // The RunContext lives only for this call; m_run points at it and is cleared by the guard
    // before the frame ends.
    RunContext run;
    m_run = &run;
    // Runs on every way out, including a failed open and an exception. A close asked for during
    // the scan happens only here, after m_run is null, so QDialog::reject() runs with no scan
    // left.
    const auto ended = qScopeGuard([this] {
        m_run = nullptr;
        cxport->setEnabled(true);
        btnScan->setEnabled(true);
        updateStatus();
        if (m_closeAfterScan) {
            m_closeAfterScan = false;
            QDialog::reject();
        }
    });
    cxport->setEnabled(false);
    btnScan->setEnabled(false);
    updateStatus();
    // On a failed open, the link's error text becomes the status through the guard, and no rows
    // are shown.
    if (!line.openLine()) {
        m_openError = line.errorText();
        m_outcome = Outcome::NoPort;
        return;
    }
    // Each probed address updates the bar and m_lastAddress, which the Stopped message quotes.
    m_hits = ScanBus(line, run, from, to, settings.replyTimeout, [this](int address) {
        m_lastAddress = address;
        progress->setValue(address);
        updateStatus();
    });
    line.closeLine();
    // Only a scan that ran to its end fills the bar; a cancelled one leaves it at the last address
    // probed.
    m_outcome = run.stopRequested() ? Outcome::Stopped : Outcome::Found;
    if (m_outcome == Outcome::Found)
        progress->setValue(to);
    showHits();
}

void BusScanDialog::showHits()
{
    // The signal of each ticked box would re-read the whole list while it fills.
    const QSignalBlocker quiet(found);
    for (const ScanHit &hit : m_hits) {
        auto *item = new QTreeWidgetItem(found);
        item->setText(AddressColumn, QString::number(hit.address));
        item->setData(AddressColumn, Qt::UserRole, hit.address);
        item->setText(ModelColumn, hit.model);
        item->setText(NameColumn, hit.name);
        item->setText(SerialColumn, hit.serialNumber);
        // Listed loggers are shown greyed out with no check box; new ones start ticked, so Add
        // takes all of them unless the user unticks some.
        if (isListed(hit.address)) {
            item->setFlags(item->flags() & ~(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled));
        } else {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(AddressColumn, Qt::Checked);
        }
    }
    retranslateUi(); // the marks of the listed ones
    // The last column (the note) is left out, since the header stretches it.
    for (int c = 0; c < ColumnCount - 1; ++c)
        found->resizeColumnToContents(c);
    btnAdd->setEnabled(!chosen().isEmpty());
}

QVector<LoggerEntry> BusScanDialog::chosen() const
{
    QVector<LoggerEntry> entries;
    for (int i = 0; i < found->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = found->topLevelItem(i);
        // Skips listed rows, which have no check box, and unticked rows.
        if (!(item->flags() & Qt::ItemIsUserCheckable) || item->checkState(AddressColumn) != Qt::Checked)
            continue;
        LoggerEntry entry;
        entry.port = m_scannedPort;
        // The address comes from the stored role data rather than the shown text.
        entry.address = item->data(AddressColumn, Qt::UserRole).toInt();
        // A logger that gave neither serial number is taken as the list's default model.
        if (IsLoggerModel(item->text(ModelColumn)))
            entry.model = item->text(ModelColumn);
        entries.append(entry);
    }
    return entries;
}

void BusScanDialog::reject()
{
    // A scan still runs inside scan()'s call: it is told to stop, and the
    // dialog closes once that call has returned.
    if (m_run) {
        m_run->requestStop();
        // Cancel only stops the scan and leaves the dialog open for its results. Escape or closing
        // the window comes with some other sender, or none, and also closes the dialog once scan()
        // has returned.
        m_closeAfterScan = sender() != btnCancel;
        return;
    }
    QDialog::reject();
}
