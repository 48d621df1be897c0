// The cloud account page against a local HTTPS server standing in for the cloud: the replies
// and what each one leaves behind (session, status line, stored account, messages), the
// refused host names, and the logout.
#include "app/MessageBox.h"
#include "app/RegistryKeys.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "records/cloud_test_server.h"
#include "support/TestSupport.h"
#include "ui/settings/CloudPage.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace reg = platform::registry;

// Drives the cloud page through its own widgets and checks what a click leaves in the registry,
// the application object and the message boxes. SetUp starts an HTTPS server on the loopback
// address and stores its host and port as the cloud test domain, so that a login to testHost ends
// there. A test scripts the answer with setReplies, clicks through login(), then reads the outcome
// from stored(), loginRequests() and the recorded messages. The message presenter and the registry
// are shared state, so SetUp and TearDown set them up and reset them around each test.
static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

class CloudPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initResources();
        server = std::make_unique<cloudtest::HttpsServer>();
        // A fatal failure here keeps the test body from running, so no test logs in to a server
        // that is not there.
        ASSERT_TRUE(server->ok()) << "the local HTTPS server did not start";
        reg::resetForTests();
        theApp().m_wUiLangId = 9;
        app.InitRegistryDefaults();
        app.m_strAppTitle = QStringLiteral("Vantrell File Eraser");
        // The test host name of the program is this server.
        testHost = QStringLiteral("127.0.0.1:%1").arg(server->port());
        // The port is known only once the server runs, so the value is written anew for each test.
        // The commit is asserted because the logins to testHost depend on it.
        reg::Batch batch;
        batch.setValue(kErasureKey, reg::Value::fromString(QStringLiteral("Cloud Test Domain"), testHost));
        ASSERT_EQ(reg::commit(reg::Root::CurrentUser, batch), reg::Success);
        // Boxes are recorded instead of shown. The answer is read when the box is asked for, so a
        // test can change it between two clicks.
        SetMessagePresenter([this](const MessageRequest& r) {
            messages.push_back(r);
            return answer;
        });
    }
    void TearDown() override
    {
        // The presenter holds a pointer to this fixture and must be gone before the fixture is
        // destroyed.
        SetMessagePresenter(nullptr);
        reg::resetForTests();
    }
    // Gives an empty string both for a missing value and for a stored empty one; the isEmpty
    // checks do not tell the two apart.
    QString stored(const char* value) const
    {
        const auto v = reg::queryValue(reg::Root::CurrentUser, kErasureKey, QLatin1String(value));
        return v ? v->toString() : QString();
    }
    // Needs a page built without a session, since a connected page has no login button to click.
    void login(CloudPage& page, const QString& host, const QString& user, const QString& password)
    {
        page.hostEdit()->setText(host);
        page.userEdit()->setText(user);
        page.passwordEdit()->setText(password);
        QTest::mouseClick(page.loginButton(), Qt::LeftButton);
    }
    int loginRequests() const { return int(server->requestsFor(QStringLiteral("Login")).size()); }

    std::unique_ptr<cloudtest::HttpsServer> server;
    // Declared before app, so the scratch home exists when app is constructed and goes only after
    // it.
    testsupport::ScratchHome home;
    CVantrellFileEraserApp app;
    QString testHost;
    std::vector<MessageRequest> messages;
    int answer = IDOK;
};

