#include "ui/RecordCountBox.h"

#include <limits>

RecordCountBox::RecordCountBox(QWidget *parent)
    : QSpinBox(parent)
{
    setRange(0, std::numeric_limits<int>::max());
    // No digit grouping: a pasted "10000" and a typed one read the same.
    setGroupSeparatorShown(false);
}

QValidator::State RecordCountBox::validate(QString &input, int &pos) const
{
    if (input.trimmed().isEmpty())
        return QValidator::Acceptable;
    return QSpinBox::validate(input, pos);
}

int RecordCountBox::valueFromText(const QString &text) const
{
    if (text.trimmed().isEmpty())
        return 0;
    return QSpinBox::valueFromText(text);
}
