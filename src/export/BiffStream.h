#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <cstring>

class CompoundFileWriter;

// Builds BIFF8 records (2-byte type, 2-byte length, data) into a buffer that
// goes to the container in large blocks.
//
// A record is started with begin(), filled with the put functions and closed
// with end(), which fills in its length. Record data may not exceed
// MaxRecordData bytes; longer content continues in CONTINUE records, which the
// callers that can produce it (the string table) arrange themselves.
class BiffStream
{
public:
    static constexpr int MaxRecordData = 8224;

    explicit BiffStream(CompoundFileWriter &file);

    void begin(quint16 type)
    {
        m_recordStart = m_buffer.size();
        put16(type);
        put16(0);
    }
    void end();
    // Data bytes of the open record so far.
    int recordSize() const { return int(m_buffer.size() - m_recordStart - 4); }

    void put8(quint8 v) { m_buffer.append(char(v)); }
    void put16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        m_buffer.append(b, 2);
    }
    void put32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_buffer.append(b, 4);
    }
    void putDouble(double v)
    {
        quint64 bits;
        static_assert(sizeof bits == sizeof v, "IEEE double expected");
        memcpy(&bits, &v, sizeof bits);
        char b[8];
        qToLittleEndian(bits, b);
        m_buffer.append(b, 8);
    }
    void putBytes(const char *data, int size) { m_buffer.append(data, size); }

    // A string's characters: one byte each when every character fits in one
    // (Latin-1, "compressed"), otherwise UTF-16LE.
    static bool fitsCompressed(const QString &text);
    void putChars(const QString &text, int from, int count, bool compressed);
    // A short string (8-bit length) or a string with a 16-bit length, each
    // with its option byte, in one piece.
    void putString8(const QString &text);
    void putString16(const QString &text);

    // Stream offset of the next byte written.
    qint64 position() const;
    // Writes the buffer out; false once the container has failed.
    bool flush();
    bool failed() const { return m_failed; }

private:
    CompoundFileWriter &m_file;
    QByteArray m_buffer;
    qsizetype m_recordStart = 0;
    bool m_failed = false;
};
