#include "ui/Main.h"

#include "database/DataView.h"
#include "database/DateText.h"
#include "database/DataModule.h"
#include "database/DeviceStore.h"
#include "database/Startup.h"
#include "settings/DatabaseSettings.h"
#include "settings/StrictConvert.h"
#include "ui/ChartTab.h"
#include "ui/DataGridModel.h"
#include "ui/DisplayFormats.h"
#include "ui/DownloadSchedule.h"
#include "ui/ErrorDisplay.h"
#include "export/ExportPath.h"
#include "ui/GridCopy.h"
#include "ui/GridExport.h"
#include "ui/InterfaceLanguage.h"
#include "ui/WindowPlacement.h"
#include "ui/LogView.h"
#include "ui/LoggerPanel.h"
#include "ui/LoggerTableModel.h"
#include "ui/LongCommands.h"
#include "ui/LookupCombo.h"
#include "ui/OptionalDateEdit.h"
#include "ui/RecordCountBox.h"
#include "ui/Settings.h"
#include "ui/StatusBar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QSqlRecord>
#include <QWindow>
#include <QFileDialog>
#include <QGridLayout>
#include <QSplitter>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSqlError>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Columns of the header's context menu: the user shows or hides them.
void addColumnChooser(QTableView *grid)
{
    QHeaderView *header = grid->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        header, &QHeaderView::customContextMenuRequested, grid, [grid, header](const QPoint &pos) {
            QMenu menu(grid);
            QAbstractItemModel *model = grid->model();
            for (int c = 0; c < model->columnCount(); ++c) {
                QAction *action = menu.addAction(model->headerData(c, Qt::Horizontal).toString());
                action->setCheckable(true);
                action->setChecked(!grid->isColumnHidden(c));
                QObject::connect(action, &QAction::toggled, grid,
                                 [grid, c](bool on) { grid->setColumnHidden(c, !on); });
            }
            menu.exec(header->mapToGlobal(pos));
        });
}

QTableView *readOnlyGrid(QWidget *parent)
{
    auto *grid = new QTableView(parent);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->horizontalHeader()->setSectionsMovable(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->setWordWrap(false);
    addColumnChooser(grid);
    return grid;
}

// Room beside a cell's text: the item's margins and a little air.
constexpr int DateColumnPadding = 14;

QLabel *fieldLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

TfMain::TfMain(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fMain"));
    // The program's own icon once the package installed it into the theme;
    // a build tree without it shows the style's computer.
    setWindowIcon(
        QIcon::fromTheme(QStringLiteral("vr30-collector"), style()->standardIcon(QStyle::SP_ComputerIcon)));

    statusPanels = new StatusBar(this);
    setStatusBar(statusPanels);
    buildToolbar();

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    pages->addTab(buildDeviceTab(), QString());
    pages->addTab(buildDataTab(), QString());
    logView = new LogView(m_log, pages);
    m_log.setSink(logView);
    pages->addTab(logView, QString());
    chartTab = new ChartTab(pages);
    pages->addTab(chartTab, QString());
    pages->setCurrentIndex(1); // the design shows "Data"; the creation handler picks "Device"
    setCentralWidget(pages);

    // F5 and Esc belong to the toolbar's items: a hidden item's key does nothing,
    // so Esc stops only while a download runs.
    mnStart->setShortcut(QKeySequence(Qt::Key_F5));
    mnStop->setShortcut(QKeySequence(Qt::Key_Escape));
    auto *quit = new QAction(this);
    quit->setObjectName(QStringLiteral("mnQuit"));
    // Not QKeySequence::Quit: desktops without a Quit binding would leave it empty.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &QWidget::close);
    addAction(quit);
    m_exportKey = new QAction(this);
    m_exportKey->setObjectName(QStringLiteral("mnExport"));
    m_exportKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(m_exportKey, &QAction::triggered, this, [this] { guarded(this, [this] { pmExportClick(); }); });
    addAction(m_exportKey);

    retranslateUi();

    // A client area of 734 x 641 holds the toolbar (33), the tabs and the
    // status bar (24); never smaller than 700 x 500 outside.
    resize(734, 641);
    setMinimumSize(700, 500);
    placeOnScreen(QCursor::pos());
}

void TfMain::placeOnScreen(const QPoint &mouse)
{
    const QScreen *screen = QGuiApplication::screenAt(mouse);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame is known once the window is on the screen; before that the
    // title bar's usual height is allowed for.
    QMargins frame = QMargins(1, 30, 1, 1);
    if (windowHandle() && isVisible())
        frame = windowHandle()->frameMargins();
    const QRect inner = CentredWindowGeometry(size(), frame, minimumSize(), screen->availableGeometry());
    resize(inner.size());
    move(inner.topLeft() - QPoint(frame.left(), frame.top()));
}

void TfMain::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QMainWindow::changeEvent(event);
}

