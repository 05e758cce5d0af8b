/*
 * Fuzz entry points, each reading its input with one InputReader and checking stated rules of the
 * settings file, the stored-password cipher, the Modbus reply checks and the event log against
 * that input, with a reference computation written here. FuzzIniFile turns its input into a
 * section, key, value and file content. FuzzStoredSecret runs passwords through encryption both
 * ways. FuzzReply judges one reply as several read kinds and as a write reply. FuzzLogLine builds
 * a log line and feeds its caption and message to the string conversions. Any broken rule reaches
 * fail, which aborts the process.
 */
#include "FuzzEntries.h"

#include "download/LoggerRecord.h"
#include "link/ModbusFrame.h"
#include "link/Registers.h"
#include "link/ReplyFault.h"
#include "log/EventLog.h"
#include "settings/AppError.h"
#include "settings/CodePage1254.h"
#include "settings/IniFile.h"
#include "settings/LegacyText.h"
#include "settings/SecretCipher.h"
#include "settings/StrictConvert.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QVector>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// stderr is flushed before abort, which skips normal stream cleanup, so the message and its detail
// are not lost.
[[noreturn]] void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, qUtf8Printable(detail));
    std::fflush(stderr);
    std::abort();
}

void check(bool ok, const char *what, const QString &detail = QString())
{
    if (!ok)
        fail(what, detail);
}

