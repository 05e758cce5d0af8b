#pragma once

#include <QDateEdit>

// A date field that can be empty (its text is then empty); Delete or
// Backspace on a whole selection empties it, the calendar fills it.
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

private:
    static QDate emptyMarker();
};
