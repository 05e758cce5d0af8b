/*
 * Maps each data-view column to its caption, field, cell kind and starting visibility through one
 * table indexed by the Column enum. Every lookup checks the index first, so an unknown column gets
 * an empty text, NumberCell and visible. cellValue turns a stored field value into what a cell
 * shows: status words for Cloud, a UTC-stamped date-time for Date, a double for number cells, or
 * the value unchanged.
 */
#include "database/DataPresentation.h"

#include "database/DateText.h"

namespace {

using Kind = DataPresentation::Kind;

// One row of the column table: the header caption, the field read from the view's statement, how
// the cell is typed and whether the grid starts with it hidden.
struct ColumnInfo
{
    const char *caption;
    const char *field;
    Kind kind;
    bool hiddenAtStart;
};

// Indexed by column number, so the entries must stay in the order of the Column enum:
// Columns[Value] is the row with field "data".
const ColumnInfo Columns[DataPresentation::ColumnCount] = {
    {"ID", "id", DataPresentation::NumberCell, false},
    {"Date", "data_time", DataPresentation::DateTimeCell, false},
    {"Tag", "tag_id", DataPresentation::TextCell, false},
    {"Tag ID", "pid", DataPresentation::NumberCell, true},
    {"Value", "data", DataPresentation::NumberCell, false},
    {"Cloud", "status_cloud", DataPresentation::TextCell, false},
    {"Alert", "status_alarm", DataPresentation::NumberCell, true},
    {"Cloud Try Count", "cloud_trycount", DataPresentation::NumberCell, true},
    {"Memory Address", "memory_address", DataPresentation::NumberCell, true},
    // Shown when the view holds the records of several devices.
    {"Device", "device_caption", DataPresentation::TextCell, true},
};

// Guards every lookup: -1 or ColumnCount falls outside and gets the neutral answer instead of
// reading past the table.
bool known(int column)
{
    return column >= 0 && column < DataPresentation::ColumnCount;
}

} // namespace

QString DataPresentation::caption(int column)
{
    return known(column) ? QString::fromLatin1(Columns[column].caption) : QString();
}

QString DataPresentation::field(int column)
{
    return known(column) ? QString::fromLatin1(Columns[column].field) : QString();
}

QString DataPresentation::tagCaptionField()
{
    return QStringLiteral("tag_caption");
}

DataPresentation::Kind DataPresentation::kind(int column)
{
    return known(column) ? Columns[column].kind : NumberCell;
}

bool DataPresentation::hiddenAtStart(int column)
{
    return known(column) && Columns[column].hiddenAtStart;
}

QString DataPresentation::cloudText(const QVariant &status)
{
    // NULL is read as 0, so it shows the words for not sent.
    switch (status.isNull() ? 0 : status.toInt()) {
    case 0:
        return QStringLiteral("Gönderilmedi");
    case 1:
        return QStringLiteral("Gönderildi");
    case 2:
        return QStringLiteral("Hata! Gönderilemedi");
    default:
        return QString();
    }
}

QDateTime DataPresentation::storedTime(const QVariant &stored)
{
    // The embedded engine's text is read directly: going through a local
    // QDateTime asks the time-zone database for every row and costs more than
    // writing a whole workbook.
    QDate date;
    QTime time;
    // The fast path only takes a QString in the exact 19-character storage form; any other value
    // goes through fromDatabase and is then restamped as UTC with the same date and time.
    if (stored.metaType().id() == QMetaType::QString &&
        DateText::parseStorageText(stored.toString(), &date, &time))
        return QDateTime(date, time, Qt::UTC);
    const QDateTime read = DateText::fromDatabase(stored);
    return read.isValid() ? QDateTime(read.date(), read.time(), Qt::UTC) : QDateTime();
}

QVariant DataPresentation::cellValue(int column, const QVariant &stored)
{
    // Tested before the kind: Cloud's kind is TextCell, but it shows status words rather than the
    // stored number.
    if (column == Cloud)
        return cloudText(stored);
    if (kind(column) == DateTimeCell) {
        const QDateTime time = storedTime(stored);
        return time.isValid() ? QVariant(time) : QVariant();
    }
    if (kind(column) == NumberCell) {
        bool ok = false;
        const double number = stored.toDouble(&ok);
        return stored.isNull() || !ok ? QVariant() : QVariant(number);
    }
    return stored;
}
