#include "cloud/CloudUrl.h"
#include "cloud/QueryComponent.h"
#include "cloud/SecretMask.h"

#include <QtTest>

#include <clocale>
#include <limits>

// The values of the cloud query as the service receives them, and the mask
// that keeps the API password out of logged replies.
class TestQueryText : public QObject
{
    Q_OBJECT

private slots:
    void queryComponent_data();
    void queryComponent();
    void mask_data();
    void mask();
    void baseUrl_data();
    void baseUrl();
    void userInfoMasked_data();
    void userInfoMasked();
    void valueText_data();
    void valueText();
};

void TestQueryText::queryComponent_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("encoded");

    QTest::newRow("unreserved characters stay") << "Az09-._~"
                                                << "Az09-._~";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blank") << "pass word"
                           << "pass%20word";
    QTest::newRow("ampersand and equals would split the query") << "a&b=c"
                                                                << "a%26b%3Dc";
    QTest::newRow("plus would become a blank") << "1+1"
                                               << "1%2B1";
    QTest::newRow("hash would cut the query") << "pa#ss"
                                              << "pa%23ss";
    QTest::newRow("percent would start an escape") << "100%41"
                                                   << "100%2541";
    QTest::newRow("query delimiters of the value itself") << "a;b,c?d/e"
                                                          << "a%3Bb%2Cc%3Fd%2Fe";
    QTest::newRow("Turkish letters as code-page-1254 bytes") << "şifreĞİı"
                                                             << "%FEifre%D0%DD%FD";
    QTest::newRow("outside the code page goes as a question mark") << "ж1"
                                                                   << "%3F1";
}

void TestQueryText::queryComponent()
{
    QFETCH(QString, value);
    QFETCH(QString, encoded);
    QCOMPARE(QueryComponent(value), encoded);
}

void TestQueryText::mask_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // Forms of the value of s= in a reply.
    QTest::newRow("plain value of s=") << "Secret1"
                                       << "/echo/?f=F&s=Secret1&c=K[OK]"
                                       << "/echo/?f=F&s=***&c=K[OK]";
    QTest::newRow("percent-encoded code page 1254") << "şifre 1"
                                                    << "s=%FEifre%201&c=K"
                                                    << "s=***&c=K";
    QTest::newRow("percent-encoded UTF-8, lower-case hex, plus for blank") << "şifre 1"
                                                                           << "s=%c5%9fifre+1&c=K"
                                                                           << "s=***&c=K";
    QTest::newRow("forms mixed in one occurrence") << "şi fre"
                                                   << "s=%FEi%20fre&c=%C5%9Fi+fre"
                                                   << "s=***&c=***";
    QTest::newRow("decoded plain text") << "şifre 1"
                                        << "s: şifre 1\nc: K"
                                        << "s: ***\nc: K";
    QTest::newRow("HTML-escaped") << "a&b<c"
                                  << "<p>s=a&amp;b&lt;c</p>"
                                  << "<p>s=***</p>";
    QTest::newRow("HTML numeric references") << "a&b"
                                             << "s=a&#38;b s=a&#x26;b"
                                             << "s=*** s=***";
    QTest::newRow("JSON escapes") << "şi\"/"
                                  << "{\"s\": \"\\u015fi\\\"\\/\"}"
                                  << "{\"s\": \"***\"}";
    QTest::newRow("percent of the secret escaped whole") << "100%"
                                                         << "s=100%25&c=K s=100%"
                                                         << "s=***&c=K s=***";
    QTest::newRow("after another escape") << "abc"
                                          << "u=%3Dabc%26"
                                          << "u=%3D***%26";
    QTest::newRow("sent as a question mark") << "жx"
                                             << "s=%3Fx&c=K"
                                             << "s=***&c=K";
    QTest::newRow("every occurrence") << "pw"
                                      << "pw s=pw pw"
                                      << "*** s=*** ***";

    // What must stay as it is.
    QTest::newRow("success marker equal to the secret") << "OK"
                                                        << "/echo/?s=OK&c=K[OK]"
                                                        << "/echo/?s=***&c=K[OK]";
    QTest::newRow("V1 marker equal to the secret") << "OK"
                                                   << "<s>OK</s> 200 OK"
                                                   << "<s>OK</s> 200 ***";
    QTest::newRow("part of a longer word") << "OK"
                                           << "OKAY TOOK OK_1 s=OK2"
                                           << "OKAY TOOK OK_1 s=OK2";
    QTest::newRow("part of a longer word of Turkish letters") << "ifre"
                                                              << "şifre ifreğ"
                                                              << "şifre ifreğ";
    QTest::newRow("letters are compared in their case") << "Secret"
                                                        << "secret SECRET"
                                                        << "secret SECRET";
    QTest::newRow("no secret, nothing masked") << ""
                                               << "s=&c=K[OK]"
                                               << "s=&c=K[OK]";
}

void TestQueryText::mask()
{
    QFETCH(QString, secret);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    const SecretMask mask(secret, {QStringLiteral("<s>OK</s>"), QStringLiteral("[OK]")});
    QCOMPARE(mask.apply(text), shown);
}

