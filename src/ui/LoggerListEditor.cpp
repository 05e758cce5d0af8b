/*
 * Holds a working copy of the logger list in m_loggers and rebuilds the tree from it after every
 * change through showLoggers. That call also picks the current row, shows the empty note when
 * there are no rows and sets the Edit and Remove buttons. Add and Edit open LoggerEntryDialog with
 * the other entries, so repeats are refused there. addLoggers skips repeats a second time for
 * entries given from outside, and it puts the settings logger into an empty list first. The port
 * names and the settings logger come from callbacks the owner sets; either one may be left unset.
 */
#include "ui/LoggerListEditor.h"

#include "link/LoggerPlace.h"
#include "ui/LoggerEntryDialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

LoggerListEditor::LoggerListEditor(QWidget *parent)
    : QGroupBox(parent)
{
    setObjectName(QStringLiteral("loggerList"));
    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("loggers"));
    list->setColumnCount(3);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setAlternatingRowColors(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setStretchLastSection(false);
    // The port column takes the spare width, while address and model fit their contents.
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    list->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    list->setMinimumWidth(270);
    m_emptyNote = new QLabel(this);
    m_emptyNote->setObjectName(QStringLiteral("emptyNote"));
    m_emptyNote->setWordWrap(true);

    btnAdd = new QPushButton(this);
    btnAdd->setObjectName(QStringLiteral("btnAddLogger"));
    btnEdit = new QPushButton(this);
    btnEdit->setObjectName(QStringLiteral("btnEditLogger"));
    btnRemove = new QPushButton(this);
    btnRemove->setObjectName(QStringLiteral("btnRemoveLogger"));
    btnScanBus = new QPushButton(this);
    btnScanBus->setObjectName(QStringLiteral("btnScanBus"));
    auto *buttons = new QVBoxLayout;
    for (QPushButton *button : {btnAdd, btnEdit, btnRemove, btnScanBus}) {
        // Not auto-default, so Enter pressed in the surrounding dialog does not press one of these
        // buttons.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();

    auto *rows = new QVBoxLayout;
    rows->addWidget(list, 1);
    rows->addWidget(m_emptyNote);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(rows, 1);
    layout->addLayout(buttons);

    connect(btnAdd, &QPushButton::clicked, this, &LoggerListEditor::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &LoggerListEditor::btnEditClick);
    connect(btnRemove, &QPushButton::clicked, this, &LoggerListEditor::btnRemoveClick);
    // The scan is only passed on as a signal; this box does not scan.
    connect(btnScanBus, &QPushButton::clicked, this, &LoggerListEditor::scanRequested);
    connect(list, &QTreeWidget::itemSelectionChanged, this, &LoggerListEditor::updateButtons);
    connect(list, &QTreeWidget::itemDoubleClicked, this, &LoggerListEditor::btnEditClick);
    retranslateUi();
    // Starts empty: the note is shown and Edit and Remove are disabled.
    showLoggers(-1);
}

void LoggerListEditor::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QGroupBox::changeEvent(event);
}

void LoggerListEditor::retranslateUi()
{
    setTitle(tr("Loggers"));
    list->setHeaderLabels({tr("Port"), tr("Address"), tr("Model")});
    m_emptyNote->setText(
        tr("None listed: the one logger of Com Port, Device Model and Device Modbus Address is downloaded. "
           "It stays, as logger 1, when others are added."));
    btnAdd->setText(tr("Add…"));
    btnEdit->setText(tr("Edit…"));
    btnRemove->setText(tr("Remove"));
    btnScanBus->setText(tr("Scan bus…"));
}

void LoggerListEditor::setLoggers(const QVector<LoggerEntry> &loggers)
{
    m_loggers = loggers;
    showLoggers(-1);
}

void LoggerListEditor::showLoggers(int current)
{
    // The tree is rebuilt from scratch, so the previous selection is lost unless current brings it
    // back.
    list->clear();
    for (const LoggerEntry &entry : m_loggers) {
        auto *item = new QTreeWidgetItem(list);
        item->setText(0, entry.port);
        item->setToolTip(0, entry.port);
        item->setText(1, QString::number(entry.address));
        item->setText(2, entry.model);
    }
    // A current row out of range, such as -1, leaves nothing selected.
    if (current >= 0 && current < list->topLevelItemCount())
        list->setCurrentItem(list->topLevelItem(current));
    m_emptyNote->setVisible(m_loggers.isEmpty());
    updateButtons();
}

