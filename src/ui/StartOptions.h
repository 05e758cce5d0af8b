#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

// What the program answers before it opens a window: help, its version, a
// wrong option, or that there is no desktop to open the window on.
struct StartAnswer
{
    bool openWindow = true;
    int exitCode = 0;
    QString output; // for stdout
    QString error;  // for stderr
};

// arguments: the whole command line, program name first. Qt's own window
// options (-platform, -style, ...) are let through to the application.
StartAnswer AnswerStart(const QStringList &arguments, const QProcessEnvironment &environment);

// AnswerStart for this process: prints what it says and returns the exit code
// when no window is to be opened.
std::optional<int> AnswerStartOptions(int argc, char **argv);
