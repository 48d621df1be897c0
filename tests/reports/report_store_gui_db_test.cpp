// Reports and the report browser against a private server: while the server is frozen (SIGSTOP)
// a report whose data could not be read is never written (nothing is left in the folder, the user
// is told why), the browser's Search works again as soon as the server is back, and a disk run is
// listed and filtered as a disk run.

#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "records/CloudUpload.h"
#include "reports/ReportData.h"
#include "ui/AppServices.h"
#include "ui/InterfaceLanguage.h"
#include "ui/reports/CReportViewDlg.h"
#include "ui/reports/ReportGridView.h"
#include "ui/reports/SaveReportPage.h"
#include "records/cloud_test_server.h"
#include "records/database_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QJsonObject>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Checks what saving, uploading and browsing reports do when the database server stops answering,
// and that they recover afterwards. The suite shares one private server, while each test gets its
// own randomly named database holding the finished run Local1 with two files. The outage tests
// freeze the server, make one call and resume it; since the call returns before the resume, it has
// to give up by itself. What the user was told is read from the recorded messages, and what was
// stored or sent from the folder, the database and a local HTTPS server.
static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

using dbtest::PrivateServer;
namespace reg = platform::registry;

class FrozenServerReportTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. Without a test database no server is created,
    // s_server stays null, and SetUp skips each test before touching it.
    static void SetUpTestSuite()
    {
        if (!testsupport::testDb().available())
            return;
        s_server = new PrivateServer;
        s_server->start();
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        if (!testsupport::testDb().available())
            GTEST_SKIP() << "no test database: run through scripts/test";
        ASSERT_NE(s_server, nullptr);
        // A port of 0 marks a server that did not start; TearDown tests for the same value before
        // it tries to clean up.
        ASSERT_NE(s_server->port(), 0u) << "the private server did not start";
        initStringResources();
        reg::resetForTests();
        // The tests share one server, so a random name keeps the rows of one test out of the next.
        name = dbtest::randomDatabaseName("frozen");
        ASSERT_TRUE(store->Connect(QStringLiteral("127.0.0.1"), s_server->user(), s_server->password(),
                                   int(s_server->port())));
        ASSERT_TRUE(store->CreateDatabase(name)) << store->GetErrorText().toStdString();
        CVantrellFileEraserApp& app = theApp();
        app.m_nLanguage = 0;
        app.m_strReportHeader.clear();
        // The application shares ownership of the store here, so the pages under test and the
        // fixture use the same connection object.
        appServices().db = store;
        SetMessagePresenter([this](const MessageRequest& r) {
            messages.push_back(r);
            return int(IDOK);
        });
        // One recorded run of two files.
        const QString id = QStringLiteral("Local1");
        // The run is recorded in two steps: it is inserted with zero counts and no status, then
        // UpdateProcessInfo closes it below with 2 of 2 files and Completed. The type 2 makes it a
        // file and folder run, which the browser's type column and the report's file name both
        // reflect.
        ASSERT_TRUE(store->InsertProcessInfo(id, 0, 0, 0, QStringLiteral("December 17, 2026  10:11:12"), QString(),
                                             2, 1, QString(), 0));
        // Later tests depend on two values here: the algorithm number 3, which is turned into a
        // method name, and the OS name ending in \r\n, which the CSV has to show without the line
        // end.
        ASSERT_TRUE(store->InsertUserData(id, 3, 0, 0, QString(), QString(), QStringLiteral("Vantrell File Eraser 5.0.0.8"),
                                          QString(), QString(), QStringLiteral("Debian GNU/Linux 12 (bookworm)\r\n"),
                                          QString(), QStringLiteral("pc"), QString(), QString(), QString(), QString(),
                                          QString(), QString(), QString(), QString(), QString()));
        for (const QString& file : {QStringLiteral("a.txt"), QStringLiteral("b.txt")})
            ASSERT_TRUE(store->InsertFileData(id, file, QStringLiteral("/home/") + file, QStringLiteral("Completed"),
                                              QString(), QString(), 10, QString()));
        ASSERT_TRUE(store->UpdateProcessInfo(id, 2, 2, 0, QStringLiteral("December 17, 2026  10:12:00"),
                                             QStringLiteral("Completed"), 0));
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when there may be no server to clean
        // up on.
        if (!s_server || s_server->port() == 0 || IsSkipped())
            return;
        // A test that returned early may have left the server stopped, and the DROP below would
        // then get no answer. Resuming therefore comes first.
        s_server->resume();
        SetMessagePresenter(nullptr);
        appServices().db.reset();
        reg::resetForTests();
        testsupport::TestDb db{QStringLiteral("127.0.0.1"), s_server->port(), s_server->user(), s_server->password()};
        // The database is dropped over a new connection, so the clean-up does not depend on the
        // store's own, which a freeze may have broken.
        dbtest::RawConnection admin(db);
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + ErasureDatabase::quoteIdentifier(name));
    }

    // Saves the run through the save page as the user does.
    void saveThroughPage(const QString& folder, int formatIndex)
    {
        SaveReportPage page(QStringLiteral("Local1"));
        page.findChild<QLineEdit*>(QStringLiteral("reportFolder"))->setText(folder);
        page.findChild<QComboBox*>(QStringLiteral("reportFormat"))->setCurrentIndex(formatIndex);
        page.findChild<QPushButton*>(QStringLiteral("saveReportButton"))->click();
    }

    static QStringList entriesOf(const QString& folder)
    {
        // Hidden and system entries count too, so an abandoned temporary file would make the
        // folder non-empty.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // Searches the main and the detail text, so a test need not know in which of the two the
    // reason is placed.
    bool anyMessageContains(const QString& text) const
    {
        for (const MessageRequest& m : messages)
            if (m.mainText.contains(text) || m.detailText.contains(text))
                return true;
        return false;
    }

    static PrivateServer* s_server;
    QString name;
    // The test framework builds a new fixture for each test, so each starts with a fresh,
    // unconnected store; a connection lost in one test does not reach the next.
    std::shared_ptr<ErasureDatabase> store = std::make_shared<ErasureDatabase>();
    std::vector<MessageRequest> messages;
};

