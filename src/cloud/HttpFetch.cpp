#include "cloud/HttpFetch.h"

#include "settings/LegacyText.h"

#include <QByteArray>
#include <cerrno>
#include <cstring>
#include <curl/curl.h>
#include <mutex>

namespace {

const char *const AgentText = "InetURL:/1.0";
constexpr int ReadPiece = 4095;

bool curlReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

// The body as the reader of 4095-byte zero-terminated pieces sees it.
struct BodyReader
{
    CURL *curl = nullptr;
    qint64 maxBodyBytes = 0;
    QByteArray text;
    qint64 received = 0;
    int posInPiece = 0;
    bool zeroInPiece = false;
    bool wrongStatus = false;
    bool tooLarge = false;
    bool headerComplete = false; // the final reply's header block arrived whole

    void take(const char *data, size_t size)
    {
        while (size > 0) {
            if (posInPiece == 0)
                zeroInPiece = false;
            const size_t n = qMin(size, size_t(ReadPiece - posInPiece));
            if (!zeroInPiece) {
                const void *zero = std::memchr(data, 0, n);
                const size_t keep = zero ? size_t(static_cast<const char *>(zero) - data) : n;
                text.append(data, qsizetype(keep));
                zeroInPiece = zero != nullptr;
            }
            data += n;
            size -= n;
            posInPiece = (posInPiece + int(n)) % ReadPiece;
        }
    }
};

long statusOf(CURL *curl)
{
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

bool bodyWanted(long code)
{
    return code == 200 || code == 302;
}

size_t onBody(char *data, size_t size, size_t count, void *userData)
{
    auto *reader = static_cast<BodyReader *>(userData);
    const size_t bytes = size * count;
    // The body of any other status is never read: stop the transfer at once.
    if (!bodyWanted(statusOf(reader->curl))) {
        reader->wrongStatus = true;
        return 0;
    }
    reader->received += qint64(bytes);
    if (reader->received > reader->maxBodyBytes) {
        reader->tooLarge = true;
        return 0;
    }
    reader->take(data, bytes);
    return bytes;
}

size_t onHeader(char *data, size_t size, size_t count, void *userData)
{
    auto *reader = static_cast<BodyReader *>(userData);
    const size_t bytes = size * count;
    // The blank line that ends a header block; an interim (1xx) reply has one too.
    const bool blank = (bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n');
    if (blank) {
        const long code = statusOf(reader->curl);
        if (code < 100 || code >= 200)
            reader->headerComplete = true;
    }
    return bytes;
}

// The client's own words for a failed exchange: the detail it wrote for this
// transfer, or the generic text of its code.
QString errorText(CURLcode rc, const char *detail)
{
    const QString text = QString::fromUtf8(detail).trimmed();
    return text.isEmpty() ? QString::fromUtf8(curl_easy_strerror(rc)) : text;
}

// A failure within the reply's header block. The client keeps at most
// CURL_MAX_HTTP_HEADER bytes of one header; a longer one ends the transfer
// with "Out of memory" (CURLE_TOO_LARGE in newer releases), which would
// mislead whoever reads the log.
QString headerFailureText(CURLcode rc, const char *detail)
{
    bool tooLarge = rc == CURLE_OUT_OF_MEMORY;
#if LIBCURL_VERSION_NUM >= 0x080600
    tooLarge = tooLarge || rc == CURLE_TOO_LARGE;
#endif
    if (!tooLarge)
        return errorText(rc, detail);
    return QStringLiteral("reply header larger than the client's limit of %1 bytes (%2)")
        .arg(CURL_MAX_HTTP_HEADER)
        .arg(errorText(rc, detail));
}

// Taken from the result code, not from the client's text, which changes
// between releases and TLS libraries; the system's error number only tells a
// refused connection from one that found no way to the host.
ConnectionFailure connectionFailureOf(CURLcode rc, long osError)
{
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ConnectionFailure::NoSuchHost;
    case CURLE_COULDNT_CONNECT:
        return osError == ECONNREFUSED ? ConnectionFailure::Refused : ConnectionFailure::Unreachable;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
        return ConnectionFailure::TlsHandshake;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return ConnectionFailure::Certificate;
    default:
        return ConnectionFailure::None;
    }
}

} // namespace

QByteArray RequestTarget(const QString &Url)
{
    // Bytes that cannot stand in a request line (blank, controls, non-ASCII)
    // and "#", which would cut the rest off as a fragment, are sent
    // percent-encoded; everything else goes exactly as built.
    const QByteArray raw = WithScheme(Url).toUtf8();
    QByteArray out;
    out.reserve(raw.size());
    for (const char ch : raw) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte <= 0x20 || byte >= 0x7f || byte == '#') {
            out.append('%');
            out.append("0123456789ABCDEF"[byte >> 4]);
            out.append("0123456789ABCDEF"[byte & 15]);
        } else {
            out.append(ch);
        }
    }
    return out;
}

