#pragma once
// The cloud service client: every request to the cloud account goes through this class, over
// HTTPS (platform/Https), to the API base URL of the application (m_strCloudApiUrl, whose path
// ends in "/api/VantrellFileIn/"). Three calls, each one request:
//
//   call                          method  URL                   body                        reply
//   ----------------------------  ------  --------------------  --------------------------  ---------------------
//   Send(base, payload, apiName)  POST    base + apiName        payload (JSON, UTF-8)       response body (UTF-8)
//   Login(base, userId, pwd)      POST    base + "Login"         {"Password":pwd,            response body (UTF-8)
//                                                               "UserId":userId}\n
//   Prepare(text)                 (none)  -                     -                           text, unchanged
//
// The reply is the body of a 2xx response; anything else (no network, refused certificate, a
// redirect, a 4xx/5xx status, a body over 1 MiB) is an empty reply, which every caller treats as
// a failure. The texts callers rely on: a login reply of exactly "Success" means signed in; a
// reply to the initial document "Success|<c><ID>" carries the run's process ID after one
// character; a detail document answered with exactly "Success" is stored; a reply beginning
// with "Failed" is a refusal.
//
// Only https base URLs are used, certificate and host checks are always on (platform/Https), and
// neither documents nor credentials are logged or written anywhere. This class only builds the
// requests and reads the replies.

#include <QString>
#include <atomic>


class CloudService
{
public:
    QString Send(const QString& baseUrl, const QString& payload, const QString& apiName);
    QString Login(const QString& baseUrl, const QString& userId, const QString& password);
    QString Prepare(const QString& text);

    // Seconds a request may take in all (connect included).
    void setTimeoutSeconds(int seconds) { m_timeoutSeconds = seconds; }
    // A request gives up soon after *stop becomes non-zero (null: never); the flag outlives
    // the requests.
    void setStopFlag(const std::atomic<int>* stop) { m_stop = stop; }
    // Why the last request has no reply ("" after a reply): for the log and the user.
    QString lastError() const { return m_strLastError; }

    // True for a base URL requests may go to: https, a host, no user name or password in it.
    static bool IsAcceptedBaseUrl(const QString& baseUrl);
    // The process ID of a reply to the initial document: the reply begins with "Success",
    // carries a "|", and the text from the second character after the last "|" is 1 to 64
    // ASCII letters, digits, "-" or "_". Empty for any other reply. The ID later names report
    // files, so nothing else may pass.
    static QString ProcessIdFromReply(const QString& reply);
    static bool IsValidProcessId(const QString& id);


private:
    QString post(const QString& url, const QByteArray& body);

    int m_timeoutSeconds = 60;
    const std::atomic<int>* m_stop = nullptr;
    QString m_strLastError;
};

// The application's calls: apiUrl is the base URL of the upload API (m_strCloudApiUrl).
QString CloudSendData(const QString& apiUrl, const QString& apiName, const QString& payload);
// The same for a worker thread: gives up soon after *stop becomes non-zero (null: never), and
// says in *error (when given) why there is no reply.
QString CloudSendData(const QString& apiUrl, const QString& apiName, const QString& payload,
                      const std::atomic<int>* stop, QString* error);
QString CloudPreparePayload(const QString& text);
QString CloudLogin(const QString& baseUrl, const QString& userId, const QString& scrambledPassword);
// The same sign-in for a worker thread: true when the cloud answered "Success"; gives up soon
// after *stop becomes non-zero.
bool CloudSignIn(const QString& baseUrl, const QString& userId, const QString& scrambledPassword,
                 const std::atomic<int>* stop);
