#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QVariant>

class XlsRowSource;

// Writes a table as CSV the way spreadsheet programs and scripts read it
// without asking: UTF-8 without a byte-order mark, a header row, fields
// separated by commas and quoted as RFC 4180 says (a field holding a comma, a
// quote or a line break is enclosed in quotes, its quotes doubled), lines
// ending in CR LF. Whatever the machine's locale:
//   - numbers take "." as decimal separator and no grouping; whole numbers have
//     no fraction, others the shortest text that reads back to the same double;
//   - date-times are ISO 8601 wall-clock times, "yyyy-MM-ddTHH:mm:ss" (with
//     ".zzz" when there are milliseconds), without a time zone;
//   - a null value is an empty field;
//   - a text that a spreadsheet would run as a formula (one beginning with
//     "=", "+", "-", "@", a tab or a carriage return, unless it is a plain
//     number such as "-4") gets an apostrophe in front, so it shows as text.
//
// Rows are written as they come, so a million-row export needs no more memory
// than one buffer. The file appears at commit() only (QSaveFile): a failure
// anywhere leaves the file at `path` as it was, never half-written.
class CsvWriter
{
public:
    explicit CsvWriter(const QString &path);

    bool open(const QStringList &header);
    bool writeRow(const QVariantList &cells);
    bool commit();
    // Drops what was written; the file at the path stays as it was.
    void cancel();

    // open(), every row of the source, commit().
    bool write(const QStringList &header, const XlsRowSource &rows);

    QString errorString() const { return m_error; }

    // The text of one field, quoted where it needs to be.
    static QByteArray field(const QVariant &value);

private:
    bool flush();
    bool fail(const QString &reason);

    QString m_path;
    QSaveFile m_file;
    QByteArray m_buffer;
    QString m_error;
};
