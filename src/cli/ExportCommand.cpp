#include "cli/CommandSession.h"
#include "cli/Commands.h"
#include "cli/FilterOptions.h"
#include "database/DataModule.h"
#include "database/DataPresentation.h"
#include "database/DataView.h"
#include "database/WideView.h"
#include "export/CsvWriter.h"
#include "export/ExportPath.h"
#include "export/WideCsvWriter.h"
#include "export/XlsWriter.h"

#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const char *const ExportUsage =
    "Usage: vr30-cli [--config-dir DIR] export FILE [--device ID] [--tag ID]\n"
    "                [--from DATE] [--to DATE] [--hide-sent] [--limit N]\n"
    "       vr30-cli [--config-dir DIR] export FILE.csv --wide [filters]\n"
    "\n"
    "Writes the records of the data view, as the filters select them (newest\n"
    "first), to an Excel 97-2003 workbook. FILE's extension is replaced by .xls\n"
    "(appended when it has none). Columns: ID, Date, Tag, Value, Cloud; with the\n"
    "records of several devices (no --device or --tag, more than one device\n"
    "stored) a Device column, the device's caption, comes before Tag. A view\n"
    "longer than 65,535 rows continues on further sheets.\n"
    "\n"
    "A FILE ending in .csv gets the same columns as CSV instead: UTF-8, a header\n"
    "row, ISO 8601 date-times (yyyy-MM-ddTHH:mm:ss), \".\" as decimal separator\n"
    "whatever the locale, quoted as RFC 4180 says, every row in one file.\n"
    "\n"
    "--wide writes the records as trend tools import them: CSV as above, one row\n"
    "per time stamp, oldest first, the Date column and then one column per tag of\n"
    "the device, named by its caption, in tag-number order; a tag without a value\n"
    "at a time stamp leaves its field empty. Records of a tag the device has no\n"
    "tag row for (a tag beyond the model) follow in a column per tag number,\n"
    "headed \"Tag 31\" and so on. With several devices each device's columns\n"
    "follow in turn, headed by the device's and the tag's captions (\"Kazan: T1\").\n"
    "The filters and the limit select the records as above. FILE's extension is\n"
    "replaced by .csv.\n"
    "\n";

// The data view's columns that a grid shows when it opens, with the widths
// (in characters) of the workbook.
struct ExportColumn
{
    DataPresentation::Column column;
    int width;
};

// With the records of several devices, each row's device before its tag.
QVector<ExportColumn> exportColumns(bool severalDevices)
{
    QVector<ExportColumn> columns{{DataPresentation::Id, 10}, {DataPresentation::Date, 20}};
    if (severalDevices)
        columns.append({DataPresentation::Device, 20});
    columns += {{DataPresentation::Tag, 32}, {DataPresentation::Value, 10}, {DataPresentation::Cloud, 18}};
    return columns;
}

// How the workbook stores a column's cells: native numbers and date-times,
// the shown texts of Tag and Cloud. The data module knows the kinds of its
// columns, not the writer.
XlsCellType workbookType(DataPresentation::Column column)
{
    const DataPresentation::Kind kind = DataPresentation::kind(column);
    return kind == DataPresentation::NumberCell     ? XlsCellType::Number
           : kind == DataPresentation::DateTimeCell ? XlsCellType::DateTime
                                                    : XlsCellType::Text;
}

// One record of the view, kept small: a view of a million rows stays in tens
// of megabytes. NaN and -1 stand for an empty cell.
struct ViewRow
{
    double id;
    double time; // days since 1899-12-30
    QString device; // the captions: one shared copy each (SharedText)
    QString tag;
    double value;
    QString cloud; // one of a few shared texts
};

// One copy of each of the few captions a view holds, however many rows show it.
class SharedText
{
public:
    QString operator()(const QString &text)
    {
        auto at = m_texts.constFind(text);
        if (at == m_texts.constEnd())
            at = m_texts.insert(text);
        return *at;
    }

private:
    QSet<QString> m_texts;
};

class ViewRows : public XlsRowSource
{
public:
    ViewRows(const std::vector<ViewRow> &rows, const QVector<ExportColumn> &columns)
        : m_rows(rows)
        , m_columns(columns)
    {}
    int rowCount() const override { return int(m_rows.size()); }
    QVariant value(int row, int column) const override
    {
        const ViewRow &r = m_rows[size_t(row)];
        switch (m_columns[column].column) {
        case DataPresentation::Id:
            return std::isnan(r.id) ? QVariant() : QVariant(r.id);
        case DataPresentation::Date:
            return std::isnan(r.time) ? QVariant() : QVariant(r.time);
        case DataPresentation::Device:
            return r.device;
        case DataPresentation::Tag:
            return r.tag;
        case DataPresentation::Value:
            return std::isnan(r.value) ? QVariant() : QVariant(r.value);
        default:
            return r.cloud;
        }
    }

private:
    const std::vector<ViewRow> &m_rows;
    const QVector<ExportColumn> &m_columns;
};