void TfMain::retranslateUi()
{
    setWindowTitle(tr("VR30 Collector"));
    barMain->setWindowTitle(tr("Menu"));
    const struct
    {
        QAction *action;
        QString caption;
        QString hint;
    } commands[] = {
        {mnStart, tr("Start"), tr("Yenile, Cihaza göre ayar listesini oluşturur")},
        {mnStop, tr("Stop"), tr("Daha önce kaydedilmiş ayarları dosyadan açar")},
        {btnCloud, tr("Send to Cloud"), tr("Send to Cloud")},
        {btnStopCloud, tr("Cancel"), tr("Cancel")},
        {mnSettings, tr("Settings"), tr("Settings")},
    };
    for (const auto &command : commands) {
        command.action->setText(command.caption);
        // A tool tip only: a status tip would take the status bar's panels away
        // from a running download whenever the mouse crossed the toolbar.
        command.action->setToolTip(command.hint);
    }
    pages->setTabText(0, tr("Device"));
    pages->setTabText(1, tr("Data"));
    pages->setTabText(pages->indexOf(logView), tr("Log"));
    pages->setTabText(pages->indexOf(chartTab), tr("Chart"));

    cxdevice->setListCaptions({tr("Cihaz"), tr("Seri No"), tr("Son Bağlantı")});
    btnShowDevice->setToolTip(tr("Show the device"));
    btnSaveCloudId->setToolTip(tr("Save the cloud device ID"));
    btnDelete->setText(tr("Delete Device Data"));
    m_labels.device->setText(tr("Device"));
    m_labels.serialNumber->setText(tr("Serial Number"));
    m_labels.lastConnection->setText(tr("Last Connection"));
    m_labels.cloudDeviceId->setText(tr("Cloud Device ID"));
    // The last connection as the language writes it, unless the user typed over it.
    if (m_lastConnection.isValid() && cxlastconnection->text() == m_lastConnectionText)
        showLastConnection(m_lastConnection);
    captionTagGrid();

    cxtag->setListCaptions({tr("Parametre"), tr("PID")});
    chnoshowcloud->setText(tr("Dont show data; sended to cloud"));
    btnTagFilter->setText(tr("Filter"));
    btnexcel->setText(tr("Excel"));
    m_labels.tag->setText(tr("Tag"));
    m_labels.recordCount->setText(tr("Record Count"));
    m_labels.dateInterval->setText(tr("Date Interval"));
    m_pmExport->setText(tr("Excele Aktar"));
    m_copyData->setText(tr("Copy"));
    updateShownDevice();
    dataGrid->retranslate();
    updateFooter();
    statusPanels->setNextRun(m_commands ? m_commands->schedule().nextRunText() : QString());
}

void TfMain::captionTagGrid()
{
    const QSqlRecord record = qTags.record();
    const struct
    {
        const char *field;
        QString caption;
        int width;
        bool hidden;
    } columns[] = {{"id", tr("ID"), 60, true},
                   {"device_id", tr("Device ID"), 60, true},
                   {"pid", tr("Tag ID"), 92, false},
                   {"caption", tr("Tag Caption"), 598, false}};
    for (const auto &column : columns) {
        const int c = record.indexOf(QString::fromLatin1(column.field));
        if (c < 0)
            continue;
        qTags.setHeaderData(c, Qt::Horizontal, column.caption);
        tagTable->setColumnHidden(c, column.hidden);
        tagTable->setColumnWidth(c, column.width);
    }
}

TfMain::~TfMain()
{
    // The grids outlive the queries they show (members, gone before the
    // QWidget part closes the window): a window still open at this point
    // would have them read a dead query while it hides them.
    hide();
    tagTable->setModel(nullptr);
    dataTable->setModel(nullptr);
}

