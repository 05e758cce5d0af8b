#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// Writes a compound document (the OLE2 container of .xls files) holding one
// stream. The stream's bytes are appended as they are produced, straight after
// the 512-byte header, so memory stays small whatever the size; the directory,
// the allocation table and, past 109 table sectors (about 7 MB), the DIFAT
// sectors follow at the end, and the header is written last.
//
// The device must be open for writing and seekable. Every call returns false
// after the first failed write; errorString() then tells why.
class CompoundFileWriter
{
public:
    explicit CompoundFileWriter(QIODevice &device);

    bool begin();
    bool appendBytes(const char *data, qint64 size);
    // Overwrites bytes of the stream already appended (values known only later).
    bool patch(qint64 streamOffset, const QByteArray &bytes);
    qint64 streamSize() const { return m_streamSize; }
    // Ends the stream and writes the directory (the root and `streamName`),
    // the allocation tables and the header.
    bool finish(const QString &streamName);

    QString errorString() const { return m_error; }

private:
    bool writeAt(qint64 fileOffset, const QByteArray &bytes);
    bool writeRaw(const char *data, qint64 size);
    bool fail();

    QIODevice &m_device;
    qint64 m_streamSize = 0;
    bool m_failed = false;
    QString m_error;
};
