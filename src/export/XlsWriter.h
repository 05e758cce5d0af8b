#pragma once

#include "export/XlsTable.h"

#include <QString>

// Writes a table as a classic Excel 97-2003 workbook (.xls: BIFF8 records in
// a compound document). Each sheet holds the header row of captions and up to
// MaxDataRowsPerSheet rows; a longer table continues on further sheets
// ("Sheet1", "Sheet2", ...), each with the header, so no row is dropped.
// Texts are stored once each in the shared string table (Latin-1 texts one
// byte a character, others UTF-16); a text longer than a cell holds (32,767
// characters) is cut to that length. Empty texts and null values leave the
// cell empty.
//
// Memory: the rows are read from the source, never copied; the writer keeps
// the distinct texts and a buffer of a few hundred kilobytes, whatever the
// number of rows.
//
// write() returns false when the file cannot be written (folder missing or
// read-only, disk full, too many columns) and errorString() says why; the file
// at `path` is then left as it was, never half-written. It throws nothing.
class XlsWriter
{
public:
    static constexpr int MaxRowsPerSheet = 65536;
    static constexpr int MaxDataRowsPerSheet = MaxRowsPerSheet - 1;
    static constexpr int MaxColumns = 256;

    bool write(const QString &path, const QList<XlsColumn> &columns, const XlsRowSource &rows);
    bool write(const QString &path, const XlsTable &table) { return write(path, table.columns, table); }

    QString errorString() const { return m_error; }

    // Days since 1899-12-30 00:00, the fraction being the time of day.
    static double serialDateTime(const QDateTime &value);

private:
    QString m_error;
};