void TfMain::setDataModule(DataModule &module)
{
    dataModule = &module;
    m_commands = std::make_unique<LongCommands>(m_commandHost, module);
    chartTab->setDataModule(module);
    connect(&m_commands->schedule(), &DownloadSchedule::nextRunChanged, statusPanels, &StatusBar::setNextRun);
    // The outcomes are kept once the run has ended, after its toolbar went back.
    m_commands->setListRunEnded([this] { reloadLoggers(); });
}

void TfMain::buildToolbar()
{
    barMain = new QToolBar(this);
    barMain->setObjectName(QStringLiteral("barMain"));
    barMain->setMovable(false);
    barMain->setFloatable(false);
    barMain->setContextMenuPolicy(Qt::PreventContextMenu);
    barMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    barMain->setIconSize(QSize(24, 24));
    barMain->setFixedHeight(33);
    // The buttons take the whole height: the style's margins would cut their pictures.
    barMain->layout()->setContentsMargins(4, 0, 4, 0);
    addToolBar(Qt::TopToolBarArea, barMain);

    const auto command = [this](const char *name, QStyle::StandardPixmap icon, void (TfMain::*handler)()) {
        QAction *action = barMain->addAction(style()->standardIcon(icon), QString());
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this,
                [this, handler] { guarded(this, [this, handler] { (this->*handler)(); }); });
        return action;
    };
    mnStart = command("mnStart", QStyle::SP_MediaPlay, &TfMain::mnStartClick);
    mnStop = command("mnStop", QStyle::SP_MediaStop, &TfMain::mnStopClick);
    barMain->addSeparator();
    btnCloud = command("btnCloud", QStyle::SP_ArrowUp, &TfMain::btnCloudClick);
    btnStopCloud = command("btnStopCloud", QStyle::SP_DialogCancelButton, &TfMain::btnStopCloudClick);
    barMain->addSeparator();
    mnSettings = command("mnSettings", QStyle::SP_FileDialogDetailedView, &TfMain::mnSettingsClick);
    mnStop->setVisible(false);
    btnStopCloud->setVisible(false);
}

QWidget *TfMain::buildDeviceTab()
{
    auto *tab = new QWidget;
    auto *header = new QWidget(tab);
    header->setFixedHeight(105);
    auto *grid = new QGridLayout(header);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(8);

    cxdevice = new LookupCombo(qDevice, QStringLiteral("caption"),
                               {{QStringLiteral("caption"), QString(), 300},
                                {QStringLiteral("serino"), QString(), 250},
                                {QStringLiteral("lastconnection"), QString(), 180, true}},
                               header);
    cxdevice->setObjectName(QStringLiteral("cxdevice"));
    btnShowDevice = new QToolButton(header);
    btnShowDevice->setObjectName(QStringLiteral("btnShowDevice"));
    btnShowDevice->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    cxserino = new QLineEdit(header);
    cxlastconnection = new QLineEdit(header);
    cxcloudid = new QLineEdit(header);
    btnSaveCloudId = new QToolButton(header);
    btnSaveCloudId->setObjectName(QStringLiteral("btnSaveCloudId"));
    btnSaveCloudId->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    btnDelete = new QPushButton(header);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));

    m_labels.device = fieldLabel(header);
    m_labels.serialNumber = fieldLabel(header);
    m_labels.lastConnection = fieldLabel(header);
    m_labels.cloudDeviceId = fieldLabel(header);
    grid->addWidget(m_labels.device, 0, 0);
    grid->addWidget(cxdevice, 0, 1, 1, 3);
    grid->addWidget(btnShowDevice, 0, 4);
    grid->addWidget(m_labels.serialNumber, 1, 0);
    grid->addWidget(cxserino, 1, 1);
    grid->addWidget(m_labels.lastConnection, 1, 2);
    grid->addWidget(cxlastconnection, 1, 3);
    grid->addWidget(m_labels.cloudDeviceId, 2, 0);
    grid->addWidget(cxcloudid, 2, 1);
    grid->addWidget(btnSaveCloudId, 2, 2, Qt::AlignLeft);
    grid->addWidget(btnDelete, 2, 3, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    tagTable = readOnlyGrid(tab);
    tagTable->setObjectName(QStringLiteral("tagTable"));
    tagTable->setModel(&qTags);
    connect(&qTags, &QAbstractItemModel::modelReset, this, &TfMain::captionTagGrid);

    // Every logger the runs go through, with how its last download ended.
    loggerPanel = new LoggerPanel(tab);
    auto *split = new QSplitter(Qt::Vertical, tab);
    split->setObjectName(QStringLiteral("deviceSplit"));
    split->setChildrenCollapsible(false);
    split->addWidget(loggerPanel);
    split->addWidget(tagTable);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({170, 330});

    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);
    layout->addWidget(split, 1);

    connect(loggerPanel, &LoggerPanel::downloadRequested, this,
            [this](int number) { guarded(this, [this, number] { downloadLogger(number); }); });
    connect(loggerPanel, &LoggerPanel::contentHeightChanged, this, &TfMain::fitLoggerPanel,
            Qt::QueuedConnection);

    connect(cxdevice, &LookupCombo::valueChanged, this, &TfMain::dropTagFilterOfOtherDevice);
    connect(btnShowDevice, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { btnShowDeviceClick(); }); });
    connect(btnSaveCloudId, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { btnSaveCloudIdClick(); }); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { guarded(this, [this] { btnDeleteClick(); }); });
    return tab;
}

