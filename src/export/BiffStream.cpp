/*
 * Records are gathered in one buffer and handed to the container once a closed record leaves it at
 * 256 KiB or more. Each begin() remembers where its record starts, so end() can patch the length
 * field at that offset.
 */
#include "export/BiffStream.h"

#include "export/CompoundFileWriter.h"

#include <cstring>

namespace {
constexpr qsizetype FlushThreshold = 256 * 1024;
}

BiffStream::BiffStream(CompoundFileWriter &file)
    : m_file(file)
{
    // The extra room for two full-size records lets a record opened just below the threshold grow
    // without reallocating.
    m_buffer.reserve(FlushThreshold + 2 * (MaxRecordData + 4));
}

void BiffStream::end()
{
    const qsizetype size = m_buffer.size() - m_recordStart - 4;
    Q_ASSERT(size <= MaxRecordData);
    // Flushing only after a record is closed keeps its length field in the buffer, where it can
    // still be patched.
    qToLittleEndian(quint16(size), m_buffer.data() + m_recordStart + 2);
    if (m_buffer.size() >= FlushThreshold)
        flush();
}

bool BiffStream::fitsCompressed(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

void BiffStream::putChars(const QString &text, int from, int count, bool compressed)
{
    const QChar *c = text.constData() + from;
    if (compressed) {
        const qsizetype at = m_buffer.size();
        m_buffer.resize(at + count);
        char *out = m_buffer.data() + at;
        for (int i = 0; i < count; ++i)
            out[i] = char(c[i].unicode());
    } else {
        const qsizetype at = m_buffer.size();
        m_buffer.resize(at + 2 * qsizetype(count));
        char *out = m_buffer.data() + at;
        for (int i = 0; i < count; ++i)
            qToLittleEndian(c[i].unicode(), out + 2 * i);
    }
}

void BiffStream::putString8(const QString &text)
{
    // The length goes into one byte, so longer text is cut to its first 255 characters.
    const QString t = text.left(255);
    const bool compressed = fitsCompressed(t);
    put8(quint8(t.size()));
    put8(compressed ? 0x00 : 0x01);
    putChars(t, 0, int(t.size()), compressed);
}

void BiffStream::putString16(const QString &text)
{
    const bool compressed = fitsCompressed(text);
    put16(quint16(text.size()));
    put8(compressed ? 0x00 : 0x01);
    putChars(text, 0, int(text.size()), compressed);
}

qint64 BiffStream::position() const
{
    // Bytes already in the container plus those still buffered.
    return m_file.streamSize() + m_buffer.size();
}

bool BiffStream::flush()
{
    if (m_failed)
        return false;
    if (!m_buffer.isEmpty() && !m_file.appendBytes(m_buffer.constData(), m_buffer.size()))
        m_failed = true;
    // The buffer is emptied even after a failure, so it never grows without bound.
    m_buffer.resize(0); // keeps the capacity
    m_recordStart = 0;
    return !m_failed;
}
