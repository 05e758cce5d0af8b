#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class BiffStream;

// The workbook's shared string table: every text cell refers to one entry by
// index, so a text repeated on many rows is stored once.
class SharedStrings
{
public:
    // Longest text a cell holds; longer texts are cut to it.
    static constexpr int MaxChars = 32767;

    // Counts one more cell that shows `text` and returns the text's index.
    quint32 add(const QString &text);
    // The index of a text added before.
    quint32 indexOfText(const QString &text) const { return m_index.value(text); }

    quint32 uniqueCount() const { return quint32(m_strings.size()); }
    quint32 referenceCount() const { return m_references; }

    // SST, its CONTINUE records and EXTSST. A string that does not fit in the
    // rest of a record goes on in the next CONTINUE record, which then starts
    // with the string's option byte; a string header is never split.
    void write(BiffStream &out) const;

private:
    QHash<QString, quint32> m_index;
    QStringList m_strings;
    quint32 m_references = 0;
};
