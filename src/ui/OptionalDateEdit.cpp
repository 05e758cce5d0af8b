#include "ui/OptionalDateEdit.h"

#include "database/DateText.h"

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
    setDisplayFormat(DateText::shortDateFormat());
    setDate(emptyMarker());
}

QDate OptionalDateEdit::value() const
{
    return date() == emptyMarker() ? QDate() : date();
}

void OptionalDateEdit::setValue(const QDate &date)
{
    setDate(date.isValid() ? date : emptyMarker());
}

void OptionalDateEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete ||
        (event->key() == Qt::Key_Backspace && lineEdit()->selectedText() == lineEdit()->text())) {
        setValue(QDate());
        return;
    }
    QDateEdit::keyPressEvent(event);
}
