#pragma once

#include <QString>

// One value of the cloud request's query string, as the service must receive
// it: the value's code-page-1254 bytes (the service reads single-byte Turkish
// text), each byte other than a letter, digit, "-", ".", "_" or "~" written as
// "%" and two upper-case hex digits. A blank becomes "%20", "&", "=", "+", "#"
// and "%" can no longer end or change the value. A character outside the code
// page goes as "?" ("%3F"), as the code page cannot carry it.
QString QueryComponent(const QString &value);

// Where a part of a text lies: [start, end).
struct UrlSpan
{
    qsizetype start = 0;
    qsizetype end = 0;
    bool isEmpty() const { return end <= start; }
};

// The authority of a URL as the fetch reads it ("user:pw@host:port"): after
// "scheme://" when the URL begins with a scheme, else from the beginning (the
// fetch puts "http://" in front), up to the first "/", "?" or "#".
UrlSpan UrlAuthority(const QString &url);

// A base URL as the service must receive it: every character after the
// authority (path and any query of its own) that is not ASCII goes as "%" and
// two upper-case hex digits per code-page-1254 byte, as the query values do
// ("?" for a character outside the code page); ASCII and the authority stay
// as they are, so a "%2F" already there is not encoded again.
QString BaseUrlComponent(const QString &baseUrl);
