#pragma once

#include <QStatusBar>

#include <functional>

class QLabel;
class QProgressBar;

// The window's status bar: port name, "Connected", "Disconnected", the
// progress bar and the message panel, left to right.
class StatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit StatusBar(QWidget *parent = nullptr);

    void setPortName(const QString &name);
    void setConnected(bool connected);
    // The program's text; shown in the window's language, and again in the new
    // one when the language changes.
    void setMessage(const QString &text);
    // An outcome's text: `shown` makes it in the window's language, now and
    // after each change of language.
    void setMessage(std::function<QString()> shown);
    // The schedule's own panel at the right: the running commands keep the message panel.
    void setNextRun(const QString &text);
    QString nextRun() const; // the whole sentence

    QString portName() const;
    QString message() const;      // whole, in the window's language; its tool tip
    QString shownMessage() const; // as the panel's width lets it show: cut with "…" where it must be
    bool connectedShown() const;
    bool disconnectedShown() const;
    QProgressBar *progressBar() const { return m_progress; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void retranslateUi();
    void fitMessage();
    void showMessageText();

    QLabel *m_port;
    QWidget *m_connected;
    QWidget *m_disconnected;
    QProgressBar *m_progress;
    QLabel *m_message;
    QString m_messageSource; // as the command gave it
    std::function<QString()> m_shownMessage; // or the maker of an outcome's text
    QLabel *m_nextRun;
    QString m_nextRunText; // the whole sentence; the panel may show its time alone
};