QWidget *TfMain::buildDataTab()
{
    auto *tab = new QWidget;
    auto *header = new QWidget(tab);
    auto *grid = new QGridLayout(header);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(8);

    cxtag = new LookupCombo(qTags, QStringLiteral("caption"),
                            {{QStringLiteral("caption"), QString(), 260}, {QStringLiteral("pid"), QString(), 60}},
                            header);
    cxtag->setObjectName(QStringLiteral("cxtag"));
    dateFrom = new OptionalDateEdit(header);
    dateFrom->setObjectName(QStringLiteral("dateFrom"));
    dateTo = new OptionalDateEdit(header);
    dateTo->setObjectName(QStringLiteral("dateTo"));
    cxlimit = new RecordCountBox(header);
    cxlimit->setObjectName(QStringLiteral("cxlimit"));
    cxlimit->setValue(10000);
    chnoshowcloud = new QCheckBox(header);
    chnoshowcloud->setObjectName(QStringLiteral("chnoshowcloud"));
    btnTagFilter = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView), QString(), header);
    btnTagFilter->setObjectName(QStringLiteral("btnTagFilter"));
    btnexcel = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QString(), header);
    btnexcel->setObjectName(QStringLiteral("btnexcel"));

    m_labels.tag = fieldLabel(header);
    m_labels.recordCount = fieldLabel(header);
    m_labels.dateInterval = fieldLabel(header);
    grid->addWidget(m_labels.tag, 0, 0);
    grid->addWidget(cxtag, 0, 1, 1, 3);
    grid->addWidget(m_labels.recordCount, 0, 4);
    grid->addWidget(cxlimit, 0, 5);
    grid->addWidget(m_labels.dateInterval, 1, 0);
    grid->addWidget(dateFrom, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("-"), header), 1, 2);
    grid->addWidget(dateTo, 1, 3);
    grid->addWidget(chnoshowcloud, 1, 4, 1, 2);
    dataDevice = new QLabel(header);
    dataDevice->setObjectName(QStringLiteral("dataDevice"));
    dataDevice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(dataDevice);
    buttons->addStretch();
    buttons->addWidget(btnTagFilter);
    buttons->addWidget(btnexcel);
    grid->addLayout(buttons, 2, 0, 1, 6);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    dataGrid = new DataGridModel(qData, this);
    dataTable = readOnlyGrid(tab);
    dataTable->setObjectName(QStringLiteral("dataTable"));
    dataTable->setModel(dataGrid);
    const int widths[DataGridModel::ColumnCount] = {84, 122, 264, 60, 80, 128, 60, 78, 79, 120};
    for (int c = 0; c < DataGridModel::ColumnCount; ++c) {
        dataTable->setColumnWidth(c, widths[c]);
        dataTable->setColumnHidden(c, DataGridModel::hiddenAtStart(c));
    }
    // The device of a row reads before its tag, as "device, then tag" names a
    // series everywhere else.
    dataTable->horizontalHeader()->moveSection(dataTable->horizontalHeader()->visualIndex(DataGridModel::Device),
                                               dataTable->horizontalHeader()->visualIndex(DataGridModel::Tag));
    // 122 holds the short date and time the layout was drawn for; a longer
    // regional form or a wider font gets the room it needs instead of a
    // time cut off at the edge.
    const QString longestDate =
        DateText::format(QDateTime(QDate(2024, 12, 28), QTime(23, 58, 58)), InterfaceLocale());
    dataTable->setColumnWidth(
        DataGridModel::Date,
        qMax(widths[DataGridModel::Date],
             dataTable->fontMetrics().horizontalAdvance(longestDate) + DateColumnPadding));
    // A header click sorts the view in the database, so the record count
    // applies to the chosen order; no indicator at first: newest first.
    QHeaderView *dataHeader = dataTable->horizontalHeader();
    dataHeader->setSectionsClickable(true);
    dataHeader->setSortIndicatorShown(true);
    dataHeader->setSortIndicator(-1, Qt::AscendingOrder);
    connect(dataHeader, &QHeaderView::sortIndicatorChanged, this, [this] {
        if (m_dataShown)
            guarded(this, [this] { ShowData(); });
    });
    m_copyData = AddCopyAction(dataTable);
    AddCopyAction(tagTable);

    auto *dataMenu = new QMenu(dataTable);
    dataMenu->setObjectName(QStringLiteral("dataMenu"));
    dataMenu->addAction(m_copyData);
    m_pmExport = dataMenu->addAction(QString());
    m_pmExport->setObjectName(QStringLiteral("pmExport"));
    connect(m_pmExport, &QAction::triggered, this, [this] { guarded(this, [this] { pmExportClick(); }); });
    dataTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dataTable, &QWidget::customContextMenuRequested, this,
            [this, dataMenu](const QPoint &pos) { dataMenu->exec(dataTable->viewport()->mapToGlobal(pos)); });

    // The footer row: the record count under the "Tag" column.
    auto *footer = new QWidget(tab);
    footer->setFixedHeight(22);
    footer->setAutoFillBackground(true);
    dataFooter = new QLabel(footer);
    dataFooter->setObjectName(QStringLiteral("dataFooter"));
    const auto placeFooter = [this] {
        const int x = dataTable->horizontalHeader()->sectionViewportPosition(DataGridModel::Tag) +
                      dataTable->frameWidth();
        dataFooter->move(qMax(0, x) + 4, 3);
        dataFooter->resize(qMax(120, dataTable->columnWidth(DataGridModel::Tag)), 16);
    };
    connect(dataTable->horizontalHeader(), &QHeaderView::sectionResized, this, placeFooter);
    connect(dataTable->horizontalHeader(), &QHeaderView::sectionMoved, this, placeFooter);
    connect(dataTable->horizontalScrollBar(), &QScrollBar::valueChanged, this, placeFooter);
    connect(dataGrid, &QAbstractItemModel::modelReset, this, placeFooter);
    connect(dataTable->horizontalHeader(), &QHeaderView::geometriesChanged, this, placeFooter);
    updateFooter();

    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(dataTable, 1);
    layout->addWidget(footer);

    connect(btnTagFilter, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { btnTagFilterClick(); }); });
    connect(btnexcel, &QPushButton::clicked, this, [this] { guarded(this, [this] { btnexcelClick(); }); });
    // Enter in any filter field runs Filter. A drop-down's open list and the
    // calendar are windows of their own, so Enter there still picks an entry.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *enter = new QShortcut(key, header, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(enter, &QShortcut::activated, btnTagFilter, &QPushButton::click);
    }
    return tab;
}

