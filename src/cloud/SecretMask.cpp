#include "cloud/SecretMask.h"

#include "cloud/QueryComponent.h"
#include "settings/CodePage1254.h"

#include <QList>
#include <utility>

namespace {

// "[fF][eE]": a hex byte in either letter case.
QString hexPattern(uint value, int digits)
{
    const QString hex = QString::number(value, 16).rightJustified(digits, QLatin1Char('0'));
    QString out;
    for (const QChar c : hex) {
        if (c.isLetter())
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

QString percentPattern(const QByteArray &bytes)
{
    QString out;
    for (const char b : bytes)
        out += QLatin1Char('%') + hexPattern(static_cast<unsigned char>(b), 2);
    return out;
}

// Every way one character can stand in an echoed, decoded or quoted request.
QStringList formsOf(char32_t cp)
{
    const QString text = QString::fromUcs4(&cp, 1);
    const QByteArray sent = CodePage1254::encode(text);
    QStringList forms{percentPattern(sent), percentPattern(text.toUtf8())};
    // A character the code page cannot carry went out as "?"; an echo shows that.
    const QString asSent = CodePage1254::decode(sent);
    if (asSent != text)
        forms << QRegularExpression::escape(asSent);
    if (cp == U' ')
        forms << QStringLiteral("\\+");
    forms << QStringLiteral("&#0*%1;").arg(uint(cp))
          << QStringLiteral("&#[xX]0*") + hexPattern(cp, 1) + QLatin1Char(';');
    switch (cp) {
    case U'&':
        forms << QStringLiteral("&amp;");
        break;
    case U'<':
        forms << QStringLiteral("&lt;");
        break;
    case U'>':
        forms << QStringLiteral("&gt;");
        break;
    case U'"':
        forms << QStringLiteral("&quot;") << QStringLiteral("\\\\\"");
        break;
    case U'\'':
        forms << QStringLiteral("&apos;");
        break;
    case U'\\':
        forms << QStringLiteral("\\\\\\\\");
        break;
    case U'/':
        forms << QStringLiteral("\\\\/");
        break;
    default:
        break;
    }
    if (cp <= 0xFFFF)
        forms << QStringLiteral("\\\\[uU]") + hexPattern(cp, 4);
    forms << QRegularExpression::escape(text);
    forms.removeDuplicates();
    return forms;
}

} // namespace

SecretMask::SecretMask(const QString &secret, const QStringList &keep)
    : m_keep(keep)
{
    if (secret.isEmpty())
        return;
    // Not part of a longer word: no letter, digit or "_" on either side, except
    // the end of a "%XX" escape just before. The engine then tries every form
    // at a place before it gives the place up ("100%25" is found whole).
    QString pattern = QStringLiteral("(?:(?<![\\p{L}\\p{N}_])|(?<=%[0-9A-Fa-f]{2}))");
    for (const char32_t cp : secret.toUcs4())
        pattern += QStringLiteral("(?:") + formsOf(cp).join(QLatin1Char('|')) + QLatin1Char(')');
    pattern += QStringLiteral("(?![\\p{L}\\p{N}_])");
    m_pattern.setPattern(pattern);
    m_active = m_pattern.isValid();
}

QString SecretMask::apply(const QString &text) const
{
    if (!m_active)
        return text;

    QList<std::pair<qsizetype, qsizetype>> kept;
    for (const QString &k : m_keep) {
        if (k.isEmpty())
            continue;
        for (qsizetype at = text.indexOf(k); at >= 0; at = text.indexOf(k, at + 1))
            kept.append({at, at + k.size()});
    }
    auto overlapsKept = [&kept](qsizetype start, qsizetype end) {
        for (const auto &[ks, ke] : kept)
            if (start < ke && ks < end)
                return true;
        return false;
    };

    QString out;
    qsizetype copied = 0;
    qsizetype from = 0;
    while (from <= text.size()) {
        const QRegularExpressionMatch m = m_pattern.match(text, from);
        if (!m.hasMatch())
            break;
        const qsizetype start = m.capturedStart();
        const qsizetype end = m.capturedEnd();
        if (end == start) // cannot happen for a non-empty secret; never loop on it
            break;
        if (overlapsKept(start, end)) {
            from = start + 1;
            continue;
        }
        out += QStringView(text).mid(copied, start - copied);
        out += masked();
        copied = end;
        from = end;
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

QString SecretMask::excerpt(const QString &reply, int maxChars)
{
    QString line;
    const int shown = int(qMin<qsizetype>(reply.size(), qMax(0, maxChars)));
    for (int i = 0; i < shown; ++i) {
        const QChar c = reply.at(i);
        if (c == QLatin1Char('\n'))
            line += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            line += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            line += QStringLiteral("\\t");
        else if (c == QLatin1Char('\\'))
            line += QStringLiteral("\\\\");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control ||
                 c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            line += QStringLiteral("\\x") +
                    QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            line += c;
    }
    if (shown < reply.size())
        line += QStringLiteral("...");
    return line;
}

QString SecretMask::withoutUserInfo(const QString &url)
{
    const UrlSpan authority = UrlAuthority(url);
    if (authority.isEmpty())
        return url;
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'), authority.end - 1);
    if (at < authority.start)
        return url;
    return url.left(authority.start) + masked() + url.mid(at);
}
