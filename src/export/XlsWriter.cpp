/*
 * Writes a table as a BIFF8 workbook inside a compound file. WorkbookWriter reads every cell
 * twice: first to gather texts into the shared string table, then to write the cells. The globals
 * part must come first and holds the fonts, formats, cell formats and string table, plus one
 * BOUNDSHEET record per sheet whose sheet offset is left zero. Each sheet is then written, and
 * after the stream is flushed those offsets are patched with each sheet's start position.
 * XlsWriter::write wraps all of this in a QSaveFile that is only committed on success.
 */
#include "export/XlsWriter.h"

#include "export/BiffStream.h"
#include "export/CompoundFileWriter.h"
#include "export/SharedStrings.h"

#include <QDateTime>
#include <QSaveFile>
#include <cmath>

namespace {

constexpr quint16 RecBof = 0x0809;
constexpr quint16 RecEof = 0x000A;
constexpr quint16 RecCodepage = 0x0042;
constexpr quint16 RecWindow1 = 0x003D;
constexpr quint16 RecDateMode = 0x0022;
constexpr quint16 RecFont = 0x0031;
constexpr quint16 RecFormat = 0x041E;
constexpr quint16 RecXf = 0x00E0;
constexpr quint16 RecStyle = 0x0293;
constexpr quint16 RecBoundSheet = 0x0085;
constexpr quint16 RecDefColWidth = 0x0055;
constexpr quint16 RecColInfo = 0x007D;
constexpr quint16 RecDimensions = 0x0200;
constexpr quint16 RecNumber = 0x0203;
constexpr quint16 RecLabelSst = 0x00FD;
constexpr quint16 RecWindow2 = 0x023E;

constexpr quint16 BofGlobals = 0x0005;
constexpr quint16 BofWorksheet = 0x0010;
constexpr quint16 CodepageUtf16 = 1200;

// Cell formats: 0-14 are the style formats every workbook carries, 15 the
// default cell format, 16 the header's, then one per date-time number format.
constexpr int StyleXfCount = 15;
constexpr quint16 XfGeneral = 15;
constexpr quint16 XfHeader = 16;
constexpr quint16 XfFirstDate = 17;
constexpr quint16 FirstCustomFormat = 164;
// The fifth FONT record is number 5: index 4 is never used.
constexpr quint16 FontBold = 5;

const QString DefaultDateTimeFormat = QStringLiteral("yyyy-mm-dd hh:mm:ss");

enum class CellKind { Empty, Number, Text };

// One value as it will be written. An empty kind writes no record at all.
struct Cell
{
    CellKind kind = CellKind::Empty;
    double number = 0;
    QString text;
};

Cell textCell(const QString &text)
{
    Cell c;
    if (!text.isEmpty()) {
        c.kind = CellKind::Text;
        c.text = text;
    }
    return c;
}

// Non-finite numbers become text cells instead of number cells.
Cell numberCell(double value)
{
    // Infinities and NaN have no cell of their own; their text keeps them visible.
    if (!std::isfinite(value))
        return textCell(QString::number(value));
    Cell c;
    c.kind = CellKind::Number;
    c.number = value;
    return c;
}

Cell toCell(const QVariant &v, XlsCellType type)
{
    // Null and invalid values give empty cells in every column type.
    if (v.isNull() || !v.isValid())
        return Cell();
    const int id = v.metaType().id();
    switch (type) {
    case XlsCellType::Text:
        // An empty string becomes an empty cell through textCell().
        return textCell(v.toString());
    case XlsCellType::DateTime:
        if (id == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            return dt.isValid() ? numberCell(XlsWriter::serialDateTime(dt)) : Cell();
        }
        if (id == QMetaType::QDate) {
            const QDate d = v.toDate();
            return d.isValid() ? numberCell(XlsWriter::serialDateTime(d.startOfDay())) : Cell();
        }
        // An ISO date-time string is taken as a date. Any other string falls through to the
        // numeric conversion below and, failing that, becomes text.
        if (id == QMetaType::QString) {
            const QDateTime dt = QDateTime::fromString(v.toString(), Qt::ISODate);
            if (dt.isValid())
                return numberCell(XlsWriter::serialDateTime(dt));
        }
        Q_FALLTHROUGH();
    // A DateTime value that reaches this case is taken as a serial day count as it stands; for
    // example, 2.5 is 1900-01-01 12:00.
    case XlsCellType::Number: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? numberCell(d) : textCell(v.toString());
    }
    }
    return Cell();
}

