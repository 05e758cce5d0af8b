#include "ui/StatusBar.h"

#include "ui/ReportTexts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>

namespace {

// A state indicator: a coloured light and its text (the panel's second label).
QWidget *stateLight(const QColor &colour, QWidget *parent)
{
    QPixmap dot(12, 12);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker(150));
    painter.drawEllipse(1, 1, 10, 10);
    painter.end();

    auto *panel = new QWidget(parent);
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(2, 0, 6, 0);
    layout->setSpacing(4);
    auto *light = new QLabel(panel);
    light->setPixmap(dot);
    layout->addWidget(light);
    layout->addWidget(new QLabel(panel));
    return panel;
}

class ProgressPanel : public QProgressBar
{
public:
    using QProgressBar::QProgressBar;
    QSize sizeHint() const override { return QSize(200, QProgressBar::sizeHint().height()); }
};

} // namespace

StatusBar::StatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("statusPanels"));
    setSizeGripEnabled(true);
    setFixedHeight(24);

    m_port = new QLabel(this);
    m_port->setMinimumWidth(50);
    m_port->setObjectName(QStringLiteral("portPanel"));
    addWidget(m_port);

    m_connected = stateLight(QColor(0x2e, 0xcc, 0x40), this);
    m_connected->setObjectName(QStringLiteral("connectedPanel"));
    addWidget(m_connected);
    m_disconnected = stateLight(QColor(0xaa, 0xaa, 0xaa), this);
    m_disconnected->setObjectName(QStringLiteral("disconnectedPanel"));
    addWidget(m_disconnected);
    m_connected->hide();

    m_progress = new ProgressPanel(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setTextVisible(false);
    // 200 wide while there is room, down to 80 when the message needs it: a
    // download's progress text with its elapsed time must be read whole.
    m_progress->setMinimumWidth(80);
    m_progress->setMaximumWidth(200);
    m_progress->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_progress->setMaximumHeight(16);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    addWidget(m_progress);

    m_messageSource = QStringLiteral("[ ]");
    m_message = new QLabel(m_messageSource, this);
    m_message->setObjectName(QStringLiteral("messagePanel"));
    // A long message is cut at its end rather than the panels beside it.
    m_message->setMinimumWidth(1);
    addWidget(m_message, 1);

    m_nextRun = new QLabel(this);
    m_nextRun->setObjectName(QStringLiteral("schedulePanel"));
    // As wide as its text, in whichever language: the time is read whole.
    m_nextRun->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    addPermanentWidget(m_nextRun);
    m_nextRun->hide();
    retranslateUi();
}

void StatusBar::retranslateUi()
{
    const auto stateText = [](QWidget *panel) { return panel->findChildren<QLabel *>().constLast(); };
    stateText(m_connected)->setText(tr("Connected"));
    stateText(m_disconnected)->setText(tr("Disconnected"));
    m_message->setText(TranslatedReport(m_messageSource));
}

void StatusBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QStatusBar::changeEvent(event);
}

void StatusBar::setNextRun(const QString &text)
{
    m_nextRun->setText(text);
    m_nextRun->setMinimumWidth(m_nextRun->sizeHint().width());
    m_nextRun->setVisible(!text.isEmpty());
}

QString StatusBar::nextRun() const
{
    return m_nextRun->text();
}

void StatusBar::setPortName(const QString &name)
{
    m_port->setText(name);
    m_port->setMinimumWidth(qMax(50, m_port->sizeHint().width()));
}

void StatusBar::setConnected(bool connected)
{
    m_connected->setVisible(connected);
    m_disconnected->setVisible(!connected);
}

void StatusBar::setMessage(const QString &text)
{
    m_messageSource = text;
    m_message->setText(TranslatedReport(text));
}

QString StatusBar::portName() const
{
    return m_port->text();
}
QString StatusBar::message() const
{
    return m_message->text();
}
bool StatusBar::connectedShown() const
{
    return !m_connected->isHidden();
}
bool StatusBar::disconnectedShown() const
{
    return !m_disconnected->isHidden();
}
