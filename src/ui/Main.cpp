#include "ui/Main.h"

TfMain::TfMain(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("VR30 Collector"));
    resize(734, 641);
    setMinimumSize(700, 500);
}
