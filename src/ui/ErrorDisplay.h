#pragma once

#include <QString>
#include <QWidget>
#include <exception>

#include "settings/AppError.h"

// The top-level error display: an error that ends a command is shown in a
// modal box and the event loop goes on.
void ShowError(QWidget *parent, const QString &text);

// Runs a command handler; an error it throws ends it and is shown.
template <class Handler> void guarded(QWidget *parent, Handler &&handler)
{
    try {
        handler();
    } catch (const AppError &e) {
        ShowError(parent, e.text());
    } catch (const std::exception &e) {
        ShowError(parent, QString::fromLocal8Bit(e.what()));
    }
}
