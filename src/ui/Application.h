#pragma once

#include <QApplication>

// The application object with the program's top-level error display: an
// error that escapes an event handler is shown in a message box and the event
// loop goes on.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

class DataModule;
class TfMain;
class TfSettings;

// The three long-lived objects, created in the program's order: the data
// module (its creation handler), the main window (its creation handler), the
// settings dialog, hidden (its creation handler). An error in a creation
// handler is shown and ends that handler; the window still opens.
struct ProgramObjects
{
    ProgramObjects();
    ~ProgramObjects();
    TfMain *fMain;
    DataModule *dataModule;
    TfSettings *fSettings;
};