class WorkbookWriter
{
public:
    WorkbookWriter(BiffStream &out, CompoundFileWriter &file, const QList<XlsColumn> &columns,
                   const XlsRowSource &rows)
        : m_out(out)
        , m_file(file)
        , m_columns(columns)
        , m_rows(rows)
    {
        // The sheet count rounds up and is at least 1. For example, 0 rows give 1 sheet, 65535
        // rows give 1, and 65536 rows give 2.
        const int n = rows.rowCount();
        m_sheetCount = qMax(1, (n + XlsWriter::MaxDataRowsPerSheet - 1) / XlsWriter::MaxDataRowsPerSheet);
        for (int c = 0; c < columns.size(); ++c) {
            quint16 xf = XfGeneral;
            // Columns with the same date format share one FORMAT and cell format. The k-th
            // distinct format gets cell format 17+k and number format 164+k, matching the order
            // writeGlobals() emits them in.
            if (columns[c].type == XlsCellType::DateTime) {
                const QString f = columns[c].format.isEmpty() ? DefaultDateTimeFormat : columns[c].format;
                qsizetype k = m_dateFormats.indexOf(f);
                if (k < 0) {
                    k = m_dateFormats.size();
                    m_dateFormats.append(f);
                }
                xf = quint16(XfFirstDate + k);
            }
            // m_cellXf holds one entry per column, indexed like m_columns.
            m_cellXf.append(xf);
        }
    }

    bool write()
    {
        // Strings are gathered first because the string table is written inside the globals, ahead
        // of any sheet.
        collectStrings();
        writeGlobals();
        for (int s = 0; s < m_sheetCount; ++s)
            writeSheet(s);
        // The buffered records must reach the file before patch() overwrites bytes in it.
        if (!m_out.flush())
            return false;
        for (int s = 0; s < m_sheetCount; ++s) {
            QByteArray offset(4, '\0');
            // Each sheet's start position goes into the 4-byte field that writeGlobals() left zero
            // in that sheet's BOUNDSHEET record.
            qToLittleEndian(quint32(m_sheetStart[s]), offset.data());
            if (!m_file.patch(m_sheetOffsetField[s], offset))
                return false;
        }
        return true;
    }

private:
    int firstRow(int sheet) const { return sheet * XlsWriter::MaxDataRowsPerSheet; }
    int rowsOn(int sheet) const
    {
        // For example, 70000 rows on sheet 1 give min(65535, 70000-65535) = 4465.
        return qMin(XlsWriter::MaxDataRowsPerSheet, m_rows.rowCount() - firstRow(sheet));
    }