// The stored base URL goes out as the values do: its non-ASCII characters in
// code page 1254, not UTF-8; the host and what is ASCII stay as typed.
void TestQueryText::baseUrl_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("sent");

    QTest::newRow("ASCII unchanged") << "http://h:8080/sys/ent_data.php?x=1&y=%2F#"
                                     << "http://h:8080/sys/ent_data.php?x=1&y=%2F#";
    QTest::newRow("Turkish path in code page 1254") << "http://h/veri/şehir.php"
                                                    << "http://h/veri/%FEehir.php";
    QTest::newRow("query of its own too") << "http://h/a?firma=Ğ&b=ı"
                                          << "http://h/a?firma=%D0&b=%FD";
    QTest::newRow("no scheme") << "h/İ"
                               << "h/%DD";
    QTest::newRow("outside the code page as a question mark") << "http://h/ж"
                                                              << "http://h/%3F";
    QTest::newRow("the authority stays") << "http://ş:ğ@h/ş"
                                         << "http://ş:ğ@h/%FE";
    QTest::newRow("a scheme inside the query is no scheme") << "h/ş?u=http://x/ş"
                                                            << "h/%FE?u=http://x/%FE";
}

void TestQueryText::baseUrl()
{
    QFETCH(QString, stored);
    QFETCH(QString, sent);
    QCOMPARE(BaseUrlComponent(stored), sent);
}

void TestQueryText::userInfoMasked_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");

    QTest::newRow("user and password") << "http://u:secretpw@host/api/port.php"
                                       << "http://***@host/api/port.php";
    QTest::newRow("user alone") << "https://token@host:8443/x"
                                << "https://***@host:8443/x";
    QTest::newRow("no scheme") << "u:secretpw@host/x"
                               << "***@host/x";
    QTest::newRow("@ in the password") << "http://u:p@ss@host?x=1"
                                       << "http://***@host?x=1";
    QTest::newRow("host alone") << "http://u:secretpw@host"
                                << "http://***@host";
    QTest::newRow("no user-info") << "http://host:80/a"
                                  << "http://host:80/a";
    QTest::newRow("@ in the path stays") << "http://host/users/@me?mail=a@b"
                                         << "http://host/users/@me?mail=a@b";
    QTest::newRow("scheme in the query") << "u:pw@host/x?next=http://a@b/"
                                         << "***@host/x?next=http://a@b/";
    QTest::newRow("empty") << ""
                           << "";
}

void TestQueryText::userInfoMasked()
{
    QFETCH(QString, url);
    QFETCH(QString, shown);
    QCOMPARE(SecretMask::withoutUserInfo(url), shown);
}

void TestQueryText::valueText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    const struct
    {
        const char *name;
        QVariant value;
        const char *text;
    } cases[] = {
        {"zero", 0.0, "0"},
        {"whole number", 3.0, "3"},
        {"hundred keeps its zeros", 100.0, "100"},
        {"negative whole number", -7.0, "-7"},
        {"integer column", QVariant(qlonglong(42)), "42"},
        {"one decimal", 12.5, "12.5"},
        {"negative decimal", -0.25, "-0.25"},
        {"four decimals", 21.4567, "21.4567"},
        {"negative four decimals", -3.1416, "-3.1416"},
        {"rounding noise", 0.1 + 0.2, "0.3"},
        {"15 significant digits", 1.0 / 3, "0.333333333333333"},
        {"single-precision value", double(23.7f), "23.7000007629395"},
        {"15 digits before the point", 123456789012345.0, "123456789012345"},
        {"16 digits before the point", 1234567890123456.0, "1.23456789012346E15"},
        {"large", 1e20, "1E20"},
        {"large negative", -2.5e20, "-2.5E20"},
        {"1e-5 stays fixed", 0.00001, "0.00001"},
        {"below 1e-5", 0.0000095, "9.5E-6"},
        {"very small negative", -1e-7, "-1E-7"},
        {"number stored as text", QVariant(QStringLiteral("12.50")), "12.5"},
        {"text that is no number", QVariant(QStringLiteral("n/a")), ""},
        {"null", QVariant(QMetaType::fromType<double>()), ""},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const char *locale : {"C", "de_DE", "tr_TR"})
        for (const auto &c : cases)
            QTest::addRow("%s/%s", locale, c.name) << QString::fromLatin1(locale) << c.value << c.text;
}

// The value as it goes into "&v=": the same bytes in every locale of the
// machine, a "." and never a "," as the decimal separator.
void TestQueryText::valueText()
{
    QFETCH(QString, locale);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QLocale::setDefault(locale == "C" ? QLocale::c() : QLocale(locale));
    const QByteArray oldNumeric = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, locale == "C" ? "C" : qPrintable(locale + ".UTF-8"));
    const QString got = CloudValueText(value);
    std::setlocale(LC_NUMERIC, oldNumeric.constData());
    QLocale::setDefault(QLocale::c());
    QCOMPARE(got, text);
}

QTEST_GUILESS_MAIN(TestQueryText)
#include "test_query_text.moc"
