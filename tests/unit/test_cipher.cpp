/*
 * Checks the settings cipher from its primitives up: RC4 against known vectors, SHA-1 through
 * QCryptographicHash, then EncryptSetting and DecryptSetting as a pair that turns a password and a
 * key text into stored Base64 text and back. The stored texts cover every Base64 padding length
 * and the choice of code page 1254 or UTF-8 bytes for the plaintext. They also cover texts stored
 * earlier as UTF-8 and how the decoder treats malformed Base64. The last test reads the two key
 * texts from the settings files, whose defaults are not written back.
 */
#include "TempConfig.h"
#include "settings/SecretCipher.h"
#include "settings/Settings.h"

#include <QCryptographicHash>
#include <QtTest>

// QtTest runs each slot once per row of its _data slot of the same name, and the slot fetches that
// row's columns with QFETCH.
class TestCipher : public QObject
{
    Q_OBJECT

private slots:
    void publishedRc4Vectors_data();
    void publishedRc4Vectors();
    void sha1Vector();
    void storedTexts_data();
    void storedTexts();
    void roundTripsAnyBytes();
    void decryptsUtf8StoredTexts_data();
    void decryptsUtf8StoredTexts();
    void decodingRules_data();
    void decodingRules();
    void keyTextsFromSettings();
};

void TestCipher::publishedRc4Vectors_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipherHex");
    // The expected ciphertext is lowercase hex, as QByteArray::toHex produces, so the comparison
    // below is of text and not of raw bytes.
    QTest::newRow("Key") << QByteArray("Key") << QByteArray("Plaintext") << QByteArray("bbf316e8d940af0ad3");
    QTest::newRow("Wiki") << QByteArray("Wiki") << QByteArray("pedia") << QByteArray("1021bf0420");
    QTest::newRow("Secret") << QByteArray("Secret") << QByteArray("Attack at dawn")
                            << QByteArray("45a01f645fc35b383552544b9bf5");
}

void TestCipher::publishedRc4Vectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipherHex);
    QCOMPARE(Rc4(key, plain).toHex(), cipherHex);
    // RC4 XORs a keystream into the data, so a second pass with the same key must give the
    // plaintext back for every row.
    QCOMPARE(Rc4(key, Rc4(key, plain)), plain);
}

void TestCipher::sha1Vector()
{
    // The input "abc" has this well-known SHA-1 digest, so the test pins the hash the cipher's
    // scheme relies on.
    QCOMPARE(QCryptographicHash::hash("abc", QCryptographicHash::Sha1).toHex(),
             QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

// Expected texts computed by an independent RC4 + SHA-1 + Base64 implementation.
void TestCipher::storedTexts_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    // RC4 keeps the length, so the plaintext's byte count decides the Base64 padding: 1 byte gives
    // 2 characters plus "==", 2 bytes give 3 plus "=", and 3 bytes give a full group of 4.
    QTest::newRow("1 byte: ==") << "a"
                                << "mowza"
                                << "og==";
    QTest::newRow("2 bytes: =") << "ab"
                                << "mowza"
                                << "opw=";
    QTest::newRow("3 bytes: no =") << "abc"
                                   << "mowza"
                                   << "opza";
    // Nine bytes make three full groups: 12 characters and no padding.
    QTest::newRow("9 bytes") << "secret123"
                             << "mowza"
                             << "sJvaM+K95pn2";
    // The key text here is the default that DatabasePasswordKey returns, and the other rows use
    // the default that CloudPasswordKey returns.
    QTest::newRow("database key") << "root"
                                  << "0x5D17E9"
                                  << "BbkxLg==";
    // Existing installations store the code page 1254 bytes of a password.
    QTest::newRow("Turkish, existing installation's stored text") << QString::fromUtf8("şifre") << "mowza"
                                                                  << "PZffM+I=";
    // In code page 1254 each of the 9 letters is one byte, so 9 bytes give 12 characters, whereas
    // the UTF-8 form of the same text takes 13 bytes and 20 characters in decryptsUtf8StoredTexts.
    QTest::newRow("Turkish, database key") << QString::fromUtf8("Şifre-ğüı") << "0x5D17E9"
                                           << "qb84KMeCpixO";
    QTest::newRow("Turkish, cloud key") << QString::fromUtf8("Şifre-ğüı") << "mowza"
                                        << "HZffM+LkJ1c4";
    QTest::newRow("euro sign and dotted I: code page 1254") << QString::fromUtf8("€şİ") << "mowza"
                                                            << "QwBk";
    // No code page 1254 bytes for it: UTF-8, which decrypts back the same.
    QTest::newRow("outside code page 1254: UTF-8") << QString::fromUtf8("şifre Ω") << "mowza"
                                                   << "BmHQJ/Ws92Vs";
    // Its code page 1254 bytes would read back as UTF-8 ("ç"): UTF-8 instead.
    QTest::newRow("code page bytes that read as UTF-8") << QString::fromUtf8("Ã§") << "mowza"
                                                        << "AH175g==";
    // Empty plaintext gives empty stored text, and decrypting that gives the empty string back.
    QTest::newRow("empty") << ""
                           << "mowza"
                           << "";
}

void TestCipher::storedTexts()
{
    QFETCH(QString, plain);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    // Encryption must give exactly the stored text, so the choice between code page 1254 and UTF-8
    // is fixed by the plaintext alone, and decryption must recover the same QString whichever was
    // chosen.
    QCOMPARE(EncryptSetting(plain, key), stored);
    QCOMPARE(DecryptSetting(stored, key), plain);
}

void TestCipher::roundTripsAnyBytes()
{
    // Lengths 1 to 40 give each remainder of the byte count modulo 3 many times.
    for (int n = 1; n <= 40; ++n) {
        QString plain;
        // Code points run from U+0020 to U+021F, mixing ASCII, Latin-1, letters of the code page
        // and characters outside it; for n = 1 and i = 0 the character is U+0021.
        for (int i = 0; i < n; ++i)
            plain += QChar(0x20 + (i * 53 + n) % 0x200);
        const QString stored = EncryptSetting(plain, "mowza");
        // Padding makes every stored text a whole number of 4-character groups, which is checked
        // here for each length.
        QCOMPARE(stored.size() % 4, 0);
        QCOMPARE(DecryptSetting(stored, "mowza"), plain);
        // Encrypting twice gives the same text, so the result depends only on the plaintext and
        // the key.
        QCOMPARE(EncryptSetting(plain, "mowza"), stored);
        // A different key must give a different stored text.
        QVERIFY(EncryptSetting(plain, "0x5D17E9") != stored);
    }
}

// Stored by this program while it took every password as UTF-8: still the same password.
void TestCipher::decryptsUtf8StoredTexts_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("plain");
    // These rows hold the encrypted UTF-8 bytes, 20 characters for 13 bytes, where storedTexts
    // holds 12 characters for the same text in the code page; DecryptSetting must return the same
    // password from either.
    QTest::newRow("database key") << "skg3PNDKexQshTiMJw=="
                                  << "0x5D17E9" << QString::fromUtf8("Şifre-ğüı");
    QTest::newRow("cloud key") << "BmDQJ/Ws+m9a52/b+w=="
                               << "mowza" << QString::fromUtf8("Şifre-ğüı");
    // Its 6 UTF-8 bytes give 8 characters, the same 8 that begin the stored text of "şifre Ω" in
    // storedTexts, because RC4 with one key applies the same keystream from the first byte.
    QTest::newRow("one Turkish letter") << "BmHQJ/Ws"
                                        << "mowza" << QString::fromUtf8("şifre");
}

