// Time and size of an .xls export of the data view's five columns (ID, Date,
// Tag, Value, Cloud), and how much memory the writer itself takes.
//
// usage: bench_xls_export [ROWS...]   (default: 65535 200000)

#include "export/XlsWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

const QStringList Tags = {QStringLiteral("Sıcaklık"), QStringLiteral("Basınç"), QStringLiteral("Nem"),
                          QStringLiteral("Debi"), QStringLiteral("Seviye İstasyon 2")};
const QStringList Cloud = {QStringLiteral("Gönderilmedi"), QStringLiteral("Gönderildi"),
                           QStringLiteral("Hata! Gönderilemedi")};

// Both passes use this same column list, so their files and timings describe the same sheet
// layout.
QList<XlsColumn> columns()
{
    return {{QStringLiteral("ID"), XlsCellType::Number, 10, {}},
            {QStringLiteral("Date"), XlsCellType::DateTime, 20, {}},
            {QStringLiteral("Tag"), XlsCellType::Text, 30, {}},
            {QStringLiteral("Value"), XlsCellType::Number, 0, {}},
            {QStringLiteral("Cloud"), XlsCellType::Text, 18, {}}};
}

// Each value depends only on row and column, so the on-demand and in-memory passes write identical
// cells. For row 1500: ID 1501, time 25 hours after start (2026-01-02 01:00 UTC), value 20 + 500 ×
// 0.125 = 82.5. Any column past 3 gives the Cloud text.
QVariant generated(int row, int column)
{
    // UTC: local-time arithmetic would cost more than the export itself.
    static const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    switch (column) {
    case 0:
        return row + 1;
    case 1:
        return start.addSecs(60LL * row);
    case 2:
        return Tags[row % Tags.size()];
    case 3:
        return 20.0 + (row % 1000) * 0.125;
    default:
        return Cloud[row % Cloud.size()];
    }
}

// Values made on demand: what the writer holds is all the memory there is.
class GeneratedRows : public XlsRowSource
{
public:
    // Holds only the row count; every cell is made when the writer asks for it.
    explicit GeneratedRows(int rows)
        : m_rows(rows)
    {}
    int rowCount() const override { return m_rows; }
    QVariant value(int row, int column) const override { return generated(row, column); }

private:
    int m_rows;
};

// ru_maxrss is the process's peak resident size in kilobytes on Linux. It never falls, so a
// difference between two readings is growth of the high-water mark.
long maxRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (sizes.isEmpty())
        sizes = {65535, 200000};

    QTemporaryDir dir;
    QTextStream out(stdout);
    out << "xls export, columns ID, Date, Tag, Value, Cloud\n";

    // Values made on demand first: no table raises the memory high-water mark
    // yet, so its growth is what the writer itself takes.
    const long rssStart = maxRssKb();
    // The peak never drops, so a size smaller than an earlier one shows the earlier size's growth,
    // not its own.
    for (int rows : sizes) {
        const QString path = dir.filePath(QStringLiteral("generated-%1.xls").arg(rows));
        GeneratedRows source(rows);
        XlsWriter writer;
        QElapsedTimer timer;
        timer.start();
        // The timed span includes making each value, since the writer pulls them from the source.
        if (!writer.write(path, columns(), source)) {
            out << "write failed: " << writer.errorString() << '\n';
            return 1;
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        out << QStringLiteral(
                   "%1 rows from values made on demand: %2 s; peak memory growth since start %3 MB\n")
                   .arg(rows)
                   .arg(seconds, 0, 'f', 3)
                   .arg((maxRssKb() - rssStart) / 1024.0, 0, 'f', 1);
        out.flush();
    }

    // Runs after the on-demand pass because building a full table raises the peak and would mask
    // the writer's own memory.
    for (int rows : sizes) {
        const QString path = dir.filePath(QStringLiteral("table-%1.xls").arg(rows));
        XlsTable table;
        table.columns = columns();
        table.rows.reserve(rows);
        for (int r = 0; r < rows; ++r)
            table.rows.append(
                {generated(r, 0), generated(r, 1), generated(r, 2), generated(r, 3), generated(r, 4)});
        XlsWriter writer;
        QElapsedTimer timer;
        QList<double> runs;
        // Five writes overwrite the same path. After sorting, runs[2] is the median.
        for (int i = 0; i < 5; ++i) {
            timer.start();
            if (!writer.write(path, table)) {
                out << "write failed: " << writer.errorString() << '\n';
                return 1;
            }
            runs.append(timer.nsecsElapsed() / 1e9);
        }
        std::sort(runs.begin(), runs.end());
        const qint64 size = QFileInfo(path).size();
        // Ceiling of rows over the per-sheet limit, with at least one sheet, so 0 rows still
        // counts as one sheet.
        const int sheets =
            qMax(1, (rows + XlsWriter::MaxDataRowsPerSheet - 1) / XlsWriter::MaxDataRowsPerSheet);
        out << QStringLiteral("%1 rows from a table in memory (%2 sheet%3): %4 s median of 5 (%5 rows/s); "
                              "file %6 bytes (%7 MB, %8 bytes/row)\n")
                   .arg(rows)
                   .arg(sheets)
                   .arg(sheets == 1 ? "" : "s")
                   .arg(runs[2], 0, 'f', 3)
                   .arg(qRound64(rows / runs[2]))
                   .arg(size)
                   .arg(size / 1048576.0, 0, 'f', 2)
                   .arg(double(size) / qMax(1, rows), 0, 'f', 1);
        out.flush();
    }
    return 0;
}