PrivateServer* FrozenServerReportTest::s_server = nullptr;

TEST_F(FrozenServerReportTest, AReportOfAFrozenServerIsNeverWrittenAndTheUserIsToldWhy)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    // PDF and CSV: the signed certificate and the plain table alike.
    for (int format : {0, 2}) {
        SCOPED_TRACE(format);
        messages.clear();
        ASSERT_TRUE(s_server->freeze());
        // The save runs entirely while the server is stopped. Resuming before it returned would
        // let the read succeed and the test would prove nothing.
        saveThroughPage(out.path(), format);
        s_server->resume();
        EXPECT_EQ(entriesOf(out.path()), QStringList()) << "nothing is left in the folder";
        EXPECT_FALSE(anyMessageContains(LoadStringCurrent(ids::kReportSaved)));
        // Filling the placeholder with an empty string leaves just the fixed wording, which the
        // shown message has to contain.
        EXPECT_TRUE(anyMessageContains(LoadStringCurrent(ids::kReportNotSaved).arg(QString())))
            << "the user is told the report was not saved";
        // The text is cut at its placeholder because the value filled in there is not known here:
        // "Not read: %1" would be searched for as "Not read: ".
        const QString notRead = LoadStringCurrent(ids::kReportDataNotRead);
        EXPECT_TRUE(anyMessageContains(notRead.left(notRead.indexOf(QLatin1String("%1")))))
            << "and why";
    }

    // Back: the same save writes the report.
    messages.clear();
    // This goes through the same store object that met the frozen server, so it also shows that
    // the store can be used again without being replaced.
    saveThroughPage(out.path(), 2);
    EXPECT_EQ(entriesOf(out.path()), QStringList{QStringLiteral("Local1_Erase_File_And_Folder.csv")});
    EXPECT_TRUE(anyMessageContains(LoadStringCurrent(ids::kReportSaved)));
    // The OS name is stored with its line end; the report shows it without.
    QFile csv(out.path() + QStringLiteral("/Local1_Erase_File_And_Folder.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray text = csv.readAll();
    // Checked first, because the two negative checks after it would also pass if the OS name were
    // absent.
    EXPECT_TRUE(text.contains("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_FALSE(text.contains("(bookworm)\r")) << "no line end inside the OS name's cell";
    EXPECT_FALSE(text.contains("(bookworm)\n"));
}

// An upload from the report list reads the run first: a read that fails sends nothing (no
// empty or partial run reaches the cloud), keeps the run as it is, and says why.
TEST_F(FrozenServerReportTest, AnUploadOfAFrozenServerSendsNothingAndSaysWhy)
{
    cloudtest::HttpsServer cloud;
    ASSERT_TRUE(cloud.ok()) << "the local HTTPS server did not start";
    // The 77 in the first reply is the ID under which the run is found at the end of this test.
    cloud.setReplies(QJsonObject{{"VantrellFileInitialData", "Success|A77"}, {"*", "Success"}});
    CVantrellFileEraserApp& app = theApp();
    app.m_strCloudApiUrl = cloud.baseUrl();
    app.m_strCloudUserId = QStringLiteral("anna@example.com");
    app.m_bCloudSession = true;
    // The application object outlives the test, so the cloud settings are cleared by a guard that
    // also runs when an ASSERT returns early.
    const auto restore = qScopeGuard([&app] {
        app.m_strCloudApiUrl.clear();
        app.m_strCloudUserId.clear();
        app.m_bCloudSession = false;
    });
    const QString notRead = LoadStringCurrent(ids::kUploadDataNotRead);
    const QString notReadHead = notRead.left(notRead.indexOf(QLatin1String("%1")));
    // A separate connection reads the table directly, so the checks do not rely on what the store
    // reports about itself.
    dbtest::RawConnection raw({QStringLiteral("127.0.0.1"), s_server->port(), s_server->user(),
                               s_server->password()},
                              name);
    ASSERT_TRUE(raw.ok());
    auto sendData = [&raw](const char* id) {
        return raw.value(QStringLiteral("SELECT `SendData` FROM `ProcessInfo` WHERE `ProcessID` = '%1'")
                             .arg(QLatin1String(id)))
            .value_or(QStringLiteral("<none>"));
    };

    // From the list: the run's rows cannot be read, so nothing goes out.
    {
        CReportViewDlg browser;
        // The spy is attached before the upload starts, because the signal may arrive before the
        // server is resumed.
        QSignalSpy finished(&browser, &CReportViewDlg::uploadFinished);
        ASSERT_TRUE(s_server->freeze());
        browser.UploadReport(QStringLiteral("Local1"), QStringLiteral("0"));
        s_server->resume();
        // wait() waits for a further emission, so it must be skipped when the signal has already
        // come; otherwise it would run into its two-minute limit and fail.
        if (finished.isEmpty()) {
            ASSERT_TRUE(finished.wait(120000));
        }
        // Not even the opening request may go out, since it would create a run in the cloud that
        // has no details.
        EXPECT_TRUE(cloud.requests().empty()) << "nothing reaches the cloud";
        EXPECT_TRUE(anyMessageContains(notReadHead)) << "the user is told why";
        EXPECT_FALSE(anyMessageContains(StringTable::instance().text(0, ids::kCloudSynced)));
    }
    // Finding 0 under the old ID shows both that the run was not marked as sent and that it was
    // not renamed.
    EXPECT_EQ(sendData("Local1"), QStringLiteral("0"));

    // The detail step alone: its rows cannot be read, so no run without details is sent.
    messages.clear();
    CloudUpload::Session session = CloudUpload::SessionOf(app, app, app.m_bCloudSession);
    QString failure;
    ASSERT_TRUE(s_server->freeze());
    // Passing a place for the failure text makes the call hand its reason back to the caller; the
    // empty reply tells that nothing was sent.
    const QString reply = store->UploadLiveData(QStringLiteral("Local1"), QStringLiteral("77"), session, &failure);
    s_server->resume();
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_TRUE(failure.startsWith(notReadHead)) << failure.toStdString();
    EXPECT_TRUE(cloud.requests().empty());
    // The reason goes to the caller, not into a box (the store's own notice of the server may).
    EXPECT_FALSE(anyMessageContains(notReadHead)) << "a failure asked for is not shown";
    EXPECT_EQ(sendData("Local1"), QStringLiteral("0"));

    // The server back: the same upload goes through and the run moves to the cloud's ID.
    messages.clear();
    {
        CReportViewDlg browser;
        QSignalSpy finished(&browser, &CReportViewDlg::uploadFinished);
        browser.UploadReport(QStringLiteral("Local1"), QStringLiteral("0"));
        if (finished.isEmpty()) {
            ASSERT_TRUE(finished.wait(60000));
        }
        EXPECT_EQ(finished.takeFirst().at(0).toString(), QStringLiteral("Success"));
    }
    // The row is looked up under 77, so the value 1 proves the change of ID and the sent mark
    // together.
    EXPECT_EQ(sendData("77"), QStringLiteral("1"));
    // Exactly one request shows that the two attempts against the frozen server added none and
    // that this upload did not send the details twice.
    EXPECT_EQ(cloud.requestsFor(QStringLiteral("VantrellFileLiveData")).size(), 1u);
    EXPECT_TRUE(anyMessageContains(StringTable::instance().text(0, ids::kCloudSynced)));
}

// The server is running here and Local99 was never inserted, so the refusal comes from the missing
// run and not from a failed read. The error has to name the ID that was asked for.
TEST_F(FrozenServerReportTest, AReportOfARunThatIsNotRecordedIsNeverWritten)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const ReportSaveResult r = SaveReportPage::SaveReport(QStringLiteral("Local99"), out.path(), ReportFormat::Pdf,
                                                          nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("Local99"))) << r.error.toStdString();
    EXPECT_EQ(entriesOf(out.path()), QStringList());
}

TEST_F(FrozenServerReportTest, TheBrowsersSearchWorksAgainOnceAFrozenServerIsBack)
{
    CReportViewDlg browser;
    auto* grid = browser.findChild<ReportGridView*>(QStringLiteral("reportGrid"));
    auto* search = browser.findChild<QPushButton*>(QStringLiteral("reportSearch"));
    ASSERT_TRUE(grid && search);
    // The browser fills its list while it is being built, so the one recorded run is there before
    // any search.
    ASSERT_EQ(grid->rowCount(), 1);

    ASSERT_TRUE(s_server->freeze());
    search->click();
    s_server->resume();
    // A search that fails empties the grid; rows of the earlier search are not left standing as if
    // they were its result.
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_TRUE(anyMessageContains(LoadStringCurrent(ids::kDatabaseAway)))
        << "a clear message while the server is away";

    messages.clear();
    // The same browser object is used again, so recovery must not need the window to be reopened,
    // and the empty message list shows that it happens without a notice.
    search->click();
    EXPECT_EQ(grid->rowCount(), 1) << "the browser connects again";
    EXPECT_TRUE(messages.empty());
}

TEST_F(FrozenServerReportTest, MethodAndVerificationNamesFollowTheReportLanguage)
{
    // The recorded run used algorithm 3 and no verification.
    const struct { int language; const char* method; const char* verification; } cases[] = {
        {0, "Pseudo-random & Zeroes (2 passes)", "No Verification"},
        {1, "Pseudozufall & Nullen (2 Durchg\u00e4nge)", "Keine Verifizierung"},
        {3, "\u7591\u4f3c\u30e9\u30f3\u30c0\u30e0 & \u30bc\u30ed (2 \u30d1\u30b9)", "\u691c\u8a3c\u306a\u3057"},
    };
    // Only the option changes between the cases while the application's language stays 0, so the
    // names are shown to follow the report's language and not that of the interface.
    for (const auto& c : cases) {
        ReportOptions options;
        options.language = c.language;
        const ReportData data = LoadReportData(*store, QStringLiteral("Local1"), options);
        // An empty error shows that the data was read, so a wrong name below is a matter of
        // translation and not of a failed query.
        EXPECT_EQ(data.readError, QString());
        EXPECT_EQ(data.algorithmName, QString::fromUtf8(c.method)) << c.language;
        EXPECT_EQ(data.verificationName, QString::fromUtf8(c.verification)) << c.language;
    }
}

TEST_F(FrozenServerReportTest, ADiskRunIsListedAsDiskAndFoundByItsOwnFilter)
{
    // Type 6 makes this a disk run, beside the type 2 run from SetUp; the other arguments are
    // those of an ordinary finished run.
    ASSERT_TRUE(store->InsertProcessInfo(QStringLiteral("Local2"), 1, 1, 0, QStringLiteral("December 17, 2026  11:00:00"),
                                         QStringLiteral("December 17, 2026  11:30:00"), 6, 1,
                                         QStringLiteral("Completed"), 0));
    CReportViewDlg browser;
    auto* grid = browser.findChild<ReportGridView*>(QStringLiteral("reportGrid"));
    auto* kind = browser.findChild<QComboBox*>(QStringLiteral("reportKind"));
    ASSERT_TRUE(grid && kind);
    ASSERT_EQ(grid->rowCount(), 2);
    QStringList types;
    for (int r = 0; r < grid->rowCount(); ++r)
        types << grid->item(r, ReportGridView::ColType)->text();
    // Sorting makes the comparison independent of the order in which the grid lists the runs.
    types.sort();
    EXPECT_EQ(types, (QStringList{QStringLiteral("Disk"), QStringLiteral("File & Folders")}));

    ASSERT_EQ(kind->count(), 6);
    // The disk filter is the last of the six entries, index 5. Checking its text first ties the
    // index used below to the right kind.
    EXPECT_EQ(kind->itemText(5), LoadStringCurrent(ids::kEraseDisk));
    kind->setCurrentIndex(5);
    browser.OnRefresh();
    // With the filter applied the list goes from two rows to one, and the ID below confirms that
    // the disk run is the one that stayed.
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, ReportGridView::ColReportId)->text(), QStringLiteral("Local2"));
}

} // namespace