double numberOrNaN(const QVariant &stored, DataPresentation::Column column)
{
    const QVariant cell = DataPresentation::cellValue(column, stored);
    return cell.isNull() ? std::nan("") : cell.toDouble();
}

double serialTimeOrNaN(const QVariant &stored)
{
    const QDateTime time = DataPresentation::storedTime(stored);
    return time.isValid() ? XlsWriter::serialDateTime(time) : std::nan("");
}

// Where the view's statement puts the fields that the export writes.
struct ViewFields
{
    int id, time, device, tag, data, status;
};

// A caption of the view's row; a tag id without a tag row of the row's
// device, like no tag id at all, gives an empty cell.
QString captionOf(const QSqlQuery &view, int field)
{
    return view.value(field).toString();
}

// Runs the data view's statement and hands each row to `take` until it says
// stop. False, with the error on standard error, when the statement fails.
template <typename Take>
bool forEachViewRow(CommandSession &session, const DataViewFilter &filter, Take take)
{
    const QString sql = BuildDataViewSql(filter, session.dataModule);
    QSqlQuery view(session.dataModule.database());
    view.setForwardOnly(true);
    if (!view.exec(sql)) {
        QTextStream(stderr) << "vr30-cli export: " << sql << '\n' << view.lastError().text() << '\n';
        return false;
    }
    const QSqlRecord record = view.record();
    const auto source = [&record](DataPresentation::Column column) {
        return record.indexOf(DataPresentation::field(column));
    };
    const ViewFields fields{source(DataPresentation::Id),
                            source(DataPresentation::Date),
                            source(DataPresentation::Device),
                            record.indexOf(DataPresentation::tagCaptionField()),
                            source(DataPresentation::Value),
                            source(DataPresentation::Cloud)};
    while (view.next()) {
        if (!take(view, fields))
            return true;
    }
    return true;
}

// A view cut by its limit says so: the default limit of the window's count
// box would otherwise drop the older records of a large table unnoticed.
void warnWhenCut(CommandSession &session, DataViewFilter filter, qint64 written, const char *what = "rows")
{
    if (filter.limit <= 0 || written < filter.limit)
        return;
    filter.limit = 0;
    QSqlQuery count(session.dataModule.database());
    count.setForwardOnly(true);
    if (!count.exec(BuildDataViewCountSql(filter, session.dataModule)) || !count.next())
        return;
    const qint64 total = count.value(0).toLongLong();
    if (total > written)
        QTextStream(stderr) << written << " of " << total << ' ' << what
                            << " written; --limit 0 writes all\n";
}

// The CSV form of the export: rows go to the file as they are read, so the
// memory it takes does not grow with the view.
int writeCsv(CommandSession &session, const DataViewFilter &filter, const QVector<ExportColumn> &columns,
             const QString &file)
{
    const QString path = CsvPathFor(file);
    CsvWriter writer(path);
    QStringList header;
    for (const ExportColumn &c : columns)
        header << DataPresentation::caption(c.column);
    if (!writer.open(header)) {
        QTextStream(stderr) << "vr30-cli export: " << writer.errorString() << '\n';
        return 1;
    }
    qint64 written = 0;
    bool ok = true;
    QVariantList cells;
    const bool read = forEachViewRow(session, filter, [&](const QSqlQuery &view, const ViewFields &f) {
        cells.clear();
        for (const ExportColumn &c : columns) {
            switch (c.column) {
            case DataPresentation::Id:
                cells << DataPresentation::cellValue(c.column, view.value(f.id));
                break;
            case DataPresentation::Date:
                cells << DataPresentation::cellValue(c.column, view.value(f.time));
                break;
            case DataPresentation::Device:
                cells << captionOf(view, f.device);
                break;
            case DataPresentation::Tag:
                cells << captionOf(view, f.tag);
                break;
            case DataPresentation::Value:
                cells << DataPresentation::cellValue(c.column, view.value(f.data));
                break;
            default:
                cells << DataPresentation::cloudText(view.value(f.status));
            }
        }
        ok = writer.writeRow(cells);
        ++written;
        return ok;
    });
    if (!read) {
        writer.cancel();
        return 1;
    }
    if (!ok || !writer.commit()) {
        QTextStream(stderr) << "vr30-cli export: " << writer.errorString() << '\n';
        return 1;
    }
    QTextStream(stdout) << "Wrote " << written << " records to " << QFileInfo(path).absoluteFilePath() << ".\n";
    warnWhenCut(session, filter, written);
    return 0;
}

