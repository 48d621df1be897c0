// The first-run database page: checks, messages, and what it stores.
#include "app/MessageBox.h"
#include "app/StartupServices.h"
#include "app/RegistryKeys.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"
#include "ui/settings/CVFESubDlg.h"
#include "ui/settings/DatabasePage.h"

#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace reg = platform::registry;

namespace {

// The database page in the settings dialog's frame, built for `app`, as the first run opens it.
struct FramedDatabasePage
{
    // The page must be registered and selected before the dialog is constructed, because it is
    // looked up right after. The factory keeps a reference to app, so app has to outlive the
    // dialog.
    explicit FramedDatabasePage(CVantrellFileEraserApp& app)
    {
        CVFESubDlg::registerPage(CVFESubDlg::PageDatabase,
                                 [&app](CVFESubDlg& d) { return new DatabasePage(d, app); });
        // The page number is set on the global application object, not on the app passed in.
        theApp().m_nSettingsPage = CVFESubDlg::PageDatabase;
        dialog = std::make_unique<CVFESubDlg>();
        page = dialog->findChild<DatabasePage*>();
    }
    // Owns the page too, which is a descendant of the dialog; the raw pointer below is valid only
    // as long as this one is.
    std::unique_ptr<CVFESubDlg> dialog;
    DatabasePage* page = nullptr;
};

// Each test gets empty user folders, freshly written registry defaults and a message presenter
// that records instead of showing a box. The tests then work the real page and look at the
// messages, the dialog result and the registry.
class FirstRunPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reg::resetForTests();
        theApp().m_wUiLangId = 9;
        // Answers every message with OK at once, so no modal box can block a test, and keeps the
        // request for the checks.
        SetMessagePresenter([this](const MessageRequest& r) {
            messages.push_back(r);
            return IDOK;
        });
        // Variables set by one test stay in the process for the next, and a run script may have
        // set them as well. Either would replace the plain defaults.
        for (const char* v : {"VANTRELL_DEFAULT_DB_HOST", "VANTRELL_DEFAULT_DB_PORT", "VANTRELL_DEFAULT_DB_USER",
                              "VANTRELL_DEFAULT_DB_NAME", "VANTRELL_DEFAULT_DB_PASSWORD_FILE"})
            qunsetenv(v);
        // Later checks that nothing was stored compare against what this writes, such as a port of
        // 1 and a password of type Sz.
        app.InitRegistryDefaults();
    }
    void TearDown() override
    {
        // The presenter captures this fixture and must not outlive it.
        SetMessagePresenter(nullptr);
        // Hooks set by a test may refer to its local variables, which are already gone here.
        startupServices().connectDatabase = nullptr;
        startupServices().createDatabase = nullptr;
        reg::resetForTests();
    }

    // Takes exactly five values in the order name, host, port, user, password; the field numbers
    // in EmptyFieldStopsWithItsMessage rely on that order.
    static void fill(DatabasePage& page, const QStringList& v)
    {
        page.nameEdit()->setText(v[0]);
        page.hostEdit()->setText(v[1]);
        page.portEdit()->setText(v[2]);
        page.userEdit()->setText(v[3]);
        page.passwordEdit()->setText(v[4]);
    }
    // Sends a real mouse click to the button found by its object name, so renaming that object
    // breaks the lookup. The tests show the dialog before they click.
    static void clickNext(DatabasePage& page)
    {
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("next")), Qt::LeftButton);
    }

    // Declared before app, so the scratch folders exist when app is constructed and are still
    // there when it is destroyed.
    testsupport::ScratchHome home;
    CVantrellFileEraserApp app;
    std::vector<MessageRequest> messages;
};

// Stops at the first file holding the secret as raw UTF-8 or UTF-16 bytes. An empty secret would
// match the first readable file.
bool anyFileHolds(const QString& root, const QString& secret)
{
    const QByteArray utf8 = secret.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray data = f.readAll();
            if (data.contains(utf8) || data.contains(utf16))
                return true;
        }
    }
    return false;
}