void TestCipher::decryptsUtf8StoredTexts()
{
    QFETCH(QString, stored);
    QFETCH(QString, key);
    QFETCH(QString, plain);
    QCOMPARE(DecryptSetting(stored, key), plain);
}

void TestCipher::decodingRules_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("bytes");
    // Only whole groups of four decode, so "QUJD" gives "ABC" and the 2 trailing characters are
    // dropped.
    QTest::newRow("six characters: first four only") << QByteArray("QUJDRE") << QByteArray("ABC");
    QTest::newRow("= third") << QByteArray("QQ==") << QByteArray("A");
    QTest::newRow("= fourth") << QByteArray("QUI=") << QByteArray("AB");
    // A padded group ends only its own group, and decoding carries on with the next one: "QQ=="
    // gives "A", then "QUJD" gives "ABC".
    QTest::newRow("padded group in the middle") << QByteArray("QQ==QUJD") << QByteArray("AABC");
    // Fewer than four characters, a character outside the Base64 alphabet, or non-ASCII bytes give
    // an empty result, never a partial one.
    QTest::newRow("shorter than four") << QByteArray("QUJ") << QByteArray();
    QTest::newRow("outside the alphabet") << QByteArray("QU*D") << QByteArray();
    QTest::newRow("non-ASCII") << QByteArray("\xc3\xa9\xc3\xa9") << QByteArray();
}

void TestCipher::decodingRules()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, bytes);
    // Every row that decodes to nothing must also decrypt to an empty string, so damaged stored
    // text reads as no password.
    QCOMPARE(DecodeStoredBase64(stored), bytes);
    // Whatever the stored text, decrypting gives a defined result.
    if (bytes.isEmpty())
        QCOMPARE(DecryptSetting(QString::fromUtf8(stored), "mowza"), QString());
}

void TestCipher::keyTextsFromSettings()
{
    TempConfig dir;
    // In a fresh TempConfig folder both key texts fall back to their defaults.
    QCOMPARE(CloudPasswordKey(), QString("mowza"));
    QCOMPARE(DatabasePasswordKey(), QString("0x5D17E9"));
    QVERIFY(dir.read("vr30-collector.ini").isEmpty()); // the defaults are not written into the files
    // The fourth argument "DB" sends password_key to DB.ini, while the cloud key stays in section
    // SETTINGS of the main file.
    WriteIni("SETTINGS", "cxsifre_key", "own-key");
    WriteIni("DB", "password_key", "db-key", "DB");
    // The values written now replace the defaults, so each call reads the files afresh.
    QCOMPARE(CloudPasswordKey(), QString("own-key"));
    QCOMPARE(DatabasePasswordKey(), QString("db-key"));
}

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCipher)
#include "test_cipher.moc"
