#pragma once

#include <QMainWindow>

// The main window: toolbar, the Device / Data / Log tabs and the status bar.
class TfMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfMain(QWidget *parent = nullptr);
};
