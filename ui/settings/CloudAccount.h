#pragma once
// Signing in to and out of the cloud account: the operations that the cloud page and the cloud
// step of the first-run database page share. Both run on the user-interface thread; the login
// blocks it until the cloud answers (or its time-out ends the request).

#include <QString>

class CVantrellFileEraserApp;

namespace cloudaccount {

enum class Outcome {
    InvalidUrl,        // the host is neither cloud host name: nothing stored, nothing sent
    Success,           // the reply was exactly "Success"
    WrongCredentials,  // the reply was exactly "Either user ID or Password is not correct"
    Failed,            // any other reply, the empty one included
};

struct ConnectResult
{
    Outcome outcome = Outcome::Failed;
    QString reply;   // the cloud's reply text
};

// Picks the endpoint from host, stores host, user ID and password (the password protected)
// before the login whatever its outcome, signs in with the scrambled password and sets
// m_bCloudSession from the reply.
ConnectResult Connect(CVantrellFileEraserApp& app, const QString& host, const QString& userId,
                      const QString& password);

// Forgets the user ID and the password (the host stays) and ends the session.
void Logout(CVantrellFileEraserApp& app);

} // namespace cloudaccount
