#include "ui/ErrorDisplay.h"

#include <QMessageBox>

void ShowError(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("VR30 Collector"), text, QMessageBox::Ok, parent);
    box.exec();
}
