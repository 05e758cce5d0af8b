#include "HttpTestServer.h"
#include "cloud/HttpFetch.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

// HttpSession against real HTTP and HTTPS servers on 127.0.0.1 that keep
// their connections open, close them, or fail one request on purpose.
class TestHttpSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void fetchesShareOneConnection_data();
    void fetchesShareOneConnection();
    void oneShotOpensAConnectionPerRequest();
    void requestBytesAsOneShot_data();
    void requestBytesAsOneShot();
    void resultsAsOneShot();
    void serverClosingEachConnection_data();
    void serverClosingEachConnection();
    void failedConnectionIsNotReused_data();
    void failedConnectionIsNotReused();
    void trustIsCheckedOnEveryFetch();
};

namespace {

// A server of the given scheme and options, and limits that trust its certificate.
struct Peer
{
    Peer(HttpTestServer::Scheme scheme, const HttpServerOptions &options)
        : server(scheme, options)
    {
        limits.connectTimeoutMs = 2000;
        limits.totalTimeoutMs = 1500;
        limits.lowSpeedSeconds = 1;
        if (scheme == HttpTestServer::Https)
            limits.caFile = server.certificateFile();
    }
    HttpTestServer server;
    FetchLimits limits;
};

HttpServerOptions keptAlive()
{
    HttpServerOptions options;
    options.keepAlive = true;
    return options;
}

void addSchemeColumn()
{
    QTest::addColumn<HttpTestServer::Scheme>("scheme");
}

// A client's error text names the milliseconds it waited: those may differ.
QString withoutFigures(QString text)
{
    return text.replace(QRegularExpression(QStringLiteral("[0-9]+")), QStringLiteral("N"));
}

const QString RecordQuery = QStringLiteral("/ok2/sys/ent_data.php?f=F1&s=pw&c=KEY1&v=%1,050317140709,12.5");

} // namespace

Q_DECLARE_METATYPE(HttpTestServer::Scheme)

void TestHttpSession::initTestCase()
{
    HttpTestServer::ignoreProxyEnvironment();
}

void TestHttpSession::fetchesShareOneConnection_data()
{
    addSchemeColumn();
    QTest::newRow("HTTP") << HttpTestServer::Http;
    QTest::newRow("HTTPS") << HttpTestServer::Https;
}

void TestHttpSession::fetchesShareOneConnection()
{
    QFETCH(HttpTestServer::Scheme, scheme);
    Peer peer(scheme, keptAlive());
    QVERIFY2(peer.server.isRunning(), HttpServerFixture::NotStarted);

    HttpSession session;
    for (int i = 1; i <= 50; ++i) {
        QString result;
        int status = 0;
        session.fetch(peer.server.url(RecordQuery.arg(i)), result, peer.limits, &status);
        QCOMPARE(result, "[OK]");
        QCOMPARE(status, 200);
    }
    const auto requests = peer.server.requests();
    QCOMPARE(requests.size(), 50);
    QCOMPARE(peer.server.connections(), 1);
    for (int i = 0; i < 50; ++i)
        QCOMPARE(requests[i].target, RecordQuery.arg(i + 1));
}

// The one-shot form stays what it was: its connection ends with the request,
// even when the server would keep it.
void TestHttpSession::oneShotOpensAConnectionPerRequest()
{
    Peer peer(HttpTestServer::Http, keptAlive());
    QVERIFY2(peer.server.isRunning(), HttpServerFixture::NotStarted);
    for (int i = 1; i <= 3; ++i) {
        QString result;
        GetUrl(peer.server.url(RecordQuery.arg(i)), result, peer.limits);
        QCOMPARE(result, "[OK]");
    }
    QCOMPARE(peer.server.connections(), 3);
}

void TestHttpSession::requestBytesAsOneShot_data()
{
    addSchemeColumn();
    QTest::addColumn<bool>("proxy");
    QTest::newRow("HTTP") << HttpTestServer::Http << false;
    QTest::newRow("HTTPS") << HttpTestServer::Https << false;
    QTest::newRow("HTTP through a proxy") << HttpTestServer::Http << true;
}

