/*
 * Checks the CodePage1254 converter. All 256 byte values must decode to a reference text and
 * encode back byte for byte. Sample texts then show that characters the page lacks become '?' and
 * clear the fit flag, which canEncode must report the same way.
 */
#include "settings/CodePage1254.h"

#include <QtTest>

class TestCodePage1254 : public QObject
{
    Q_OBJECT

private slots:
    void everyByteDecodesAndEncodesBack();
    void encoding_data();
    void encoding();
};

// Expected: Python's cp1254 codec, with the five undefined bytes as their C1 controls.
void TestCodePage1254::everyByteDecodesAndEncodesBack()
{
    QByteArray all;
    // The bytes run 0 to 255 in order, so each index equals its byte value.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString expected = QString::fromUtf8(QByteArray::fromHex(
        "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f3031"
        "32333435363738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f60616263"
        "6465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7fe282acc281e2809ac692e2809ee280a6e280a0e280a1"
        "cb86e280b0c5a0e280b9c592c28dc28ec28fc290e28098e28099e2809ce2809de280a2e28093e28094cb9ce284a2c5a1e280"
        "bac593c29dc29ec5b8c2a0c2a1c2a2c2a3c2a4c2a5c2a6c2a7c2a8c2a9c2aac2abc2acc2adc2aec2afc2b0c2b1c2b2c2b3c2"
        "b4c2b5c2b6c2b7c2b8c2b9c2bac2bbc2bcc2bdc2bec2bfc380c381c382c383c384c385c386c387c388c389c38ac38bc38cc3"
        "8dc38ec38fc49ec391c392c393c394c395c396c397c398c399c39ac39bc39cc4b0c59ec39fc3a0c3a1c3a2c3a3c3a4c3a5c3"
        "a6c3a7c3a8c3a9c3aac3abc3acc3adc3aec3afc49fc3b1c3b2c3b3c3b4c3b5c3b6c3b7c3b8c3b9c3bac3bbc3bcc4b1c59fc3"
        "bf"));
    // Decoding must cover every byte, the undefined ones included, and encoding must invert it
    // exactly, so the 256 bytes map to 256 distinct characters.
    QCOMPARE(CodePage1254::decode(all), expected);
    bool fit = false;
    QCOMPARE(CodePage1254::encode(expected, &fit), all);
    QVERIFY(fit);
}

void TestCodePage1254::encoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fits");
    // Turkish letters take one byte each: the 12 characters become 12 bytes.
    QTest::newRow("Turkish") << QStringLiteral("Şirket ğışİĞ") << QByteArray("\xDEirket \xF0\xFD\xFE\xDD\xD0")
                             << true;
    QTest::newRow("euro, dash") << QStringLiteral("€ — ‰") << QByteArray("\x80 \x97 \x89") << true;
    // Latin-1 letters the Turkish page replaced have no byte of their own.
    QTest::newRow("Icelandic eth") << QStringLiteral("ðÞ") << QByteArray("??") << false;
    // Each character the page lacks becomes one '?', so the length is kept and the flag reads
    // false.
    QTest::newRow("Greek") << QStringLiteral("aΩb") << QByteArray("a?b") << false;
    QTest::newRow("empty") << QString() << QByteArray() << true;
}

void TestCodePage1254::encoding()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fits);
    // fit starts at the opposite of the expected value, so the check below fails unless encode
    // writes the flag.
    bool fit = !fits;
    QCOMPARE(CodePage1254::encode(text, &fit), bytes);
    QCOMPARE(fit, fits);
    QCOMPARE(CodePage1254::canEncode(text), fits);
    // The round trip is checked only for texts that fit, since '?' cannot restore the characters
    // it replaced.
    if (fits)
        QCOMPARE(CodePage1254::decode(bytes), text);
}

// Runs the slots without creating any application object.
QTEST_APPLESS_MAIN(TestCodePage1254)
#include "test_codepage1254.moc"
