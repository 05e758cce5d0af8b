#pragma once

#include <QString>
#include <stdexcept>

// An error that ends the running command or creation step and reaches the
// top-level error display (a message box in the window, standard error in
// the command-line tool). It carries the text the user sees.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {}
    QString text() const { return m_text; }

private:
    QString m_text;
};