// SetUp has removed the environment variables, so these are the values the page falls back to.
TEST_F(FirstRunPage, StartsWithTheUsualDefaultsAndAMaskedPassword)
{
    FramedDatabasePage frame(app);
    DatabasePage& page = *frame.page;
    EXPECT_EQ(page.nameEdit()->text(), QStringLiteral("VantrellFileDB"));
    EXPECT_EQ(page.hostEdit()->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(page.portEdit()->text(), QStringLiteral("3306"));
    EXPECT_EQ(page.userEdit()->text(), QStringLiteral("root"));
    EXPECT_TRUE(page.passwordEdit()->text().isEmpty());
    EXPECT_EQ(page.passwordEdit()->echoMode(), QLineEdit::Password);
}

// The variables are set after InitRegistryDefaults has run, so they must be picked up while the
// page is built. The host equals the usual default and would prove nothing, so it is not compared.
TEST_F(FirstRunPage, IsPrefilledWithThePrivateServerOfTheRunScript)
{
    QTemporaryDir secrets;
    QFile pw(secrets.filePath(QStringLiteral("password")));
    ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
    // The newline must not end up in the password field.
    pw.write("s3cr3tFromFile\n");
    pw.close();
    qputenv("VANTRELL_DEFAULT_DB_HOST", "127.0.0.1");
    qputenv("VANTRELL_DEFAULT_DB_PORT", "41234");
    qputenv("VANTRELL_DEFAULT_DB_USER", "vantrell");
    qputenv("VANTRELL_DEFAULT_DB_NAME", "vantrell");
    qputenv("VANTRELL_DEFAULT_DB_PASSWORD_FILE", pw.fileName().toLocal8Bit());
    FramedDatabasePage frame(app);
    DatabasePage& page = *frame.page;
    EXPECT_EQ(page.portEdit()->text(), QStringLiteral("41234"));
    EXPECT_EQ(page.userEdit()->text(), QStringLiteral("vantrell"));
    EXPECT_EQ(page.nameEdit()->text(), QStringLiteral("vantrell"));
    EXPECT_EQ(page.passwordEdit()->text(), QStringLiteral("s3cr3tFromFile"));
}

TEST_F(FirstRunPage, StoresTheSettingsWithTheUnreadablePassword)
{
    // The "ä" is C3 A4 in UTF-8 but E4 00 in little-endian UTF-16, so both forms of the search are
    // really needed.
    const QString password = QStringLiteral("Page-Pässw0rd-17");
    FramedDatabasePage frame(app);
    DatabasePage& page = *frame.page;
    frame.dialog->show();
    fill(page, {QStringLiteral("vtdb"), QStringLiteral("db.example.lan"), QStringLiteral("3310"),
                QStringLiteral("eraser"), password});
    clickNext(page);
    EXPECT_TRUE(page.isOnStepTwo());
    // Next only moves to the second step; a result of 0 means the dialog has not ended yet.
    EXPECT_EQ(frame.dialog->result(), 0);
    EXPECT_TRUE(messages.empty());
    // Skip ends the page; the database settings are kept, no cloud setting is written.
    app.m_bCloudSession = true;
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("skip")), Qt::LeftButton);
    EXPECT_EQ(frame.dialog->result(), DatabasePage::kResultStored);
    EXPECT_FALSE(app.m_bCloudSession);
    EXPECT_TRUE(reg::queryValue(reg::Root::CurrentUser, kErasureKey, QStringLiteral("Cloud UserID"))->toString().isEmpty());

    const auto stored = reg::queryValue(reg::Root::CurrentUser, kErasureKey, QStringLiteral("DataBase Password"));
    ASSERT_TRUE(stored);
    // The default has type Sz, so Binary also shows that the value was replaced.
    EXPECT_EQ(stored->type, reg::Type::Binary);
    EXPECT_FALSE(anyFileHolds(home.path(), password));

    // A second application object after a reset has to get the settings from storage, not from the
    // memory of the first.
    reg::resetForTests();
    CVantrellFileEraserApp later;
    later.LoadSettings();
    EXPECT_EQ(later.m_strDbName, QStringLiteral("vtdb"));
    EXPECT_EQ(later.m_strDbHost, QStringLiteral("db.example.lan"));
    EXPECT_EQ(later.m_nDbPort, 3310u);
    EXPECT_EQ(later.m_strDbUser, QStringLiteral("eraser"));
    EXPECT_EQ(later.m_strDbPassword, password);
}