    void collectStrings()
    {
        // Captions are added once per sheet because every sheet writes the header row, so the
        // reference count matches the label cells written.
        for (int s = 0; s < m_sheetCount; ++s) {
            for (const XlsColumn &col : m_columns) {
                if (!col.caption.isEmpty())
                    m_strings.add(col.caption);
            }
        }
        const int n = m_rows.rowCount();
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < m_columns.size(); ++c) {
                // This must convert cells exactly as writeSheet() does, or text() would look up a
                // text that was never added.
                const Cell cell = toCell(m_rows.value(r, c), m_columns[c].type);
                if (cell.kind == CellKind::Text)
                    m_strings.add(cell.text);
            }
        }
    }

    void bof(quint16 kind)
    {
        m_out.begin(RecBof);
        m_out.put16(0x0600); // BIFF8
        m_out.put16(kind);
        m_out.put16(0x0DBB); // build and year of the application that wrote it (Excel 97)
        m_out.put16(0x07CC);
        m_out.put32(0);
        m_out.put32(0x0006); // lowest version that reads this: Excel 97
        m_out.end();
    }

    void eof()
    {
        m_out.begin(RecEof);
        m_out.end();
    }

    void font(quint16 weight)
    {
        m_out.begin(RecFont);
        m_out.put16(200); // 10 points, in twentieths
        m_out.put16(0);
        m_out.put16(0x7FFF); // the window text colour
        m_out.put16(weight);
        m_out.put16(0);
        m_out.put8(0);
        m_out.put8(2); // family: swiss
        m_out.put8(0);
        m_out.put8(0);
        m_out.putString8(QStringLiteral("Arial"));
        m_out.end();
    }

    void xf(quint16 font, quint16 format, bool style, quint8 usedAttributes)
    {
        m_out.begin(RecXf);
        m_out.put16(font);
        m_out.put16(format);
        // Locked; a style format has no parent (0xFFF), a cell format's parent is style 0.
        m_out.put16(style ? 0xFFF5 : 0x0001);
        m_out.put8(0x20); // general alignment, bottom
        m_out.put8(0);
        m_out.put8(0);
        m_out.put8(usedAttributes);
        m_out.put32(0); // no borders
        m_out.put32(0);
        m_out.put16(0x20C0); // pattern colours: system foreground and background
        m_out.end();
    }

    void writeGlobals()
    {
        bof(BofGlobals);
        m_out.begin(RecCodepage);
        m_out.put16(CodepageUtf16);
        m_out.end();

        m_out.begin(RecWindow1);
        m_out.put16(0); // position
        m_out.put16(0);
        m_out.put16(0x4000); // size
        m_out.put16(0x2000);
        m_out.put16(0x0038); // scroll bars and sheet tabs shown
        m_out.put16(0);      // active sheet
        m_out.put16(0);      // first tab shown
        m_out.put16(1);      // selected sheets
        m_out.put16(600);    // tab bar width, per mille
        m_out.end();

        m_out.begin(RecDateMode);
        m_out.put16(0); // dates count from 1899-12-30 (the 1900 system)
        m_out.end();

        for (int i = 0; i < 4; ++i)
            font(400);
        font(700);

        for (int i = 0; i < m_dateFormats.size(); ++i) {
            m_out.begin(RecFormat);
            m_out.put16(quint16(FirstCustomFormat + i));
            m_out.putString16(m_dateFormats[i]);
            m_out.end();
        }

        // Style format 0 comes first, then 14 more style formats, then the general, header and
        // date cell formats at the numbers the constants above assume.
        xf(0, 0, true, 0);
        for (int i = 1; i < StyleXfCount; ++i)
            xf(i <= 2 ? 1 : (i <= 4 ? 2 : 0), 0, true, 0xF4);
        xf(0, 0, false, 0);
        xf(FontBold, 0, false, 0x08);
        for (int i = 0; i < m_dateFormats.size(); ++i)
            xf(0, quint16(FirstCustomFormat + i), false, 0x04);

        m_out.begin(RecStyle);
        m_out.put16(0x8000); // built-in style on format 0
        m_out.put8(0);       // "Normal"
        m_out.put8(0xFF);
        m_out.end();

        for (int s = 0; s < m_sheetCount; ++s) {
            m_out.begin(RecBoundSheet);
            // The position of the offset field is recorded before the zero is written, so write()
            // can patch exactly those four bytes.
            m_sheetOffsetField.append(m_out.position());
            m_out.put32(0); // the sheet's BOF, filled in when known
            m_out.put16(0); // visible worksheet
            m_out.putString8(QStringLiteral("Sheet%1").arg(s + 1));
            m_out.end();
        }

        // The string table follows the sheet list and closes the globals before the EOF record.
        m_strings.write(m_out);
        eof();
    }

    void writeSheet(int sheet)
    {
        // This is the position that write() patches into this sheet's BOUNDSHEET record.
        m_sheetStart.append(m_out.position());
        bof(BofWorksheet);

        m_out.begin(RecDefColWidth);
        m_out.put16(8);
        m_out.end();
        for (int c = 0; c < m_columns.size(); ++c) {
            if (m_columns[c].width <= 0)
                continue;
            m_out.begin(RecColInfo);
            m_out.put16(quint16(c));
            m_out.put16(quint16(c));
            // The width is given in 1/256 of a character and capped at 255 characters; for
            // example, 20 gives 5120.
            m_out.put16(quint16(qMin(255, m_columns[c].width) * 256));
            m_out.put16(XfGeneral);
            m_out.put16(0);
            m_out.put16(0);
            m_out.end();
        }

        const int first = firstRow(sheet);
        // An empty table gives 0 rows, so the sheet has only the header.
        const int count = qMax(0, rowsOn(sheet));
        m_out.begin(RecDimensions);
        m_out.put32(0);
        // The last row and last column are written as one past those used, with the header row
        // included.
        m_out.put32(quint32(count + 1));
        m_out.put16(0);
        m_out.put16(quint16(m_columns.size()));
        m_out.put16(0);
        m_out.end();

        for (int c = 0; c < m_columns.size(); ++c) {
            if (!m_columns[c].caption.isEmpty())
                text(0, c, XfHeader, m_columns[c].caption);
        }
        for (int r = 0; r < count; ++r) {
            for (int c = 0; c < m_columns.size(); ++c) {
                const Cell cell = toCell(m_rows.value(first + r, c), m_columns[c].type);
                if (cell.kind == CellKind::Number)
                    number(r + 1, c, m_cellXf[c], cell.number);
                else if (cell.kind == CellKind::Text)
                    text(r + 1, c, XfGeneral, cell.text);
            }
        }

        m_out.begin(RecWindow2);
        // Grid lines, headings, zeros, outline symbols; the first sheet is the selected one.
        m_out.put16(sheet == 0 ? 0x06B6 : 0x00B6);
        m_out.put16(0);  // top row
        m_out.put16(0);  // left column
        m_out.put16(64); // grid line colour: automatic
        m_out.put16(0);
        m_out.put16(0); // zoom: default
        m_out.put16(0);
        m_out.put32(0);
        m_out.end();
        eof();
    }

    void number(int row, int col, quint16 xf, double value)
    {
        m_out.begin(RecNumber);
        m_out.put16(quint16(row));
        m_out.put16(quint16(col));
        m_out.put16(xf);
        m_out.putDouble(value);
        m_out.end();
    }

    void text(int row, int col, quint16 xf, const QString &value)
    {
        m_out.begin(RecLabelSst);
        m_out.put16(quint16(row));
        m_out.put16(quint16(col));
        m_out.put16(xf);
        // The text must have been added in collectStrings(), or the index looked up is not its
        // own.
        m_out.put32(m_strings.indexOfText(value));
        m_out.end();
    }

    BiffStream &m_out;
    CompoundFileWriter &m_file;
    const QList<XlsColumn> &m_columns;
    const XlsRowSource &m_rows;
    int m_sheetCount = 1;
    QStringList m_dateFormats;
    QList<quint16> m_cellXf;
    SharedStrings m_strings;
    QList<qint64> m_sheetOffsetField;
    QList<qint64> m_sheetStart;
};

} // namespace

