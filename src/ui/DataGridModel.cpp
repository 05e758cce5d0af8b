/*
 * Presents a QSqlQueryModel as a fixed set of grid columns taken from DataPresentation, each
 * matched to a query column by field name. The source's reset and row-insertion signals are passed
 * on so the view follows it as rows are fetched. remapColumns runs after every reset because a new
 * query may order or drop fields differently. Display texts come from cellValue, then dates and
 * numbers are formatted regionally, and the cloud status also gets a coloured round icon.
 */
#include "ui/DataGridModel.h"

#include <QSqlQuery>

#include "database/DateText.h"
#include "ui/DisplayFormats.h"
#include "ui/InterfaceLanguage.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QSqlRecord>

namespace {

// The presentation's captions and cloud words stay the program's own in every
// export; the grid shows them through the translation catalogue, which learns
// them from this list.
[[maybe_unused]] const char *const TranslatedTexts[] = {
    QT_TRANSLATE_NOOP("DataGridModel", "ID"),
    QT_TRANSLATE_NOOP("DataGridModel", "Date"),
    QT_TRANSLATE_NOOP("DataGridModel", "Tag"),
    QT_TRANSLATE_NOOP("DataGridModel", "Tag ID"),
    QT_TRANSLATE_NOOP("DataGridModel", "Value"),
    QT_TRANSLATE_NOOP("DataGridModel", "Cloud"),
    QT_TRANSLATE_NOOP("DataGridModel", "Alert"),
    QT_TRANSLATE_NOOP("DataGridModel", "Cloud Try Count"),
    QT_TRANSLATE_NOOP("DataGridModel", "Memory Address"),
    QT_TRANSLATE_NOOP("DataGridModel", "Device"),
    QT_TRANSLATE_NOOP("DataGridModel", "Gönderilmedi"),
    QT_TRANSLATE_NOOP("DataGridModel", "Gönderildi"),
    QT_TRANSLATE_NOOP("DataGridModel", "Hata! Gönderilemedi"),
};

// Looks the text up under the "DataGridModel" context. A text with no translation comes back
// unchanged.
QString shown(const QString &text)
{
    return QCoreApplication::translate("DataGridModel", text.toUtf8().constData());
}

QIcon roundIcon(const QColor &colour)
{
    // A 14×14 transparent pixmap holding a 12-pixel circle inset by one pixel, outlined in a
    // darker shade of the fill.
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker(140));
    painter.drawEllipse(1, 1, 12, 12);
    return QIcon(pixmap);
}

} // namespace

DataGridModel::DataGridModel(QSqlQueryModel &data, QObject *parent)
    : QAbstractTableModel(parent)
    , m_data(data)
{
    // The array index is the stored cloud status, which data() uses directly to pick an icon.
    m_cloudIcons[0] = roundIcon(QColor(0xf0, 0xb0, 0x30));
    m_cloudIcons[1] = roundIcon(QColor(0x3c, 0xb0, 0x4a));
    m_cloudIcons[2] = roundIcon(QColor(0xd9, 0x3b, 0x3b));
    remapColumns();
    // Each begin is paired with its end on the next signal. The reset remaps columns in between,
    // so the view never reads through a stale mapping.
    connect(&m_data, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&m_data, &QAbstractItemModel::modelReset, this, [this] {
        remapColumns();
        endResetModel();
    });
    // Grid rows match source rows one to one, so insertions pass through with the same range under
    // the root.
    connect(&m_data, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) { beginInsertRows({}, first, last); });
    connect(&m_data, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
}

void DataGridModel::remapColumns()
{
    const QSqlRecord record = m_data.record();
    // indexOf gives -1 for a field the query lacks, and that marks the grid column as absent.
    m_sourceColumn.resize(ColumnCount);
    for (int c = 0; c < ColumnCount; ++c)
        m_sourceColumn[c] = record.indexOf(field(c));
    m_tagCaptionColumn = record.indexOf(tagCaptionField());
}

QVariant DataGridModel::cellValue(int row, int column) const
{
    // An absent column gives an invalid value, unlike a present NULL, which stays valid but null.
    const QVariant raw = storedValue(row, column);
    if (!raw.isValid())
        return QVariant();
    // The Tag column shows the caption from a separate query column instead of the stored id.
    if (column != Tag)
        return DataPresentation::cellValue(column, raw);
    // A tag id without a tag row of the row's device shows an empty cell.
    return m_tagCaptionColumn < 0 ? QString() : m_data.index(row, m_tagCaptionColumn).data().toString();
}

QVariant DataGridModel::storedValue(int row, int column) const
{
    // An out-of-range column is treated like an absent one.
    const int source = column >= 0 && column < ColumnCount ? m_sourceColumn[column] : -1;
    return source < 0 ? QVariant() : m_data.index(row, source).data();
}

int DataGridModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the root has rows.
    return parent.isValid() ? 0 : m_data.rowCount();
}

int DataGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DataGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int column = index.column();
    if (role == Qt::DecorationRole && column == Cloud) {
        const int source = m_sourceColumn[Cloud];
        // Without a cloud column the status counts as 0. Status 1, for example, shows
        // m_cloudIcons[1], and any value outside 0 to 2 shows no icon.
        const int status = source < 0 ? 0 : m_data.index(index.row(), source).data().toInt();
        return status >= 0 && status <= 2 ? QVariant(m_cloudIcons[status]) : QVariant();
    }
    if (role == Qt::TextAlignmentRole)
        return kind(column) == NumberCell ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                          : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    const QVariant value = cellValue(index.row(), column);
    // A null or invalid cell shows as empty text.
    if (value.isNull())
        return QString();
    switch (kind(column)) {
    case DateTimeCell:
        return DateText::format(value.toDateTime(), InterfaceLocale());
    case NumberCell:
        // Value keeps up to 15 significant digits. Other number columns are cut to whole numbers,
        // so 42.0 shows as "42".
        return column == Value ? NumberText(value.toDouble()) : QString::number(qint64(value.toDouble()));
    default:
        // Cloud words pass through the translation catalogue, and other texts are shown as stored.
        return column == Cloud ? QVariant(shown(value.toString())) : value;
    }
}

void DataGridModel::retranslate()
{
    // The header and every displayed cell are refreshed, because captions, cloud words and month
    // names all change with the language.
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    // The cloud texts and the month names follow the language.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::DisplayRole});
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return shown(caption(section));
    // A first click on a header sorts upwards, whatever the column sorted before.
    if (orientation == Qt::Horizontal && role == Qt::InitialSortOrderRole)
        return int(Qt::AscendingOrder);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool DataGridModel::canFetchMore(const QModelIndex &parent) const
{
    // A query model that was never given a query says it can fetch more and
    // then fetches nothing: a loop that fetches "all" rows (the export of a
    // grid before its first Filter) would never end.
    return !parent.isValid() && m_data.query().isActive() && m_data.canFetchMore();
}

void DataGridModel::fetchMore(const QModelIndex &parent)
{
    // Only the root fetches, in line with canFetchMore.
    if (!parent.isValid())
        m_data.fetchMore();
}
