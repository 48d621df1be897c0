#include "ui/settings/CloudAccount.h"

#include "app/VantrellFileEraserApp.h"
#include "records/CloudService.h"

namespace cloudaccount {

ConnectResult Connect(CVantrellFileEraserApp& app, const QString& host, const QString& userId,
                      const QString& password)
{
    ConnectResult result;
    // The whole text, case and blanks included: anything else is not one of our hosts.
    const QString apiUrl = CVantrellFileEraserApp::CloudApiUrlForHost(host);
    if (apiUrl.isEmpty()) {
        result.outcome = Outcome::InvalidUrl;
        return result;
    }
    app.m_strCloudApiUrl = apiUrl;
    app.m_strCloudHost = host;
    // Stored before the login, whatever it answers; a key that cannot be written is passed over
    // and the login still runs with what was typed.
    if (app.WriteCloudSettings(&host, userId, password)) {
        app.m_strCloudUserId = userId;
        app.m_strCloudPassword = password;
    }
    result.reply = CloudLogin(apiUrl, userId, app.ScrambleText(password));
    if (result.reply == QLatin1String("Success")) {
        app.m_bCloudSession = true;
        result.outcome = Outcome::Success;
    } else {
        app.m_bCloudSession = false;
        result.outcome = result.reply == QLatin1String("Either user ID or Password is not correct")
                             ? Outcome::WrongCredentials
                             : Outcome::Failed;
    }
    return result;
}

void Logout(CVantrellFileEraserApp& app)
{
    if (app.WriteCloudSettings(nullptr, QString(), QString())) {
        app.m_strCloudUserId.clear();
        app.m_strCloudPassword.clear();
    }
    app.m_bCloudSession = false;
}

} // namespace cloudaccount
