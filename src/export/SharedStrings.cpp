/*
 * Builds the workbook's shared string table. Each add() call counts one cell and keeps one stored
 * copy per distinct text, returning that text's position. write() later emits the table as an SST
 * record, going on in CONTINUE records when a record fills, and then an EXTSST index of where
 * groups of strings begin. Because the SST header carries both the reference count and the
 * distinct count, every add() must come before write().
 */
#include "export/SharedStrings.h"

#include "export/BiffStream.h"

#include <QList>

namespace {
constexpr quint16 RecSst = 0x00FC;
constexpr quint16 RecContinue = 0x003C;
constexpr quint16 RecExtSst = 0x00FF;

// Cuts to the cell limit without leaving half a surrogate pair.
QString limited(const QString &text)
{
    if (text.size() <= SharedStrings::MaxChars)
        return text;
    int n = SharedStrings::MaxChars;
    // A high surrogate as the last kept character would lose its low half, so it is dropped too;
    // for example, a pair straddling the limit leaves 32766 characters.
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}
} // namespace

quint32 SharedStrings::add(const QString &text)
{
    // Every call counts, duplicates included, while only a new text grows m_strings.
    ++m_references;
    auto it = m_index.constFind(text);
    if (it != m_index.constEnd())
        return it.value();
    // The hash is keyed on the text as given, and the stored copy is the cut one.
    const quint32 index = quint32(m_strings.size());
    m_index.insert(text, index);
    m_strings.append(limited(text));
    return index;
}

void SharedStrings::write(BiffStream &out) const
{
    const int count = int(m_strings.size());
    // EXTSST: where every bucket's first string starts, for a reader's quick lookup.
    const int perBucket = qMax(8, (count + 127) / 128);
    struct BucketStart
    {
        quint32 streamOffset;
        quint16 recordOffset;
    };
    QList<BucketStart> buckets;

    out.begin(RecSst);
    out.put32(m_references);
    out.put32(quint32(count));
    for (int i = 0; i < count; ++i) {
        const QString &s = m_strings.at(i);
        const bool compressed = BiffStream::fitsCompressed(s);
        const int charSize = compressed ? 1 : 2;
        // The 3-byte header and the first character stay together.
        if (out.recordSize() + 3 + charSize > BiffStream::MaxRecordData) {
            out.end();
            out.begin(RecContinue);
        }
        if (i % perBucket == 0)
            buckets.append({quint32(out.position()), quint16(4 + out.recordSize())});
        out.put16(quint16(s.size()));
        out.put8(compressed ? 0x00 : 0x01);
        int done = 0;
        for (;;) {
            // This is room in whole characters. For two-byte characters an odd leftover byte stays
            // unused.
            const int room = (BiffStream::MaxRecordData - out.recordSize()) / charSize;
            const int n = qMin(room, int(s.size()) - done);
            out.putChars(s, done, n, compressed);
            done += n;
            if (done >= s.size())
                break;
            out.end();
            out.begin(RecContinue);
            // A string's continuation repeats only its option byte, not its length.
            out.put8(compressed ? 0x00 : 0x01);
        }
    }
    out.end();

    out.begin(RecExtSst);
    out.put16(quint16(perBucket));
    for (const BucketStart &b : buckets) {
        out.put32(b.streamOffset);
        out.put16(b.recordOffset);
        // Each bucket entry ends in a reserved zero word.
        out.put16(0);
    }
    out.end();
}
