// The first-run database page against the real database server: the ordered way from a wrong
// password to a created database, what is stored (the password never readable), and the cloud
// step that follows.
#include "app/MessageBox.h"
#include "app/RegistryKeys.h"
#include "app/StartupServices.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "records/ErasureDatabase.h"
#include "records/database_fixture.h"
#include "support/TestSupport.h"
#include "ui/AppServices.h"
#include "ui/settings/CVFESubDlg.h"
#include "ui/settings/DatabasePage.h"
#include "ui/SubsystemStartup.h"

#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace reg = platform::registry;

// Takes the first-run database page through both of its steps against a real server.
// FramedDatabasePage puts the page in the settings dialog, the fixture's fill() and click() act on
// its fields and buttons, and stored() reads what reached the registry. Separate raw connections
// confirm that the database exists and drop it at the end. Without a configured server the test is
// skipped.
static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

// The database page in the settings dialog's frame, built for `app`, as the first run opens it.
struct FramedDatabasePage
{
    // Keeps only a reference to app in the registered page factory, so app must outlive the frame.
    // The page is a child of the dialog, and its pointer is valid only as long as the dialog.
    explicit FramedDatabasePage(CVantrellFileEraserApp& app)
    {
        CVFESubDlg::registerPage(CVFESubDlg::PageDatabase,
                                 [&app](CVFESubDlg& d) { return new DatabasePage(d, app); });
        // Set before the dialog is constructed, because the page is looked up in it straight
        // afterwards.
        theApp().m_nSettingsPage = CVFESubDlg::PageDatabase;
        dialog = std::make_unique<CVFESubDlg>();
        page = dialog->findChild<DatabasePage*>();
    }
    std::unique_ptr<CVFESubDlg> dialog;
    DatabasePage* page = nullptr;
};

// Tells whether a file below root contains the secret as UTF-8 or as UTF-16 in the machine's byte
// order, the two forms in which a plain QString would most likely be written.
bool anyFileHolds(const QString& root, const QString& secret)
{
    const QByteArray utf8 = secret.toUtf8();
    // Each UTF-16 unit takes two bytes, so a secret of 8 units is searched for as 16 bytes.
    const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
    // The Hidden flag matters: settings often lie in dot files and dot folders, which the iterator
    // would otherwise pass over.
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

class DatabasePageOnServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initResources();
        db = testsupport::testDb();
        // A skip ends SetUp here and leaves out the test body, but TearDown still runs, which is
        // why it asks for db.available() again.
        if (!db.available())
            GTEST_SKIP() << "no test database (VANTRELL_TEST_DB_HOST unset)";
        reg::resetForTests();
        theApp().m_wUiLangId = 9;
        SetMessagePresenter([this](const MessageRequest& r) {
            messages.push_back(r);
            return IDOK;
        });
        // Removed before the defaults are set and a page is built, so that values from the
        // environment the tests run in cannot reach them.
        for (const char* v : {"VANTRELL_DEFAULT_DB_HOST", "VANTRELL_DEFAULT_DB_PORT", "VANTRELL_DEFAULT_DB_USER",
                              "VANTRELL_DEFAULT_DB_NAME", "VANTRELL_DEFAULT_DB_PASSWORD_FILE"})
            qunsetenv(v);
        app.InitRegistryDefaults();
        InstallRecordStoreStartupServices(startupServices());
        // The number lies between 0 and 999999, which makes it unlikely that two runs on one
        // server share a database.
        dbName = QStringLiteral("vt_page_%1").arg(QRandomGenerator::global()->bounded(1000000));
    }
    void TearDown() override
    {
        SetMessagePresenter(nullptr);
        startupServices().connectDatabase = nullptr;
        startupServices().createDatabase = nullptr;
        // IF EXISTS lets this work as well when the test ended before the database was created.
        if (db.available()) {
            dbtest::RawConnection raw(db);
            if (raw.ok())
                raw.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(dbName));
        }
        appServices().db.reset();
        reg::resetForTests();
    }

    void fill(DatabasePage& page, const QString& password)
    {
        page.nameEdit()->setText(dbName);
        page.hostEdit()->setText(db.host);
        page.portEdit()->setText(QString::number(db.port));
        page.userEdit()->setText(db.user);
        page.passwordEdit()->setText(password);
    }
    static void click(DatabasePage& page, const char* name)
    {
        QTest::mouseClick(page.findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
    }
    QString stored(const char* value) const
    {
        const auto v = reg::queryValue(reg::Root::CurrentUser, kErasureKey, QLatin1String(value));
        return v ? v->toString() : QString();
    }

    testsupport::TestDb db;
    QString dbName;
    // Declared before app, so it is there first and removed last.
    testsupport::ScratchHome home;
    CVantrellFileEraserApp app;
    std::vector<MessageRequest> messages;
};

TEST_F(DatabasePageOnServer, WrongPasswordFailsThenTheRightOneCreatesTheDatabase)
{
    FramedDatabasePage frame(app);
    DatabasePage& page = *frame.page;
    frame.dialog->show();
    // A suffix on the real password is wrong whatever the real one is, while host, port and user
    // stay right; the refusal can only come from the password.
    fill(page, db.password + QStringLiteral("-wrong"));
    click(page, "next");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Connection Failed"));
    EXPECT_FALSE(page.isOnStepTwo());
    EXPECT_TRUE(stored("DataBase Host Id").isEmpty()) << "nothing is stored after a refused connection";

    messages.clear();
    // Only the password is typed again, so the other fields must have survived the refusal.
    page.passwordEdit()->setText(db.password);
    click(page, "next");
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0].mainText.toStdString());
    ASSERT_TRUE(page.isOnStepTwo());

    // The database and its tables are there.
    dbtest::RawConnection raw(db, dbName);
    // This connection names the new database and does not go through the page's code, so it opens
    // only if the server really has it.
    ASSERT_TRUE(raw.ok()) << raw.error().toStdString();
    EXPECT_FALSE(raw.query(QStringLiteral("SHOW TABLES")).empty());

    // The settings are stored, the password only protected.
    EXPECT_EQ(stored("DataBase Name"), dbName);
    EXPECT_EQ(stored("DataBase Host Id"), db.host);
    EXPECT_EQ(reg::queryValue(reg::Root::CurrentUser, kErasureKey, QStringLiteral("DataBase Password"))->type,
              reg::Type::Binary);
    // Looks through the whole scratch home rather than one known settings file, so a plain copy in
    // a log or a temporary file is found too.
    EXPECT_FALSE(anyFileHolds(home.path(), db.password));
    CVantrellFileEraserApp later;
    later.LoadSettings();
    EXPECT_EQ(later.m_strDbPassword, db.password);
    EXPECT_EQ(later.m_nDbPort, db.port);

    // The cloud step: a host that is not one of ours is refused and nothing is stored.
    messages.clear();
    // The leading blank alone makes the production host unacceptable.
    page.cloudHostEdit()->setText(QStringLiteral(" ") + CVantrellFileEraserApp::CloudProductionHost());
    page.cloudUserEdit()->setText(QStringLiteral("anna"));
    click(page, "connect");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Invalid URL"));
    EXPECT_TRUE(stored("Cloud UserID").isEmpty());
    // The result of a QDialog is 0 until it is finished with another one, so the refused host has
    // not completed the dialog.
    EXPECT_EQ(frame.dialog->result(), 0);

    // Skipping the cloud step still reports the settings as stored, since the database step has
    // already saved its own.
    click(page, "skip");
    EXPECT_EQ(frame.dialog->result(), DatabasePage::kResultStored);
}

} // namespace
