#include "ui/StatusBar.h"

#include "ui/DisplayFormats.h"
#include "ui/ReportTexts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QStyle>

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

// The status bar's spacing between its panels, and a little to spare.
constexpr int PanelGap = 8;

// The message panel: its whole text where it fits, else the text's start and
// "…"; the whole text is always its tool tip.
class MessageLabel : public QLabel
{
public:
    using QLabel::QLabel;

    // What the panel shows now: the text, or its start and "…".
    QString shownText() const
    {
        const int room = contentsRect().width();
        return fontMetrics().elidedText(text(), Qt::ElideRight, room > 0 ? room : 0);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (fontMetrics().horizontalAdvance(text()) <= contentsRect().width()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        drawFrame(&painter);
        style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                              foregroundRole());
    }
};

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
    m_message = new MessageLabel(m_messageSource, this);
    m_message->setObjectName(QStringLiteral("messagePanel"));
    m_message->setTextFormat(Qt::PlainText);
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
    showMessageText();
}

void StatusBar::showMessageText()
{
    const QString text = m_shownMessage ? m_shownMessage() : TranslatedReport(m_messageSource);
    m_message->setText(text);
    m_message->setToolTip(WrappedToolTip(text));
    fitMessage();
}

void StatusBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QStatusBar::changeEvent(event);
}

void StatusBar::setNextRun(const QString &text)
{
    m_nextRunText = text;
    m_nextRun->setToolTip(text);
    m_nextRun->setVisible(!text.isEmpty());
    fitMessage();
}

QString StatusBar::nextRun() const
{
    return m_nextRunText;
}

// The message is read whole where the window allows it, the progress bar
// giving way first. Where the schedule's sentence and the message do not both
// fit, the schedule shows its time alone (the sentence in its tool tip);
// narrower still, the message's end gives way to "…" (the whole text in its
// tool tip), never a panel at its right: the bar does not grow past the window.
void StatusBar::fitMessage()
{
    m_message->setMinimumWidth(0);
    const int whole = m_message->sizeHint().width();
    // Every other shown panel at its least, with the gaps between panels and
    // at the ends (the grip among them).
    const auto roomForMessage = [&](const QString &schedule) {
        m_nextRun->setText(schedule);
        m_nextRun->setMinimumWidth(0); // a label's size hint grows to its minimum
        m_nextRun->setMinimumWidth(m_nextRun->sizeHint().width());
        int others = 0;
        int shown = 0;
        for (QWidget *panel : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (panel == m_message || panel->isHidden() || panel->isWindow())
                continue;
            others += panel->minimumWidth() > 0 ? panel->minimumWidth() : panel->minimumSizeHint().width();
            ++shown;
        }
        return width() - others - (shown + 2) * PanelGap;
    };
    int room = roomForMessage(m_nextRunText);
    if (room < whole && !m_nextRunText.isEmpty())
        room = roomForMessage(m_nextRunText.section(QLatin1Char(' '), -1)); // the time ends the sentence
    m_message->setMinimumWidth(qBound(1, room, whole));
}

void StatusBar::resizeEvent(QResizeEvent *event)
{
    QStatusBar::resizeEvent(event);
    fitMessage();
}

void StatusBar::setPortName(const QString &name)
{
    m_port->setText(name);
    m_port->setMinimumWidth(qMax(50, m_port->sizeHint().width()));
    fitMessage();
}

void StatusBar::setConnected(bool connected)
{
    m_connected->setVisible(connected);
    m_disconnected->setVisible(!connected);
    fitMessage();
}

void StatusBar::setMessage(const QString &text)
{
    m_messageSource = text;
    m_shownMessage = nullptr;
    showMessageText();
}

void StatusBar::setMessage(std::function<QString()> shown)
{
    m_shownMessage = std::move(shown);
    showMessageText();
}

QString StatusBar::portName() const
{
    return m_port->text();
}
QString StatusBar::message() const
{
    return m_message->text();
}
QString StatusBar::shownMessage() const
{
    return static_cast<const MessageLabel *>(m_message)->shownText();
}
bool StatusBar::connectedShown() const
{
    return !m_connected->isHidden();
}
bool StatusBar::disconnectedShown() const
{
    return !m_disconnected->isHidden();
}
