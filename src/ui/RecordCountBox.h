#pragma once

#include <QSpinBox>

// The Data tab's record count: a whole number from 0 up, where 0 means no
// limit. A box the user empties means no limit too; a plain spin box would
// bring the old number back when it lost the focus.
class RecordCountBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit RecordCountBox(QWidget *parent = nullptr);

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    int valueFromText(const QString &text) const override;
};