double XlsWriter::serialDateTime(const QDateTime &value)
{
    static const QDate Epoch(1899, 12, 30);
    // Whole days come from the date and the fraction from the time of day, with no time-zone
    // conversion. For example, 1900-01-01 12:00 gives 2 + 0.5 = 2.5.
    return double(Epoch.daysTo(value.date())) + value.time().msecsSinceStartOfDay() / 86400000.0;
}

bool XlsWriter::write(const QString &path, const QList<XlsColumn> &columns, const XlsRowSource &rows)
{
    m_error.clear();
    // This check runs before the file is opened, so too many columns leaves the target untouched.
    if (columns.size() > MaxColumns) {
        m_error =
            QStringLiteral("Cannot write %1: a sheet holds at most %2 columns").arg(path).arg(MaxColumns);
        return false;
    }
    // QSaveFile writes beside the target and renames at commit: a failure
    // anywhere leaves the old file (or none) in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    CompoundFileWriter container(file);
    BiffStream stream(container);
    WorkbookWriter workbook(stream, container, columns, rows);
    // The container is begun before any record is written and finished last under the stream name
    // "Workbook". Any failure cancels the save file.
    if (!container.begin() || !workbook.write() || !container.finish(QStringLiteral("Workbook"))) {
        m_error = QStringLiteral("Cannot write %1: %2").arg(path, container.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        m_error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
