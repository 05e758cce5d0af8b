#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtTest>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// How the test server treats its connections (see the script).
struct HttpServerOptions
{
    bool keepAlive = false; // HTTP/1.1, connection kept; otherwise HTTP/1.0, closed after each reply
    int delayMs = 0;        // added before every reply
    QStringList failures;   // "N:close", "N:reset" or "N:stall": the N-th request gets no reply
};

// The HTTP server of the tests (tests/scripts/http_server.py) on 127.0.0.1 and
// a free port, started by the constructor and killed by the destructor. The
// first path segment of a request picks its reply (see the script).
class HttpTestServer
{
public:
    struct Request
    {
        QString line;   // "GET /ok1/x?f=1 HTTP/1.1"
        QString target; // "/ok1/x?f=1" (absolute URL when sent through a proxy)
        QString path;
        QString query;
        QVariantMap headers;
        QByteArray raw;       // the request line and header block as received
        int connection = 0;   // which TCP connection of the server's life carried it, from 1
        bool resumed = false; // HTTPS: its connection resumed an earlier TLS session (no full handshake)
    };

    enum Scheme { Http, Https };

    using Options = HttpServerOptions;

    // A proxy set for the CI machine must not stand between the client and 127.0.0.1.
    static void ignoreProxyEnvironment()
    {
        for (const char *name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
    }

    // Https: a self-signed certificate for 127.0.0.1 is made first (certificateFile()).
    explicit HttpTestServer(Scheme scheme = Http, const Options &options = Options())
        : m_scheme(scheme)
    {
        const QString script = qEnvironmentVariable("VR30_TEST_SOURCE_DIR") + "/tests/scripts/http_server.py";
        QStringList args{script, "--log", m_dir.filePath("requests.jsonl"), "--connections",
                         m_dir.filePath("connections.txt")};
        if (options.keepAlive)
            args << "--keepalive";
        if (options.delayMs > 0)
            args << "--delay" << QString::number(options.delayMs);
        for (const QString &failure : options.failures)
            args << "--fail" << failure;
        if (scheme == Https) {
            QProcess openssl;
            openssl.setStandardOutputFile(QProcess::nullDevice());
            openssl.setStandardErrorFile(QProcess::nullDevice());
            openssl.start("openssl",
                          {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                           "-nodes", "-keyout", m_dir.filePath("key.pem"), "-out", certificateFile(), "-days",
                           "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
            if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
                return;
            args << "--tls" << certificateFile() << m_dir.filePath("key.pem");
        }
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"), args);
        if (!m_process.waitForStarted(5000))
            return;
        while (m_process.waitForReadyRead(5000) || m_process.canReadLine()) {
            if (!m_process.canReadLine())
                continue;
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("PORT ")) {
                m_port = line.mid(5).toInt();
                break;
            }
        }
    }
    ~HttpTestServer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    bool isRunning() const { return m_port > 0 && m_process.state() == QProcess::Running; }
    int port() const { return m_port; }
    QString certificateFile() const { return m_dir.filePath("cert.pem"); }
    // "http://127.0.0.1:<port>" (or https) followed by path.
    QString url(const QString &path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(m_scheme == Https ? "https" : "http")
            .arg(m_port)
            .arg(path);
    }

    QList<Request> requests() const
    {
        QList<Request> list;
        QFile f(m_dir.filePath("requests.jsonl"));
        if (!f.open(QIODevice::ReadOnly))
            return list;
        while (!f.atEnd()) {
            const QJsonObject o = QJsonDocument::fromJson(f.readLine()).object();
            list.append({o["line"].toString(), o["target"].toString(), o["path"].toString(),
                         o["query"].toString(), o["headers"].toObject().toVariantMap(),
                         o["raw"].toString().toLatin1(), o["connection"].toInt(), o["resumed"].toBool()});
        }
        return list;
    }
    void clearRequests() const { QFile::remove(m_dir.filePath("requests.jsonl")); }

    // TCP connections accepted since the server started (with TLS: handshakes completed).
    int connections() const
    {
        QFile f(m_dir.filePath("connections.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return int(f.readAll().count('\n'));
    }

    // A port on 127.0.0.1 on which nothing listens: bound, then closed at once.
    static int closedPort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(fd);
        return port;
    }

private:
    Scheme m_scheme;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// One server for every test of a test class, held as a member: start() in
// initTestCase switches off the environment's proxies and starts the server,
// which ends with the test object. Used like a pointer to the server.
class HttpServerFixture
{
public:
    static constexpr const char *NotStarted = "the test HTTP server did not start";

    [[nodiscard]] bool start()
    {
        HttpTestServer::ignoreProxyEnvironment();
        m_server = std::make_unique<HttpTestServer>();
        return m_server->isRunning();
    }
    HttpTestServer *operator->() const { return m_server.get(); }

private:
    std::unique_ptr<HttpTestServer> m_server;
};
