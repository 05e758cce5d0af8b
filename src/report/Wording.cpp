/*
 * Picks the words of an outcome's form, fills its marks and writes counts in one fixed format.
 */
#include "report/Wording.h"

#include <QCoreApplication>
#include <QLocale>

QString Worded(const char *form, Wording wording, const QStringList &arguments)
{
    // English takes the form's own UTF-8 bytes; Shown looks the form up under context Outcomes.
    return FilledMarks(wording == Wording::Shown ? QCoreApplication::translate("Outcomes", form)
                                                 : QString::fromUtf8(form),
                       arguments);
}

QString FilledMarks(const QString &text, const QStringList &arguments)
{
    QString result;
    result.reserve(text.size());
    // Marks are one digit long: "%2 of %1" with {a, b} gives "b of a". "%10" is mark 1 followed by
    // "0", while "%0", "%x" and a trailing "%" are copied as they are. An inserted argument is
    // never scanned again.
    for (int i = 0; i < text.size(); ++i) {
        const int argument =
            text.at(i) == QLatin1Char('%') && i + 1 < text.size() ? text.at(i + 1).digitValue() - 1 : -1;
        if (argument >= 0 && argument < arguments.size()) {
            result += arguments.at(argument);
            ++i;
        } else {
            result += text.at(i);
        }
    }
    return result;
}

QString CountText(qint64 n)
{
    // Always the US English locale, so 1500 is "1,500" whatever the window's language.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n);
}
