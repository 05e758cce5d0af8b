#pragma once

#include "settings/LoggerList.h"

#include <QGroupBox>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

// The "Loggers" list of the settings dialog: the loggers a download run goes
// through, each with its port, slave address and model. It edits a copy of
// the list; the dialog's Save stores it and Cancel leaves the stored one.
class LoggerListEditor : public QGroupBox
{
    Q_OBJECT

public:
    explicit LoggerListEditor(QWidget *parent = nullptr);

    void setLoggers(const QVector<LoggerEntry> &loggers);
    const QVector<LoggerEntry> &loggers() const { return m_loggers; }

    // What an entry is made of that the dialog knows: the port names it
    // lists, and its own logger (port, address and model of its fields),
    // which a first entry added to an empty list starts from.
    void setPortNames(std::function<QStringList()> ports) { m_ports = std::move(ports); }
    void setSettingsLogger(std::function<LoggerEntry()> logger) { m_settingsLogger = std::move(logger); }

    // The entry a new one starts from: the dialog's own logger for an empty
    // list, else the last entry's port and model at the next free address.
    LoggerEntry newEntry() const;
    // Adds the entries not listed yet (same port and address); returns how
    // many. Added to an empty list, they come after the dialog's own logger,
    // which stays logger 1 (unless one of them is that logger).
    int addLoggers(const QVector<LoggerEntry> &entries);

    // The buttons' commands. Add and Edit open the entry dialog modally.
    void btnAddClick();
    void btnEditClick();
    void btnRemoveClick();

    QTreeWidget *list;
    QPushButton *btnAdd;
    QPushButton *btnEdit;
    QPushButton *btnRemove;
    QPushButton *btnScanBus;

signals:
    // "Scan bus…": the dialog scans with its own line settings.
    void scanRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();
    void showLoggers(int current);
    void updateButtons();
    QVector<LoggerEntry> othersThan(int row) const;

    QVector<LoggerEntry> m_loggers;
    std::function<QStringList()> m_ports;
    std::function<LoggerEntry()> m_settingsLogger;
    QLabel *m_emptyNote;
};
