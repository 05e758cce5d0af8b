/*
 * Draws value-over-time charts for the ticked tags of one device, over a date interval that may be
 * left open at either end. A device combo, two optional date fields, a tag checklist and a stacked
 * area that shows either a message label or the chart are wired together here. A device change
 * reloads the tags, and that ends in draw(). draw() settles the whole interval, remembers it and
 * calls readInterval(), which zoom and pan in the view also call for the visible stretch.
 * showEmpty() and readInterval() switch the page and toggle Save and Reset together, and
 * m_loadingTags holds back draws while the list is being filled.
 */
#include "ui/ChartTab.h"

#include "database/ChartSeries.h"
#include "database/DataModule.h"
#include "database/DateText.h"
#include "database/DeviceStore.h"
#include "ui/OptionalDateEdit.h"
#include "ui/TrendChartView.h"

#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Item data role under which each tag list entry keeps its tag id. chooseTag, chosenTags and
// readInterval all read the id back through it.
constexpr int TagIdRole = Qt::UserRole;

} // namespace

ChartTab::ChartTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chartTab"));
    deviceBox = new QComboBox(this);
    deviceBox->setObjectName(QStringLiteral("chartDevice"));
    deviceBox->setMinimumWidth(200);
    dateFrom = new OptionalDateEdit(this);
    dateFrom->setObjectName(QStringLiteral("chartDateFrom"));
    dateTo = new OptionalDateEdit(this);
    dateTo->setObjectName(QStringLiteral("chartDateTo"));
    // Only the icons are set here. Button texts come from retranslateUi, so they follow a change
    // of interface language.
    btnDraw = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QString(), this);
    btnDraw->setObjectName(QStringLiteral("btnChartDraw"));
    btnReset = new QPushButton(this);
    btnReset->setObjectName(QStringLiteral("btnChartReset"));
    btnSavePng = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QString(), this);
    btnSavePng->setObjectName(QStringLiteral("btnChartSavePng"));

    auto *header = new QGridLayout;
    header->setContentsMargins(8, 6, 8, 6);
    header->setHorizontalSpacing(8);
    // Right-aligned labels are made without text, because retranslateUi fills them in.
    const auto label = [this] {
        auto *l = new QLabel(this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    m_deviceLabel = label();
    m_intervalLabel = label();
    header->addWidget(m_deviceLabel, 0, 0);
    // The device box spans columns 1 to 3, so it lines up with the from-date, the dash and the
    // to-date below it.
    header->addWidget(deviceBox, 0, 1, 1, 3);
    header->addWidget(m_intervalLabel, 1, 0);
    header->addWidget(dateFrom, 1, 1);
    header->addWidget(new QLabel(QStringLiteral("-"), this), 1, 2);
    header->addWidget(dateTo, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnDraw);
    buttons->addWidget(btnReset);
    buttons->addWidget(btnSavePng);
    buttons->addStretch();
    header->addLayout(buttons, 1, 4);
    // The two date columns share the width equally, and the button column takes twice that share.
    header->setColumnStretch(1, 1);
    header->setColumnStretch(3, 1);
    header->setColumnStretch(4, 2);

    tagList = new QListWidget(this);
    tagList->setObjectName(QStringLiteral("chartTags"));
    chartView = new TrendChartView(this);
    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("chartEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_pages = new QStackedWidget(this);
    // Page order does not matter: the code always compares currentWidget() with m_empty or
    // chartView, never indices.
    m_pages->addWidget(m_empty);
    m_pages->addWidget(chartView);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(tagList);
    splitter->addWidget(m_pages);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({170, 560});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(header);
    layout->addWidget(splitter, 1);

    // This fires only on a real index change, from the user or from chooseDevice. reloadDevices
    // blocks it and calls loadTags itself.
    connect(deviceBox, &QComboBox::currentIndexChanged, this, [this] { loadTags(); });
    // setCheckState in loadTags emits itemChanged for every new item. The flag keeps those from
    // drawing once per item, so loadTags draws once at its end.
    connect(tagList, &QListWidget::itemChanged, this, [this] {
        if (!m_loadingTags)
            draw();
    });
    connect(btnDraw, &QPushButton::clicked, this, &ChartTab::draw);
    connect(btnReset, &QPushButton::clicked, this, &ChartTab::resetZoom);
    connect(btnSavePng, &QPushButton::clicked, this, &ChartTab::saveAsPngClick);
    // One second is added to the view's end, just as draw adds one to the last record, so the last
    // second shown falls inside readInterval's half-open [from, to).
    connect(chartView, &TrendChartView::visibleIntervalChanged, this,
            [this](const QDateTime &from, const QDateTime &to) { readInterval(from, to.addSecs(1)); });
    connect(chartView, &TrendChartView::resetRequested, this, &ChartTab::resetZoom);
    // Texts are set before any data module exists, so the tab opens on the device prompt.
    retranslateUi();
    showEmpty(tr("Choose a device, then tick one or more of its tags."));
}

void ChartTab::retranslateUi()
{
    btnDraw->setText(tr("Draw"));
    btnReset->setText(tr("Reset"));
    btnReset->setToolTip(tr("Show the whole interval again (Home)"));
    btnSavePng->setText(tr("Save as PNG"));
    m_deviceLabel->setText(tr("Device"));
    m_intervalLabel->setText(tr("Date Interval"));
    tagList->setToolTip(tr("Tick the tags to draw"));
}

void ChartTab::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        // The empty-state text and the legend's "(no records)" are built when
        // drawn: draw the same interval again in the new language.
        if (m_pages->currentWidget() == chartView && m_shownFrom.isValid())
            readInterval(m_shownFrom, m_shownTo);
        else if (deviceBox->currentData().isValid())
            draw();
        else
            showEmpty(tr("Choose a device, then tick one or more of its tags."));
    }
    // The base handler runs after the redraw, for every event type.
    QWidget::changeEvent(event);
}

void ChartTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A download may have registered a device since the tab was last shown.
    reloadDevices();
}

void ChartTab::reloadDevices()
{
    // With no open database, the list and any drawn chart stay as they are.
    if (!m_dataModule || !m_dataModule->isOpen())
        return;
    // The choice is kept by device id rather than position, so it survives devices being added
    // before it.
    const QVariant chosen = deviceBox->currentData();
    QVector<DeviceEntry> rows;
    QString error;
    if (!DeviceStore(*m_dataModule).devices(&rows, &error)) {
        showEmpty(tr("The device list could not be read: %1").arg(error));
        return;
    }
    QVector<std::pair<QString, int>> devices;
    // A device without a caption is listed by its serial.
    for (const DeviceEntry &row : std::as_const(rows))
        devices.append({row.caption.isEmpty() ? row.serial : row.caption, row.id});
    // Unchanged list: nothing to do, and the drawn chart stays.
    bool same = devices.size() == deviceBox->count() - 1;
    // Entry 0 of the box is the blank "no device" entry, hence count()-1 and i+1. For example,
    // three devices match a box of four entries when ids and texts agree in order.
    for (int i = 0; same && i < devices.size(); ++i)
        same = deviceBox->itemData(i + 1).toInt() == devices[i].second &&
               deviceBox->itemText(i + 1) == devices[i].first;
    if (same)
        return;
    {
        // Without the blocker, clear() and each addItem could emit currentIndexChanged, and every
        // emission would reload tags and redraw.
        const QSignalBlocker blocker(deviceBox);
        deviceBox->clear();
        deviceBox->addItem(QString());
        for (const auto &device : devices)
            deviceBox->addItem(device.first, device.second);
        // findData gives -1 when the chosen device is no longer listed, and qMax turns that into
        // the blank entry 0.
        deviceBox->setCurrentIndex(qMax(0, deviceBox->findData(chosen)));
    }
    // The blocked signal did not reload tags, so this is done here, but only when the selection
    // really changed. A vanished device then ends in draw's device prompt.
    if (deviceBox->currentData() != chosen)
        loadTags();
}