void TfMain::FormCreate()
{
    pages->setCurrentIndex(0);
    StartDatabase(*dataModule, ReadDatabaseSettings());
    if (dataModule->terminationRequested()) {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return;
    }
    m_log.loadSwitches(ReadLogSwitches);
    logView->syncSwitches();
    DeviceStore(*dataModule).loadDeviceList(qDevice);
    reloadLoggers();
}

void TfMain::startSchedule()
{
    if (!dataModule->terminationRequested())
        m_commands->schedule().reload();
}

void TfMain::reloadLoggers()
{
    loggerPanel->reload();
}

// The Loggers box grows to show its rows whole, up to three fifths of the
// tab below the header; it never takes back room the user gave it.
void TfMain::fitLoggerPanel()
{
    auto *split = qobject_cast<QSplitter *>(loggerPanel->parentWidget());
    if (!split || split->count() != 2)
        return;
    const QList<int> sizes = split->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const int wanted = qMin(loggerPanel->wantedHeight(), total * 3 / 5);
    if (total <= 0 || sizes.value(0) >= wanted)
        return;
    split->setSizes({wanted, total - wanted});
}

void TfMain::downloadLogger(int number)
{
    if (number >= 1 && number <= loggerPanel->model->rowCount())
        m_commands->downloadLogger(number);
}

