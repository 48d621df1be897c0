#include "platform/Https.h"

#include "platform/PrivateFile.h"

#include <QUrl>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <algorithm>
#include <memory>
#include <mutex>

namespace platform::https {

namespace {

const char kUserAgent[] = "Vantrell File Eraser";

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter
{
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter
{
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// What the callbacks of one transfer share with the code that started it.
struct Transfer
{
    CURL* curl = nullptr;
    qint64 maxBytes = 0;              // 0: no bound
    const std::atomic<int>* stop = nullptr;
    const Progress* progress = nullptr;
    QByteArray* body = nullptr;       // get/post: the reply body
    PrivateFile* file = nullptr;      // download: the target
    qint64 received = 0;
    bool stopped = false;
    bool tooLarge = false;
    bool statusRefused = false;       // download: a non-2xx reply is never written to the file
    bool fileFailed = false;
};

bool isSuccessStatus(long status)
{
    return status >= 200 && status <= 299;
}

bool stopRequested(const Transfer& t)
{
    return t.stop && t.stop->load(std::memory_order_relaxed) != 0;
}

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (stopRequested(t)) {
        t.stopped = true;
        return 0;   // a short count makes libcurl abort the transfer
    }
    if (t.maxBytes > 0 && t.received + static_cast<qint64>(n) > t.maxBytes) {
        t.tooLarge = true;
        return 0;
    }
    if (t.file) {
        // Checked at the first bytes already, so that an error page never reaches the disk.
        long status = 0;
        curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
        if (!isSuccessStatus(status)) {
            t.statusRefused = true;
            return 0;
        }
        if (t.file->write(data, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
            t.fileFailed = true;
            return 0;
        }
    } else {
        t.body->append(data, static_cast<qsizetype>(n));
    }
    t.received += static_cast<qint64>(n);
    if (t.progress && *t.progress) {
        curl_off_t total = -1;
        curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        (*t.progress)(t.received, total);
    }
    return n;
}

// libcurl calls this about once a second also while nothing arrives, so a stop request is
// noticed during a stalled connection as well.
int pollStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& t = *static_cast<Transfer*>(user);
    if (stopRequested(t)) {
        t.stopped = true;
        return 1;
    }
    return 0;
}

// Adds the certificates of the extra authority file to the handle's own certificate store, the
// one libcurl also loads the system's authorities into: trust is widened by that one file,
// verification stays as it is.
CURLcode addExtraAuthorities(CURL*, void* sslCtx, void* path)
{
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
    if (!store || X509_STORE_load_file(store, static_cast<const char*>(path)) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

void markStopped(Reply& r)
{
    r.error = Error::Stopped;
    r.reason = QStringLiteral("The transfer was stopped.");
}

QString statusReason(long status)
{
    return QStringLiteral("The server answered with HTTP status %1.").arg(status);
}

Reply refusedUrl(const QString& url)
{
    Reply r;
    r.error = Error::RefusedUrl;
    const QUrl u(url);
    r.reason = u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
                   ? QStringLiteral("Refused address: only https:// addresses are allowed (\"%1\").")
                         .arg(u.scheme())
                   : QStringLiteral("Refused address: it is not a valid https:// address with a host name.");
    return r;
}

// Runs one transfer with the rules of this module; t carries the callbacks' state, configure
// adds what the caller's request needs (method, headers, body).
Reply perform(const QString& url, const Options& options, Transfer& t,
              const std::function<void(CURL*)>& configure)
{
    initCurlOnce();
    Reply reply;
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) {
        reply.error = Error::Transport;
        reply.reason = QStringLiteral("The HTTPS client could not be set up.");
        return reply;
    }
    CURL* c = handle.get();
    t.curl = c;
    const QByteArray u = QUrl(url, QUrl::StrictMode).toEncoded();
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    // The rules of this module. Each option must take: a libcurl that does not know one of them
    // (an older library than the one built against) would otherwise drop a rule without a word.
    const long redirects = std::clamp(options.maxRedirects, 0, kRedirectLimit);
    const bool rulesSet =
        // https only, for the address itself and for every redirect
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK
        && curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK
        && curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, redirects > 0 ? 1L : 0L) == CURLE_OK
        && curl_easy_setopt(c, CURLOPT_MAXREDIRS, redirects) == CURLE_OK
        // the certificate chain and the host name are always checked
        && curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
        && curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    if (!rulesSet) {
        reply.error = Error::Transport;
        reply.reason =
            QStringLiteral("The HTTPS client (libcurl %1) cannot enforce the safety rules of a request.")
                .arg(QString::fromLatin1(curl_version_info(CURLVERSION_NOW)->version));
        return reply;
    }
    const QByteArray extraCa = qgetenv(kExtraCaEnv);
    if (!extraCa.isEmpty()) {
        // No shared, cached store: it could take the place of the handle's own store after the
        // extra authority was added to it.
        curl_easy_setopt(c, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, extraCa.constData());
        if (curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, addExtraAuthorities) != CURLE_OK) {
            reply.error = Error::Transport;
            reply.reason = QStringLiteral("This HTTPS client cannot add the certificate authority %1.")
                               .arg(QString::fromLocal8Bit(extraCa));
            return reply;
        }
    }
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);   // worker threads: no SIGALRM for time-outs
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connectTimeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(options.totalTimeout.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.lowSpeedTime.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedBytesPerSecond);
    curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    if (t.stop) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, pollStop);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    if (t.maxBytes > 0)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.maxBytes));
    configure(c);

    const CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_off_t announced = -1;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK)
        reply.contentLength = announced;
    if (t.stopped) {
        markStopped(reply);
    } else if (t.fileFailed) {
        reply.error = Error::File;
        reply.reason = QStringLiteral("The file %1 could not be written: %2")
                           .arg(t.file->path(), t.file->errorString());
    } else if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        reply.error = Error::TooLarge;
        reply.reason = QStringLiteral("The reply is larger than %1 bytes.").arg(t.maxBytes);
    } else if (t.statusRefused) {
        reply.error = Error::HttpStatus;
        reply.reason = statusReason(reply.status);
    } else if (rc != CURLE_OK) {
        const QString detail = errorText[0] ? QString::fromLocal8Bit(errorText)
                                            : QString::fromLatin1(curl_easy_strerror(rc));
        if (rc == CURLE_OPERATION_TIMEDOUT) {
            reply.error = Error::TimedOut;
            reply.reason = QStringLiteral("The server did not answer in time: %1").arg(detail);
        } else {
            reply.error = Error::Transport;
            reply.reason = QStringLiteral("The HTTPS request failed: %1").arg(detail);
        }
    } else if (!isSuccessStatus(reply.status)) {
        reply.error = Error::HttpStatus;
        reply.reason = statusReason(reply.status);
    }
    return reply;
}

