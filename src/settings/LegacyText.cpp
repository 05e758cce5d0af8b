#include "settings/LegacyText.h"

#include "settings/CodePage1254.h"

#include <QStringDecoder>

namespace LegacyText {

namespace {

// The text of valid UTF-8 bytes; *valid false otherwise. A leading
// byte-order mark is text like any other here: whoever keeps one strips it first.
QString fromUtf8(const QByteArray &bytes, bool *valid)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8.decode(bytes);
    *valid = !utf8.hasError() && text.toUtf8() == bytes;
    return text;
}

} // namespace

bool isUtf8(const QByteArray &bytes)
{
    bool valid = false;
    fromUtf8(bytes, &valid);
    return valid;
}

QString decode(const QByteArray &bytes, bool *wasUtf8)
{
    bool valid = false;
    const QString text = fromUtf8(bytes, &valid);
    if (wasUtf8)
        *wasUtf8 = valid;
    return valid ? text : CodePage1254::decode(bytes);
}

QByteArray encode(const QString &text)
{
    bool allFit = false;
    const QByteArray single = CodePage1254::encode(text, &allFit);
    if (allFit && !isUtf8(single))
        return single;
    // ASCII only: the same bytes either way. Otherwise the code page bytes
    // would read back as UTF-8 (or do not exist), so UTF-8 it is.
    return text.toUtf8();
}

} // namespace LegacyText
