// The cloud client against a real HTTPS server on 127.0.0.1 whose certificate authority only
// this test trusts: what goes over the wire, which replies come back, and that nothing is sent
// where the certificate, the scheme or the API name is not right.

#include "app/RegistryKeys.h"
#include "app/StartupServices.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Https.h"
#include "platform/Registry.h"
#include "records/CloudDocuments.h"
#include "records/CloudService.h"
#include "cloud_test_server.h"
#include "support/TestSupport.h"
#include "ui/SubsystemStartup.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using cloudtest::HttpsServer;

// Gives each test its own running HTTPS server to talk to. The tests first set the reply for an
// API name, then call the client, then check both the returned text and the requests the server
// recorded. The second check matters for refusals: failures also come back as an empty string, so
// only an empty request list shows that nothing arrived. The CloudReplies tests at the end need no
// server, because they call static functions that work on text alone.
class CloudServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<HttpsServer>();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(server->ok()) << "the local HTTPS server did not start";
    }
    // Held by pointer so that a test can stop the server early with reset(); otherwise it ends
    // with the fixture.
    std::unique_ptr<HttpsServer> server;
};

TEST_F(CloudServiceTest, SendPostsTheDocumentToTheApiNameAndReturnsTheReply)
{
    server->setReplies(QJsonObject{{"VantrellFileInitialData", "Success|A4711"}});
    CloudService cloud;
    // Non-ASCII text and a final newline make the body check strict: U+00F6 must arrive as the two
    // UTF-8 bytes C3 B6, and neither Prepare nor Send may trim the newline.
    const QString payload = QStringLiteral("{\"K\":\"Gr\u00f6\u00dfe \u65e5\u672c\"}\n");
    const QString reply = cloud.Send(server->baseUrl(), cloud.Prepare(payload),
                                     QStringLiteral("VantrellFileInitialData"));
    EXPECT_EQ(reply, QStringLiteral("Success|A4711"));
    const auto requests = server->requests();
    // ASSERT, not EXPECT, because the next lines read requests[0].
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, QStringLiteral("/api/VantrellFileIn/VantrellFileInitialData"));
    EXPECT_EQ(requests[0].body, payload.toUtf8());
}

TEST_F(CloudServiceTest, LoginSendsTheAccountAndOnlyExactSuccessSignsIn)
{
    struct Case
    {
        const char* reply;
        bool signedIn;
    };
    for (const Case c : {Case{"Success", true}, Case{"success", false}, Case{"Success ", false},
                         Case{"Failed", false}, Case{"", false}}) {
        // One server handles all five cases, so without this the second case would find two Login
        // requests and fail the count.
        server->clearRequests();
        server->setReplies(QJsonObject{{"Login", c.reply}});
        const QString reply = CloudLogin(server->baseUrl(), QStringLiteral("anna@example.com"),
                                         QStringLiteral("1F3A"));
        // The comparison is exact, so CloudLogin has to hand the reply back unaltered: if it
        // trimmed "Success ", that case would count as signed in.
        EXPECT_EQ(reply == QLatin1String("Success"), c.signedIn) << c.reply;
        const auto requests = server->requestsFor(QStringLiteral("Login"));
        ASSERT_EQ(requests.size(), 1u);
        // Compared byte for byte: compact JSON, Password before UserId, and one newline at the
        // end.
        EXPECT_EQ(requests[0].body,
                  QByteArray("{\"Password\":\"1F3A\",\"UserId\":\"anna@example.com\"}\n"));
    }
}

TEST_F(CloudServiceTest, ErrorStatusGivesAnEmptyReply)
{
    // The body reads like a success on purpose, so the empty result can only come from the 500
    // status.
    server->setReplies(QJsonObject{{"*", QJsonObject{{"status", 500}, {"body", "Success|A1"}}}});
    CloudService cloud;
    EXPECT_TRUE(cloud.Send(server->baseUrl(), QStringLiteral("{}"), QStringLiteral("VantrellFinalData")).isEmpty());
}

