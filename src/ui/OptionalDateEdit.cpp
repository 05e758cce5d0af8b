#include "ui/OptionalDateEdit.h"

#include "database/DateText.h"
#include "ui/InterfaceLanguage.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>

// The smallest date stands for "empty": QDateEdit shows the special value text there.
QDate OptionalDateEdit::emptyMarker()
{
    return QDate(1752, 9, 14);
}

OptionalDateEdit::OptionalDateEdit(QWidget *parent)
    : QDateEdit(parent)
{
    setCalendarPopup(true);
    setMinimumDate(emptyMarker());
    setSpecialValueText(QStringLiteral(" "));
    useInterfaceLocale();
    setDate(emptyMarker());
    calendarWidget()->installEventFilter(this);
}

void OptionalDateEdit::useInterfaceLocale()
{
    const QLocale locale = InterfaceLocale();
    setLocale(locale);
    calendarWidget()->setLocale(locale);
    setDisplayFormat(DateText::shortDateFormat(locale));
}

void OptionalDateEdit::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        const QDate shown = date();
        useInterfaceLocale();
        setDate(shown);
    }
    QDateEdit::changeEvent(event);
}

bool OptionalDateEdit::eventFilter(QObject *watched, QEvent *event)
{
    // The calendar shows the month of the field's date; for an empty field
    // that is the marker's September 1752, of no use to anyone.
    if (watched == calendarWidget() && event->type() == QEvent::Show && value().isNull()) {
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(watched, event);
}

QDate OptionalDateEdit::value() const
{
    return date() == emptyMarker() ? QDate() : date();
}

void OptionalDateEdit::setValue(const QDate &date)
{
    setDate(date.isValid() ? date : emptyMarker());
}

QDate OptionalDateEdit::committedValue()
{
    interpretText();
    return value();
}

void OptionalDateEdit::startFromToday()
{
    setDate(QDate::currentDate());
    setCurrentSectionIndex(0);
    setSelectedSection(currentSection());
}

void OptionalDateEdit::stepBy(int steps)
{
    // From the empty marker a step would give a day of September 1752.
    if (value().isNull()) {
        startFromToday();
        return;
    }
    QDateEdit::stepBy(steps);
}

void OptionalDateEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete ||
        (event->key() == Qt::Key_Backspace && lineEdit()->selectedText() == lineEdit()->text())) {
        setValue(QDate());
        return;
    }
    // The blank that an empty field shows would take the typed keys into a
    // text that reads as no date, and the field would empty itself again on
    // leaving it.
    if (value().isNull() && !event->text().isEmpty() && event->text().at(0).isLetterOrNumber())
        startFromToday();
    QDateEdit::keyPressEvent(event);
}
