#pragma once

#include <QDateEdit>

// A date field that can be empty (its text is then empty); Delete or
// Backspace on a whole selection empties it, the calendar fills it. The
// calendar of an empty field opens at the current month.
class OptionalDateEdit : public QDateEdit
{
    Q_OBJECT

public:
    explicit OptionalDateEdit(QWidget *parent = nullptr);

    // A null date when empty.
    QDate value() const;
    void setValue(const QDate &date);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QDate emptyMarker();
};
