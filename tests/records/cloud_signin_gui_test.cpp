// The main window signs in to the cloud account when it opens and again on every theme change,
// so that a run started from a window gets its ID from the cloud (a local HTTPS server here). The
// sign-in runs on a thread of its own: a cloud that does not answer never holds the window.

#include "app/MessageBox.h"
#include "app/StartupServices.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "records/CloudService.h"
#include "support/TestSupport.h"
#include "records/cloud_test_server.h"
#include "ui/VantrellFileEraserDlg.h"
#include "ui/SubsystemStartup.h"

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
    InstallCloudStartupServices(services);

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

// The first run: once the database page is done, the main window opens at once and signs in on
// its own thread; a cloud that does not answer holds nothing up.
TEST(CloudSignIn, TheFirstRunOpensTheWindowAtOnce)
{
    initResources();
    testsupport::ScratchHome home;
    platform::registry::resetForTests();
    cloudtest::HttpsServer server;
    ASSERT_TRUE(server.ok()) << "the local HTTPS server did not start";
    server.setReplies(QJsonObject{{"Login", QJsonObject{{"delay", 50}, {"body", "Success"}}}});
    SetMessagePresenter([](const MessageRequest&) { return int(IDOK); });

    StartupServices& services = startupServices();
    const StartupServices saved = services;
    services = StartupServices();
    InstallCloudStartupServices(services);
    QElapsedTimer clock;
    qint64 windowAfter = -1;
    bool signingIn = false;
    // The page signs in to the cloud account (its own step) and stores the account.
    services.runDatabasePage = [](CVantrellFileEraserApp& app) {
        app.m_strCloudUserId = QStringLiteral("anna@example.com");
        app.m_strCloudPassword = QStringLiteral("pa55word");
        EXPECT_TRUE(app.SaveSettings());
        return 1;
    };
    services.runMainWindow = [&](CVantrellFileEraserApp&) {
        windowAfter = clock.elapsed();
        CVantrellFileEraserDlg dlg;
        dlg.show();
        signingIn = dlg.isCloudSignInRunning();
        QTest::qWait(1000);
    };

    auto& app = theApp();
    app.InitRegistryDefaults();
    app.m_strCloudApiUrl = server.baseUrl();
    clock.start();
    app.InitInstance();
    const qint64 ended = clock.elapsed();
    services = saved;
    SetMessagePresenter(nullptr);

    ASSERT_GE(windowAfter, 0) << "the main window was not opened";
    EXPECT_LT(windowAfter, 5000) << "the first run waited for the cloud before its window";
    EXPECT_TRUE(signingIn);
    EXPECT_LT(ended, 10000) << "closing the window waited for the cloud";
    EXPECT_FALSE(server.requestsFor(QStringLiteral("Login")).empty());
    EXPECT_FALSE(app.m_bCloudSession);

    app.m_hInstanceMutex.reset();
    app.m_strCloudApiUrl.clear();
    app.m_strCloudUserId.clear();
    app.m_strCloudPassword.clear();
    platform::registry::resetForTests();
}

} // namespace
