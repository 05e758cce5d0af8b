#pragma once

#include "database/DataView.h"
#include "host/Host.h"
#include "log/EventLog.h"
#include "ui/RunHost.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QSqlQueryModel>
#include <memory>
#include <optional>

class ChartTab;
class DataGridModel;
class LogView;
class LoggerPanel;
class LookupCombo;
class OptionalDateEdit;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class RecordCountBox;
class QTabWidget;
class QTableView;
class QToolBar;
class QToolButton;
class StatusBar;
class TfSettings;
class DataModule;
class LongCommands;
struct ExportedFile;

// The main window. It lays out the toolbar, the Device / Data / Log / Chart tabs and
// the status bar, forwards its commands to the download, the cloud sender and
// the data module, and is the host they report through.
class TfMain : public QMainWindow, public Host
{
    Q_OBJECT

public:
    explicit TfMain(QWidget *parent = nullptr);
    // What the data module and the long commands report through: this window,
    // or the event log and the status bar while a scheduled run is under way.
    // The data module is created on it.
    Host &commandHost() { return m_commandHost; }
    // The data module the window's views and commands work on; set before FormCreate.
    void setDataModule(DataModule &module);
    ~TfMain() override;

    // Creation handler: connects the database, creates rapor, restores the log
    // switches, opens the device list. An error ends it and is shown; the window
    // still opens.
    void FormCreate();
    void setSettingsDialog(TfSettings *dialog) { fSettings = dialog; }
    // Plans the first scheduled download. After the settings dialog's
    // creation, so a fresh settings file gets the dialog's keys first.
    void startSchedule();

    // Commands.
    void mnStartClick();
    void mnStopClick();
    void btnCloudClick();
    void btnStopCloudClick();
    void mnSettingsClick();
    void btnShowDeviceClick();
    void btnSaveCloudIdClick();
    void btnDeleteClick();
    void btnTagFilterClick();
    void pmExportClick();
    void btnexcelClick() { pmExportClick(); }
    // Writes the data grid to an .xls file; the path gets the ".xls" extension.
    void ExportDataGrid(const QString &path);
    // A path ending in .csv writes CSV; any other, the .xls workbook.
    void ExportDataGridAs(const QString &path);
    // The records of the grid's filters, of its one device, one row per time
    // stamp and one column per tag; without a device in the filters, a
    // message instead.
    void ExportWideCsv(const QString &path);

    void ShowDeviceData(int deviceId);
    void ShowData();
    // Reads every list of devices again (a download may have registered one,
    // a delete removed one); a chosen device that is gone is dropped. A
    // failure goes to the log and the status bar, never out of here: it runs
    // while a download closes its port.
    void reloadDeviceLists();
    // Reads the configured loggers and their last outcomes again (the Device
    // tab's list); the chosen row stays chosen where it still exists.
    void reloadLoggers();
    // "Download this logger": downloads the logger with that number in the
    // list (from 1; with no list, 1 is the logger of the settings).
    void downloadLogger(int number);

    // Host.
    EventLog &eventLog() override { return m_log; }
    void clearLogView() override;
    void BarBilgi(const QString &text) override;
    void showStatus(const StatusText &text) override;
    void setPortName(const QString &name) override;
    void setPortConnected(bool connected) override;
    void setProgressMaximum(int maximum) override;
    void setProgressPosition(int position) override;
    void setDownloadRunning(bool running) override;
    void setUploadRunning(bool running) override;
    bool AskYesNo(const QString &text) override;
    void showMessage(const QString &text) override;
    void showNotice(const QString &text) override;
    void showDevice(int deviceId) override;
    void freezeViews(bool frozen) override;

    // Parts, named as the rest of the program knows them.
    QToolBar *barMain;
    QAction *mnStart;
    QAction *mnStop;
    QAction *btnCloud;
    QAction *btnStopCloud;
    QAction *mnSettings;
    StatusBar *statusPanels;
    QTabWidget *pages;
    LookupCombo *cxdevice;
    QToolButton *btnShowDevice;
    QLineEdit *cxserino;
    QLineEdit *cxlastconnection;
    QLineEdit *cxcloudid;
    QToolButton *btnSaveCloudId;
    QPushButton *btnDelete;
    QTableView *tagTable;
    LoggerPanel *loggerPanel;
    LookupCombo *cxtag;
    OptionalDateEdit *dateFrom;
    OptionalDateEdit *dateTo;
    RecordCountBox *cxlimit;
    QCheckBox *chnoshowcloud;
    QPushButton *btnTagFilter;
    QPushButton *btnexcel;
    QTableView *dataTable;
    QLabel *dataFooter;
    QLabel *dataDevice; // which device the Data grid shows
    LogView *logView;
    ChartTab *chartTab;

    QSqlQueryModel qDevice;
    QSqlQueryModel qTags;
    QSqlQueryModel qData;
    DataGridModel *dataGrid;

    LongCommands &commands() { return *m_commands; }

    // Opens the window whole on the screen that holds the point (the mouse):
    // centred there, and no larger than the screen's free area.
    void placeOnScreen(const QPoint &mouse);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Shows the notices given while the window was not shown yet, above it.
    void showNotices();
    void fitLoggerPanel();
    QList<QPointer<QMessageBox>> m_notices;
    // The last connection of the device the Device tab shows, in the window's language.
    void showLastConnection(const QDateTime &last);
    QDateTime m_lastConnection;
    QString m_lastConnectionText;

    // Says in the status bar and the log how many rows an export wrote and where.
    void reportExport(const ExportedFile &file);
    // Every text a user reads in the window, in the language installed now.
    void retranslateUi();
    void captionTagGrid();
    void buildToolbar();
    QWidget *buildDeviceTab();
    QWidget *buildDataTab();
    void openQuery(QSqlQueryModel &model, const QString &sql);
    // After another device was chosen: a tag filter on a tag of the device
    // shown before would find nothing, and is cleared.
    void dropTagFilterOfOtherDevice();
    void updateFooter();
    void updateShownDevice();
    QString deviceName(int deviceId) const;
    void updateCommandStates();
    std::optional<int> chosenDevice() const;

    DataModule *dataModule = nullptr;
    EventLog m_log;
    RunHost m_commandHost{*this};
    TfSettings *fSettings = nullptr;
    std::unique_ptr<LongCommands> m_commands;
    bool m_downloadRunning = false;
    bool m_uploadRunning = false;
    bool m_quitWhenIdle = false;
    int m_dataRowTotal = 0;
    bool m_dataShown = false;            // ShowData has run: a sort click reloads the view
    std::optional<DataViewFilter> m_shownFilter; // the filters the data grid shows; none while it is empty
    std::optional<QString> m_shownDevice; // the shown device's name; empty optional: all devices
    std::optional<int> m_shownDeviceId;   // the device the data grid was filtered on
    bool m_viewSpansDevices = false;      // the data grid shows several devices' rows (and their Device column)
    std::optional<int> m_tagsDevice;      // the device whose tags qTags holds
    struct
    {
        QLabel *device;
        QLabel *serialNumber;
        QLabel *lastConnection;
        QLabel *cloudDeviceId;
        QLabel *tag;
        QLabel *recordCount;
        QLabel *dateInterval;
    } m_labels;
    QAction *m_pmExport;
    QAction *m_copyData;
    QAction *m_exportKey;
};
