#include "settings/SecretCipher.h"

#include "settings/LegacyText.h"
#include "settings/Settings.h"

#include <QCryptographicHash>
#include <array>

namespace {

// Wipes key material before its memory is given back.
void wipe(void *data, size_t size)
{
    volatile unsigned char *p = static_cast<volatile unsigned char *>(data);
    while (size--)
        *p++ = 0;
}

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

QByteArray keyedRc4(const QString &keyText, const QByteArray &data)
{
    QByteArray digest = QCryptographicHash::hash(keyText.toUtf8(), QCryptographicHash::Sha1);
    QByteArray out = Rc4(digest, data);
    wipe(digest.data(), size_t(digest.size()));
    return out;
}

} // namespace

QByteArray Rc4(const QByteArray &key, const QByteArray &data)
{
    QByteArray out(data.size(), '\0');
    if (key.isEmpty())
        return data;
    std::array<unsigned char, 256> s;
    for (int i = 0; i < 256; ++i)
        s[size_t(i)] = static_cast<unsigned char>(i);
    unsigned j = 0;
    for (int i = 0; i < 256; ++i) {
        j = (j + s[size_t(i)] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
        std::swap(s[size_t(i)], s[j]);
    }
    unsigned i = 0;
    j = 0;
    for (int n = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = char(static_cast<unsigned char>(data[n]) ^ s[(s[i] + s[j]) & 0xFF]);
    }
    wipe(s.data(), s.size());
    wipe(&i, sizeof i);
    wipe(&j, sizeof j);
    return out;
}

// Groups of four characters from the start; a trailing partial group is ignored.
// A group with "=" third gives one byte, with "=" only fourth two bytes. A
// stored text holding a character outside the alphabet decodes to nothing, so
// it gives an empty password: defined, never a fault.
QByteArray DecodeStoredBase64(const QByteArray &stored)
{
    QByteArray out;
    for (int g = 0; g + 4 <= stored.size(); g += 4) {
        const char c2 = stored[g + 2];
        const char c3 = stored[g + 3];
        const int v0 = base64Value(stored[g]);
        const int v1 = base64Value(stored[g + 1]);
        const int v2 = c2 == '=' ? 0 : base64Value(c2);
        const int v3 = c3 == '=' ? 0 : base64Value(c3);
        if (v0 < 0 || v1 < 0 || v2 < 0 || v3 < 0)
            return QByteArray();
        const unsigned triple = unsigned(v0) << 18 | unsigned(v1) << 12 | unsigned(v2) << 6 | unsigned(v3);
        out += char(triple >> 16);
        if (c2 == '=')
            continue;
        out += char((triple >> 8) & 0xFF);
        if (c3 == '=')
            continue;
        out += char(triple & 0xFF);
    }
    return out;
}

QString EncryptSetting(const QString &plainText, const QString &keyText)
{
    if (plainText.isEmpty())
        return QString();
    // The bytes an existing installation stores for the same password
    // (code page 1254), so stored texts match in both directions; a password
    // the code page cannot hold goes in as UTF-8.
    QByteArray plain = LegacyText::encode(plainText);
    QByteArray cipher = keyedRc4(keyText, plain);
    const QString stored = QString::fromLatin1(cipher.toBase64());
    wipe(plain.data(), size_t(plain.size()));
    return stored;
}

QString DecryptSetting(const QString &storedText, const QString &keyText)
{
    if (storedText.isEmpty())
        return QString();
    const QByteArray cipher = DecodeStoredBase64(storedText.toLatin1());
    if (cipher.isEmpty())
        return QString();
    QByteArray plain = keyedRc4(keyText, cipher);
    // Stored by an existing installation (code page 1254) or by this program
    // for a password outside that code page, or before it kept to it (UTF-8).
    const QString text = LegacyText::decode(plain);
    wipe(plain.data(), size_t(plain.size()));
    return text;
}

QString CloudPasswordKey()
{
    return PeekIni(QStringLiteral("SETTINGS"), QStringLiteral("cxsifre_key"), QStringLiteral("mowza"));
}

QString DatabasePasswordKey()
{
    return PeekIni(QStringLiteral("DB"), QStringLiteral("password_key"), QStringLiteral("0x5D17E9"),
                   QStringLiteral("DB"));
}
