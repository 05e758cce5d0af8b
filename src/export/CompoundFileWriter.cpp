#include "export/CompoundFileWriter.h"

#include <QIODevice>
#include <QtEndian>
#include <cstring>

namespace {

constexpr qint64 SectorSize = 512;
constexpr quint32 EntriesPerSector = SectorSize / 4;
constexpr quint32 HeaderDifatEntries = 109;
constexpr quint32 DifatEntriesPerSector = EntriesPerSector - 1; // the last one chains

constexpr quint32 FreeSect = 0xFFFFFFFF;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FatSect = 0xFFFFFFFD;
constexpr quint32 DifSect = 0xFFFFFFFC;
constexpr quint32 NoStream = 0xFFFFFFFF;

// A stream shorter than this would belong in the mini stream; padding it keeps
// the container to one kind of sector.
constexpr qint64 MiniStreamCutoff = 4096;

void put16(QByteArray &b, int at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray &b, int at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

quint32 ceilDiv(quint64 a, quint64 b)
{
    return quint32((a + b - 1) / b);
}

QByteArray directoryEntry(const QString &name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    QByteArray e(128, '\0');
    const QString n = name.left(31);
    for (int i = 0; i < n.size(); ++i)
        put16(e, 2 * i, n.at(i).unicode());
    put16(e, 64, quint16((n.size() + 1) * 2));
    e[66] = char(type);
    e[67] = 1; // black: a tree of one node per level is a valid red-black tree
    put32(e, 68, NoStream);
    put32(e, 72, NoStream);
    put32(e, 76, child);
    put32(e, 116, start);
    put32(e, 120, size);
    return e;
}

QByteArray unusedEntry()
{
    QByteArray e(128, '\0');
    put32(e, 68, NoStream);
    put32(e, 72, NoStream);
    put32(e, 76, NoStream);
    return e;
}

} // namespace

CompoundFileWriter::CompoundFileWriter(QIODevice &device)
    : m_device(device)
{}

bool CompoundFileWriter::fail()
{
    if (!m_failed) {
        m_failed = true;
        m_error = m_device.errorString();
    }
    return false;
}

bool CompoundFileWriter::writeRaw(const char *data, qint64 size)
{
    if (m_failed)
        return false;
    // A write that runs into a full disk first stores what still fits and
    // reports that count without an error; only the next write for the rest
    // fails with the system's reason ("No space left on device").
    while (size > 0) {
        const qint64 written = m_device.write(data, size);
        if (written <= 0)
            return fail();
        data += written;
        size -= written;
    }
    return true;
}

bool CompoundFileWriter::writeAt(qint64 fileOffset, const QByteArray &bytes)
{
    if (m_failed)
        return false;
    if (!m_device.seek(fileOffset))
        return fail();
    return writeRaw(bytes.constData(), bytes.size());
}

bool CompoundFileWriter::begin()
{
    m_streamSize = 0;
    // The header's place; its content is known only at the end.
    return writeAt(0, QByteArray(SectorSize, '\0'));
}

bool CompoundFileWriter::appendBytes(const char *data, qint64 size)
{
    if (!writeRaw(data, size))
        return false;
    m_streamSize += size;
    return true;
}

bool CompoundFileWriter::patch(qint64 streamOffset, const QByteArray &bytes)
{
    if (streamOffset < 0 || streamOffset + bytes.size() > m_streamSize)
        return false;
    if (!writeAt(SectorSize + streamOffset, bytes))
        return false;
    return m_device.seek(SectorSize + m_streamSize) || fail();
}

bool CompoundFileWriter::finish(const QString &streamName)
{
    if (m_streamSize < MiniStreamCutoff) {
        const QByteArray pad(MiniStreamCutoff - m_streamSize, '\0');
        if (!appendBytes(pad.constData(), pad.size()))
            return false;
    }
    if (m_streamSize > 0xFFFFFFFFLL - SectorSize) {
        m_failed = true;
        m_error = QStringLiteral("the workbook is larger than 4 GB");
        return false;
    }
    const quint32 streamSectors = ceilDiv(quint64(m_streamSize), SectorSize);
    const qint64 tail = qint64(streamSectors) * SectorSize - m_streamSize;
    if (tail > 0 && !writeRaw(QByteArray(tail, '\0').constData(), tail))
        return false;

    // The tables must also cover their own sectors: grow until stable.
    const quint32 dirSector = streamSectors;
    quint32 fatSectors = 1;
    quint32 difatSectors = 0;
    for (;;) {
        const quint32 total = streamSectors + 1 + fatSectors + difatSectors;
        const quint32 fat = ceilDiv(total, EntriesPerSector);
        const quint32 difat =
            fat > HeaderDifatEntries ? ceilDiv(fat - HeaderDifatEntries, DifatEntriesPerSector) : 0;
        if (fat == fatSectors && difat == difatSectors)
            break;
        fatSectors = qMax(fat, fatSectors);
        difatSectors = qMax(difat, difatSectors);
    }
    const quint32 firstFat = dirSector + 1;
    const quint32 firstDifat = firstFat + fatSectors;
    const quint32 usedSectors = firstDifat + difatSectors;

    // Directory: the root storage and the one stream.
    QByteArray dir;
    dir.reserve(SectorSize);
    dir += directoryEntry(QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    dir += directoryEntry(streamName, 2, NoStream, 0, quint32(m_streamSize));
    dir += unusedEntry();
    dir += unusedEntry();
    if (!writeRaw(dir.constData(), dir.size()))
        return false;

    // Allocation table, written a sector at a time.
    QByteArray sector(SectorSize, '\0');
    for (quint32 s = 0; s < fatSectors; ++s) {
        for (quint32 i = 0; i < EntriesPerSector; ++i) {
            const quint32 n = s * EntriesPerSector + i;
            quint32 v = FreeSect;
            if (n + 1 < streamSectors)
                v = n + 1;
            else if (n + 1 == streamSectors || n == dirSector)
                v = EndOfChain;
            else if (n >= firstFat && n < firstDifat)
                v = FatSect;
            else if (n >= firstDifat && n < usedSectors)
                v = DifSect;
            put32(sector, int(4 * i), v);
        }
        if (!writeRaw(sector.constData(), sector.size()))
            return false;
    }

    // DIFAT sectors: where the allocation table sectors beyond the header's 109 are.
    for (quint32 d = 0; d < difatSectors; ++d) {
        for (quint32 i = 0; i < DifatEntriesPerSector; ++i) {
            const quint32 k = HeaderDifatEntries + d * DifatEntriesPerSector + i;
            put32(sector, int(4 * i), k < fatSectors ? firstFat + k : FreeSect);
        }
        put32(sector, int(4 * DifatEntriesPerSector), d + 1 < difatSectors ? firstDifat + d + 1 : EndOfChain);
        if (!writeRaw(sector.constData(), sector.size()))
            return false;
    }

    QByteArray header(SectorSize, '\0');
    static const char Signature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
    memcpy(header.data(), Signature, 8);
    put16(header, 24, 0x003E); // minor version
    put16(header, 26, 0x0003); // major version 3: 512-byte sectors
    put16(header, 28, 0xFFFE); // little-endian
    put16(header, 30, 9);      // sector size 2^9
    put16(header, 32, 6);      // mini sector size 2^6
    put32(header, 44, fatSectors);
    put32(header, 48, dirSector);
    put32(header, 56, quint32(MiniStreamCutoff));
    put32(header, 60, EndOfChain); // no mini allocation table
    put32(header, 64, 0);
    put32(header, 68, difatSectors > 0 ? firstDifat : EndOfChain);
    put32(header, 72, difatSectors);
    for (quint32 i = 0; i < HeaderDifatEntries; ++i)
        put32(header, int(76 + 4 * i), i < fatSectors ? firstFat + i : FreeSect);
    if (!writeAt(0, header))
        return false;
    return m_device.seek(SectorSize * (1 + qint64(usedSectors))) || fail();
}
