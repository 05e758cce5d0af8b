#include "cli/CliHost.h"
#include "cli/Commands.h"
#include "cli/FilterOptions.h"
#include "database/DataView.h"
#include "database/DateText.h"
#include "database/Module.h"
#include "database/Startup.h"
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

// The shown texts of the cloud status; other values show nothing.
QString cloudText(int status)
{
    switch (status) {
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

// One record of the view, kept small: a view of a million rows stays in tens
// of megabytes. NaN and -1 stand for NULL.
struct ViewRow
{
    double id;
    double time; // days since 1899-12-30
    int tagId;
    double value;
    int status;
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
        switch (column) {
        case 0:
            return std::isnan(r.id) ? QVariant() : QVariant(r.id);
        case 1:
            return std::isnan(r.time) ? QVariant() : QVariant(r.time);
        case 2:
            return m_tagCaptions.value(r.tagId);
        case 3:
            return std::isnan(r.value) ? QVariant() : QVariant(r.value);
        default:
            return cloudText(r.status);
        }
    }

private:
    const std::vector<ViewRow> &m_rows;
    const QHash<int, QString> &m_tagCaptions;
};

// A time stamp as the workbook stores it. The embedded engine's stored text
// is read directly: going through a local QDateTime asks the time zone
// database for every row and costs more than writing the whole workbook.
double serialTime(const QVariant &v)
{
    QDate date;
    QTime time;
    if (v.metaType().id() == QMetaType::QString && DateText::parseStorageText(v.toString(), &date, &time))
        return XlsWriter::serialDateTime(QDateTime(date, time, Qt::UTC));
    const QDateTime read = DateText::fromDatabase(v);
    return read.isValid() ? XlsWriter::serialDateTime(read) : std::nan("");
}

double numberOrNaN(const QVariant &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return v.isNull() || !ok ? std::nan("") : d;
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

    CliHost host;
    Tfm fm(host);
    StartDatabase(fm);
    if (fm.terminationRequested())
        return 1;

    // The window's Tag column shows the caption of the shown device's tag
    // rows; without a shown device the caption is looked up by the tag row's id.
    QHash<int, QString> tagCaptions;
    {
        QSqlQuery tags(fm.database());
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
        const QString sql = BuildDataViewSql(filter, fm);
        QSqlQuery view(fm.database());
        view.setForwardOnly(true);
        if (!view.exec(sql)) {
            err << "vr30-cli export: " << sql << '\n' << view.lastError().text() << '\n';
            return 1;
        }
        const QSqlRecord fields = view.record();
        const int id = fields.indexOf(QStringLiteral("id"));
        const int time = fields.indexOf(QStringLiteral("data_time"));
        const int tag = fields.indexOf(QStringLiteral("tag_id"));
        const int data = fields.indexOf(QStringLiteral("data"));
        const int status = fields.indexOf(QStringLiteral("status_cloud"));
        while (view.next()) {
            const QVariant tagId = view.value(tag);
            const QVariant statusValue = view.value(status);
            rows.push_back({numberOrNaN(view.value(id)), serialTime(view.value(time)),
                            tagId.isNull() ? -1 : tagId.toInt(), numberOrNaN(view.value(data)),
                            statusValue.isNull() ? -1 : statusValue.toInt()});
        }
    }

    const QList<XlsColumn> columns = {
        {QStringLiteral("ID"), XlsCellType::Number, 10, {}},
        {QStringLiteral("Date"), XlsCellType::DateTime, 20, {}},
        {QStringLiteral("Tag"), XlsCellType::Text, 32, {}},
        {QStringLiteral("Value"), XlsCellType::Number, 10, {}},
        {QStringLiteral("Cloud"), XlsCellType::Text, 18, {}},
    };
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