void TfMain::reloadDeviceLists()
{
    try {
        DeviceStore(*dataModule).loadDeviceList(qDevice);
    } catch (const AppError &e) {
        m_log.Log(QStringLiteral("ERROR"), e.text(), ERROR);
        BarBilgi(e.text());
    }
    chartTab->reloadDevices();
}

void TfMain::dropTagFilterOfOtherDevice()
{
    const std::optional<int> device = cxdevice->value();
    if (device && cxtag->value() && device != m_tagsDevice)
        cxtag->clearValue();
}

void TfMain::openQuery(QSqlQueryModel &model, const QString &sql)
{
    // The grid fetches as it scrolls and so keeps its statement, and with it
    // a read snapshot, open: it reads on the view connection, not on the one
    // that writes (where the device store reads the lists whole).
    model.setQuery(sql, dataModule->viewDatabase());
    if (model.lastError().isValid()) {
        const QString text = model.lastError().text();
        model.clear();
        throw AppError(text);
    }
}

std::optional<int> TfMain::chosenDevice() const
{
    return cxdevice->value();
}

void TfMain::btnShowDeviceClick()
{
    dataModule->newCommand();
    const std::optional<int> device = chosenDevice();
    if (!device)
        return;
    ShowDeviceData(*device);
    cxtag->clearValue();
    ShowData();
}

void TfMain::ShowDeviceData(int deviceId)
{
    DeviceStore devices(*dataModule);
    m_tagsDevice.reset();
    devices.loadTagList(qTags, deviceId);
    m_tagsDevice = deviceId;
    cxtag->refresh();
    cxserino->setText(devices.serial(deviceId));
    QDateTime last = devices.lastConnection(deviceId);
    if (!last.isValid())
        last = QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    showLastConnection(last);
    cxcloudid->setText(devices.cloudKey(deviceId));
}

void TfMain::showLastConnection(const QDateTime &last)
{
    m_lastConnection = last;
    m_lastConnectionText = DateText::format(last, InterfaceLocale());
    cxlastconnection->setText(m_lastConnectionText);
}

void TfMain::ShowData()
{
    DataViewFilter filter;
    filter.deviceId = cxdevice->value();
    filter.tagId = cxtag->value();
    filter.from = dateFrom->committedValue();
    filter.to = dateTo->committedValue();
    filter.hideSent = chnoshowcloud->isChecked();
    // What is typed counts even before the box has lost the focus (Enter, F5).
    cxlimit->interpretText();
    filter.limit = cxlimit->value();
    const QHeaderView *header = dataTable->horizontalHeader();
    filter.sortColumn = header->sortIndicatorSection();
    filter.ascending = header->sortIndicatorOrder() == Qt::AscendingOrder;
    const QString sql = BuildDataViewSql(filter, *dataModule);
    m_shownFilter.reset();
    openQuery(qData, sql);
    m_shownFilter = filter;
    m_dataShown = true;
    // The footer counts every row of the view, not only those fetched so far.
    m_dataRowTotal = dataModule->SqlInt(BuildDataViewCountSql(filter, *dataModule));
    updateFooter();
    m_shownDevice.reset();
    m_shownDeviceId = filter.deviceId;
    if (filter.deviceId)
        m_shownDevice = deviceName(*filter.deviceId);
    updateShownDevice();
    // Only a change between one device and several moves the Device column;
    // a user's own choice of it stays while the view keeps its kind.
    const bool spans = ViewSpansDevices(filter, *dataModule);
    if (spans != m_viewSpansDevices) {
        m_viewSpansDevices = spans;
        dataTable->setColumnHidden(DataGridModel::Device, !spans);
    }
}

QString TfMain::deviceName(int deviceId) const
{
    // Read here rather than from the device list, which holds no device
    // registered since the program started.
    const std::optional<DeviceEntry> device = DeviceStore(*dataModule).device(deviceId);
    if (!device)
        return QStringLiteral("#%1").arg(deviceId);
    return device->serial.isEmpty() ? device->caption
                                    : QStringLiteral("%1 (%2)").arg(device->caption, device->serial);
}

void TfMain::updateShownDevice()
{
    if (!m_dataShown)
        dataDevice->clear();
    else if (m_shownDevice)
        dataDevice->setText(tr("Device: %1").arg(*m_shownDevice));
    else
        dataDevice->setText(tr("All devices"));
}

