#pragma once
// Every HTTPS request of the program goes through here (libcurl): the cloud service's calls, the
// update check's version list and the download of an update package. The rules below hold for
// every request and no caller can change them:
//  - only https:// addresses; any other scheme (or an address without a host) is refused before
//    a connection is made;
//  - the server's certificate chain and its host name are always verified;
//  - a redirect is followed only to another https:// address, and only a bounded number of times;
//  - connecting, the whole request and a stalled transfer each have a time-out;
//  - a failure carries a reason a user can be shown: libcurl's error text or the HTTP status.
//
// Extra certificate authority: when the environment variable VANTRELL_TEST_CLOUD_CA_FILE names a
// PEM file, its certificates are trusted in addition to the system's authorities (tests and a
// local test server use this). It never turns verification off nor replaces the system's
// authorities.
//
// The calls block the calling thread; run them on a worker thread where a window must stay alive.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>

namespace platform::https {

// Environment variable naming a PEM file of additional trusted certificate authorities.
inline constexpr const char* kExtraCaEnv = "VANTRELL_TEST_CLOUD_CA_FILE";

// Upper bound of maxRedirects, whatever a caller asks for.
inline constexpr int kRedirectLimit = 10;

struct Options
{
    // Time to set up the connection, TLS handshake included.
    std::chrono::seconds connectTimeout{15};
    // Time the whole request may take; 0 means no bound (use for large downloads, which are then
    // bounded by the low-speed rule and the stop flag).
    std::chrono::seconds totalTimeout{60};
    // A transfer slower than lowSpeedBytesPerSecond for lowSpeedTime is given up: a server that
    // stops sending in the middle of a reply.
    std::chrono::seconds lowSpeedTime{30};
    long lowSpeedBytesPerSecond = 1;
    // Redirects to https:// addresses that are followed (at most kRedirectLimit); 0 means a
    // redirect is not followed and its 3xx status is the reply.
    int maxRedirects = 5;
    // Largest reply body kept in memory by get() and post(), and largest file written by
    // download(); 0 means no bound (download() only).
    qint64 maxBodyBytes = 1 << 20;
    // get(), post() and head() give up (Error::Stopped) soon after *stop becomes non-zero; may
    // be null. The flag must outlive the call.
    const std::atomic<int>* stop = nullptr;
};

// Defaults for download(): no bound on the whole transfer or on its size; a stalled server is
// still given up after lowSpeedTime.
Options downloadOptions();

enum class Error {
    None,
    RefusedUrl,   // not an https:// address with a host; nothing was sent
    Transport,    // connection, TLS, certificate or redirect failure (libcurl)
    TimedOut,     // connecting, the whole request or a stalled transfer took too long
    HttpStatus,   // the server answered with a status other than 2xx
    TooLarge,     // the reply was larger than maxBodyBytes
    Stopped,      // the stop flag was set
    File,         // the target file could not be written
};

struct Reply
{
    Error error = Error::None;
    long status = 0;          // HTTP status of the last response; 0 when none came
    QByteArray body;          // reply body (get, post), also for a non-2xx status
    qint64 contentLength = -1; // Content-Length the server announced; -1 when it named none
    QString reason;           // why it failed, for the user; empty on success
    bool ok() const { return error == Error::None; }
};

// True for an address these calls accept: scheme https and a host.
bool isAcceptedUrl(const QString& url);

Reply get(const QString& url, const Options& options = Options());
Reply post(const QString& url, const QByteArray& body, const QByteArray& contentType,
           const Options& options = Options());
// Asks for the headers only (HEAD): what size a download of url would announce, in contentLength.
Reply head(const QString& url, const Options& options = Options());

// Called with the bytes received so far and the expected total (-1 when the server did not say).
using Progress = std::function<void(qint64 received, qint64 total)>;

// Downloads url into targetPath. The body goes to a temporary file next to the target, which
// replaces the target only when the whole body arrived with a 2xx status and was synced: on any
// failure, and when *stop becomes non-zero, no file is left behind and an existing target is
// unchanged. progress (may be empty) is called on the calling thread as data arrives; stop (may be
// null) is polled while data arrives and while the transfer waits.
Reply download(const QString& url, const QString& targetPath, const Progress& progress,
               const std::atomic<int>* stop, const Options& options = downloadOptions());

} // namespace platform::https
