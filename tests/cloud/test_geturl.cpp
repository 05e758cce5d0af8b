#include "HttpTestServer.h"
#include "cloud/HttpFetch.h"

#include <QtTest>

// GetUrl against a real HTTP server on 127.0.0.1.
class TestGetUrl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void schemeRule_data();
    void schemeRule();
    void unsafeBytesAreEncoded_data();
    void unsafeBytesAreEncoded();
    void replies_data();
    void replies();
    void zeroByteDropsRestOfPiece();
    void requestLineAndHeaders();
    void redirectNotFollowed();
    void urlWithoutSchemeIsFetchedOverHttp();
    void httpsUrlIsKept();
    void httpsCertificateIsVerified_data();
    void httpsCertificateIsVerified();
    void proxyFromEnvironment();
    void failuresCarryNoMarker_data();
    void failuresCarryNoMarker();
    void oversizedHeaderIsReported();
    void bodyInCodePage1254();
    void bodyLimitIsTheCallersOwn_data();
    void bodyLimitIsTheCallersOwn();

private:
    HttpServerFixture m_server;
};

void TestGetUrl::initTestCase()
{
    QVERIFY2(m_server.start(), HttpServerFixture::NotStarted);
}

void TestGetUrl::init()
{
    m_server->clearRequests();
}

void TestGetUrl::cleanup()
{
    qunsetenv("http_proxy");
}

void TestGetUrl::schemeRule_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("fetched");

    QTest::newRow("no scheme") << "host/api"
                               << "http://host/api";
    QTest::newRow("http") << "http://host/api"
                          << "http://host/api";
    QTest::newRow("HTTP in capitals") << "HTTP://Host/Api"
                                      << "HTTP://Host/Api";
    QTest::newRow("https") << "https://host/api"
                           << "https://host/api";
    QTest::newRow("HttpS mixed case") << "HttpS://host/api"
                                      << "HttpS://host/api";
    QTest::newRow("http:// only in the query") << "host/x?u=http://y"
                                               << "http://host/x?u=http://y";
    QTest::newRow("https:// only in the query") << "host/x?u=https://y"
                                                << "http://host/x?u=https://y";
    QTest::newRow("empty") << ""
                           << "http://";
}

void TestGetUrl::schemeRule()
{
    QFETCH(QString, url);
    QFETCH(QString, fetched);
    QCOMPARE(WithScheme(url), fetched);
}

void TestGetUrl::unsafeBytesAreEncoded_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("received");

    QTest::newRow("plain query unchanged") << "f=1&s=a;b,c&c=%41"
                                           << "f=1&s=a;b,c&c=%41";
    QTest::newRow("blank") << "f=Acme Ltd&c=K"
                           << "f=Acme%20Ltd&c=K";
    QTest::newRow("hash would cut the query") << "s=pa#ss&c=K"
                                              << "s=pa%23ss&c=K";
    QTest::newRow("Turkish letters as UTF-8") << QString::fromUtf8("f=Işık") << "f=I%C5%9F%C4%B1k";
    QTest::newRow("control character") << QString("f=a\tb") << "f=a%09b";
}

void TestGetUrl::unsafeBytesAreEncoded()
{
    QFETCH(QString, query);
    QFETCH(QString, received);
    QString result;
    GetUrl(m_server->url("/ok2/x?") + query, result);
    QCOMPARE(result, "[OK]");
    QCOMPARE(m_server->requests().value(0).target, "/ok2/x?" + received);
}

void TestGetUrl::replies_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("V1 marker") << "/ok1/sys/ent_data.php?f=1"
                               << "<s>OK</s>";
    QTest::newRow("V2 marker") << "/ok2/x"
                               << "[OK]";
    QTest::newRow("no marker") << "/nomarker/"
                               << "ERROR";
    QTest::newRow("empty 200") << "/empty/"
                               << "";
    QTest::newRow("404 body not read") << "/404/"
                                       << "Status:404";
    QTest::newRow("500 body not read") << "/500/"
                                       << "Status:500";
    QTest::newRow("301 is no success") << "/301/"
                                       << "Status:301";
    QTest::newRow("302 body is the result") << "/302/"
                                            << "[OK]<s>OK</s>";
    QTest::newRow("10,000 bytes whole and in order")
        << "/big/" << QString("0123456789").repeated(999) + "[OK]56789";
    QTest::newRow("body cut short keeps what arrived") << "/early/"
                                                       << "partial";
}