// Hands the input out piece by piece; past its end every piece is empty.
class InputReader
{
public:
    InputReader(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {}

    // Past the end this returns 0, so a short input still yields lengths and fields, all zero.
    quint8 byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    QByteArray bytes(size_t count)
    {
        // m_pos never passes m_size, so the subtraction cannot wrap; a request beyond the end just
        // comes back shorter, or empty.
        count = std::min(count, m_size - m_pos);
        QByteArray out(reinterpret_cast<const char *>(m_data + m_pos), int(count));
        m_pos += count;
        return out;
    }
    QByteArray rest() { return bytes(m_size - m_pos); }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Shows raw bytes as space-separated hex, so non-printable input stays readable in a failure
// message.
QString shown(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

// ---------------------------------------------------------------- settings file

bool isIniBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\v') || c == QLatin1Char('\f');
}

// '\n' is left out of the blank set because every caller has already removed line breaks.
QString withoutOuterBlanks(QString text)
{
    while (!text.isEmpty() && isIniBlank(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && isIniBlank(text.back()))
        text.chop(1);
    return text;
}

// A line break cannot be stored on one line, a key holds no "=", and the
// reader drops outer blanks and one pair of quotes: the written texts keep clear
// of those, the rest of the input is free.
QString storableSection(const QByteArray &bytes)
{
    // Only line breaks go; blanks, quotes and '=' stay, since a section name may hold them.
    return QString::fromUtf8(bytes).remove(QLatin1Char('\n'));
}

QString storableKey(const QByteArray &bytes)
{
    QString key =
        withoutOuterBlanks(QString::fromUtf8(bytes).remove(QLatin1Char('\n')).remove(QLatin1Char('=')));
    // A key that starts with '[' would read as a section header, and an empty key as no key, so
    // both get a leading 'k'.
    if (key.isEmpty() || key.front() == QLatin1Char('['))
        key.prepend(QLatin1Char('k'));
    return key;
}

QString storableValue(const QByteArray &bytes)
{
    QString value = withoutOuterBlanks(QString::fromUtf8(bytes).remove(QLatin1Char('\n')));
    // Quoted text such as "ab" would come back as ab once the reader strips the quotes; appending
    // 'x' gives "ab"x, which the reader keeps whole.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value += QLatin1Char('x');
    return value;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Section and key pairs that a rough scan finds in the content; whatever the
// reader makes of them, a write elsewhere must not change what it returns.
QVector<std::pair<QString, QString>> pairsIn(const QByteArray &content)
{
    QVector<std::pair<QString, QString>> pairs;
    QString section;
    for (const QByteArray &line : content.split('\n')) {
        const QByteArray text = line.trimmed();
        // lastIndexOf lets a header such as [a]b] take a]b as its name; close > 0 requires the ']'
        // to come after the '['.
        const int close = text.lastIndexOf(']');
        if (text.startsWith('[') && close > 0)
            section = QString::fromUtf8(text.mid(1, close - 1));
        else if (text.contains('='))
            pairs.append({section, QString::fromUtf8(text.left(text.indexOf('=')).trimmed())});
        // At most 16 pairs are taken, which bounds the reads each input costs.
        if (pairs.size() == 16)
            break;
    }
    return pairs;
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty array, which the idempotence check then compares like any
    // other content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ---------------------------------------------------------------- replies

// CRC-16/MODBUS run over a whole frame, its two CRC bytes included: zero for
// an intact frame. Written apart from the link's own CRC on purpose.
quint16 crcResidue(const QByteArray &frame)
{
    // Bit-by-bit reflected CRC starting at 0xFFFF; feeding the stored CRC bytes back in drives an
    // intact frame's residue to 0.
    quint16 crc = 0xFFFF;
    for (const char byte : frame) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

bool intact(const QByteArray &frame)
{
    // Fewer than 4 bytes cannot hold the address, function code and two CRC bytes, so such a frame
    // never counts as intact.
    return frame.size() >= 4 && crcResidue(frame) == 0;
}

QByteArray withRightCrc(QByteArray frame)
{
    // Frames under 2 bytes have no room for a CRC and are returned unchanged.
    if (frame.size() < 2)
        return frame;
    const quint16 crc = CRC(frame);
    // The CRC goes in low byte first, the same order crcResidue expects for a zero residue.
    frame[frame.size() - 2] = char(crc & 0xFF);
    frame[frame.size() - 1] = char(crc >> 8);
    return frame;
}

quint8 at(const QByteArray &bytes, int i)
{
    return static_cast<quint8>(bytes[i]);
}

// The record's 16 data bytes.
void checkRecord(const QByteArray &b)
{
    // Byte layout checked here: tag at 4, year offset, month and day at 5 to 7, hour, minute and
    // second at 8 to 10, flags at 11, the float at 12 to 15.
    const LoggerRecord r = LoggerRecord::fromRegisters(b);
    check(r.pid == at(b, 4), "record tag number", shown(b));
    // A zero tag makes the rest of the record meaningless, so only the end-of-memory flag is
    // checked.
    if (r.pid == 0) {
        check(r.endOfMemory(), "tag number 0 must end the memory", shown(b));
        return;
    }
    check(r.cloudStatus == ((at(b, 11) & 0x08) ? 0 : 1), "cloud status from flag bit 3", shown(b));
    // Low word in the first register, each register big-endian.
    const quint32 bits =
        quint32(at(b, 14)) << 24 | quint32(at(b, 15)) << 16 | quint32(at(b, 12)) << 8 | at(b, 13);
    // Example: bytes 12 to 15 of 00 00 3F 80 give bits 0x3F800000, the float 1.0.
    float rawFloat;
    std::memcpy(&rawFloat, &bits, sizeof rawFloat);
    const double raw = rawFloat;
    // Years are stored as an offset from 2000, so byte 24 means 2024; an impossible date or time
    // gives an invalid QDate or QTime.
    const QDate date(2000 + at(b, 5), at(b, 6), at(b, 7));
    const QTime time(at(b, 8), at(b, 9), at(b, 10));
    // A record marked corrupted must have at least one bad part: date, time, a non-finite value or
    // a magnitude of 9.2e14 or more.
    if (r.corrupted) {
        check(!date.isValid() || !time.isValid() || !std::isfinite(raw) || std::fabs(raw) >= 9.2e14,
              "record marked corrupted without a reason", shown(b));
        return;
    }
    check(std::isfinite(r.value), "a usable record has a finite value", shown(b));
    // 0.00005 is half the last place of four decimals; the term scaled by the raw value adds slack
    // where doubles lose precision at large magnitudes.
    const double tolerance = 0.00005 + std::fabs(raw) * 1e-15;
    check(std::fabs(r.value - raw) <= tolerance, "value rounded to 4 decimals",
          shown(b) + QStringLiteral(" raw %1 value %2").arg(raw, 0, 'g', 17).arg(r.value, 0, 'g', 17));
    // The logger's clock knows no daylight saving: a time in the local zone's
    // spring gap makes an invalid QDateTime, whose date and time must still be
    // the record's own, since they are what gets stored.
    check(r.timeStamp.date() == date && r.timeStamp.time() == time, "the time stamp is the record's own",
          shown(b) + QLatin1Char(' ') + r.timeStamp.date().toString(Qt::ISODate) + QLatin1Char(' ') +
              r.timeStamp.time().toString(Qt::ISODate));
}

void checkReadKind(const QByteArray &reply, quint8 address, int count, bool decode)
{
    // Address, function code and byte count, 2 bytes per register, then two CRC bytes: count 8
    // gives 21 bytes, count 9 gives 23.
    const int length = 2 * count + 5;
    const bool expected = reply.size() == length && intact(reply) && at(reply, 0) == address &&
                          at(reply, 1) == Modbus::ReadHoldingRegisters && at(reply, 2) == 2 * count;
    const ReplyFault fault = JudgeReadReply(reply, address, Modbus::ReadHoldingRegisters, count).fault;
    const QString detail =
        QStringLiteral("count %1 address %2: %3").arg(count).arg(address).arg(shown(reply));
    // These four verdicts are the length faults, and they must come up exactly when the length
    // differs from the expected one.
    const bool wrongLength = fault == ReplyFault::Lost || fault == ReplyFault::Short ||
                             fault == ReplyFault::Long || fault == ReplyFault::Exception;
    check((fault == ReplyFault::None) == expected, "read reply verdict", detail);
    check(wrongLength == (reply.size() != length), "wrong length verdict", detail);

    // AcceptReadReply must agree with JudgeReadReply's verdict and, on success, return just the
    // data bytes after the three header bytes.
    const std::optional<QByteArray> registers =
        AcceptReadReply(reply, address, Modbus::ReadHoldingRegisters, count);
    const bool accepted = registers.has_value();
    check(accepted == expected, "read reply acceptance", detail);
    if (accepted)
        check(*registers == reply.mid(3, 2 * count), "an accepted reply's data bytes", detail);
    if (!accepted || !decode)
        return;
    // The register count chooses the decoder: 8 is a logger record, 9 an 18-byte device name,
    // anything else a 32-bit pair.
    if (count == 8) {
        checkRecord(*registers);
    } else if (count == 9) {
        // A decoded name may be shorter than 18 characters, and every character it keeps must lie
        // within 0x22 to 0x7C.
        const QString name = ByteArrayToString(*registers, 0, 18);
        check(name.size() <= 18, "device name length", detail);
        for (const QChar c : name)
            check(c.unicode() >= 0x22 && c.unicode() <= 0x7C, "device name character", detail);
    } else {
        // The low word sits in the first register, so reply bytes 5 and 6 form the high half and 3
        // and 4 the low half.
        const qint32 value = Int32FromRegisterPair(*registers, 0);
        const double asFloat = ByteArrayToFloat(*registers, 0);
        check(value == qint32(quint32(at(reply, 5)) << 24 | quint32(at(reply, 6)) << 16 |
                              quint32(at(reply, 3)) << 8 | at(reply, 4)),
              "32-bit value word order", detail);
        (void)asFloat;
    }
}

// ---------------------------------------------------------------- conversions

void checkStrToInt(const QString &text)
{
    // Only leading spaces are skipped; a trailing space or tab makes the text ill-formed, so "12 "
    // must be refused while " -12" gives -12.
    int i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    const QString body = text.mid(i);
    // digits marks where the digits begin, after an optional sign; a lone "+" fails the next line
    // because no digit follows.
    int digits = (body.startsWith(QLatin1Char('+')) || body.startsWith(QLatin1Char('-'))) ? 1 : 0;
    bool wellFormed = digits < body.size();
    for (int k = digits; k < body.size(); ++k)
        wellFormed = wellFormed && body[k] >= QLatin1Char('0') && body[k] <= QLatin1Char('9');
    long long expected = 0;
    if (wellFormed) {
        // errno is cleared first so that ERANGE from strtoll flags only this call; values outside
        // int's range also count as ill-formed.
        errno = 0;
        expected = std::strtoll(body.toLatin1().constData(), nullptr, 10);
        wellFormed = errno == 0 && expected >= std::numeric_limits<int>::min() &&
                     expected <= std::numeric_limits<int>::max();
    }
    try {
        const int value = StrToInt(text);
        check(wellFormed && value == expected, "StrToInt took a text it must refuse, or misread it", text);
    } catch (const AppError &e) {
        check(!wellFormed, "StrToInt refused a whole number", text);
        check(e.text() == QStringLiteral("'%1' is not a valid integer value").arg(text), "StrToInt message",
              e.text());
    }
}

void checkStrToBool(const QString &text)
{
    bool isNumber = false;
    // A text that reads as a C-locale number, after trimming, must map to true exactly when it is
    // nonzero.
    const double number = QLocale::c().toDouble(text.trimmed(), &isNumber);
    // Non-number texts are held to the exact words true and false only when the system locale is
    // C.
    const bool cLocale = QLocale::system().name() == QLatin1String("C");
    try {
        const bool on = StrToBool(text);
        if (isNumber)
            check(on == (number != 0.0), "StrToBool of a number", text);
        else if (cLocale)
            check(on == (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) &&
                      (on || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0),
                  "StrToBool took a text it must refuse", text);
    } catch (const AppError &e) {
        check(!isNumber, "StrToBool refused a number", text);
        check(text.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0 &&
                  text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0,
              "StrToBool refused a boolean word", text);
        check(e.text() == QStringLiteral("'%1' is not a valid boolean value").arg(text), "StrToBool message",
              e.text());
    }
}

} // namespace

int FuzzIniFile(const uint8_t *data, size_t size)
{
    // The directory is static, so it lasts across runs; each run truncates and rewrites the same
    // file.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.ini"));

    InputReader in(data, size);
    // Input layout: three length bytes, then the section, key and value bytes, then the rest as
    // the file's content.
    const int sectionLength = in.byte();
    const int keyLength = in.byte();
    const int valueLength = in.byte();
    const QString section = storableSection(in.bytes(size_t(sectionLength)));
    const QString key = storableKey(in.bytes(size_t(keyLength)));
    const QString value = storableValue(in.bytes(size_t(valueLength)));
    const QByteArray content = in.rest();
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size(),
              "cannot prepare the settings file", path);
    }

    // Values of all other pairs are read before the write, so the comparison afterwards shows
    // whether the write touched them.
    IniFile ini(path);
    QVector<std::pair<QString, QString>> others;
    QStringList before;
    for (const auto &pair : pairsIn(content)) {
        // Pairs whose names match the written ones, ignoring case, are skipped, since the write is
        // allowed to change them.
        if (sameName(pair.first, section) && sameName(pair.second, key))
            continue;
        others.append(pair);
        before.append(ini.value(pair.first, pair.second));
        check(before.back().size() <= IniFile::MaxValueLength, "value longer than the limit", before.back());
    }
    const QString detail = QStringLiteral("[%1] %2=%3\n").arg(section, key, value) + shown(content);
    try {
        // Any AppError during these writes is a failure, because the names and value were made
        // storable beforehand.
        ini.setValue(section, key, value);
        check(ini.value(section, key) == value, "the re-read does not return the written value",
              detail + QStringLiteral("\nread: ") + ini.value(section, key));
        for (int i = 0; i < others.size(); ++i)
            check(ini.value(others[i].first, others[i].second) == before[i],
                  "a write changed another key's value",
                  detail + QStringLiteral("\nother: [%1] %2").arg(others[i].first, others[i].second));
        const QByteArray written = fileContent(path);
        // Writing the same value a second time must leave the file byte for byte as the first
        // write left it.
        ini.setValue(section, key, value);
        check(fileContent(path) == written, "writing the same value again changed the file",
              detail + QStringLiteral("\nafter first write: ") + shown(written));
    } catch (const AppError &e) {
        fail("a settings write failed", e.text());
    }
    return 0;
}

int FuzzStoredSecret(const uint8_t *data, size_t size)
{
    InputReader in(data, size);
    // The first byte picks a key of 0 to 32 bytes; the rest serves as stored text and as password.
    const QString keyText = QString::fromUtf8(in.bytes(in.byte() % 33));
    const QByteArray rest = in.rest();

    // Stored text as the settings reader hands it over (UTF-8 when valid, else
    // code page 1254), and as it might be typed.
    for (const QString &stored :
         {LegacyText::decode(rest), QString::fromLatin1(rest), QString::fromUtf8(rest)}) {
        // Whatever text decryption yields, even from garbage, must come back unchanged after one
        // more encrypt and decrypt.
        const QString plain = DecryptSetting(stored, keyText);
        check(DecryptSetting(EncryptSetting(plain, keyText), keyText) == plain,
              "a decrypted password does not survive encryption", shown(rest));
    }

    const QString password = QString::fromUtf8(rest);
    const QString stored = EncryptSetting(password, keyText);
    check(stored.isEmpty() == password.isEmpty(), "an empty stored text for a password, or the reverse",
          shown(rest));
    for (const QChar c : stored)
        check((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                  (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                  (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
                  c == QLatin1Char('/') || c == QLatin1Char('='),
              "stored text outside the Base64 alphabet", stored);
    // A nonempty password must not be stored as its own text.
    check(password.isEmpty() || stored != password, "a password stored in the clear", stored);
    check(DecryptSetting(stored, keyText) == password, "encrypt then decrypt", shown(rest));
    check(DecodeStoredBase64(rest.toBase64()) == rest, "Base64 decoding of a well-formed text", shown(rest));
    const QByteArray key = keyText.toUtf8();
    check(Rc4(key, Rc4(key, rest)) == rest, "RC4 twice with one key", shown(rest));

    // An existing installation stores the code page 1254 bytes of a password:
    // the same password in both directions, unless those bytes read as UTF-8.
    if (!rest.isEmpty() && !LegacyText::isUtf8(rest)) {
        const QString typed = CodePage1254::decode(rest);
        // The installation's format: RC4 keyed with the SHA-1 of the key's UTF-8 bytes, then
        // Base64.
        const QString storedByInstallation = QString::fromLatin1(
            Rc4(QCryptographicHash::hash(key, QCryptographicHash::Sha1), rest).toBase64());
        check(DecryptSetting(storedByInstallation, keyText) == typed,
              "an existing installation's stored password decrypts to another text", shown(rest));
        check(EncryptSetting(typed, keyText) == storedByInstallation,
              "a password is not stored as an existing installation stores it", shown(rest));
    }
    return 0;
}

int FuzzReply(const uint8_t *data, size_t size)
{
    InputReader in(data, size);
    // The first byte is the expected slave address; every byte after it is the reply as received.
    const quint8 address = in.byte();
    const QByteArray reply = in.rest();

    // Device name (9 registers), a record (8), the memory figures (2).
    for (const int count : {9, 8, 2})
        checkReadKind(reply, address, count, true);
    // The same bytes with a right CRC, so record decoding sees every data pattern.
    checkReadKind(withRightCrc(reply), address, 8, true);

    // A write reply is accepted exactly when its length is WriteReplyLength and its CRC residue is
    // zero.
    check((JudgeWriteReply(reply, Modbus::WriteMultipleRegisters).fault == ReplyFault::None) ==
              (reply.size() == Modbus::WriteReplyLength && intact(reply)),
          "write reply acceptance", shown(reply));
    check(IsReadException(reply) == (reply.size() >= 2 && at(reply, 1) == Modbus::ReadException),
          "read exception", shown(reply));
    // Each byte must become three characters, for example two hex digits and a separator.
    check(Ascii2Hex(reply).size() == 3 * reply.size(), "hex text length", shown(reply));
    return 0;
}

int FuzzLogLine(const uint8_t *data, size_t size)
{
    InputReader in(data, size);
    // Each byte is reduced into range; the last gives whole hundredths, 0 to 990 ms.
    const QTime time(in.byte() % 24, in.byte() % 60, in.byte() % 60, in.byte() % 100 * 10);
    const quint8 level = in.byte();
    const QString caption = QString::fromUtf8(in.bytes(in.byte() % 64));
    const QString message = QString::fromUtf8(in.rest());

    const QString line = EventLog::BuildLine(time, caption, message, level);
    const QChar sep = EventLog::TimeSeparator();
    // Nine characters of time and a space, a 12-wide level, a caption padded to at least 18, then
    // the message: caption "abc" puts the message at column 39.
    check(line.size() == 9 + 12 + std::max<int>(18, int(caption.size())) + message.size(), "line length",
          line);
    check(line.mid(0, 2).toInt() == time.hour() && line[2] == sep &&
              line.mid(3, 2).toInt() == time.minute() && line[5] == sep &&
              line.mid(6, 2).toInt() == time.second() && line[8] == QLatin1Char(' '),
          "time column", line);
    static const char *const words[] = {"NORMAL", "WARNING", "ERROR", "SYSTEM"};
    // Levels above 3 are expected to print as NORMAL.
    check(line.mid(9, 12) == QString::fromLatin1(words[level <= 3 ? level : 0]).leftJustified(12),
          "level column", line);
    check(line.mid(21, caption.size()) == caption, "caption column", line);
    check(line.endsWith(message), "message unchanged at the end", line);

    // The fuzzed caption and message are reused as free text for the conversion checks.
    checkStrToInt(message);
    checkStrToBool(message);
    checkStrToInt(caption);
    checkStrToBool(caption);
    return 0;
}