TEST_F(CloudServiceTest, NothingGoesOutOnAPlainOrMalformedUrlOrApiName)
{
    CloudService cloud;
    const QString plain = server->baseUrl().replace(QStringLiteral("https://"), QStringLiteral("http://"));
    EXPECT_TRUE(cloud.Send(plain, QStringLiteral("{}"), QStringLiteral("VantrellFinalData")).isEmpty());
    EXPECT_TRUE(cloud.Login(plain, QStringLiteral("u"), QStringLiteral("p")).isEmpty());
    // Joined to the base URL, "../Login" would climb out of VantrellFileIn to /api/Login, and
    // "A?b=1" would add a query.
    EXPECT_TRUE(cloud.Send(server->baseUrl(), QStringLiteral("{}"), QStringLiteral("../Login")).isEmpty());
    EXPECT_TRUE(cloud.Send(server->baseUrl(), QStringLiteral("{}"), QStringLiteral("A?b=1")).isEmpty());
    EXPECT_TRUE(cloud.Send(QString(), QStringLiteral("{}"), QStringLiteral("VantrellFinalData")).isEmpty());
    // Host and port are those of the live server; only the user name and password in front of the
    // host make this URL unacceptable.
    const QString withUser = QStringLiteral("https://me:pw@127.0.0.1:%1/api/VantrellFileIn/").arg(server->port());
    EXPECT_TRUE(cloud.Send(withUser, QStringLiteral("{}"), QStringLiteral("VantrellFinalData")).isEmpty());
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(CloudServiceTest, AServerCertificateFromAnotherAuthorityIsRefused)
{
    // Trust a second, unrelated authority: the server's certificate no longer verifies.
    QTemporaryDir other;
    ASSERT_TRUE(HttpsServer::makeCertificates(other.path() + QLatin1Char('/')));
    // The server already runs with its own certificate, so this changes what the client trusts,
    // not what the server presents.
    qputenv(platform::https::kExtraCaEnv, (other.path() + QStringLiteral("/ca.pem")).toLocal8Bit());
    CloudService cloud;
    EXPECT_TRUE(cloud.Send(server->baseUrl(), QStringLiteral("{}"), QStringLiteral("VantrellFinalData")).isEmpty());
    EXPECT_TRUE(server->requests().empty());
    // And with the system's authorities alone (no test authority) it is refused as well.
    qunsetenv(platform::https::kExtraCaEnv);
    EXPECT_TRUE(cloud.Send(server->baseUrl(), QStringLiteral("{}"), QStringLiteral("VantrellFinalData")).isEmpty());
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(CloudServiceTest, AnUnreachableServerGivesAnEmptyReply)
{
    // Taken before the reset, since the pointer is null afterwards.
    const QString url = server->baseUrl();
    server.reset();   // stops the server; its port is closed now
    CloudService cloud;
    cloud.setTimeoutSeconds(10);
    EXPECT_TRUE(cloud.Send(url, QStringLiteral("{}"), QStringLiteral("VantrellFinalData")).isEmpty());
}

TEST_F(CloudServiceTest, TheTestDomainSettingLeadsTheProgramToItsServer)
{
    namespace reg = platform::registry;
    testsupport::ScratchHome home;
    reg::resetForTests();
    const QString key = kErasureKey;
    // Defaults while nothing is set.
    EXPECT_EQ(CVantrellFileEraserApp::CloudTestHost(), QStringLiteral("testcloud.morvane.com"));
    EXPECT_EQ(CVantrellFileEraserApp::CloudProductionHost(), QStringLiteral("cloud.morvane.com"));
    const QString local = QStringLiteral("127.0.0.1:%1").arg(server->port());
    ASSERT_EQ(reg::setValue(reg::Root::CurrentUser, key,
                            reg::Value::fromString(QStringLiteral("Cloud Test Domain"), local)),
              reg::Success);
    const QString url = CVantrellFileEraserApp::CloudApiUrlForHost(local);
    EXPECT_EQ(url, server->baseUrl());
    server->setReplies(QJsonObject{{"Login", "Success"}});
    StartupServices services;
    InstallCloudStartupServices(services);
    // Cleared first, so that a true value below can only come from this login. The hook reports
    // its result through this flag, not through a return value.
    theApp().m_bCloudSession = false;
    services.cloudLogin(theApp(), url, QStringLiteral("anna@example.com"), QStringLiteral("1F"));
    EXPECT_TRUE(theApp().m_bCloudSession);
    theApp().m_bCloudSession = false;
    // A domain that would change the URL's shape is ignored: the default stays.
    for (const char* bad : {"evil.example/x?", "user@host", "https://host", "", "-host"}) {
        reg::setValue(reg::Root::CurrentUser, key,
                      reg::Value::fromString(QStringLiteral("Cloud Production Domain"), QString::fromLatin1(bad)));
        EXPECT_EQ(CVantrellFileEraserApp::CloudProductionHost(), QStringLiteral("cloud.morvane.com")) << bad;
    }
    reg::resetForTests();
}

TEST(CloudReplies, ProcessIdOnlyFromASuccessWithASafeId)
{
    struct Case
    {
        const char* reply;
        const char* id;
    };
    // The rows fit one rule: the reply starts with exact "Success", the part after the last bar
    // loses its first character, and the rest must be ASCII letters, digits, '-' or '_'.
    // "Success|x|Aab-_Z9" gives "Aab-_Z9", then "ab-_Z9". One bad character empties the whole ID;
    // it is not filtered out.
    const Case cases[] = {
        {"Success|A4711", "4711"},
        {"Success|A1234", "1234"},
        {"Success|x|Aab-_Z9", "ab-_Z9"},
        {"Success", ""},                 // no bar, no ID
        {"Success|", ""},
        {"Success|A", ""},               // nothing after the skipped character
        {"Success|A../etc", ""},         // path characters never pass
        {"Success|A12 34", ""},
        {"Success|A\u00e9t\u00e9", ""},   // letters are ASCII letters
        {"success|A1", ""},
        {"Failed|A1", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CloudService::ProcessIdFromReply(QString::fromUtf8(c.reply)).toStdString(), c.id) << c.reply;
    // The limit is 64 characters, not counting the skipped 'A'. An ID of 65 is rejected whole, not
    // cut to length.
    EXPECT_EQ(CloudService::ProcessIdFromReply(QStringLiteral("Success|A") + QString(64, QLatin1Char('a'))).size(), 64);
    EXPECT_TRUE(CloudService::ProcessIdFromReply(QStringLiteral("Success|A") + QString(65, QLatin1Char('a'))).isEmpty());
}

TEST(CloudReplies, OnlyHttpsBaseUrlsAreAccepted)
{
    EXPECT_TRUE(CloudService::IsAcceptedBaseUrl(QStringLiteral("https://cloud.morvane.com/api/VantrellFileIn/")));
    EXPECT_FALSE(CloudService::IsAcceptedBaseUrl(QStringLiteral("http://cloud.morvane.com/api/VantrellFileIn/")));
    EXPECT_FALSE(CloudService::IsAcceptedBaseUrl(QStringLiteral("ftp://cloud.morvane.com/api/VantrellFileIn/")));
    EXPECT_FALSE(CloudService::IsAcceptedBaseUrl(QStringLiteral("https:///api/VantrellFileIn/")));
    EXPECT_FALSE(CloudService::IsAcceptedBaseUrl(QString()));
}

} // namespace