QString WithScheme(const QString &Url)
{
    if (Url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        Url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return Url;
    return QLatin1String("http://") + Url;
}

// The client of one session: the easy handle holds the open connection and the
// TLS session cache between fetches; the header list and the error text buffer
// must outlive every transfer it makes.
struct HttpSession::Client
{
    CURL *curl = nullptr;
    curl_slist *headers = nullptr;
    char detail[CURL_ERROR_SIZE] = {};

    ~Client()
    {
        if (curl)
            curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
    }

    bool ready()
    {
        if (curl)
            return true;
        if (!curlReady())
            return false;
        // Keep whatever a cache or proxy holds out of the way: every fetch reaches the server.
        curl_slist *list = curl_slist_append(nullptr, "Cache-Control: no-cache");
        curl_slist *full = list ? curl_slist_append(list, "Pragma: no-cache") : nullptr;
        if (!full) {
            curl_slist_free_all(list);
            return false;
        }
        curl = curl_easy_init();
        if (!curl) {
            curl_slist_free_all(full);
            return false;
        }
        headers = full;
        return true;
    }
};

HttpSession::HttpSession()
    : m_client(std::make_unique<Client>())
{}

HttpSession::~HttpSession() = default;

void GetUrl(const QString &Url, QString &Result, const FetchLimits &limits, int *status)
{
    HttpSession session;
    session.fetch(Url, Result, limits, status);
}

void HttpSession::fetch(const QString &Url, QString &Result, const FetchLimits &limits, int *status)
{
    Result.clear();
    if (status)
        *status = 0;
    m_connectionFailure = ConnectionFailure::None;
    if (!m_client->ready())
        return;

    const QByteArray url = RequestTarget(Url);
    const QByteArray caFile = limits.caFile.toLocal8Bit();
    BodyReader reader;
    reader.curl = m_client->curl;
    reader.maxBodyBytes = limits.maxBodyBytes;
    char *const detail = m_client->detail;
    detail[0] = 0;

    CURL *c = m_client->curl;
    // Every option back to its default, so each fetch is set up exactly as on
    // a new handle; the open connection and the TLS session cache stay.
    curl_easy_reset(c);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_USERAGENT, AgentText);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, m_client->headers);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(limits.totalTimeoutMs));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, long(limits.lowSpeedBytes));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(limits.lowSpeedSeconds));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBodyBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reader);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &reader);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);

    const CURLcode rc = curl_easy_perform(c);
    const long code = statusOf(c);
    if (status)
        *status = int(code);
    // The reader ends with this fetch; nothing of it may be reached later.
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, nullptr);
    if (code != 0 && !bodyWanted(code)) {
        Result = QLatin1String("Status:") + QString::number(code);
        return;
    }
    if (reader.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        Result = QLatin1String("Status:reply larger than ") + QString::number(limits.maxBodyBytes) +
                 QLatin1String(" bytes");
        return;
    }
    if (code == 0) {
        // No status line arrived: the server was not reached or did not speak HTTP.
        long osError = 0;
        curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osError);
        m_connectionFailure = connectionFailureOf(rc, osError);
        Result = QLatin1String("Status:") + errorText(rc, detail);
        return;
    }
    if (rc != CURLE_OK && !reader.headerComplete) {
        // The status line came, but the exchange failed before the body could
        // begin: there is no body to hand back, only what went wrong.
        Result = QLatin1String("Status:") + headerFailureText(rc, detail);
        return;
    }
    // A read that failed part-way leaves the pieces that arrived.
    // UTF-8 when it is valid UTF-8, otherwise the single-byte code page 1254
    // the Turkish service may answer in, so no byte is lost to a replacement character.
    Result = LegacyText::decode(reader.text);
}
