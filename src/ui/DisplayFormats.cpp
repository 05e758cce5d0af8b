#include "ui/DisplayFormats.h"

#include <QLocale>
#include <QTextDocument>

QString NumberText(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

QString WrappedToolTip(const QString &text)
{
    // A short line is its own tip; a tip of rich text is wrapped at its width.
    constexpr int ShortLine = 80;
    if (text.size() <= ShortLine && !text.contains(QLatin1Char('\n')))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}