void TfMain::updateFooter()
{
    dataFooter->setText(tr("Kayıt sayısı: %1").arg(m_dataRowTotal));
}

void TfMain::btnTagFilterClick()
{
    // A user's command: a database session given up earlier is tried again.
    dataModule->newCommand();
    ShowData();
}

void TfMain::btnSaveCloudIdClick()
{
    dataModule->newCommand();
    const std::optional<int> device = chosenDevice();
    if (!device)
        return;
    DeviceStore(*dataModule).saveCloudKey(*device, cxcloudid->text());
}

void TfMain::btnDeleteClick()
{
    dataModule->newCommand();
    if (!::AskYesNo(*this, tr("Are you sure to delete the device data")))
        return;
    const std::optional<int> device = chosenDevice();
    const int id = device ? *device : StrToInt(QString()); // no device chosen: the conversion error ends it
    const auto stepName = [](DeviceDeletionStep step) {
        switch (step) {
        case DeviceDeletionStep::Records:
            return tr("deleting the device's records");
        case DeviceDeletionStep::Tags:
            return tr("deleting the device's tags");
        case DeviceDeletionStep::Downloads:
            return tr("forgetting its downloads");
        case DeviceDeletionStep::Device:
            return tr("deleting the device");
        case DeviceDeletionStep::LogTable:
            return tr("clearing the log table");
        }
        return QString();
    };
    DeviceStore devices(*dataModule);
    QStringList failed;
    for (const DeviceDeletionStep step : devices.deleteDevice(id))
        failed << stepName(step);
    // The views follow: the device leaves the lists, the tag list and the
    // fields that showed it empty, and a data view filtered on it is rebuilt
    // (for every device, since none is chosen now).
    reloadDeviceLists();
    if (m_tagsDevice == id) {
        devices.loadTagList(qTags, id);
        cxserino->clear();
        cxlastconnection->clear();
        cxcloudid->clear();
    }
    if (m_dataShown && m_shownDeviceId == id)
        ShowData();
    if (failed.isEmpty())
        showMessage(tr("Completed"));
    else
        showMessage(tr("Not completed: %1 failed.").arg(failed.join(QStringLiteral(", "))));
}