// What the peer sees on a kept connection is byte for byte what a request of
// its own connection carries: no header added or dropped on reuse.
void TestHttpSession::requestBytesAsOneShot()
{
    QFETCH(HttpTestServer::Scheme, scheme);
    QFETCH(bool, proxy);
    Peer peer(scheme, keptAlive());
    QVERIFY2(peer.server.isRunning(), HttpServerFixture::NotStarted);
    const QString path = RecordQuery.arg(7) + QString::fromUtf8("&f=Işık Ltd");
    const QString url = proxy ? "http://cloud.invalid" + path : peer.server.url(path);
    if (proxy)
        qputenv("http_proxy", peer.server.url(QString()).toLatin1());
    const auto noProxy = qScopeGuard([] { qunsetenv("http_proxy"); });

    QString result;
    GetUrl(url, result, peer.limits);
    QCOMPARE(result, "[OK]");
    HttpSession session;
    for (int i = 0; i < 3; ++i) {
        session.fetch(url, result, peer.limits);
        QCOMPARE(result, "[OK]");
    }

    const auto requests = peer.server.requests();
    QCOMPARE(requests.size(), 4);
    const QByteArray oneShot = requests[0].raw;
    QVERIFY2(oneShot.startsWith(proxy ? "GET http://cloud.invalid/ok2/sys/ent_data.php?"
                                      : "GET /ok2/sys/ent_data.php?") &&
                 oneShot.endsWith("\r\n\r\n"),
             oneShot.constData());
    QVERIFY(oneShot.contains("\r\nUser-Agent: InetURL:/1.0\r\n"));
    for (int i = 1; i < 4; ++i) {
        QCOMPARE(requests[i].raw, oneShot);
        QCOMPARE(requests[i].connection, requests[1].connection);
    }
    QCOMPARE(peer.server.connections(), 2);
}

// Every kind of reply, one after another on one session, comes out as the
// one-shot fetch gives it: a reply left unread or cut short spoils nothing
// for the next, and each fetch keeps the limits handed to it.
void TestHttpSession::resultsAsOneShot()
{
    Peer peer(HttpTestServer::Http, keptAlive());
    QVERIFY2(peer.server.isRunning(), HttpServerFixture::NotStarted);
    struct Case
    {
        QString path;
        qint64 maxBodyBytes;
    };
    const qint64 product = FetchLimits().maxBodyBytes;
    const QList<Case> cases{{"/ok1/a", product},
                            {"/404/", product},
                            {"/ok2/b", product},
                            {"/big/", 9998},
                            {"/big/", product},
                            {"/500/", product},
                            {"/302/", product},
                            {"/early/", product},
                            {"/empty/", product},
                            {"/301/", product},
                            {"/zero/", product},
                            {"/slow/3/", product},
                            {"/echo/bytes/?s=%FEifre%20%DD", product},
                            {"/nomarker/", product},
                            {"/bigheader/?f=1", product},
                            {"/ok2/c", product}};

    QStringList oneShot;
    for (const Case &c : cases) {
        FetchLimits limits = peer.limits;
        limits.maxBodyBytes = c.maxBodyBytes;
        QString result;
        GetUrl(peer.server.url(c.path), result, limits);
        oneShot << result;
    }
    HttpSession session;
    for (int i = 0; i < cases.size(); ++i) {
        FetchLimits limits = peer.limits;
        limits.maxBodyBytes = cases[i].maxBodyBytes;
        QString result = "stale";
        int status = -1;
        session.fetch(peer.server.url(cases[i].path), result, limits, &status);
        QVERIFY2(withoutFigures(result) == withoutFigures(oneShot[i]),
                 qPrintable(cases[i].path + ": " + result.left(80) + " | " + oneShot[i].left(80)));
        QVERIFY(status >= 0);
    }
    QCOMPARE(oneShot.last(), "[OK]");
}

void TestHttpSession::serverClosingEachConnection_data()
{
    addSchemeColumn();
    QTest::addColumn<bool>("keepAlive");
    QTest::addColumn<QString>("path");
    QTest::newRow("HTTP/1.0") << HttpTestServer::Http << false << "/ok2/";
    QTest::newRow("HTTP/1.1, Connection: close") << HttpTestServer::Http << true << "/close/";
    QTest::newRow("HTTPS, HTTP/1.0") << HttpTestServer::Https << false << "/ok2/";
    QTest::newRow("HTTPS, Connection: close") << HttpTestServer::Https << true << "/close/";
}

