/*
 * Converts between code page 1254 bytes and Qt text one unit at a time. decode maps each byte
 * through toUnicode, and encode maps each UTF-16 unit through toByte, writing '?' where toByte
 * returns -1. canEncode runs encode only to read its fit flag. The output length equals the input
 * length.
 */
#include "settings/CodePage1254.h"

#include <array>

namespace {

// 0x80..0x9F; the rest differs from Latin-1 only in the six Turkish letters.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x008E, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178};

char16_t toUnicode(unsigned char byte)
{
    // The bytes 0x80 to 0x9F index the table by their offset, so 0x80 reads entry 0 and 0x9F reads
    // entry 31.
    if (byte >= 0x80 && byte <= 0x9F)
        return HighControls[byte - 0x80];
    switch (byte) {
    case 0xD0:
        return 0x011E; // Ğ
    case 0xDD:
        return 0x0130; // İ
    case 0xDE:
        return 0x015E; // Ş
    case 0xF0:
        return 0x011F; // ğ
    case 0xFD:
        return 0x0131; // ı
    case 0xFE:
        return 0x015F; // ş
    default:
        return byte;
    }
}

// The byte of a character, or -1 when the code page has none.
int toByte(char16_t c)
{
    if (c < 0x80)
        return c;
    // A table hit at index i gives byte 0x80 + i, so U+20AC gives 0x80.
    for (int i = 0; i < int(HighControls.size()); ++i) {
        if (HighControls[i] == c)
            return 0x80 + i;
    }
    switch (c) {
    case 0x011E:
        return 0xD0;
    case 0x0130:
        return 0xDD;
    case 0x015E:
        return 0xDE;
    case 0x011F:
        return 0xF0;
    case 0x0131:
        return 0xFD;
    case 0x015F:
        return 0xFE;
    // These Latin-1 letters have no byte because the Turkish letters took their positions.
    case 0xD0:
    case 0xDD:
    case 0xDE:
    case 0xF0:
    case 0xFD:
    case 0xFE:
        return -1;
    default:
        // Units from 0x80 to 0x9F that are missing from the table, such as U+0080, fall below 0xA0
        // and get -1.
        return c >= 0xA0 && c <= 0xFF ? int(c) : -1;
    }
}

} // namespace

namespace CodePage1254 {

QString decode(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char b : bytes)
        *out++ = QChar(toUnicode(static_cast<unsigned char>(b)));
    return text;
}

QByteArray encode(const QString &text, bool *allFit)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    bool fit = true;
    char *out = bytes.data();
    for (const QChar c : text) {
        const int b = toByte(c.unicode());
        // An unmappable unit still takes one output byte, so the sizes stay equal.
        if (b < 0)
            fit = false;
        *out++ = static_cast<char>(b < 0 ? '?' : b);
    }
    if (allFit)
        *allFit = fit;
    return bytes;
}

bool canEncode(const QString &text)
{
    bool fit = true;
    encode(text, &fit);
    return fit;
}

} // namespace CodePage1254
