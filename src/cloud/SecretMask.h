#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Hides a secret that went out in a request wherever a reply may show it
// again: a server that echoes the request, decodes it, or quotes it in HTML or
// JSON. Each character of the secret is recognised in every form it can take
// there: as itself, percent-encoded from its code-page-1254 bytes (as sent) or
// from its UTF-8 bytes with hex digits in either case, "+" for a blank, an
// HTML character reference (named, decimal or hex) or a JSON "\u" escape; the
// forms may mix within one occurrence.
//
// An occurrence is replaced by "***" unless
//  - it is part of a longer word: a letter, digit or "_" touches it on either
//    side (a percent escape just before it does not count), or
//  - it overlaps one of the kept texts, the service's success markers, which
//    the log must go on showing: a secret "OK" leaves "[OK]" as it is.
// So "s=OK&" and "s: OK" lose the secret, "[OK]" and "OKAY" stay whole.
class SecretMask
{
public:
    SecretMask(const QString &secret, const QStringList &keep);

    QString apply(const QString &text) const;

    static QString masked() { return QStringLiteral("***"); }

    // The first `maxChars` characters of a reply as one line for the log:
    // line breaks, tabs and other control characters escaped ("\n", "\x1B"),
    // "..." where it was cut. Mask the reply first: a cut could leave part
    // of a secret that the mask would no longer know.
    static QString excerpt(const QString &reply, int maxChars = 80);

    // The URL with the user-info of its authority ("user:password@" in
    // "http://user:password@host/...", with or without the scheme) shown as
    // "***@", the way the API password is shown: whatever stands before the
    // last "@" ahead of the path, the query or the fragment. Anything else
    // is left as it is.
    static QString withoutUserInfo(const QString &url);

private:
    QRegularExpression m_pattern;
    QStringList m_keep;
    bool m_active = false;
};
