#pragma once

#include <QComboBox>
#include <QStringList>
#include <optional>

class QSqlQueryModel;
class QTableView;
class ListCaptions;

// A drop-down over a query: closed it shows one field of the chosen row, open
// it lists some fields in columns. Its value is the row's id; it can have no
// value at all (the Delete key clears it). It never holds an id that is not in
// its list: the box would show nothing while the value still filtered the
// views. A reloaded list without the chosen row (a deleted device, the tags of
// another device) drops the value.
class LookupCombo : public QComboBox
{
    Q_OBJECT

public:
    struct ListColumn
    {
        QString field;
        QString caption;
        int width;
        bool dateTime = false;
    };

    LookupCombo(QSqlQueryModel &model, const QString &shownField, const QVector<ListColumn> &listColumns,
                QWidget *parent = nullptr);

    std::optional<int> value() const { return m_value; }
    // An id that is not in the list leaves the box without a value.
    void setValue(std::optional<int> id);
    void clearValue() { setValue(std::nullopt); }

    // After the model was (re)loaded: show the caption of the value's row, if listed.
    void refresh();
    // The captions of the list's columns, in the order they were given.
    void setListCaptions(const QStringList &captions);

    void showPopup() override;

signals:
    void valueChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int rowOfId(int id) const;

    QSqlQueryModel &m_model;
    ListCaptions *m_captions; // the list's own column captions over the shared query
    QString m_shownField;
    QVector<ListColumn> m_listColumns;
    QTableView *m_view;
    std::optional<int> m_value;
};