void TfMain::pmExportClick()
{
    QFileDialog dialog(this, tr("Kaydedilecek Dosya"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QString excel = tr("Excel (*.xls)");
    const QString csv = tr("CSV, UTF-8 (*.csv)");
    const QString wide = tr("CSV, one column per tag (*.csv)");
    dialog.setNameFilters({excel, csv, wide});
    dialog.setDefaultSuffix(QStringLiteral("xls"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, excel](const QString &filter) {
        dialog.setDefaultSuffix(filter == excel ? QStringLiteral("xls") : QStringLiteral("csv"));
    });
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    if (dialog.selectedNameFilter() == wide)
        ExportWideCsv(path);
    else
        ExportDataGridAs(dialog.selectedNameFilter() == csv ? CsvPathFor(path) : path);
}

void TfMain::ExportDataGrid(const QString &path)
{
    reportExport(WriteGridToXls(*dataTable, *dataGrid, path));
}

void TfMain::ExportDataGridAs(const QString &path)
{
    if (IsCsvPath(path))
        reportExport(WriteGridToCsv(*dataTable, *dataGrid, path));
    else
        ExportDataGrid(path);
}

void TfMain::ExportWideCsv(const QString &path)
{
    // The grid's filters select the records: one device's tags, or every
    // device's, each column named by its device too.
    if (!m_shownFilter) {
        showMessage(tr("Press Filter first: the table holds the records the filters select."));
        return;
    }
    reportExport(WriteWideCsv(*dataModule, *m_shownFilter, path));
}

void TfMain::reportExport(const ExportedFile &file)
{
    const QString where = QDir::toNativeSeparators(file.path);
    BarBilgi(tr("Exported %1 rows to %2").arg(QLocale().toString(file.rows), where));
    m_log.Log(
        QStringLiteral("INFO"),
        QStringLiteral("Exported %1 rows to %2").arg(QLocale(QLocale::English).toString(file.rows), where),
        NORMAL);
}

void TfMain::mnStartClick()
{
    m_commands->startDownload();
}

void TfMain::mnStopClick()
{
    m_commands->stopRun();
}

void TfMain::btnCloudClick()
{
    // Send walks what the grid shows: the rows of the filters it was built
    // with. A grid never built, or whose statement failed, shows none.
    if (m_shownFilter)
        m_commands->sendToCloud(*m_shownFilter);
}

void TfMain::btnStopCloudClick()
{
    m_commands->stopRun();
}

void TfMain::mnSettingsClick()
{
    if (!fSettings)
        return;
    if (fSettings->exec() == QDialog::Accepted) {
        m_commands->applyPortSettings();
        m_commands->schedule().reload();
        reloadLoggers();
    }
}

void TfMain::clearLogView()
{
    logView->pmTemizleClick();
}

void TfMain::BarBilgi(const QString &text)
{
    statusPanels->setMessage(text);
}

void TfMain::showStatus(const StatusText &text)
{
    if (text.shown)
        statusPanels->setMessage(text.shown);
    else
        statusPanels->setMessage(text.english);
}

void TfMain::setPortName(const QString &name)
{
    statusPanels->setPortName(name);
}

void TfMain::setPortConnected(bool connected)
{
    statusPanels->setConnected(connected);
}

void TfMain::setProgressMaximum(int maximum)
{
    statusPanels->progressBar()->setMaximum(qMax(0, maximum));
}

void TfMain::setProgressPosition(int position)
{
    statusPanels->progressBar()->setValue(position);
}

void TfMain::setDownloadRunning(bool running)
{
    // A download that registered its device and failed later shows it in the lists all the same.
    if (m_downloadRunning && !running) {
        reloadDeviceLists();
        reloadLoggers();
    }
    m_downloadRunning = running;
    mnStart->setVisible(!running);
    mnStop->setVisible(running);
    updateCommandStates();
}

void TfMain::setUploadRunning(bool running)
{
    m_uploadRunning = running;
    btnCloud->setVisible(!running);
    btnStopCloud->setVisible(running);
    updateCommandStates();
}

// One long command at a time: they share the stop flag, and deleting a
// device's rows under a running command would pull them from under it.
void TfMain::updateCommandStates()
{
    const bool busy = m_downloadRunning || m_uploadRunning;
    mnStart->setEnabled(!m_uploadRunning);
    btnCloud->setEnabled(!m_downloadRunning);
    btnDelete->setEnabled(!busy);
    loggerPanel->setCommandsFree(!busy);
    if (!busy && m_quitWhenIdle)
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool TfMain::AskYesNo(const QString &text)
{
    QMessageBox box(QMessageBox::Question, tr("VR30 Collector"), text,
                    QMessageBox::Yes | QMessageBox::No, isVisible() ? this : nullptr);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TfMain::showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::Information, tr("VR30 Collector"), text, QMessageBox::Ok,
                    isVisible() ? this : nullptr);
    box.exec();
}

void TfMain::showNotice(const QString &text)
{
    // Not modal: the start goes on. A notice of the start waits for the
    // window, so that it opens above it, not behind it.
    auto *box = new QMessageBox(QMessageBox::Information, tr("VR30 Collector"), text,
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("notice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    m_notices.append(box);
    if (isVisible())
        showNotices();
}

void TfMain::showNotices()
{
    for (const QPointer<QMessageBox> &box : std::as_const(m_notices)) {
        if (!box)
            continue;
        box->show();
        box->raise();
        box->activateWindow();
    }
    m_notices.clear();
}

void TfMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Once the window is up: shown now, the notices would go under it.
    if (!m_notices.isEmpty())
        QMetaObject::invokeMethod(this, &TfMain::showNotices, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, &TfMain::fitLoggerPanel, Qt::QueuedConnection);
}

void TfMain::showDevice(int deviceId)
{
    // The download may have registered the device just now.
    reloadDeviceLists();
    cxdevice->setValue(deviceId);
    ShowDeviceData(deviceId);
    ShowData();
}

void TfMain::freezeViews(bool frozen)
{
    for (QWidget *view : std::initializer_list<QWidget *>{dataTable, cxdevice, tagTable, cxtag})
        view->setUpdatesEnabled(!frozen);
}

void TfMain::closeEvent(QCloseEvent *event)
{
    // A running command is told to stop, and the program ends when it has returned.
    m_commands->schedule().turnOff();
    m_commands->closePort();
    if (m_downloadRunning || m_uploadRunning) {
        m_commands->stopRun();
        m_quitWhenIdle = true;
    } else {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    event->accept();
}