void TestHttpSession::serverClosingEachConnection()
{
    QFETCH(HttpTestServer::Scheme, scheme);
    QFETCH(bool, keepAlive);
    QFETCH(QString, path);
    HttpServerOptions options;
    options.keepAlive = keepAlive;
    Peer peer(scheme, options);
    QVERIFY2(peer.server.isRunning(), HttpServerFixture::NotStarted);

    HttpSession session;
    for (int i = 1; i <= 10; ++i) {
        QString result;
        session.fetch(peer.server.url(path + QString::number(i)), result, peer.limits);
        QVERIFY2(result.contains("[OK]"), qPrintable(result));
    }
    const auto requests = peer.server.requests();
    QCOMPARE(requests.size(), 10);
    QCOMPARE(peer.server.connections(), 10);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(requests[i].path, path + QString::number(i + 1));
    // Each new connection resumes the TLS session of the first: one full handshake per send.
    if (scheme == HttpTestServer::Https) {
        QVERIFY(!requests[0].resumed);
        for (int i = 1; i < 10; ++i)
            QVERIFY2(requests[i].resumed, qPrintable(requests[i].path));
    }
}

void TestHttpSession::failedConnectionIsNotReused_data()
{
    addSchemeColumn();
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("thirdSucceeds");

    // A kept connection that ends before any byte of the reply is one the
    // server may have closed as idle: the client sends the request again on a
    // new one. A time-out is not retried: that request fails.
    for (auto scheme : {HttpTestServer::Http, HttpTestServer::Https}) {
        const QByteArray s = scheme == HttpTestServer::Http ? "HTTP" : "HTTPS";
        QTest::newRow(s + ", closed without a reply") << scheme << "close" << true;
        QTest::newRow(s + ", reset") << scheme << "reset" << true;
        QTest::newRow(s + ", no reply within the time-out") << scheme << "stall" << false;
    }
}

void TestHttpSession::failedConnectionIsNotReused()
{
    QFETCH(HttpTestServer::Scheme, scheme);
    QFETCH(QString, how);
    QFETCH(bool, thirdSucceeds);
    HttpServerOptions options = keptAlive();
    options.failures << "3:" + how;
    Peer peer(scheme, options);
    QVERIFY2(peer.server.isRunning(), HttpServerFixture::NotStarted);

    HttpSession session;
    QStringList results;
    for (int i = 1; i <= 6; ++i) {
        QString result;
        session.fetch(peer.server.url(RecordQuery.arg(i)), result, peer.limits);
        results << result;
    }
    for (int i = 0; i < 6; ++i) {
        if (i == 2 && !thirdSucceeds)
            QVERIFY2(results[i].startsWith("Status:") && !results[i].contains("[OK]"),
                     qPrintable(results[i]));
        else
            QCOMPARE(results[i], "[OK]");
    }

    // The failed request came on the first connection; whatever followed, on a second.
    const auto requests = peer.server.requests();
    QCOMPARE(requests.size(), thirdSucceeds ? 7 : 6);
    QCOMPARE(requests[2].target, RecordQuery.arg(3));
    QCOMPARE(requests[2].connection, 1);
    for (int i = 3; i < requests.size(); ++i)
        QCOMPARE(requests[i].connection, 2);
    QCOMPARE(requests.last().target, RecordQuery.arg(6));
    QCOMPARE(peer.server.connections(), 2);
}

// A connection verified against one set of certificates carries no request
// that asks for another: trust is checked on every fetch, not once per session.
void TestHttpSession::trustIsCheckedOnEveryFetch()
{
    Peer peer(HttpTestServer::Https, keptAlive());
    QVERIFY2(peer.server.isRunning(), HttpServerFixture::NotStarted);
    FetchLimits untrusted = peer.limits;
    untrusted.caFile.clear();

    HttpSession session;
    QString result;
    session.fetch(peer.server.url("/ok2/1"), result, peer.limits);
    QCOMPARE(result, "[OK]");
    session.fetch(peer.server.url("/ok2/2"), result, untrusted);
    QVERIFY2(result.startsWith("Status:") && !result.contains("[OK]"), qPrintable(result));
    session.fetch(peer.server.url("/ok2/3"), result, peer.limits);
    QCOMPARE(result, "[OK]");

    const auto requests = peer.server.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].path, "/ok2/1");
    QCOMPARE(requests[1].path, "/ok2/3");
}

QTEST_GUILESS_MAIN(TestHttpSession)
#include "test_http_session.moc"
