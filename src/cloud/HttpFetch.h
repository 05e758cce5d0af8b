#pragma once

#include <QString>

#include <memory>

// Limits and trust of one fetch. Without them a dead or dribbling server would hold the
// user-interface thread for good; with them it costs one failed try. A
// default-constructed value holds the product's limits; a caller that wants
// others (a test, a short-lived check) passes its own.
struct FetchLimits
{
    int connectTimeoutMs = 20000;      // TCP (and TLS) connection set-up
    int totalTimeoutMs = 60000;        // the whole exchange, reply body included
    int lowSpeedBytes = 16;            // a reply slower than this many bytes per second...
    int lowSpeedSeconds = 20;          // ...for this long is given up
    qint64 maxBodyBytes = 1024 * 1024; // a cloud reply is a few bytes; more is not a reply of ours
    QString caFile;                    // certificates to trust for HTTPS; empty: the system's store
};

// Why a fetch did not reach the server, as the HTTP client's result code
// tells it; None for every other outcome, a reply of any status included.
enum class ConnectionFailure {
    None,
    Refused,      // nothing listens on the port
    Unreachable,  // no route to the host or its network, or the connection failed otherwise
    NoSuchHost,   // the name (or the proxy's) could not be resolved
    TlsHandshake, // the TLS handshake failed (not TLS on the other side, no common protocol)
    Certificate,  // the server's certificate was not accepted
};

// The URL as it is fetched: unchanged when it begins with "http://" or
// "https://" in any letter case, otherwise with "http://" in front.
QString WithScheme(const QString &Url);

// The bytes handed to the HTTP client: WithScheme(Url) in UTF-8, with blanks,
// control characters, non-ASCII bytes and "#" percent-encoded (they cannot
// stand in a request line, or would cut the query short); nothing else changes.
QByteArray RequestTarget(const QString &Url);

// One HTTP GET of Url, with the agent "InetURL:/1.0", the proxy of the usual
// environment variables, no cache, no redirect followed, certificates verified.
// Result is
//  - the body when the status is exactly 200 or 302 (possibly empty; a body
//    cut short by a failed read holds what arrived);
//  - "Status:" and the code for any other status (e.g. "Status:404");
//  - "Status:" and the client's error text when no status arrived (refused,
//    unresolved, timed out, not HTTP), when the exchange failed before the
//    reply's header block was whole (a header over the client's limit), or
//    when the body passed limits.maxBodyBytes;
//  - empty when the HTTP client cannot be set up.
// The body is taken in 4095-byte pieces as zero-terminated text: within a
// piece, the bytes after a zero byte are dropped. A body that is not valid
// UTF-8 is read as code page 1254. Blocks the calling thread,
// pumps no events, shows and logs nothing, and never puts the URL into Result.
// `status`, when given, receives the reply's HTTP status code (0: none arrived).
// A session of its own for this one request: its connection ends with it.
void GetUrl(const QString &Url, QString &Result, const FetchLimits &limits = FetchLimits(),
            int *status = nullptr);

// A series of GETs to one server, as one send to the cloud makes them: each
// fetch keeps GetUrl's contract and sends the same bytes, but the HTTP client
// stays alive in between, so a connection (and a TLS session) the server left
// open carries the next request instead of a new TCP connection and handshake
// per record. A connection the server closed, or one that failed or was cut
// short, is not used again: the next fetch opens a new one. A kept connection
// found closed before any byte of the reply came (a server may drop an idle
// one at any time) is replaced at once and the request sent again on the new
// one, as HTTP clients do for a GET; such a server sees that request twice.
// The trust asked for (limits.caFile) is checked for every fetch: a connection
// or TLS session set up under other trust is not used. The connection ends
// with the session.
class HttpSession
{
public:
    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession &) = delete;
    HttpSession &operator=(const HttpSession &) = delete;

    // As GetUrl, on this session's client.
    void fetch(const QString &Url, QString &Result, const FetchLimits &limits = FetchLimits(),
               int *status = nullptr);
    // Why the last fetch did not reach the server; None when it did, or when
    // it failed later on (a time-out, a connection cut short, a bad reply).
    ConnectionFailure connectionFailure() const { return m_connectionFailure; }

private:
    struct Client;
    std::unique_ptr<Client> m_client;
    ConnectionFailure m_connectionFailure = ConnectionFailure::None;
};