void TestGetUrl::replies()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QString result = "stale";
    GetUrl(m_server->url(path), result);
    QCOMPARE(result.size(), expected.size());
    QCOMPARE(result, expected);
}

void TestGetUrl::zeroByteDropsRestOfPiece()
{
    // First 4095-byte piece: "AB", zero, filler; second piece: "CD" and filler; then "[OK]".
    QString result;
    GetUrl(m_server->url("/zero/"), result);
    QCOMPARE(result, "AB" + QString("CD") + QString(4093, 'y') + "[OK]");
}

void TestGetUrl::requestLineAndHeaders()
{
    QString result;
    GetUrl(m_server->url("/ok2/sys/ent_data.php?f=12&s=&c=AB;7,1"), result);
    const auto requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].line, "GET /ok2/sys/ent_data.php?f=12&s=&c=AB;7,1 HTTP/1.1");
    QCOMPARE(requests[0].headers.value("User-Agent").toString(), "InetURL:/1.0");
    QCOMPARE(requests[0].headers.value("Cache-Control").toString(), "no-cache");
    QCOMPARE(requests[0].headers.value("Pragma").toString(), "no-cache");
}

void TestGetUrl::redirectNotFollowed()
{
    QString result;
    GetUrl(m_server->url("/302/"), result);
    QCOMPARE(result, "[OK]<s>OK</s>");
    QCOMPARE(m_server->requests().size(), 1);
}

void TestGetUrl::urlWithoutSchemeIsFetchedOverHttp()
{
    QString result;
    GetUrl(QStringLiteral("127.0.0.1:%1/ok2/a?u=x").arg(m_server->port()), result);
    QCOMPARE(result, "[OK]");
    QCOMPARE(m_server->requests().value(0).line, "GET /ok2/a?u=x HTTP/1.1");
}

void TestGetUrl::httpsUrlIsKept()
{
    // The server speaks plain HTTP: an https URL must reach it as a TLS
    // handshake (and fail), not as a GET for "http://https://...".
    FetchLimits limits;
    limits.totalTimeoutMs = 3000;
    QString result;
    GetUrl(QStringLiteral("https://127.0.0.1:%1/ok2/").arg(m_server->port()), result, limits);
    QVERIFY2(result.startsWith("Status:"), qPrintable(result));
    QVERIFY(!result.contains("[OK]"));
    QVERIFY(m_server->requests().isEmpty());
}

void TestGetUrl::httpsCertificateIsVerified_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("certificate trusted") << true;
    QTest::newRow("self-signed, not trusted") << false;
}

void TestGetUrl::httpsCertificateIsVerified()
{
    QFETCH(bool, trusted);
    HttpTestServer tls(HttpTestServer::Https);
    QVERIFY2(tls.isRunning(), "the HTTPS test server did not start");
    FetchLimits limits;
    limits.totalTimeoutMs = 3000;
    if (trusted)
        limits.caFile = tls.certificateFile();
    QString result;
    GetUrl(tls.url("/ok2/x?f=1"), result, limits);
    if (trusted) {
        QCOMPARE(result, "[OK]");
        QCOMPARE(tls.requests().value(0).line, "GET /ok2/x?f=1 HTTP/1.1");
    } else {
        QVERIFY2(result.startsWith("Status:") && !result.contains("[OK]"), qPrintable(result));
        QVERIFY(tls.requests().isEmpty());
    }
}

