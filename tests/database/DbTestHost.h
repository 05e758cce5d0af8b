#pragma once

#include "host/NullHost.h"

#include <QStringList>
#include <functional>

// A host that keeps the message boxes it was asked to show. `onMessage` runs
// while the "box" is up, to look at what had happened by then.
class DbTestHost : public NullHost
{
public:
    void showMessage(const QString &text) override
    {
        messages << text;
        if (onMessage)
            onMessage(text);
    }
    bool AskYesNo(const QString &text) override
    {
        questions << text;
        return answer;
    }

    QStringList messages;
    QStringList questions;
    bool answer = false;
    std::function<void(const QString &)> onMessage;
};
