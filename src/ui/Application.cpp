#include "ui/Application.h"

#include "database/DataModule.h"
#include "ui/ErrorDisplay.h"
#include "ui/InterfaceLanguage.h"
#include "ui/Main.h"
#include "ui/Settings.h"

#include <QIcon>

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("VR30 Collector"));
    setApplicationVersion(QStringLiteral(VR30_VERSION));
    // Ties the window to the installed desktop entry, so a Wayland compositor
    // shows the entry's icon; X11 window managers take the themed icon set here.
    setDesktopFileName(QStringLiteral(VR30_APP_ID));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("vr30-collector")));
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const AppError &e) {
        ShowError(activeWindow(), e.text());
    } catch (const std::exception &e) {
        ShowError(activeWindow(), QString::fromLocal8Bit(e.what()));
    }
    return false;
}

ProgramObjects::ProgramObjects()
{
    // The window's widgets come first only because the data module reports
    // through it; nothing is read from the settings until the creation handlers
    // run, and those run in the program's order.
    fMain = new TfMain;
    dataModule = new DataModule(fMain->commandHost());
    fMain->setDataModule(*dataModule);
    guarded(nullptr, [this] { fMain->FormCreate(); });
    fSettings = new TfSettings(fMain);
    guarded(nullptr, [this] { fSettings->FormCreate(); });
    fMain->setSettingsDialog(fSettings);
    guarded(nullptr, [this] { fMain->startSchedule(); });
    // The language key comes after every key of the dialog, so a fresh settings
    // file keeps their order. The window was built in the program's own texts;
    // a translation retranslates it before it is first shown.
    guarded(nullptr, [] {
        ApplyInterfaceLanguage(StoredInterfaceLanguage());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    });
}

ProgramObjects::~ProgramObjects()
{
    delete fMain; // owns the settings dialog
    delete dataModule;
}