void ChartTab::chooseDevice(int deviceId)
{
    // An unknown id selects the blank entry. Tags reload only if the index actually changes.
    deviceBox->setCurrentIndex(qMax(0, deviceBox->findData(deviceId)));
}

void ChartTab::chooseTag(int tagId, bool chosen)
{
    // Every entry with this id is set. Each change emits itemChanged, and outside loadTags that
    // redraws at once.
    for (int i = 0; i < tagList->count(); ++i)
        if (tagList->item(i)->data(TagIdRole).toInt() == tagId)
            tagList->item(i)->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
}

void ChartTab::loadTags()
{
    m_loadingTags = true;
    tagList->clear();
    const QVariant device = deviceBox->currentData();
    // The blank entry carries no data, so the list stays empty for it.
    if (m_dataModule && device.isValid()) {
        QVector<TagEntry> tags;
        QString error;
        if (DeviceStore(*m_dataModule).tags(device.toInt(), &tags, &error)) {
            for (const TagEntry &tag : std::as_const(tags)) {
                QString caption = tag.caption.trimmed();
                // A caption of only spaces counts as empty. Such a tag is listed as "Tag" plus its
                // pid.
                if (caption.isEmpty())
                    caption = tr("Tag %1").arg(tag.pid);
                auto *item = new QListWidgetItem(caption, tagList);
                item->setData(TagIdRole, tag.id);
                // Checkable but not selectable: ticking is the only way to choose a tag.
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
            }
        } else {
            showEmpty(tr("The tags could not be read: %1").arg(error));
        }
    }
    m_loadingTags = false;
    // Runs once, after the flag is cleared, and shows either the chart or the matching message.
    draw();
}

QVector<int> ChartTab::chosenTags() const
{
    QVector<int> tags;
    for (int i = 0; i < tagList->count(); ++i)
        if (tagList->item(i)->checkState() == Qt::Checked)
            tags.append(tagList->item(i)->data(TagIdRole).toInt());
    return tags;
}

void ChartTab::draw()
{
    if (!m_dataModule || !deviceBox->currentData().isValid()) {
        showEmpty(tr("Choose a device, then tick one or more of its tags."));
        return;
    }
    const QVector<int> tags = chosenTags();
    if (tags.isEmpty()) {
        // An empty list means the device has no tags. A full list with nothing ticked asks for a
        // tick.
        showEmpty(tagList->count() ? tr("Tick one or more tags to draw them.")
                                   : tr("This device has no tags yet: run a download first."));
        return;
    }
    // An empty date field means "from the first record" or "up to the last one";
    // the second date takes its whole day.
    QDateTime from;
    QDateTime to;
    const QDate fromDay = dateFrom->committedValue();
    const QDate toDay = dateTo->committedValue();
    if (fromDay.isValid())
        from = DateText::wallClock(fromDay, QTime(0, 0));
    if (toDay.isValid())
        to = DateText::wallClock(toDay.addDays(1), QTime(0, 0));
    if (!from.isValid() || !to.isValid()) {
        // The records are asked for only when an end is open. No value means the chosen tags have
        // no records at all.
        const auto extent = ChartSeries::extent(*m_dataModule, tags);
        if (!extent) {
            showEmpty(tr("No records for this tag in this interval"));
            return;
        }
        if (!from.isValid())
            from = extent->first;
        // One second after the last record, so that record lies inside the half-open interval.
        if (!to.isValid())
            to = extent->second.addSecs(1);
    }
    // This happens when the from-date is after the to-date, or when it lies after the last record
    // of an open end.
    if (to <= from) {
        showEmpty(tr("No records for this tag in this interval"));
        return;
    }
    // A record or two alone: a minute around them rather than a one-second axis.
    if (from.secsTo(to) < 60) {
        const qint64 pad = (60 - from.secsTo(to)) / 2;
        from = from.addSecs(-pad);
        to = to.addSecs(pad);
    }
    // The whole interval is what resetZoom returns to, and what readInterval compares against to
    // tell a zoom.
    m_wholeFrom = from;
    m_wholeTo = to;
    chartView->chart()->setTitle(QString());
    chartView->showInterval(from, to);
    readInterval(from, to);
}

