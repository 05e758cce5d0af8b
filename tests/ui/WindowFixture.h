#pragma once

#include "TempConfig.h"
#include "database/DataModule.h"
#include "database/Startup.h"
#include "ui/LongCommands.h"
#include "ui/Main.h"
#include "ui/Settings.h"
#include "ui/StatusBar.h"

#include <QStringList>
#include <functional>
#include <memory>

// The main window as a test drives it: questions are answered from a queue
// and messages are recorded instead of shown; with realBoxes, the window's
// own modal boxes open (a test then closes them, or fails on them). Notices
// (a database created by the start) are recorded too, and open as the
// window's own only with realNotices: opened, they would take the keys and
// the focus from the window once it is shown.
class TestWindow : public TfMain
{
public:
    QList<bool> answers; // next AskYesNo answers; No when empty
    QStringList questions;
    QStringList messages;
    QStringList notices;
    QStringList statusTexts; // every status message as the window showed it
    bool realBoxes = false;
    bool realNotices = false;

    void BarBilgi(const QString &text) override
    {
        TfMain::BarBilgi(text);
        statusTexts << statusPanels->message();
    }
    void showStatus(const StatusText &text) override
    {
        TfMain::showStatus(text);
        statusTexts << statusPanels->message();
    }

    bool AskYesNo(const QString &text) override
    {
        questions << text;
        if (realBoxes)
            return TfMain::AskYesNo(text);
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void showMessage(const QString &text) override
    {
        messages << text;
        if (realBoxes)
            TfMain::showMessage(text);
    }
    void showNotice(const QString &text) override
    {
        notices << text;
        if (realNotices)
            TfMain::showNotice(text);
    }
};

// The program's three objects in their creation order, on a fresh
// configuration folder (embedded database unless the test writes DB.ini first).
struct WindowFixture
{
    TempConfig config;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<DataModule> dataModule;
    TfSettings *settings = nullptr;
    bool realNotices = false; // the window's notices open (TestWindow::realNotices)

    // `prepare`, when given, sets up the window's long commands (their
    // durations, the schedule's minute) before the window plans anything.
    void start(const std::function<void(LongCommands &)> &prepare = {})
    {
        window = std::make_unique<TestWindow>();
        window->realNotices = realNotices;
        dataModule = std::make_unique<DataModule>(window->commandHost());
        window->setDataModule(*dataModule);
        if (prepare)
            prepare(window->commands());
        window->FormCreate();
        settings = new TfSettings(window.get());
        settings->FormCreate();
        window->setSettingsDialog(settings);
        window->startSchedule();
    }

    ~WindowFixture()
    {
        window.reset();
        dataModule.reset();
    }

    bool exec(const QString &sql, const QVariantList &params = {}) { return dataModule->SqlExec(sql, params); }
};
