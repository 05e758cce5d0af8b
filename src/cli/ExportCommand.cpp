#include "cli/CommandSession.h"
#include "cli/Commands.h"
#include "cli/FilterOptions.h"
#include "database/DataPresentation.h"
#include "database/DataView.h"
#include "database/Module.h"
#include "export/XlsPath.h"
#include "export/XlsWriter.h"

#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const char *const ExportUsage = "Usage: vr30-cli [--config-dir DIR] export FILE [--device ID] [--tag ID]\n"
                                "                [--from DATE] [--to DATE] [--hide-sent] [--limit N]\n"
                                "\n"
                                "Writes the records of the data view, as the filters select them (newest\n"
                                "first), to an Excel 97-2003 workbook. FILE's extension is replaced by .xls\n"
                                "(appended when it has none). Columns: ID, Date, Tag, Value, Cloud. A view\n"
                                "longer than 65,535 rows continues on further sheets.\n"
                                "\n";

// The data view's columns that a grid shows when it opens, with the widths
// (in characters) of the workbook.
struct ExportColumn
{
    DataPresentation::Column column;
    int width;
};
const ExportColumn ExportColumns[] = {{DataPresentation::Id, 10},
                                      {DataPresentation::Date, 20},
                                      {DataPresentation::Tag, 32},
                                      {DataPresentation::Value, 10},
                                      {DataPresentation::Cloud, 18}};

// One record of the view, kept small: a view of a million rows stays in tens
// of megabytes. NaN and -1 stand for an empty cell.
struct ViewRow
{
    double id;
    double time; // days since 1899-12-30
    int tagId;
    double value;
    QString cloud; // one of a few shared texts
};

class ViewRows : public XlsRowSource
{
public:
    ViewRows(const std::vector<ViewRow> &rows, const QHash<int, QString> &tagCaptions)
        : m_rows(rows)
        , m_tagCaptions(tagCaptions)
    {}
    int rowCount() const override { return int(m_rows.size()); }
    QVariant value(int row, int column) const override
    {
        const ViewRow &r = m_rows[size_t(row)];
        switch (ExportColumns[column].column) {
        case DataPresentation::Id:
            return std::isnan(r.id) ? QVariant() : QVariant(r.id);
        case DataPresentation::Date:
            return std::isnan(r.time) ? QVariant() : QVariant(r.time);
        case DataPresentation::Tag:
            return m_tagCaptions.value(r.tagId);
        case DataPresentation::Value:
            return std::isnan(r.value) ? QVariant() : QVariant(r.value);
        default:
            return r.cloud;
        }
    }

private:
    const std::vector<ViewRow> &m_rows;
    const QHash<int, QString> &m_tagCaptions;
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
    if (!session.start(CommandSession::LogView::Hidden))
        return 1;

    // The window's Tag column shows the caption of the shown device's tag
    // rows; without a shown device the caption is looked up by the tag row's id.
    QHash<int, QString> tagCaptions;
    {
        QSqlQuery tags(session.fm.database());
        tags.setForwardOnly(true);
        if (!tags.exec(QStringLiteral("SELECT id, caption FROM tags"))) {
            err << "vr30-cli export: " << tags.lastError().text() << '\n';
            return 1;
        }
        while (tags.next())
            tagCaptions.insert(tags.value(0).toInt(), tags.value(1).toString());
    }

    std::vector<ViewRow> rows;
    {
        const QString sql = BuildDataViewSql(filter, session.fm);
        QSqlQuery view(session.fm.database());
        view.setForwardOnly(true);
        if (!view.exec(sql)) {
            err << "vr30-cli export: " << sql << '\n' << view.lastError().text() << '\n';
            return 1;
        }
        const QSqlRecord fields = view.record();
        const auto source = [&fields](DataPresentation::Column column) {
            return fields.indexOf(DataPresentation::field(column));
        };
        const int id = source(DataPresentation::Id);
        const int time = source(DataPresentation::Date);
        const int tag = source(DataPresentation::Tag);
        const int data = source(DataPresentation::Value);
        const int status = source(DataPresentation::Cloud);
        while (view.next()) {
            const QVariant tagId = view.value(tag);
            rows.push_back({numberOrNaN(view.value(id), DataPresentation::Id),
                            serialTimeOrNaN(view.value(time)), tagId.isNull() ? -1 : tagId.toInt(),
                            numberOrNaN(view.value(data), DataPresentation::Value),
                            DataPresentation::cloudText(view.value(status))});
        }
    }

    QList<XlsColumn> columns;
    for (const ExportColumn &c : ExportColumns)
        columns.append(
            {DataPresentation::caption(c.column), DataPresentation::workbookType(c.column), c.width, {}});
    const QString path = XlsPathFor(file);
    XlsWriter writer;
    if (!writer.write(path, columns, ViewRows(rows, tagCaptions))) {
        err << "vr30-cli export: " << writer.errorString() << '\n';
        return 1;
    }
    const int sheets =
        qMax(1, int((rows.size() + XlsWriter::MaxDataRowsPerSheet - 1) / XlsWriter::MaxDataRowsPerSheet));
    QTextStream(stdout) << "Wrote " << rows.size() << " records to " << QFileInfo(path).absoluteFilePath()
                        << " (" << sheets << (sheets == 1 ? " sheet" : " sheets") << ").\n";
    return 0;
}
