#include "cloud/QueryComponent.h"

#include "settings/CodePage1254.h"

namespace {

bool unreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

} // namespace

QString QueryComponent(const QString &value)
{
    const QByteArray bytes = CodePage1254::encode(value);
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (unreserved(byte)) {
            out.append(QLatin1Char(ch));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char("0123456789ABCDEF"[byte >> 4]));
            out.append(QLatin1Char("0123456789ABCDEF"[byte & 15]));
        }
    }
    return out;
}
