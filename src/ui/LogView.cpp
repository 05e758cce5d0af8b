/*
 * Shows the event log's lines in a plain-text view fed through appendLine. Lines wait in m_pending
 * until a single-shot 40 ms timer joins them into one append, so a burst costs one document
 * update. The context menu clears, copies, saves to Log.txt and flips the event log's two display
 * switches, storing each new value in the settings. syncSwitches keeps the check marks and the
 * empty-view hint in line with the log.
 */
#include "ui/LogView.h"

#include "log/LogLines.h"
#include "settings/RunSettings.h"
#include "ui/ErrorDisplay.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMenu>

LogView::LogView(EventLog &log, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_log(log)
{
    setObjectName(QStringLiteral("logView"));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    setFont(mono);

    // The timer is started only when idle, so the first line of a burst starts the 40 ms wait and
    // later lines ride along with it; a steady stream is shown about every 40 ms instead of being
    // held back for as long as lines keep coming.
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(40);
    connect(&m_flushTimer, &QTimer::timeout, this, &LogView::flush);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("logMenu"));
    m_pmTemizle = m_menu->addAction(QString(), this, [this] { guarded(this, [this] { pmTemizleClick(); }); });
    m_pmKopyala = m_menu->addAction(QString(), this, [this] { guarded(this, [this] { pmKopyalaClick(); }); });
    m_pmKaydetLogTxt =
        m_menu->addAction(QString(), this, [this] { guarded(this, [this] { pmKaydetLogTxtClick(); }); });
    m_menu->addSeparator();
    m_pmLogSystem =
        m_menu->addAction(QString(), this, [this] { guarded(this, [this] { pmLogSystemClick(); }); });
    m_pmLog = m_menu->addAction(QString(), this, [this] { guarded(this, [this] { pmLogClick(); }); });
    m_pmLogSystem->setCheckable(true);
    m_pmLog->setCheckable(true);
    // Called after all five actions exist, because showHint reads m_pmLog's text.
    retranslateUi();
    syncSwitches();
}

void LogView::retranslateUi()
{
    m_pmTemizle->setText(tr("Temizle"));
    m_pmKopyala->setText(tr("Kopyala"));
    m_pmKaydetLogTxt->setText(tr("Log.Txt Kaydet"));
    m_pmLogSystem->setText(tr("Haberleşme Detayını Göster"));
    m_pmLog->setText(tr("Log Göster"));
    showHint();
}

// An empty view with the display switch off would look like a run that did
// nothing: it says where the switch is.
void LogView::showHint()
{
    // The hint quotes the menu item's current text, so it names the item in the language now
    // shown.
    setPlaceholderText(m_log.showLog() ? QString()
                                       : tr("The log is off: right-click here and choose \"%1\" to show the "
                                            "lines of the next runs.")
                                             .arg(m_pmLog->text()));
}

void LogView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QPlainTextEdit::changeEvent(event);
}

void LogView::appendLine(const QString &line)
{
    m_pending.append(line);
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void LogView::flush()
{
    // A direct call (from lines or from outside) also cancels the pending timer; the batch goes
    // out now.
    m_flushTimer.stop();
    if (m_pending.isEmpty())
        return;
    // One append for the whole batch: three waiting lines become three lines of the view in a
    // single update.
    const QString batch = m_pending.join(QLatin1Char('\n'));
    m_pending.clear();
    appendPlainText(batch);
}

QStringList LogView::lines()
{
    // Flushed first so that lines still waiting are part of what is returned or saved.
    flush();
    const QString text = toPlainText();
    // An empty view gives no lines rather than the single empty string that split would return.
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

void LogView::syncSwitches()
{
    m_pmLogSystem->setChecked(m_log.showSystem());
    m_pmLog->setChecked(m_log.showLog());
    showHint();
}

void LogView::pmTemizleClick()
{
    // Waiting lines are dropped too; otherwise the timer would put them back into the cleared
    // view.
    m_pending.clear();
    clear();
}

void LogView::pmKopyalaClick()
{
    if (textCursor().hasSelection())
        copy();
}

void LogView::pmKaydetLogTxtClick()
{
    SaveLogTxt(lines(), LogTxtPath());
}

void LogView::pmLogSystemClick()
{
    // Toggle first, then store the value the log now holds.
    m_log.toggleShowSystem();
    WriteShowSystem(m_log.showSystem());
    syncSwitches();
}

void LogView::pmLogClick()
{
    m_log.toggleShowLog();
    WriteShowLog(m_log.showLog());
    syncSwitches();
}

void LogView::contextMenuEvent(QContextMenuEvent *event)
{
    // Synced before opening, so the check marks show switches that were changed elsewhere since
    // the menu was last shown.
    syncSwitches();
    m_menu->exec(event->globalPos());
}
