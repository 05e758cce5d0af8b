// Saves pictures of the window's tabs and the settings dialog, as a user
// would see them, into the folder given as the first argument. Optionally runs
// a download first (--download), presses Filter and draws two tags in the
// chart, so the views hold data. With --data-tab NAME it saves only the Data
// tab, filtered on every device, as NAME.png (the records of several loggers).
//
// With --failed-loggers it runs Start over the list of loggers the settings
// hold instead and saves the Device tab with what each logger's run left, in
// English and in Turkish, with the tip of the first failed logger's outcome
// (a picture of the screen, where the tip is a window of its own).
#include "ui/Application.h"
#include "ui/ChartTab.h"
#include "ui/InterfaceLanguage.h"
#include "ui/LoggerPanel.h"
#include "ui/LoggerTableModel.h"
#include "ui/Main.h"
#include "ui/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QListWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextStream>
#include <QTimer>
#include <QToolTip>
#include <cstdio>

namespace {

void save(QWidget *widget, const QString &path)
{
    widget->grab().save(path);
    QTextStream(stdout) << "saved " << path << '\n';
}

// The settings dialog and the message box it shows over itself: what the
// screen holds where the two lie.
void saveWithMessage(QWidget *dialog, const QString &path)
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    QRect area = dialog->frameGeometry();
    if (box)
        area = area.united(box->frameGeometry());
    QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
    QTextStream(stdout) << "saved " << path << '\n';
    if (box)
        box->accept();
}

// Lets the window take a change in (a tip fades in over a little while).
void settle(int ms = 100)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The Device tab after a run over the list, in each language.
void saveFailedLoggers(TfMain &window, const QString &outDir)
{
    window.mnStartClick();
    window.pages->setCurrentIndex(0);
    for (const QString &code : {QStringLiteral("en"), QStringLiteral("tr")}) {
        ApplyInterfaceLanguage(code);
        settle();
        save(&window, QStringLiteral("%1/device-loggers-failed-%2.png").arg(outDir, code));
        // The tip of the first failed logger's outcome, over the window.
        QTableView *table = window.loggerPanel->table;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex cell = table->model()->index(row, LoggerTableModel::LastOutcome);
            if (!cell.data().toString().contains(QLatin1Char(':')) ||
                table->model()->index(row, LoggerTableModel::Name).data().toString().size() > 0)
                continue;
            const QRect place = table->visualRect(cell);
            QToolTip::showText(table->viewport()->mapToGlobal(place.center()),
                               cell.data(Qt::ToolTipRole).toString(), table->viewport(), place);
            settle(600);
            const QRect frame = window.frameGeometry();
            const QPixmap screen =
                window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
            const QString path = QStringLiteral("%1/device-loggers-failed-tip-%2.png").arg(outDir, code);
            screen.save(path);
            QTextStream(stdout) << "saved " << path << '\n';
            QToolTip::hideText();
            break;
        }
    }
    ApplyInterfaceLanguage(QStringLiteral("designed"));
    settle();
}

} // namespace

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    const QStringList args = app.arguments();
    const QString outDir = args.value(1, QStringLiteral("."));
    const bool download = args.contains(QStringLiteral("--download"));
    const qsizetype dataTabAt = args.indexOf(QStringLiteral("--data-tab"));
    const QString dataTabName = dataTabAt > 0 ? args.value(dataTabAt + 1) : QString();
    const bool failedLoggers = args.contains(QStringLiteral("--failed-loggers"));
    QDir().mkpath(outDir);

    ProgramObjects objects;
    TfMain &window = *objects.fMain;
    window.show();

    QTimer::singleShot(300, [&] {
        if (failedLoggers) {
            saveFailedLoggers(window, outDir);
            app.quit();
            return;
        }
        if (!dataTabName.isEmpty()) {
            window.pages->setCurrentIndex(1);
            window.btnTagFilterClick();
            QCoreApplication::processEvents();
            save(&window, QStringLiteral("%1/%2.png").arg(outDir, dataTabName));
            app.quit();
            return;
        }
        if (download) {
            window.mnStartClick();
            window.pages->setCurrentIndex(1);
            window.btnTagFilterClick();
            // The chart of the first two tags of the downloaded device.
            window.pages->setCurrentWidget(window.chartTab);
            QCoreApplication::processEvents();
            ChartTab &chart = *window.chartTab;
            if (chart.deviceBox->count() > 1) {
                chart.deviceBox->setCurrentIndex(1);
                for (int i = 0; i < qMin(2, chart.tagList->count()); ++i)
                    chart.tagList->item(i)->setCheckState(Qt::Checked);
            }
        }
        for (int tab = 0; tab < window.pages->count(); ++tab) {
            window.pages->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            save(&window, QStringLiteral("%1/tab-%2.png").arg(outDir, window.pages->tabText(tab).toLower()));
        }
        objects.fSettings->show();
        for (int tab = 0; tab < objects.fSettings->pages->count(); ++tab) {
            objects.fSettings->pages->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            save(objects.fSettings, QStringLiteral("%1/settings-%2.png").arg(outDir).arg(tab + 1));
        }
        // Save refusing forwarding with no broker URL, in both languages; nothing is stored.
        TfSettings &settings = *objects.fSettings;
        settings.pages->setCurrentWidget(settings.cxmqtturl->parentWidget());
        settings.chmqttenabled->setChecked(true);
        settings.cxmqtturl->clear();
        for (const char *code : {"en", "tr"}) {
            ApplyInterfaceLanguage(QLatin1String(code));
            const QString path = QStringLiteral("%1/settings-mqtt-refused-%2.png").arg(outDir, QLatin1String(code));
            QTimer::singleShot(500, [&settings, path] { saveWithMessage(&settings, path); });
            settings.btnOKClick();
        }
        settings.chmqttenabled->setChecked(false);
        objects.fSettings->hide();
        app.quit();
    });
    return app.exec();
}
