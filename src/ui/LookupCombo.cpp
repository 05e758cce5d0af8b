/*
 * A drop-down over a shared SQL query model: closed, it shows one field; open, it lists chosen
 * columns in a table, with header captions held in a proxy of its own. The value is an optional id
 * kept apart from the current row. Only a user's activation or setValue sets it. refresh runs on
 * every model reset and looks that id up again in the reloaded rows.
 */
#include "ui/LookupCombo.h"

#include "database/DateText.h"
#include "ui/DisplayFormats.h"
#include "ui/InterfaceLanguage.h"

#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {

// Date columns are shown through DateText in the interface locale; a value that does not read as a
// date shows as empty text.
class DateTimeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        const QDateTime dt = DateText::fromDatabase(value);
        return dt.isValid() ? DateText::format(dt, InterfaceLocale()) : QString();
    }
};

} // namespace

// The query is shared with other views (the tag grid shows the same rows under
// other captions), so the list's captions live in a proxy of its own.
class ListCaptions : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Captions keyed by the source column index; a column without an entry keeps the query model's
    // own header.
    QHash<int, QString> captions;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && captions.contains(section))
            return captions.value(section);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

LookupCombo::LookupCombo(QSqlQueryModel &model, const QString &shownField,
                         const QVector<ListColumn> &listColumns, QWidget *parent)
    : QComboBox(parent)
    , m_model(model)
    , m_shownField(shownField)
    , m_listColumns(listColumns)
{
    // Row selection and no editing, so a click in the list picks a whole row as the entry.
    m_view = new QTableView(this);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->setShowGrid(false);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_captions = new ListCaptions(this);
    m_captions->setSourceModel(&m_model);
    setModel(m_captions);
    setView(m_view);
    refresh();

    // Only the user's choice changes the value: a reloaded query must not pick
    // its first row on its own (QComboBox selects row 0 of a filled model).
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int row) {
        // The id column is found by name each time, since a reload may change the query's columns;
        // with no id column or no row, the value is cleared.
        const int idColumn = m_model.record().indexOf(QStringLiteral("id"));
        if (row < 0 || idColumn < 0)
            m_value.reset();
        else
            m_value = m_model.index(row, idColumn).data().toInt();
        emit valueChanged();
    });
    connect(&m_model, &QAbstractItemModel::modelReset, this, &LookupCombo::refresh);
}

void LookupCombo::refresh()
{
    const QSqlRecord record = m_model.record();
    const int shown = record.indexOf(m_shownField);
    if (shown >= 0)
        setModelColumn(shown);
    // Every column is hidden first, then only the listed fields the query has are shown again; a
    // listed field missing from the record is skipped.
    for (int c = 0; c < record.count(); ++c)
        m_view->setColumnHidden(c, true);
    for (const ListColumn &column : m_listColumns) {
        const int c = record.indexOf(column.field);
        if (c < 0)
            continue;
        m_view->setColumnHidden(c, false);
        m_view->setColumnWidth(c, column.width);
        m_captions->captions.insert(c, column.caption);
        if (column.dateTime)
            m_view->setItemDelegateForColumn(c, new DateTimeDelegate(m_view));
    }
    // The old value is looked up in the reloaded rows: a value of 7 with no row of id 7 becomes no
    // value, and valueChanged fires either way.
    setValue(m_value);
}

void LookupCombo::setListCaptions(const QStringList &captions)
{
    // Captions pair with columns by position; extra captions or extra columns are left as they
    // are.
    for (int i = 0; i < m_listColumns.size() && i < captions.size(); ++i)
        m_listColumns[i].caption = captions[i];
    const QSqlRecord record = m_model.record();
    for (const ListColumn &column : m_listColumns) {
        const int c = record.indexOf(column.field);
        if (c >= 0)
            m_captions->captions.insert(c, column.caption);
    }
    // Makes the open list repaint its header; skipped for an empty record, where count - 1 would
    // be -1.
    if (record.count() > 0)
        emit m_captions->headerDataChanged(Qt::Horizontal, 0, record.count() - 1);
}

int LookupCombo::rowOfId(int id) const
{
    const int idColumn = m_model.record().indexOf(QStringLiteral("id"));
    if (idColumn < 0)
        return -1;
    // Fetches the whole query before the scan, so ids beyond the first batch are found too;
    // fetching changes the model, hence the const_cast in a const method.
    while (m_model.canFetchMore())
        const_cast<QSqlQueryModel &>(m_model).fetchMore();
    for (int r = 0; r < m_model.rowCount(); ++r)
        if (m_model.index(r, idColumn).data().toInt() == id)
            return r;
    return -1;
}

void LookupCombo::setValue(std::optional<int> id)
{
    // Row -1 empties the box, matching the cleared value.
    const int row = id ? rowOfId(*id) : -1;
    m_value = row < 0 ? std::nullopt : id;
    setCurrentIndex(row);
    emit valueChanged();
}

void LookupCombo::showPopup()
{
    // The list sizes itself to its columns; the user may still widen them.
    int width = 4;
    // Starts at 4 and adds each listed width: 260 + 60 gives 324, but never narrower than the
    // closed box.
    for (const ListColumn &column : m_listColumns)
        width += column.width;
    m_view->setMinimumWidth(qMax(width, this->width()));
    QComboBox::showPopup();
}

void LookupCombo::keyPressEvent(QKeyEvent *event)
{
    // Delete clears the value rather than reaching the combo box's own key handling.
    if (event->key() == Qt::Key_Delete) {
        clearValue();
        return;
    }
    QComboBox::keyPressEvent(event);
}
