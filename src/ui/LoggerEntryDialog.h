#pragma once

#include "link/LoggerPlace.h"
#include "settings/LoggerList.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

// One logger of the list as the user adds or edits it: its port, its slave
// address on that port's bus and its model. A port and address that another
// entry of the list has already is refused in place, with OK held back; a
// port that names no device of this system now is only warned of.
class LoggerEntryDialog : public QDialog
{
    Q_OBJECT

public:
    // `ports`: the port names the settings dialog lists; `taken`: the other
    // entries of the list, which this one may not repeat.
    LoggerEntryDialog(const LoggerEntry &entry, const QStringList &ports, const QVector<LoggerEntry> &taken,
                      QWidget *parent = nullptr);

    LoggerEntry entry() const;

    QComboBox *cxport;
    QSpinBox *cxaddress;
    QComboBox *cxmodel;
    QPushButton *btnOK;
    QPushButton *btnCancel;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();
    void checkEntry();

    QVector<LoggerEntry> m_taken;
    QLabel *m_portLabel;
    QLabel *m_addressLabel;
    QLabel *m_modelLabel;
    QLabel *m_problem;
};