// Leaves one field empty at a time while the others are filled, so the single message must belong
// to that field. Nothing may be stored and the dialog must stay open.
TEST_F(FirstRunPage, EmptyFieldStopsWithItsMessage)
{
    const struct { int field; const char* caption; const char* text; } cases[] = {
        {0, "Database Name", "Enter the database name that will be used by the software."},
        {1, "Enter Host IP", "Host IP is required for database configuration."},
        {2, "Port Number Required", "Port number is mandatory to establish database connection."},
        {3, "Database Username Required", "Database username is mandatory. Enter the username you had created at the time of database installation."},
        {4, "Enter Password", "You must enter the password to proceed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // The list belongs to the fixture and would otherwise still hold the message of the
        // previous case.
        messages.clear();
        FramedDatabasePage frame(app);
        DatabasePage& page = *frame.page;
        frame.dialog->show();
        QStringList values{QStringLiteral("db"), QStringLiteral("h"), QStringLiteral("1"), QStringLiteral("u"), QStringLiteral("p")};
        // Field 2, for example, gives "db", "h", "", "u", "p" and must bring up the port message.
        values[c.field].clear();
        fill(page, values);
        clickNext(page);
        // Stops the test here, as the lines below index the first message.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption.toStdString(), c.caption);
        EXPECT_EQ(messages[0].mainText.toStdString(), c.text);
        EXPECT_EQ(messages[0].iconId, MB_ICON_INFORMATION);
        EXPECT_EQ(messages[0].layout, MB_LAYOUT_OK);
        EXPECT_TRUE(frame.dialog->isVisible());
        EXPECT_EQ(frame.dialog->result(), 0);
        EXPECT_TRUE(reg::queryValue(reg::Root::CurrentUser, kErasureKey, QStringLiteral("DataBase Host Id"))->toString().isEmpty());
    }
}

TEST_F(FirstRunPage, RefusedConnectionStoresNothing)
{
    QString seenHost, seenUser, seenPassword;
    unsigned seenPort = 0;
    // The hook gets host, user, password and port, which is not the order of the fields on the
    // page. It captures the locals above by reference.
    startupServices().connectDatabase = [&](CVantrellFileEraserApp&, const QString& h, const QString& u,
                                            const QString& p, unsigned port) {
        seenHost = h; seenUser = u; seenPassword = p; seenPort = port;
        return false;
    };
    FramedDatabasePage frame(app);
    DatabasePage& page = *frame.page;
    frame.dialog->show();
    // "abc" is not empty, so it passes the check for missing fields and reaches the connection
    // hook as port 0.
    fill(page, {QStringLiteral("db"), QStringLiteral("10.0.0.9"), QStringLiteral("abc"), QStringLiteral("u"), QStringLiteral("wrong")});
    clickNext(page);
    EXPECT_EQ(seenHost, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(seenUser, QStringLiteral("u"));
    EXPECT_EQ(seenPassword, QStringLiteral("wrong"));
    EXPECT_EQ(seenPort, 0u) << "a port that is not a number is 0";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Connection Failed"));
    EXPECT_EQ(messages[0].mainText,
              QStringLiteral("The connection with the database failed. Please check the database information and retry."));
    EXPECT_TRUE(frame.dialog->isVisible());
    // Type Sz and port 1 are the first-run defaults; a stored entry would have left Binary and 0.
    EXPECT_EQ(reg::queryValue(reg::Root::CurrentUser, kErasureKey, QStringLiteral("DataBase Password"))->type, reg::Type::Sz);
    EXPECT_EQ(reg::queryValue(reg::Root::CurrentUser, kErasureKey, QStringLiteral("DataBase Port No"))->toDword(), 1u);

    // Fixing the entry and pressing Next again goes through, and the database is created.
    QString createdName;
    // Only the hooks and the port change. The page is the same one and must have kept the other
    // entries after the refusal.
    startupServices().connectDatabase = [](CVantrellFileEraserApp&, const QString&, const QString&, const QString&, unsigned) { return true; };
    startupServices().createDatabase = [&](CVantrellFileEraserApp&, const QString& name) { createdName = name; return true; };
    page.portEdit()->setText(QStringLiteral("3306"));
    clickNext(page);
    EXPECT_EQ(createdName, QStringLiteral("db"));
    EXPECT_TRUE(page.isOnStepTwo());
}

TEST_F(FirstRunPage, FailedDatabaseCreationStoresNothing)
{
    // The message about the failed creation takes its caption from this title, so it needs a known
    // value.
    app.m_strAppTitle = QStringLiteral("Vantrell File Eraser");
    startupServices().connectDatabase = [](CVantrellFileEraserApp&, const QString&, const QString&, const QString&, unsigned) { return true; };
    startupServices().createDatabase = [](CVantrellFileEraserApp&, const QString&) { return false; };
    FramedDatabasePage frame(app);
    DatabasePage& page = *frame.page;
    frame.dialog->show();
    fill(page, {QStringLiteral("db"), QStringLiteral("h"), QStringLiteral("3306"), QStringLiteral("u"), QStringLiteral("p")});
    clickNext(page);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Vantrell File Eraser"));
    EXPECT_EQ(messages[0].mainText, QStringLiteral("DataBase not Created."));
    // The connection was accepted, so an empty host shows that storing waits for the database to
    // be created as well.
    EXPECT_TRUE(reg::queryValue(reg::Root::CurrentUser, kErasureKey, QStringLiteral("DataBase Host Id"))->toString().isEmpty());
}

// Reset clears the fields; it does not bring back defaults such as 127.0.0.1.
TEST_F(FirstRunPage, ResetEmptiesEveryFieldAndCloseEndsWithTwo)
{
    FramedDatabasePage frame(app);
    DatabasePage& page = *frame.page;
    frame.dialog->show();
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("reset")), Qt::LeftButton);
    for (QLineEdit* e : {page.nameEdit(), page.hostEdit(), page.portEdit(), page.userEdit(), page.passwordEdit()})
        EXPECT_TRUE(e->text().isEmpty());
    // With all five fields empty only the first check reports, so there is one message and not
    // five.
    clickNext(page);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Database Name"));
    frame.dialog->closeButton()->click();
    EXPECT_EQ(frame.dialog->result(), DatabasePage::kResultClosed);
}

} // namespace