TEST_F(CloudPageTest, EachReplyGivesItsStateStatusAndMessage)
{
    struct Case
    {
        const char* reply;
        bool session;
        int finished;           // signals of a closing page
        const char* status;
        const char* caption;
    };
    const Case cases[] = {
        {"Success", true, 1, "Connected", "Login Successful"},
        {"Either user ID or Password is not correct", false, 0, "Either user ID or Password is not correct",
         "Invalid Login Credentials"},
        {"Failed", false, 0, "Failed", "Vantrell File Eraser"},
        {"", false, 0, "", "Vantrell File Eraser"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // The fixture is shared by all the cases of the loop, so messages and session are cleared
        // by hand. Without the reset, the page built after the "Success" case would be a connected
        // one with no login button.
        messages.clear();
        server->setReplies(QJsonObject{{"Login", c.reply}});
        app.m_bCloudSession = false;
        CloudPage page(app);
        ASSERT_NE(page.loginButton(), nullptr);
        // A spy counts only what is emitted after its construction, so both are attached before
        // the click.
        QSignalSpy finished(&page, &CloudPage::finished);
        QSignalSpy state(&page, &CloudPage::cloudState);
        login(page, testHost, QStringLiteral("anna@example.com"), QStringLiteral("pa55-w0rd"));
        EXPECT_EQ(app.m_bCloudSession, c.session);
        EXPECT_EQ(finished.count(), c.finished);
        ASSERT_EQ(state.count(), 1);
        EXPECT_EQ(state.at(0).at(0).toInt(), c.session ? 1 : 0);
        EXPECT_EQ(page.statusLine()->text().toStdString(), c.status);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption.toStdString(), c.caption);
        // Stored before the login, whatever it answered; the password only protected.
        EXPECT_EQ(stored("Cloud URL"), testHost);
        EXPECT_EQ(stored("Cloud UserID"), QStringLiteral("anna@example.com"));
        // Host and user are read back as text, while the password must be a binary value.
        EXPECT_EQ(reg::queryValue(reg::Root::CurrentUser, kErasureKey, QStringLiteral("Cloud Password"))->type,
                  reg::Type::Binary);
        // The password went out scrambled, never as typed.
        const auto requests = server->requestsFor(QStringLiteral("Login"));
        ASSERT_FALSE(requests.empty());
        EXPECT_FALSE(requests.back().body.contains("pa55-w0rd"));
        // The check for the scrambled form shows that the password was sent at all; the absence of
        // the plain text alone would also hold for a body without any password.
        EXPECT_TRUE(requests.back().body.contains(app.ScrambleText(QStringLiteral("pa55-w0rd")).toUtf8()));
    }
    // A second application object has never seen the typed password, so a match shows that the
    // protected value can be turned back into the original.
    CVantrellFileEraserApp later;
    later.LoadSettings();
    EXPECT_EQ(later.m_strCloudPassword, QStringLiteral("pa55-w0rd"));
}

TEST_F(CloudPageTest, AHostThatIsNotOneOfOursIsRefusedAndNothingIsSent)
{
    // The host must match exactly: a blank before or after the permitted test host is not trimmed,
    // and the production host in capitals is refused too.
    for (const QString& host : {QStringLiteral("example.com"), QStringLiteral(" ") + testHost,
                                testHost + QStringLiteral(" "), CVantrellFileEraserApp::CloudProductionHost().toUpper()}) {
        SCOPED_TRACE(host.toStdString());
        messages.clear();
        CloudPage page(app);
        login(page, host, QStringLiteral("anna"), QStringLiteral("pw"));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, QStringLiteral("Invalid URL"));
        EXPECT_EQ(messages[0].iconId, MB_ICON_WARNING);
        // The refusal comes before anything is stored, unlike a login that the server turns down,
        // which leaves host and user in the registry.
        EXPECT_TRUE(stored("Cloud UserID").isEmpty());
    }
    EXPECT_EQ(loginRequests(), 0);
}

TEST_F(CloudPageTest, ConnectedPageIsLockedAndLogoutKeepsOnlyTheHost)
{
    server->setReplies(QJsonObject{{"Login", "Success"}});
    {
        // The first page lives only for the login. The page built after this block starts with the
        // session already open, which is what makes it a locked one.
        CloudPage page(app);
        login(page, testHost, QStringLiteral("anna"), QStringLiteral("secret-pw"));
        ASSERT_TRUE(app.m_bCloudSession);
    }
    // Drops the login's own message, so that the count below covers the logout question alone.
    messages.clear();
    CloudPage page(app);
    EXPECT_EQ(page.loginButton(), nullptr);
    ASSERT_NE(page.logoutButton(), nullptr);
    EXPECT_FALSE(page.hostEdit()->isEnabled());
    EXPECT_FALSE(page.userEdit()->isEnabled());
    EXPECT_FALSE(page.passwordEdit()->isEnabled());
    EXPECT_TRUE(page.passwordEdit()->text().isEmpty()) << "the stored password is never shown back";
    EXPECT_EQ(page.statusLine()->text(), QStringLiteral("Connected"));

    // No: nothing changes.
    answer = IDNO;
    QSignalSpy finished(&page, &CloudPage::finished);
    QTest::mouseClick(page.logoutButton(), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].layout, MB_LAYOUT_YES_NO);
    EXPECT_TRUE(app.m_bCloudSession);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(stored("Cloud UserID"), QStringLiteral("anna"));

    // The same page and spy are used again: the signal count goes from 0 after No to 1 after Yes.
    answer = IDYES;
    QTest::mouseClick(page.logoutButton(), Qt::LeftButton);
    EXPECT_FALSE(app.m_bCloudSession);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(page.statusLine()->text(), QStringLiteral("Disconnected"));
    EXPECT_EQ(stored("Cloud URL"), testHost);
    EXPECT_TRUE(stored("Cloud UserID").isEmpty());
    EXPECT_TRUE(stored("Cloud Password").isEmpty());

    // A new page takes its fields from what the logout left: the host is offered again, the user
    // is not.
    CloudPage reopened(app);
    EXPECT_EQ(reopened.hostEdit()->text(), testHost);
    EXPECT_TRUE(reopened.userEdit()->text().isEmpty());
}

} // namespace