// One row per time stamp and one column per tag of the filter's device (and
// per tag number of its records without a tag row), streamed: the view is
// read oldest first and each row written when the next time stamp comes.
int writeWideCsv(CommandSession &session, const DataViewFilter &filter, const QString &file)
{
    QTextStream err(stderr);
    WideView view(session.dataModule, filter);
    if (!view.openRecords()) {
        err << "vr30-cli export: " << view.errorString() << '\n';
        return 1;
    }
    const QString path = CsvPathFor(file);
    WideCsvWriter writer(path);
    if (!writer.open(DataPresentation::caption(DataPresentation::Date), view.captions())) {
        err << "vr30-cli export: " << writer.errorString() << '\n';
        return 1;
    }
    bool ok = true;
    while (ok && view.nextRecord())
        ok = writer.add(view.recordTime(), view.column(), view.recordValue());
    if (!ok || !writer.commit()) {
        err << "vr30-cli export: " << writer.errorString() << '\n';
        writer.cancel();
        return 1;
    }
    QTextStream(stdout) << "Wrote " << writer.rowsWritten() << " rows of " << view.captions().size()
                        << (view.captions().size() == 1 ? " tag" : " tags") << " to "
                        << QFileInfo(path).absoluteFilePath() << ".\n";
    if (view.recordsWithoutColumn() > 0)
        err << "left out: " << view.recordsWithoutColumn()
            << " records with neither a tag row nor a tag number\n";
    err.flush();
    // The limit counts records, not the file's rows.
    warnWhenCut(session, filter, view.recordsRead(), "records");
    return 0;
}

} // namespace

int runExport(const QStringList &args)
{
    QTextStream err(stderr);
    if (args.contains(QLatin1String("-h")) || args.contains(QLatin1String("--help"))) {
        QTextStream(stdout) << ExportUsage << FilterOptionsHelp;
        return 0;
    }
    DataViewFilter filter;
    QStringList rest;
    QString usageError = ParseFilterOptions(args, &filter, &rest);
    const bool wide = rest.removeAll(QStringLiteral("--wide")) > 0;
    for (const QString &arg : std::as_const(rest)) {
        if (usageError.isEmpty() && arg.startsWith(QLatin1String("--")))
            usageError = QStringLiteral("unknown option: %1").arg(arg);
    }
    if (usageError.isEmpty() && rest.isEmpty())
        usageError = QStringLiteral("the file to write is missing");
    if (usageError.isEmpty() && rest.size() > 1)
        usageError = QStringLiteral("one file only: %1").arg(rest[1]);
    if (!usageError.isEmpty()) {
        err << "vr30-cli export: " << usageError << "\n\n" << ExportUsage << FilterOptionsHelp;
        return 2;
    }
    const QString file = rest.first();

    // The log stays off the terminal: standard output carries only the line
    // that names the written file.
    CommandSession session;
    if (!session.startSession(CommandSession::LogView::Hidden))
        return 1;

    if (wide)
        return writeWideCsv(session, filter, file);

    const QVector<ExportColumn> shown = exportColumns(ViewSpansDevices(filter, session.dataModule));
    if (IsCsvPath(file))
        return writeCsv(session, filter, shown, file);

    std::vector<ViewRow> rows;
    SharedText shared;
    const bool read = forEachViewRow(session, filter, [&](const QSqlQuery &view, const ViewFields &f) {
        rows.push_back({numberOrNaN(view.value(f.id), DataPresentation::Id), serialTimeOrNaN(view.value(f.time)),
                        shared(captionOf(view, f.device)), shared(captionOf(view, f.tag)),
                        numberOrNaN(view.value(f.data), DataPresentation::Value),
                        DataPresentation::cloudText(view.value(f.status))});
        return true;
    });
    if (!read)
        return 1;

    QList<XlsColumn> columns;
    for (const ExportColumn &c : shown)
        columns.append({DataPresentation::caption(c.column), workbookType(c.column), c.width, {}});
    const QString path = XlsPathFor(file);
    XlsWriter writer;
    if (!writer.write(path, columns, ViewRows(rows, shown))) {
        err << "vr30-cli export: " << writer.errorString() << '\n';
        return 1;
    }
    const int sheets =
        qMax(1, int((rows.size() + XlsWriter::MaxDataRowsPerSheet - 1) / XlsWriter::MaxDataRowsPerSheet));
    QTextStream(stdout) << "Wrote " << rows.size() << " records to " << QFileInfo(path).absoluteFilePath()
                        << " (" << sheets << (sheets == 1 ? " sheet" : " sheets") << ").\n";
    warnWhenCut(session, filter, qint64(rows.size()));
    return 0;
}