void LoggerListEditor::updateButtons()
{
    // A current item can stay after its selection is cleared, so it must also be selected.
    const bool chosen = list->currentItem() && list->currentItem()->isSelected();
    btnEdit->setEnabled(chosen);
    btnRemove->setEnabled(chosen);
}

QVector<LoggerEntry> LoggerListEditor::othersThan(int row) const
{
    QVector<LoggerEntry> others = m_loggers;
    // A row out of range returns the whole list.
    if (row >= 0 && row < others.size())
        others.remove(row);
    return others;
}

LoggerEntry LoggerListEditor::newEntry() const
{
    // With no callback set, a default-constructed entry is used.
    if (m_loggers.isEmpty())
        return m_settingsLogger ? m_settingsLogger() : LoggerEntry();
    LoggerEntry entry = m_loggers.last();
    // The next address nobody on that port has, from the last one up.
    for (int step = 1; step <= LastSlaveAddress; ++step) {
        // Counts up from the last address and wraps. For example, with a range of 1 to 10 and a
        // last entry at 9, step 1 gives (9-1+1)%10+1 = 10 and step 2 gives 1. If every address is
        // taken, the final step lands on the last entry's own address again, and the dialog then
        // refuses it.
        entry.address =
            (m_loggers.last().address - FirstSlaveAddress + step) % LastSlaveAddress + FirstSlaveAddress;
        bool taken = false;
        for (const LoggerEntry &other : m_loggers)
            taken = taken || SameSlave(other, entry);
        if (!taken)
            break;
    }
    return entry;
}

void LoggerListEditor::btnAddClick()
{
    // A new entry may repeat none of the listed ones, so the dialog gets the whole list.
    LoggerEntryDialog dialog(newEntry(), m_ports ? m_ports() : QStringList(), m_loggers, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    addLoggers({dialog.entry()});
}

void LoggerListEditor::btnEditClick()
{
    // With no current item the row is -1 and nothing happens.
    const int row = list->indexOfTopLevelItem(list->currentItem());
    if (row < 0 || row >= m_loggers.size())
        return;
    // The entry being edited is left out of the list, so it may keep its own port and address.
    LoggerEntryDialog dialog(m_loggers.at(row), m_ports ? m_ports() : QStringList(), othersThan(row), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_loggers[row] = dialog.entry();
    showLoggers(row);
}

void LoggerListEditor::btnRemoveClick()
{
    const int row = list->indexOfTopLevelItem(list->currentItem());
    if (row < 0 || row >= m_loggers.size())
        return;
    m_loggers.remove(row);
    // Selects the row that moved into the removed one's place, or the new last row; an empty list
    // gives -1 and nothing is selected.
    showLoggers(qMin(row, m_loggers.size() - 1));
}

int LoggerListEditor::addLoggers(const QVector<LoggerEntry> &entries)
{
    const auto listed = [this](const LoggerEntry &entry) {
        for (const LoggerEntry &other : m_loggers)
            if (SameSlave(other, entry))
                return true;
        return false;
    };
    // This applies only when an empty list receives entries and a settings logger callback is set.
    if (m_loggers.isEmpty() && !entries.isEmpty() && m_settingsLogger) {
        // Until now a download took the logger of the settings: a list that
        // started without it would quietly stop downloading it. It goes
        // first, unless an entry added names its place (that entry is then it).
        const LoggerEntry own = m_settingsLogger();
        bool named = false;
        for (const LoggerEntry &entry : entries)
            named = named || SameSlave(entry, own);
        // Added only when FitOfSettingsLogger gives Carried; otherwise the entries alone make up
        // the list.
        if (!named && FitOfSettingsLogger(own) == SettingsLoggerFit::Carried)
            m_loggers.append(own);
    }
    int added = 0;
    for (const LoggerEntry &entry : entries) {
        // listed looks at m_loggers as it grows, so a repeat inside entries is added once and an
        // entry equal to the settings logger just put in is skipped.
        if (listed(entry))
            continue;
        m_loggers.append(entry);
        ++added;
    }
    // The last row becomes current, which is the newest entry when any was added.
    showLoggers(m_loggers.size() - 1);
    // The count leaves out the settings logger put in above.
    return added;
}