void TestGetUrl::proxyFromEnvironment()
{
    qputenv("http_proxy", m_server->url("").toLatin1());
    QString result;
    GetUrl(QStringLiteral("http://cloud.invalid/ok2/x?f=1"), result);
    QCOMPARE(result, "[OK]");
    QCOMPARE(m_server->requests().value(0).target, "http://cloud.invalid/ok2/x?f=1");
}

void TestGetUrl::failuresCarryNoMarker_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("closedPort");

    QTest::newRow("refused (closed port)") << "/ok2/" << true;
    QTest::newRow("slower than the time-out") << "/slow/4/" << false;
    QTest::newRow("closed without a reply") << "/cutoff/" << false;
    QTest::newRow("garbage instead of HTTP") << "/garbage/" << false;
    QTest::newRow("one byte per second") << "/drip/" << false;
    QTest::newRow("50 MB with length") << "/huge/" << false;
    QTest::newRow("50 MB until close") << "/hugeclose/" << false;
}

void TestGetUrl::failuresCarryNoMarker()
{
    QFETCH(QString, path);
    QFETCH(bool, closedPort);
    FetchLimits limits;
    limits.connectTimeoutMs = 1000;
    limits.totalTimeoutMs = 1500;
    limits.lowSpeedSeconds = 1;

    const QString url = (closedPort ? QStringLiteral("http://127.0.0.1:%1").arg(HttpTestServer::closedPort())
                                    : m_server->url(QString())) +
                        path + "?f=1&s=TopSecret&c=K";
    QString result = "stale";
    GetUrl(url, result, limits);
    QVERIFY2(result.startsWith("Status:") || path == "/drip/", qPrintable(result));
    QVERIFY2(!result.contains("[OK]") && !result.contains("<s>OK</s>"), qPrintable(result.left(200)));
    QVERIFY2(!result.contains("TopSecret"), qPrintable(result));
    QVERIFY(result.size() < 100);
}

void TestGetUrl::oversizedHeaderIsReported()
{
    // The status line arrives, then one header line longer than the client
    // takes: no body can be read, and the result says why instead of nothing.
    QString result = "stale";
    GetUrl(m_server->url("/bigheader/?f=1&s=TopSecret"), result);
    QVERIFY2(result.startsWith("Status:") && result.contains("header", Qt::CaseInsensitive),
             qPrintable(result));
    QVERIFY2(!result.contains("[OK]") && !result.contains("<s>OK</s>"), qPrintable(result));
    QVERIFY(!result.contains("TopSecret"));
}

void TestGetUrl::bodyInCodePage1254()
{
    // The server answers the decoded query bytes: "\xFEifre", not UTF-8.
    QString result;
    GetUrl(m_server->url("/echo/bytes/?s=%FEifre%20%DD"), result);
    QCOMPARE(result, "/echo/bytes/?s=şifre İ[OK]");
}

void TestGetUrl::bodyLimitIsTheCallersOwn_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("maxBodyBytes");
    QTest::addColumn<QString>("expected");

    const QString big = QString("0123456789").repeated(999) + "[OK]56789";
    QTest::newRow("9,999 bytes at a limit of 9,999") << "/big/" << qint64(9999) << big;
    QTest::newRow("9,999 bytes over a limit of 9,998")
        << "/big/" << qint64(9998) << "Status:reply larger than 9998 bytes";
    QTest::newRow("no length, over 1,000") << "/hugeclose/" << qint64(1000)
                                          << "Status:reply larger than 1000 bytes";
}

// The limits handed to the fetch are the ones it keeps, not the product's.
void TestGetUrl::bodyLimitIsTheCallersOwn()
{
    QFETCH(QString, path);
    QFETCH(qint64, maxBodyBytes);
    QFETCH(QString, expected);
    FetchLimits limits;
    limits.maxBodyBytes = maxBodyBytes;
    QString result = "stale";
    GetUrl(m_server->url(path), result, limits);
    QCOMPARE(result.size(), expected.size());
    QCOMPARE(result, expected);
}

QTEST_GUILESS_MAIN(TestGetUrl)
#include "test_geturl.moc"
