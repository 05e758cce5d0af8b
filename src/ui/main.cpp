#include "ui/Main.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VR30 Collector"));
    QApplication::setApplicationVersion(QStringLiteral(VR30_VERSION));
    TfMain window;
    window.show();
    return app.exec();
}
