#pragma once

#include "download/BusScan.h"
#include "settings/LoggerList.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class RunContext;
struct LinkSettings;

// "Scan bus…": asks which port to scan, probes every slave address on it
// with the line settings it was given, and offers the loggers that answered
// to be added to the list. The window stays live while it scans (the link's
// waits pump events), and Cancel stops the scan at the address it is on.
class BusScanDialog : public QDialog
{
    Q_OBJECT

public:
    // `line`: the line settings to scan with (its port is the one chosen
    // here); `ports`: the ports to offer, the first one chosen; `listed`: the
    // loggers in the list now, which are shown but not offered again.
    BusScanDialog(const LinkSettings &line, const QStringList &ports, const QVector<LoggerEntry> &listed,
                  QWidget *parent = nullptr);
    ~BusScanDialog() override;

    // Scans the chosen port from `from` to `to` and shows what answered.
    // Returns when the scan has ended: at its last address, on Cancel, or at
    // once when the port does not open (the reason is shown).
    void scan(int from = FirstSlaveAddress, int to = LastSlaveAddress);
    bool scanning() const { return m_run != nullptr; }
    // Stops a scan in progress; closes the dialog when no scan runs.
    void reject() override;

    const QVector<ScanHit> &hits() const { return m_hits; }
    // The ticked loggers, on the port that was scanned.
    QVector<LoggerEntry> chosen() const;

    QComboBox *cxport;
    QPushButton *btnScan;
    QProgressBar *progress;
    QLabel *status;
    QTreeWidget *found;
    QPushButton *btnAdd;
    QPushButton *btnCancel;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();
    void updateStatus();
    void showHits();
    bool isListed(int address) const;

    std::unique_ptr<LinkSettings> m_line;
    QLabel *m_portLabel;
    QVector<LoggerEntry> m_listed;
    QVector<ScanHit> m_hits;
    QString m_scannedPort;
    RunContext *m_run = nullptr; // the scan in progress, which Cancel stops
    bool m_closeAfterScan = false;
    enum class Outcome { None, Found, Stopped, NoPort } m_outcome = Outcome::None;
    QString m_openError;
    int m_lastAddress = 0;
};
