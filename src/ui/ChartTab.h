#pragma once

#include <QDateTime>
#include <QWidget>
#include <optional>

class OptionalDateEdit;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class DataModule;
class TrendChartView;

// The "Chart" tab: a device, some of its tags and a date interval, drawn as
// value over time. Ticking a tag draws at once; "Draw" reads again after the
// dates changed. Zooming and panning read the visible time again at the finer
// detail, "Reset" goes back to the whole interval.
class ChartTab : public QWidget
{
    Q_OBJECT

public:
    explicit ChartTab(QWidget *parent = nullptr);
    void setDataModule(DataModule &dataModule) { m_dataModule = &dataModule; }

    // Reads the device list again, keeping the chosen device.
    void reloadDevices();
    void chooseDevice(int deviceId);
    // Ticks or unticks the tag with this id (of the chosen device).
    void chooseTag(int tagId, bool chosen = true);
    void draw();
    void resetZoom();
    // Writes the chart to a PNG file; a failure is shown in a message box.
    bool saveAsPng(const QString &path);

    // The interval of the last reading, [from, to).
    QDateTime shownFrom() const { return m_shownFrom; }
    QDateTime shownTo() const { return m_shownTo; }
    // The text shown instead of the chart (empty while the chart shows).
    QString emptyText() const;

    QComboBox *deviceBox;
    QListWidget *tagList;
    OptionalDateEdit *dateFrom;
    OptionalDateEdit *dateTo;
    QPushButton *btnDraw;
    QPushButton *btnReset;
    QPushButton *btnSavePng;
    TrendChartView *chartView;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();
    void loadTags();
    QVector<int> chosenTags() const;
    // Reads every chosen tag over [from, to) and shows it.
    void readInterval(const QDateTime &from, const QDateTime &to);
    void showEmpty(const QString &text);
    void saveAsPngClick();

    DataModule *m_dataModule = nullptr;
    QStackedWidget *m_pages;
    QLabel *m_empty;
    QLabel *m_deviceLabel;
    QLabel *m_intervalLabel;
    QDateTime m_wholeFrom;
    QDateTime m_wholeTo;
    QDateTime m_shownFrom;
    QDateTime m_shownTo;
    bool m_loadingTags = false;
};