void ChartTab::resetZoom()
{
    // Before the first successful draw there is nothing to return to.
    if (!m_wholeFrom.isValid())
        return;
    chartView->showInterval(m_wholeFrom, m_wholeTo);
    readInterval(m_wholeFrom, m_wholeTo);
}

void ChartTab::readInterval(const QDateTime &from, const QDateTime &to)
{
    if (!m_dataModule)
        return;
    // This is computed before m_shown* change. It is true only while the chart page already shows
    // and the interval differs from the whole one, so a first reading never counts as zoomed.
    const bool zoomed = m_pages->currentWidget() == chartView && (from != m_wholeFrom || to != m_wholeTo);
    m_shownFrom = from;
    m_shownTo = to;
    QVector<TrendChartView::Line> lines;
    bool any = false;
    // The plot's column count goes to every read, which is how a narrower visible interval comes
    // back at finer detail.
    const int columns = chartView->plotColumns();
    for (int i = 0; i < tagList->count(); ++i) {
        const QListWidgetItem *item = tagList->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        const ChartSeries::Result read =
            ChartSeries::read(*m_dataModule, item->data(TagIdRole).toInt(), from, to, columns);
        // The first tag that fails ends the reading, and the lines read so far are dropped for the
        // message.
        if (!read.error.isEmpty()) {
            showEmpty(tr("The records could not be read: %1").arg(read.error));
            return;
        }
        any = any || !read.points.isEmpty();
        // A tag without records in this interval still gets a legend entry, marked as having none.
        lines.append({read.points.isEmpty() ? tr("%1 (no records)").arg(item->text()) : item->text(),
                      read.points});
    }
    // A fresh interval with no records at all shows the message page instead of an empty chart.
    if (!any && !zoomed) {
        showEmpty(tr("No records for this tag in this interval"));
        return;
    }
    // Zoomed or panned into a stretch without records, the chart stays so the
    // user can step back out.
    chartView->chart()->setTitle(any ? QString() : tr("No records for this tag in this interval"));
    chartView->setLines(lines);
    m_pages->setCurrentWidget(chartView);
    // Save and Reset are enabled only while a chart shows, and showEmpty disables them again.
    btnSavePng->setEnabled(true);
    btnReset->setEnabled(true);
}

void ChartTab::showEmpty(const QString &text)
{
    m_empty->setText(text);
    m_pages->setCurrentWidget(m_empty);
    btnSavePng->setEnabled(false);
    btnReset->setEnabled(false);
}

QString ChartTab::emptyText() const
{
    // While the chart shows, its title is empty unless readInterval set the no-records text for an
    // empty zoomed stretch.
    return m_pages->currentWidget() == m_empty ? m_empty->text() : chartView->chart()->title();
}

bool ChartTab::saveAsPng(const QString &path)
{
    QString error;
    if (chartView->savePng(path, &error))
        return true;
    // The path is shown with the platform's separators, alongside the view's error text.
    QMessageBox::warning(this, tr("Save as PNG"),
                         tr("The picture could not be saved to %1: %2").arg(QDir::toNativeSeparators(path), error));
    return false;
}

void ChartTab::saveAsPngClick()
{
    // An empty path means the dialog was cancelled.
    QString path = QFileDialog::getSaveFileName(this, tr("Save as PNG"), QString(), tr("PNG images (*.png)"));
    if (path.isEmpty())
        return;
    // ".png" is added only when there is no suffix, so a name typed as "chart.jpg" is kept as it
    // is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    saveAsPng(path);
}
