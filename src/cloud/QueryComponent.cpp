#include "cloud/QueryComponent.h"

#include "settings/CodePage1254.h"

namespace {

bool unreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

void appendEscaped(QString &out, unsigned char byte)
{
    out.append(QLatin1Char('%'));
    out.append(QLatin1Char("0123456789ABCDEF"[byte >> 4]));
    out.append(QLatin1Char("0123456789ABCDEF"[byte & 15]));
}

bool schemeCharacter(QChar c)
{
    return (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == QLatin1Char('+') || c == QLatin1Char('-') ||
           c == QLatin1Char('.');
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
            appendEscaped(out, byte);
        }
    }
    return out;
}

UrlSpan UrlAuthority(const QString &url)
{
    // A "://" after anything but scheme characters belongs to the path or the query.
    qsizetype start = url.indexOf(QLatin1String("://"));
    for (qsizetype i = 0; i < start; ++i) {
        if (!schemeCharacter(url.at(i))) {
            start = -1;
            break;
        }
    }
    start = start <= 0 ? 0 : start + 3;
    qsizetype end = start;
    while (end < url.size() && url.at(end) != QLatin1Char('/') && url.at(end) != QLatin1Char('?') &&
           url.at(end) != QLatin1Char('#'))
        ++end;
    return {start, end};
}

QString BaseUrlComponent(const QString &baseUrl)
{
    const qsizetype from = UrlAuthority(baseUrl).end;
    QString out = baseUrl.left(from);
    out.reserve(baseUrl.size() + 16);
    for (qsizetype i = from; i < baseUrl.size(); ++i) {
        const QChar c = baseUrl.at(i);
        if (c.unicode() < 0x80) {
            out.append(c);
            continue;
        }
        for (const char byte : CodePage1254::encode(QString(c)))
            appendEscaped(out, static_cast<unsigned char>(byte));
    }
    return out;
}
