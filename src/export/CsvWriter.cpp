#include "export/CsvWriter.h"

#include "export/XlsTable.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace {

constexpr qsizetype FlushSize = 256 * 1024;

QByteArray numberText(double value)
{
    if (!std::isfinite(value))
        return QByteArray(); // no spreadsheet reads "inf" or "nan" back as a number
    // Whole numbers up to 2^53 (ids, counts) as integers: the shortest form
    // would write 1000000 as "1e+06".
    if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0)
        return QByteArray::number(qint64(value));
    // QByteArray::number is the C locale's, never the machine's.
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

QByteArray dateTimeText(const QDateTime &value)
{
    if (!value.isValid())
        return QByteArray();
    // The ISO forms of date and time separately: no time zone is appended,
    // and they cost a fraction of a format string parsed for every row.
    const QTime time = value.time();
    return value.date().toString(Qt::ISODate).toLatin1() + 'T' +
           time.toString(time.msec() ? Qt::ISODateWithMs : Qt::ISODate).toLatin1();
}

// Text a spreadsheet would take for a formula when it opens the file: a tag
// name "=2*3" read from a logger would show as 6, and "=HYPERLINK(...)" or
// "=cmd|..." run as one. A leading apostrophe makes the cell text in the
// programs that honour it; the rest of the field stays as stored. A text that
// is a plain number ("-4", "+1.5e3") is no formula and stays as it is, so a
// number a database driver hands over as text still reads back as a number.
bool formulaLike(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first == QLatin1Char('=') || first == QLatin1Char('@') || first == QLatin1Char('\t') ||
        first == QLatin1Char('\r'))
        return true;
    if (first != QLatin1Char('+') && first != QLatin1Char('-'))
        return false;
    // A sign, then a digit or a point and a number in the C locale's form: no
    // grouping, no blanks, no "inf" or "nan".
    const QStringView rest = QStringView(text).mid(1);
    if (rest.isEmpty() || !(rest.front().isDigit() || rest.front() == QLatin1Char('.')))
        return true;
    QLocale plain = QLocale::c();
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    bool isNumber = false;
    plain.toDouble(rest, &isNumber);
    return !isNumber || rest.back().isSpace();
}

QByteArray quoted(const QByteArray &text)
{
    if (!text.contains(',') && !text.contains('"') && !text.contains('\r') && !text.contains('\n'))
        return text;
    QByteArray out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace

CsvWriter::CsvWriter(const QString &path)
    : m_path(path)
    , m_file(path)
{}

QByteArray CsvWriter::field(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QByteArray();
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(value.toDouble());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toByteArray();
    case QMetaType::QDateTime:
        return dateTimeText(value.toDateTime());
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toLatin1();
    default: {
        const QString text = value.toString();
        return quoted(formulaLike(text) ? "'" + text.toUtf8() : text.toUtf8());
    }
    }
}

bool CsvWriter::fail(const QString &reason)
{
    m_error = QStringLiteral("Cannot write %1: %2").arg(m_path, reason);
    m_file.cancelWriting();
    return false;
}

bool CsvWriter::open(const QStringList &header)
{
    m_error.clear();
    m_buffer.clear();
    // Unbuffered: the rows are buffered here already, and a failing write
    // then reports its own reason (a full disk) instead of a later flush's.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_error = QStringLiteral("Cannot write %1: %2").arg(m_path, m_file.errorString());
        return false;
    }
    QVariantList cells;
    for (const QString &caption : header)
        cells.append(caption);
    return writeRow(cells);
}

bool CsvWriter::writeRow(const QVariantList &cells)
{
    for (int i = 0; i < cells.size(); ++i) {
        if (i)
            m_buffer += ',';
        m_buffer += field(cells[i]);
    }
    m_buffer += "\r\n";
    return m_buffer.size() < FlushSize || flush();
}

bool CsvWriter::flush()
{
    if (m_buffer.isEmpty())
        return true;
    // A write that runs into a full disk stores what fits and says nothing;
    // the next one fails with the reason.
    qint64 done = 0;
    while (done < m_buffer.size()) {
        const qint64 written = m_file.write(m_buffer.constData() + done, m_buffer.size() - done);
        if (written <= 0)
            return fail(m_file.errorString());
        done += written;
    }
    m_buffer.clear();
    return true;
}

bool CsvWriter::commit()
{
    if (!flush())
        return false;
    // QSaveFile flushes and syncs before the rename; a full disk shows here.
    if (!m_file.commit()) {
        m_error = QStringLiteral("Cannot write %1: %2").arg(m_path, m_file.errorString());
        return false;
    }
    return true;
}

void CsvWriter::cancel()
{
    m_buffer.clear();
    m_file.cancelWriting();
}

bool CsvWriter::write(const QStringList &header, const XlsRowSource &rows)
{
    if (!open(header))
        return false;
    const int columns = int(header.size());
    QVariantList cells;
    cells.reserve(columns);
    for (int row = 0; row < rows.rowCount(); ++row) {
        cells.clear();
        for (int column = 0; column < columns; ++column)
            cells.append(rows.value(row, column));
        if (!writeRow(cells))
            return false;
    }
    return commit();
}
