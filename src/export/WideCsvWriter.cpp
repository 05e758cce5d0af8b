/*
 * Turns a time-ordered stream of (time, column, value) triples into one CSV row per time stamp.
 * Values accumulate in m_cells until one with a different stamp arrives, and writePending() then
 * hands the row to CsvWriter and clears it. commit() flushes the last row before the file is put
 * in place.
 */
#include "export/WideCsvWriter.h"

WideCsvWriter::WideCsvWriter(const QString &path)
    : m_csv(path)
{}

bool WideCsvWriter::open(const QString &timeCaption, const QStringList &columnCaptions)
{
    m_cells = QVariantList(columnCaptions.size() + 1);
    m_pending = false;
    m_rows = 0;
    return m_csv.open(QStringList{timeCaption} + columnCaptions);
}

bool WideCsvWriter::add(const QDateTime &time, int column, const QVariant &value)
{
    // Index 0 of m_cells is the time, so a column c lives at c+1. A column out of range is dropped
    // without counting as a failure.
    if (column < 0 || column + 1 >= m_cells.size())
        return true;
    // Date and time compared as they read: no time-zone arithmetic per value.
    const QDateTime current = m_cells[0].toDateTime();
    // Two null times count as the same stamp, and a null and a valid time never do.
    const bool sameStamp =
        m_pending && current.isValid() == time.isValid() &&
        (!time.isValid() || (current.date() == time.date() && current.time() == time.time()));
    if (!sameStamp) {
        if (!writePending())
            return false;
        m_cells[0] = time.isValid() ? QVariant(time) : QVariant();
        m_pending = true;
    }
    m_cells[column + 1] = value;
    return true;
}

bool WideCsvWriter::writePending()
{
    if (!m_pending)
        return true;
    // Cleared before writing, so a row whose write failed is not written again by commit().
    m_pending = false;
    if (!m_csv.writeRow(m_cells))
        return false;
    ++m_rows;
    // Emptied so a column missing from the next stamp comes out as an empty field.
    for (QVariant &cell : m_cells)
        cell = QVariant();
    return true;
}

bool WideCsvWriter::commit()
{
    return writePending() && m_csv.commit();
}

void WideCsvWriter::cancel()
{
    m_pending = false;
    m_csv.cancel();
}
