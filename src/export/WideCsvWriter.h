#pragma once

#include "export/CsvWriter.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

// Writes values that come one at a time, each with its time stamp and its
// column, as a wide CSV table the way trend tools import it: one row per time
// stamp, the time in the first column, one column per series after it. The
// dialect and the number and time formats are CsvWriter's.
//
// The values must arrive in time order: a row is written as soon as a value of
// another time stamp arrives, so memory holds one row, whatever the table's
// length. Values of one time stamp share a row; a column without a value in it
// is an empty field; of two values for the same column and time stamp the
// later one is kept. Nothing but the header is written for no value at all.
class WideCsvWriter
{
public:
    explicit WideCsvWriter(const QString &path);

    bool open(const QString &timeCaption, const QStringList &columnCaptions);
    // `column` counts from 0 over columnCaptions; a column outside them is
    // left out. A null time is a time stamp of its own, written as an empty
    // field.
    bool add(const QDateTime &time, int column, const QVariant &value);
    // Writes the last row and puts the file in place.
    bool commit();
    // Drops what was written; the file at the path stays as it was.
    void cancel();

    // Rows written after the header so far.
    qint64 rowsWritten() const { return m_rows; }
    QString errorString() const { return m_csv.errorString(); }

private:
    bool writePending();

    CsvWriter m_csv;
    QVariantList m_cells; // the time, then one cell per column
    bool m_pending = false;
    qint64 m_rows = 0;
};
