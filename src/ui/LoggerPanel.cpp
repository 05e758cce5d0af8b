#include "ui/LoggerPanel.h"

#include "settings/AppError.h"
#include "ui/LoggerListText.h"
#include "ui/LoggerTableModel.h"
#include "ui/ReportTexts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

LoggerPanel::LoggerPanel(QWidget *parent)
    : QGroupBox(parent)
{
    setObjectName(QStringLiteral("loggerPanel"));
    model = new LoggerTableModel(this);
    table = new QTableView(this);
    table->setObjectName(QStringLiteral("loggerTable"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    // An outcome with what its failure came from runs to a few lines: the
    // outcome column takes the width the others leave, and its rows grow to
    // hold it. A text still cut (a port's long name) is read whole in its tip.
    table->setWordWrap(true);
    // A word longer than its column (a /dev/serial/by-id/... name) keeps both its ends.
    table->setTextElideMode(Qt::ElideMiddle);
    table->verticalHeader()->hide();
    table->verticalHeader()->setMinimumSectionSize(22);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setStretchLastSection(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setModel(model);
    table->viewport()->installEventFilter(this);

    btnDownload = new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay), QString(), this);
    btnDownload->setObjectName(QStringLiteral("btnDownloadLogger"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnDownload);
    leftOutLabel = new QLabel(this);
    leftOutLabel->setObjectName(QStringLiteral("loggerListLeftOut"));
    leftOutLabel->setWordWrap(true);
    leftOutLabel->setTextFormat(Qt::PlainText);
    leftOutLabel->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->addWidget(table, 1);
    layout->addWidget(leftOutLabel);
    layout->addLayout(buttons);

    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &LoggerPanel::updateButton);
    connect(model, &QAbstractItemModel::modelReset, this, &LoggerPanel::updateButton);
    connect(btnDownload, &QPushButton::clicked, this, [this] {
        const QModelIndexList rows = table->selectionModel()->selectedRows();
        if (!rows.isEmpty())
            emit downloadRequested(model->number(rows.first().row()));
    });
    retranslateUi();
    updateButton();
}

void LoggerPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QGroupBox::changeEvent(event);
}

void LoggerPanel::retranslateUi()
{
    setTitle(tr("Loggers"));
    btnDownload->setText(tr("Download this logger"));
    model->retranslate();
    showLeftOut();
    fitColumns();
}

void LoggerPanel::showLeftOut()
{
    QStringList shown;
    for (const QString &sentence : std::as_const(m_leftOut))
        shown.append(TranslatedReport(sentence) + QLatin1Char('.'));
    leftOutLabel->setText(shown.join(QLatin1Char('\n')));
    leftOutLabel->setVisible(!shown.isEmpty());
}

void LoggerPanel::reload()
{
    const QModelIndexList chosen = table->selectionModel()->selectedRows();
    const int row = chosen.isEmpty() ? -1 : chosen.first().row();
    model->reload();
    fitColumns();
    if (row >= 0 && row < model->rowCount())
        table->selectRow(row);
    try {
        m_leftOut = ListSentences(ReadLoggerList());
    } catch (const AppError &) {
        m_leftOut.clear(); // the table's own reading says why
    }
    showLeftOut();
}

// Every column as wide as its texts, the outcome taking what is left, at
// least its share: where the box is narrow, a long port name and then a long
// logger name give way first (cut in their middle, their tips hold them).
void LoggerPanel::fitColumns()
{
    const QAbstractItemView *view = table; // its size hints are public there
    QHeaderView *header = table->horizontalHeader();
    const auto contents = [&](int column) {
        return qMax(view->sizeHintForColumn(column), header->sectionSizeHint(column));
    };
    int widths[LoggerTableModel::ColumnCount];
    for (int column = 0; column < LoggerTableModel::ColumnCount; ++column)
        widths[column] = contents(column);
    constexpr int LeastPort = 90;
    constexpr int LeastName = 60;
    // Room for a failure's outcome and its cause on a few lines, not for one word a line.
    const int leastOutcome = qMin(280, widths[LoggerTableModel::LastOutcome]);
    widths[LoggerTableModel::Port] = qBound(LeastPort, widths[LoggerTableModel::Port], 180);
    widths[LoggerTableModel::Name] = qBound(LeastName, widths[LoggerTableModel::Name], 140);
    const auto others = [&] {
        int sum = 0;
        for (int column = 0; column < LoggerTableModel::ColumnCount; ++column)
            sum += column == LoggerTableModel::LastOutcome ? 0 : widths[column];
        return sum;
    };
    const int room = table->viewport()->width();
    for (const auto &[column, least] : {std::pair{int(LoggerTableModel::Port), LeastPort},
                                        std::pair{int(LoggerTableModel::Name), LeastName}}) {
        const int missing = leastOutcome - (room - others());
        if (missing > 0)
            widths[column] = qMax(least, widths[column] - missing);
    }
    widths[LoggerTableModel::LastOutcome] = qMax(room - others(), leastOutcome / 2);
    for (int column = 0; column < LoggerTableModel::ColumnCount; ++column)
        header->resizeSection(column, widths[column]);
    table->resizeRowsToContents();
    emit contentHeightChanged();
}

int LoggerPanel::wantedHeight() const
{
    int rows = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        rows += table->rowHeight(row);
    const int tableHeight = rows + table->horizontalHeader()->height() + 2 * table->frameWidth() + 2;
    return height() - table->height() + tableHeight;
}

bool LoggerPanel::eventFilter(QObject *watched, QEvent *event)
{
    // A narrower or wider box (or a scroll bar that came or went): the
    // outcome's width, and with it its rows' height, follow once the layout
    // has settled.
    if (watched == table->viewport() && event->type() == QEvent::Resize && !m_fitPending) {
        m_fitPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_fitPending = false;
                fitColumns();
            },
            Qt::QueuedConnection);
    }
    return QGroupBox::eventFilter(watched, event);
}

void LoggerPanel::setCommandsFree(bool free)
{
    m_commandsFree = free;
    updateButton();
}

void LoggerPanel::updateButton()
{
    btnDownload->setEnabled(m_commandsFree && table->selectionModel()->hasSelection());
}
