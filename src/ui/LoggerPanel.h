#pragma once

#include <QGroupBox>
#include <QStringList>

class LoggerTableModel;
class QLabel;
class QPushButton;
class QTableView;

// The Device tab's "Loggers": every configured logger with its last outcome,
// and "Download this logger" for the one chosen.
class LoggerPanel : public QGroupBox
{
    Q_OBJECT

public:
    explicit LoggerPanel(QWidget *parent = nullptr);

    // Reads the list and the outcomes again; the chosen row stays chosen where it still exists.
    void reload();
    // Whether a download may start now: no long command is running.
    void setCommandsFree(bool free);

    QTableView *table;
    LoggerTableModel *model;
    QPushButton *btnDownload;
    // The entries of the list a download leaves out, and why; hidden when none.
    QLabel *leftOutLabel;

    // The height that shows every row whole, the title, the notes and the button included.
    int wantedHeight() const;

signals:
    // The logger with this number in the list (from 1) is to be downloaded.
    void downloadRequested(int number);
    // The rows' height changed (other loggers, other outcomes, another width or language).
    void contentHeightChanged();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslateUi();
    void updateButton();
    void fitColumns();
    void showLeftOut();

    bool m_commandsFree = true;
    bool m_fitPending = false; // a fit of the columns is queued
    QStringList m_leftOut; // in English, translated when shown
};
