#pragma once

#include <QDateEdit>

// A date field that can be empty (its text is then empty); Delete or
// Backspace on a whole selection empties it, the calendar fills it. The
// calendar of an empty field opens at the current month. Typing or stepping
// (arrow keys, wheel) in an empty field starts from today's date.
//
// What it shows and what it applies are the same: committedValue() first
// settles a half-typed text, either as the date it reads as or back to the
// date (or the emptiness) in force, so a filter never applies a date the
// field does not show.
class OptionalDateEdit : public QDateEdit
{
    Q_OBJECT

public:
    explicit OptionalDateEdit(QWidget *parent = nullptr);

    // A null date when empty.
    QDate value() const;
    void setValue(const QDate &date);
    // Settles the text being typed, then gives the value it shows.
    QDate committedValue();

    void stepBy(int steps) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The date as the window's language writes it, the calendar's month and
    // day names in that language too.
    void useInterfaceLocale();
    static QDate emptyMarker();
    // Today's date, its first part selected, so that typing replaces it part by part.
    void startFromToday();
};
