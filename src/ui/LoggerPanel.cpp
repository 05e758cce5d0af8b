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
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(22);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setModel(model);
    // Room for a whole outcome ("Failed: Cannot read device name") and its time
    // in the window's starting width.
    const struct
    {
        int column;
        int width;
    } columns[] = {{LoggerTableModel::Number, 36},  {LoggerTableModel::Port, 100},
                   {LoggerTableModel::Address, 58}, {LoggerTableModel::Model, 50},
                   {LoggerTableModel::Name, 90},    {LoggerTableModel::LastOutcome, 215}};
    for (const auto &column : columns)
        table->setColumnWidth(column.column, column.width);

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
    if (row >= 0 && row < model->rowCount())
        table->selectRow(row);
    try {
        m_leftOut = ListSentences(ReadLoggerList());
    } catch (const AppError &) {
        m_leftOut.clear(); // the table's own reading says why
    }
    showLeftOut();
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
