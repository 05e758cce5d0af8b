/*
 * Shows an error text in a modal critical box, titled with the translated program name, until OK
 * is pressed.
 */
#include "ui/ErrorDisplay.h"

#include <QCoreApplication>
#include <QMessageBox>

void ShowError(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("TfMain", "VR30 Collector"), text,
                    QMessageBox::Ok, parent);
    box.exec();
}
