#pragma once

#include "log/EventLog.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

class QAction;
class QMenu;

// The log view, with its context menu. Lines arrive through the
// event log; they are gathered and appended in batches, so a long download
// with communication detail on (two lines per exchange) keeps the window live.
class LogView : public QPlainTextEdit, public LogSink
{
    Q_OBJECT

public:
    LogView(EventLog &log, QWidget *parent = nullptr);

    void appendLine(const QString &line) override;
    // Shows what is still gathered at once.
    void flush();
    // Every line of the view, what the user typed into it included.
    QStringList lines();
    // Brings the two check items in line with the event log's switches.
    void syncSwitches();

    void pmTemizleClick();
    void pmKopyalaClick();
    void pmKaydetLogTxtClick();
    void pmLogSystemClick();
    void pmLogClick();

    QMenu *menu() const { return m_menu; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();
    void showHint();

    EventLog &m_log;
    QStringList m_pending;
    QTimer m_flushTimer;
    QMenu *m_menu;
    QAction *m_pmTemizle;
    QAction *m_pmKopyala;
    QAction *m_pmKaydetLogTxt;
    QAction *m_pmLogSystem;
    QAction *m_pmLog;
};
