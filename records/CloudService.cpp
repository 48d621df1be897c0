/*
 * Turns each cloud call into a single HTTPS POST and returns the body as text, with an empty
 * string standing for failure. Send and Login check the base URL first and then share post(),
 * which applies the time limit, the stop flag and the size cap and records the reason in
 * m_strLastError. The free functions at the end create a CloudService per call, so nothing carries
 * over between calls or threads. The stop flag has to be set before the request and lastError()
 * read after it.
 */
#include "records/CloudService.h"

#include "platform/Https.h"
#include "records/CloudDocuments.h"

#include <QUrl>

namespace {

constexpr qint64 kMaxReplyBytes = 1 << 20;

// API names become the last segment of the URL path: letters only, so none can leave it.
bool isApiName(const QString& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    // Explicit ASCII ranges keep out the accented and other Unicode letters that QChar::isLetter
    // would accept.
    for (QChar c : name)
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
              || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))))
            return false;
    return true;
}

} // namespace

bool CloudService::IsAcceptedBaseUrl(const QString& baseUrl)
{
    const QUrl url(baseUrl, QUrl::StrictMode);
    // The API name is appended by plain concatenation, so the path has to end in a slash: a base
    // ending in /api would turn Login into /apiLogin. After a query or a fragment, the name would
    // not land in the path at all.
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
    // For the reply "Success|#482" the bar is at index 7 and mid(9) gives "482". A reply that ends
    // at the bar or one character later gives an empty text, which IsValidProcessId rejects.
    const qsizetype bar = reply.lastIndexOf(QLatin1Char('|'));
    if (bar < 0)
        return QString();
    // One character lies between the bar and the ID.
    const QString id = reply.mid(bar + 2);
    return IsValidProcessId(id) ? id : QString();
}

QString CloudService::post(const QString& url, const QByteArray& body)
{
    platform::https::Options options;
    // The call's one bound is its whole time: the service may think a while before it answers.
    options.totalTimeout = std::chrono::seconds(m_timeoutSeconds);
    options.lowSpeedTime = std::chrono::seconds(0);
    options.maxBodyBytes = kMaxReplyBytes;
    // The cloud's API answers where it was asked: a redirect is a failed call.
    options.maxRedirects = 0;
    options.stop = m_stop;
    const platform::https::Reply reply =
        platform::https::post(url, body, "application/json; charset=utf-8", options);
    // Stored before the failure return, so that a failed call leaves its reason behind.
    m_strLastError = reply.reason;
    if (!reply.ok())
        return QString();
    return QString::fromUtf8(reply.body);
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

QString CloudSendData(const QString& apiUrl, const QString& apiName, const QString& payload)
{
    CloudService service;
    return service.Send(apiUrl, payload, apiName);
}

QString CloudSendData(const QString& apiUrl, const QString& apiName, const QString& payload,
                      const std::atomic<int>* stop, QString* error)
{
    CloudService service;
    service.setStopFlag(stop);
    const QString reply = service.Send(apiUrl, payload, apiName);
    // Copied out here because the service object and its error text end with this call.
    if (error)
        *error = service.lastError();
    return reply;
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

bool CloudSignIn(const QString& baseUrl, const QString& userId, const QString& scrambledPassword,
                 const std::atomic<int>* stop)
{
    if (userId.isEmpty())
        return false;
    CloudService service;
    service.setStopFlag(stop);
    // The match is exact: "Success|#482" does not count as signed in.
    return service.Login(baseUrl, userId, scrambledPassword) == QLatin1String("Success");
}
