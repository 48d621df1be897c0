// The main window signs in to the cloud account when it opens and again on every theme change,
// so that a run started from a window gets its ID from the cloud (a local HTTPS server here). The
// sign-in runs on a thread of its own: a cloud that does not answer never holds the window.

#include "app/MessageBox.h"
#include "app/StartupServices.h"
#include "app/VantrellFileEraserApp.h"
#include "records/CloudService.h"
#include "records/cloud_test_server.h"
#include "ui/VantrellFileEraserDlg.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

int logins(const cloudtest::HttpsServer& server)
{
    int n = 0;
    for (const cloudtest::Request& r : server.requests())
        n += r.api == QLatin1String("Login") ? 1 : 0;
    return n;
}

TEST(CloudSignIn, AtStartUpAndOnEveryThemeChange)
{
    initResources();
    cloudtest::HttpsServer server;
    ASSERT_TRUE(server.ok()) << "the local HTTPS server did not start";
    SetMessagePresenter([](const MessageRequest&) { return int(IDOK); });
    StartupServices& services = startupServices();
    CloudService::installStartupServices(services);

    auto& app = theApp();
    app.m_nTheme = 0;
    app.m_strCloudApiUrl = server.baseUrl();
    app.m_strCloudUserId = QStringLiteral("anna@example.com");
    app.m_strCloudPassword = QStringLiteral("pa55word");
    app.m_bCloudSession = false;
    server.setReplies(QJsonObject{{"Login", "Success"}});

    {
        CVantrellFileEraserDlg dlg;
        QSignalSpy answered(&dlg, &CVantrellFileEraserDlg::cloudSignInFinished);
        ASSERT_TRUE(answered.wait(30000));
        EXPECT_EQ(logins(server), 1);
        EXPECT_TRUE(app.m_bCloudSession);

        // A theme change signs in again and takes the new answer.
        server.setReplies(QJsonObject{{"Login", "Failed"}});
        app.m_nTheme = 1;
        dlg.OnThemeChanged(1);
        ASSERT_TRUE(answered.wait(30000));
        EXPECT_EQ(logins(server), 2);
        EXPECT_FALSE(app.m_bCloudSession);
    }

    // A cloud that does not answer: the window is there at once, signed out, and closing it
    // does not wait for the cloud's time-out either.
    server.setReplies(QJsonObject{{"Login", QJsonObject{{"delay", 50}, {"body", "Success"}}}});
    app.m_nTheme = 0;
    app.m_bCloudSession = false;
    {
        QElapsedTimer clock;
        clock.start();
        {
            CVantrellFileEraserDlg dlg;
            dlg.show();
            EXPECT_LT(clock.elapsed(), 5000) << "the window waited for the cloud";
            EXPECT_TRUE(dlg.isCloudSignInRunning());
            EXPECT_FALSE(app.m_bCloudSession);
            dlg.OnThemeChanged(1);
            EXPECT_LT(clock.elapsed(), 5000) << "a theme change waited for the cloud";
            QTest::qWait(300);
        }
        EXPECT_LT(clock.elapsed(), 8000) << "closing the window waited for the cloud";
        EXPECT_FALSE(app.m_bCloudSession);
    }

    app.m_nTheme = 0;
    app.m_bCloudSession = false;
    app.m_strCloudApiUrl.clear();
    app.m_strCloudUserId.clear();
    app.m_strCloudPassword.clear();
    services.cloudLogin = nullptr;
    SetMessagePresenter(nullptr);
}

} // namespace