Reply request(const QString& url, const QByteArray* postBody, const QByteArray& contentType,
              const Options& options)
{
    if (!isAcceptedUrl(url))
        return refusedUrl(url);
    QByteArray body;
    Transfer t;
    t.maxBytes = options.maxBodyBytes;
    t.body = &body;
    t.stop = options.stop;
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    if (postBody && !contentType.isEmpty())
        headers.reset(curl_slist_append(nullptr, ("Content-Type: " + contentType).constData()));
    Reply reply = perform(url, options, t, [&](CURL* c) {
        if (!postBody)
            return;
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
        if (headers)
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    });
    reply.body = std::move(body);
    return reply;
}

} // namespace

Options downloadOptions()
{
    Options o;
    o.totalTimeout = std::chrono::seconds(0);
    o.maxBodyBytes = 0;
    return o;
}

bool isAcceptedUrl(const QString& url)
{
    const QUrl u(url, QUrl::StrictMode);
    return u.isValid() && u.scheme() == QLatin1String("https") && !u.host().isEmpty();
}

Reply get(const QString& url, const Options& options)
{
    return request(url, nullptr, QByteArray(), options);
}

Reply post(const QString& url, const QByteArray& body, const QByteArray& contentType,
           const Options& options)
{
    return request(url, &body, contentType, options);
}

Reply head(const QString& url, const Options& options)
{
    if (!isAcceptedUrl(url))
        return refusedUrl(url);
    QByteArray body;
    Transfer t;
    t.body = &body;   // no size bound: a HEAD reply has no body, its announced size is the answer
    return perform(url, options, t, [](CURL* c) { curl_easy_setopt(c, CURLOPT_NOBODY, 1L); });
}

Reply download(const QString& url, const QString& targetPath, const Progress& progress,
               const std::atomic<int>* stop, const Options& options)
{
    if (!isAcceptedUrl(url))
        return refusedUrl(url);
    if (stop && stop->load() != 0) {
        Reply r;
        markStopped(r);
        return r;
    }
    // The body goes to a temporary file that replaces the target only once it is whole; the
    // temporary file is removed on every other way out (PrivateFile's destructor).
    PrivateFile file(targetPath);
    if (!file.open()) {
        Reply r;
        r.error = Error::File;
        r.reason = QStringLiteral("The file %1 could not be created: %2").arg(targetPath, file.errorString());
        return r;
    }
    Transfer t;
    t.maxBytes = options.maxBodyBytes;
    t.stop = stop;
    t.progress = &progress;
    t.file = &file;
    Reply reply = perform(url, options, t, [](CURL* c) { curl_easy_setopt(c, CURLOPT_HTTPGET, 1L); });
    // A stop that came while the last bytes arrived still counts: the caller asked for no file.
    if (reply.ok() && stopRequested(t))
        markStopped(reply);
    if (!reply.ok()) {
        file.cancel();
        return reply;
    }
    if (!file.commit()) {   // syncs the data, then renames it over the target
        reply.error = Error::File;
        reply.reason = QStringLiteral("The file %1 could not be written: %2").arg(targetPath, file.errorString());
    }
    return reply;
}

} // namespace platform::https
