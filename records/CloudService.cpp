#include "records/CloudService.h"

#include "app/StartupServices.h"
#include "app/VantrellFileEraserApp.h"
#include "records/CloudDocuments.h"

#include <QUrl>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

constexpr size_t kMaxReplyBytes = 1 << 20;
constexpr long kConnectTimeoutSeconds = 15;

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct ReplyBuffer
{
    QByteArray data;
    bool overflow = false;
};

size_t collect(char* ptr, size_t size, size_t count, void* user)
{
    auto* reply = static_cast<ReplyBuffer*>(user);
    const size_t n = size * count;
    if (reply->data.size() + n > kMaxReplyBytes) {
        reply->overflow = true;
        return 0;   // makes libcurl abort the transfer
    }
    reply->data.append(ptr, static_cast<qsizetype>(n));
    return n;
}

struct CurlDeleter
{
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter
{
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// API names become the last segment of the URL path: letters only, so none can leave it.
bool isApiName(const QString& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (QChar c : name)
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
              || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))))
            return false;
    return true;
}

} // namespace

CloudService::CloudService()
{
    initCurlOnce();
}

bool CloudService::IsAcceptedBaseUrl(const QString& baseUrl)
{
    const QUrl url(baseUrl, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
           && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment()
           && url.path().endsWith(QLatin1Char('/'));
}

bool CloudService::IsValidProcessId(const QString& id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (QChar c : id) {
        const bool ok = (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                        || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                        || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                        || c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!ok)
            return false;
    }
    return true;
}

QString CloudService::ProcessIdFromReply(const QString& reply)
{
    if (!reply.startsWith(QLatin1String("Success")))
        return QString();
    const qsizetype bar = reply.lastIndexOf(QLatin1Char('|'));
    if (bar < 0)
        return QString();
    // One character lies between the bar and the ID.
    const QString id = reply.mid(bar + 2);
    return IsValidProcessId(id) ? id : QString();
}

QString CloudService::post(const QString& url, const QByteArray& body)
{
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return QString();
    const QByteArray u = url.toUtf8();
    ReplyBuffer reply;
    std::unique_ptr<curl_slist, SlistDeleter> headers(
        curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8"));
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    // https only, also for anything the server might redirect to; redirects are not followed.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // The certificate and the host name are always checked.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray testCa = qgetenv(kTestCaEnv);
    if (!testCa.isEmpty()) {
        // Trust this one authority and nothing else.
        curl_easy_setopt(c, CURLOPT_CAINFO, testCa.constData());
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);   // worker threads: no SIGALRM for timeouts
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(m_timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Vantrell File Eraser");

    if (curl_easy_perform(c) != CURLE_OK || reply.overflow)
        return QString();
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        return QString();
    return QString::fromUtf8(reply.data);
}

QString CloudService::Send(const QString& baseUrl, const QString& payload, const QString& apiName)
{
    if (!IsAcceptedBaseUrl(baseUrl) || !isApiName(apiName))
        return QString();
    return post(baseUrl + apiName, payload.toUtf8());
}

QString CloudService::Login(const QString& baseUrl, const QString& userId, const QString& password)
{
    if (!IsAcceptedBaseUrl(baseUrl))
        return QString();
    const QByteArray body =
        CloudDocuments::Write(CloudDocuments::UserInfoToJson(userId, password));
    return post(baseUrl + QStringLiteral("Login"), body);
}

QString CloudService::Prepare(const QString& text)
{
    // The transport protects the documents; they go as they are.
    return text;
}

void CloudService::installStartupServices(StartupServices& services)
{
    services.cloudLogin = [](CVantrellFileEraserApp& app, const QString& apiUrl,
                             const QString& userId, const QString& scrambledPassword) {
        app.m_bCloudSession = CloudLogin(apiUrl, userId, scrambledPassword) == QLatin1String("Success");
    };
}

QString CloudSendData(const QString& apiName, const QString& payload)
{
    CloudService service;
    return service.Send(theApp().m_strCloudApiUrl, payload, apiName);
}

QString CloudPreparePayload(const QString& text)
{
    CloudService service;
    return service.Prepare(text);
}

QString CloudLogin(const QString& baseUrl, const QString& userId, const QString& scrambledPassword)
{
    if (userId.isEmpty())
        return QString();   // no account: nothing to sign in to
    CloudService service;
    return service.Login(baseUrl, userId, scrambledPassword);
}
