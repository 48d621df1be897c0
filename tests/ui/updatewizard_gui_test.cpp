// The update wizard on Qt's offscreen platform against a local HTTPS update server: both pages
// with their texts in English, Japanese and German (screenshots to <build>/screenshots), Cancel
// with its question during a download, a badly signed package, the automatic-check box, and the
// main window's update command and start-up check handing the package to the installer command.
#include "update/update_fixture.h"

#include "app/MessageBox.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "ui/InterfaceLanguage.h"
#include "ui/VantrellFileEraserDlg.h"
#include "app/StringIds.h"
#include "ui/update/UpdateWizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

// Stands at global scope, outside the anonymous namespace below, because Q_INIT_RESOURCE declares
// the resource's init function in the scope where it is expanded. Inside a namespace it would name
// a function that is defined nowhere, and the link would fail.
static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

namespace reg = platform::registry;
using testsupport::UpdateServerFixture;

// Loads the resources once for the whole run: gtest calls an environment's SetUp before the first
// test, so the tests need not do it themselves.
class ResourcesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initResources(); }
};
// The variable exists only so that its initialiser registers the environment before main runs.
// gtest takes ownership of the object, so nothing here deletes it.
const auto* const kResources = ::testing::AddGlobalTestEnvironment(new ResourcesEnvironment);

// Stands in for the message boxes while it lives: each request is recorded in order and answered
// at once, so no test blocks on a dialog. Declare it before the sheet or window under test; it is
// then destroyed after them and still catches a message sent while they close.
struct MessageLog
{
    std::vector<MessageRequest> requests;
    // Looked up again for each request, so a test may replace it midway, as the cancel test does
    // when it goes from No to Yes.
    std::function<int(const MessageRequest&)> answer = [](const MessageRequest&) { return int(IDOK); };
    MessageLog()
    {
        // The presenter holds this object's address, so a MessageLog must stay where it was made;
        // a copy or a moved object would leave the requests going to the first one.
        SetMessagePresenter([this](const MessageRequest& r) {
            requests.push_back(r);
            return answer(r);
        });
    }
    ~MessageLog() { SetMessagePresenter(nullptr); }
};

QString screenshotDir()
{
    // mkpath also succeeds when the folder exists. Its result is not looked at here; a folder that
    // could not be made shows up when the caller's save fails.
    const QString dir = QStringLiteral(VANTRELL_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

QString text(const QWidget* w, const char* name)
{
    // A label that is not found gives a text naming it, so a comparison fails with a readable
    // message instead of a null pointer.
    const auto* l = w->findChild<QLabel*>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

bool visible(const QWidget* w, const char* name)
{
    // False for a missing widget as well as a hidden one. isVisible also needs every parent to be
    // shown, so the sheet must be on screen and the page must be the current one.
    const auto* c = w->findChild<QWidget*>(QLatin1String(name));
    return c && c->isVisible();
}

QString table(int id)
{
    // The table's texts may hold a line break as the two characters backslash and n; they become a
    // real newline here so that they compare equal to what the labels show.
    return LoadStringCurrent(id).replace(QLatin1String("\\n"), QLatin1String("\n"));
}

// Makes the same bytes for the same length, so a test can compare a delivered file with its
// source. The i / 5 term stretches the pattern's period from 256 to 1280 bytes: byte 1 is 197,
// byte 5 is (985 + 1) & 0xff = 218. The int product overflows beyond about 10.8 million bytes.
QByteArray package(int n)
{
    QByteArray data(n, '\0');
    for (int i = 0; i < n; ++i)
        data[i] = char((i * 197 + i / 5) & 0xff);
    return data;
}

// Gives each test its own server and keys. The updater and the application object are shared by
// the whole process, so their language, flags and downloaded file are reset around each test.
class UpdateWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fx = std::make_unique<UpdateServerFixture>();
        // A fatal failure here makes gtest skip the test body, though TearDown still runs.
        ASSERT_TRUE(fx->ok()) << "the local update server or the test's keys could not be made";
        setLanguage(0);
        theApp().m_strAppTitle = QStringLiteral("Vantrell File Eraser");
        AppUpdater().setPublicKeyForTesting(fx->publicKey());
        // The previous test may have cancelled a download, and these flags would carry that over
        // into this one.
        AppUpdater().m_bDownloadCancelled = 0;
        AppUpdater().m_bDownloadInProgress = 0;
    }
    void TearDown() override
    {
        // Runs while the fixture object is still alive, since gtest destroys it only after
        // TearDown.
        AppUpdater().DiscardDownload();
        setLanguage(0);
    }
    static void setLanguage(int language)
    {
        // The index and the language id derived from it are set together, so that code reading
        // either one sees the same language. The indexes used in these tests are 0 for English, 1
        // for German and 3 for Japanese.
        theApp().m_nLanguage = language;
        theApp().m_wUiLangId = StringTable::langIdFromLanguageIndex(language);
    }
    // Publishes a list with a minor (5.0.0.9) and a major (6.0.0.0) release and the minor package.
    void publishBoth(const QByteArray& data, QJsonObject packageReply = QJsonObject())
    {
        // The reply is taken by value and completed with the body, so a caller passes only the
        // pacing, such as chunk and chunk_delay. Base64 is used because JSON cannot carry raw
        // bytes.
        packageReply.insert(QStringLiteral("base64"), QString::fromLatin1(data.toBase64()));
        fx->publish(QStringLiteral("6.0.0.0 major.deb\n5.0.0.9 vantrell_5.0.0.9.deb\n"),
                    QJsonObject{{UpdateServerFixture::path(QStringLiteral("vantrell_5.0.0.9.deb")), packageReply},
                                {UpdateServerFixture::path(QStringLiteral("vantrell_5.0.0.9.deb.sig")),
                                 UpdateServerFixture::binary(fx->sign(data))}});
    }
    // Complete means ended, not succeeded: the page is also complete after a failed signature. A
    // timeout leaves only this helper, so callers check downloadResult themselves.
    static void waitForDownloadEnd(CUpdatePropertySheet& sheet)
    {
        QTRY_VERIFY_WITH_TIMEOUT(sheet.finalPage()->isComplete(), 30000);
    }
    std::unique_ptr<UpdateServerFixture> fx;
};

TEST_F(UpdateWizardTest, BothPagesInThreeLanguages)
{
    struct Case
    {
        int language;
        const char* code;
        const char* autoCheck;
        const char* savingLabel;   // "" where the label is hidden
    };
    const Case cases[] = {
        {0, "en", "Check updates at startup", ""},
        {3, "ja", "起動時に更新を確認する", "ファイルの保存:"},
        {1, "de", "Überprüfen Sie die Updates beim Start", "Datei speichern:"},
    };
    // Sized together with the pacing below: 600000 bytes in chunks of 65536 make nine full chunks
    // and one of 10176, so there are about ten delays of 0.15 in which to catch the page mid-way.
    const QByteArray data = package(600000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        setLanguage(c.language);
        // Slow enough to see the download page at work.
        publishBoth(data, QJsonObject{{"chunk", 65536}, {"chunk_delay", 0.15}});
        CUpdatePropertySheet sheet(AppUpdater());
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        CUpdateProcessPage* first = sheet.processPage();
        // Read without a wait, so the check has to be finished by the time the window is exposed.
        EXPECT_EQ(first->checkResult(), CAutoUpdater::kBothUpdates);
        const QString message = text(first, "message1044");
        // The version that Next downloads.
        EXPECT_TRUE(message.contains(QStringLiteral("5.0.0.9"))) << message.toStdString();
        // The closing text about the major release appears only when both kinds are offered; with
        // a minor release alone the message stops after its first sentence.
        EXPECT_TRUE(message.endsWith(table(558))) << message.toStdString();
        if (c.language == 0) {
            EXPECT_TRUE(message.startsWith(QStringLiteral("A new update 5.0.0.9 is available. Click Next to process further.\n\n")));
        }
        EXPECT_TRUE(visible(first, "link1046"));
        EXPECT_EQ(first->findChild<QCheckBox*>(QStringLiteral("autoUpdate1047"))->text(), QString::fromUtf8(c.autoCheck));
        EXPECT_TRUE(sheet.button(QWizard::NextButton)->isVisible());
        EXPECT_FALSE(sheet.button(QWizard::BackButton)->isVisible());
        QApplication::processEvents();
        ASSERT_TRUE(sheet.grab().save(screenshotDir() + QStringLiteral("/update_check_%1.png").arg(QLatin1String(c.code))));

        // Entering the final page starts the download; no further click is needed.
        sheet.next();
        CUpdateFinalPage* second = sheet.finalPage();
        ASSERT_EQ(sheet.currentPage(), second);
        EXPECT_FALSE(sheet.button(QWizard::BackButton)->isVisible());
        EXPECT_FALSE(sheet.button(QWizard::NextButton)->isVisible());
        EXPECT_FALSE(sheet.button(QWizard::FinishButton)->isVisible());
        // The English case expects the label to be hidden, so its text is compared only for the
        // other two languages.
        EXPECT_EQ(visible(second, "saving1050"), c.savingLabel[0] != 0);
        if (c.savingLabel[0]) {
            EXPECT_EQ(text(second, "saving1050"), QString::fromUtf8(c.savingLabel));
        }
        // Mid-way: the elapsed text tells how much of how much arrived.
        QTRY_VERIFY_WITH_TIMEOUT(text(second, "elapsed1053").contains(QStringLiteral("copied)")), 20000);
        EXPECT_TRUE(second->downloadRunning());
        ASSERT_TRUE(sheet.grab().save(screenshotDir() + QStringLiteral("/update_download_%1.png").arg(QLatin1String(c.code))));

        waitForDownloadEnd(sheet);
        EXPECT_EQ(second->downloadResult(), CAutoUpdater::kDownloaded);
        EXPECT_EQ(text(second, "wait1049"), table(552));
        EXPECT_EQ(text(second, "state1054"), table(553));
        EXPECT_TRUE(sheet.button(QWizard::FinishButton)->isVisible());
        EXPECT_TRUE(sheet.button(QWizard::FinishButton)->isEnabled());
        EXPECT_TRUE(sheet.button(QWizard::BackButton)->isVisible());
        EXPECT_FALSE(sheet.button(QWizard::CancelButton)->isVisible());
        const auto* bar = second->findChild<QProgressBar*>(QStringLiteral("progress1051"));
        EXPECT_EQ(bar->value(), bar->maximum());
        QApplication::processEvents();
        ASSERT_TRUE(sheet.grab().save(screenshotDir() + QStringLiteral("/update_done_%1.png").arg(QLatin1String(c.code))));
        EXPECT_FALSE(AppUpdater().m_strDownloadedInstallerPath.isEmpty());
        sheet.reject();
        // Each language must start without the previous one's package; TearDown would do this only
        // after the last.
        AppUpdater().DiscardDownload();
    }
}

TEST_F(UpdateWizardTest, FirstPageResults)
{
    struct Case
    {
        const char* name;
        QJsonObject replies;
        const char* list;
        int result;
        int textId;
        bool next;
    };
    const Case cases[] = {
        {"minor", QJsonObject(), "5.0.0.9 a.deb\n", 1, 0, true},
        {"major only", QJsonObject(), "6.0.0.0 b.deb\n", 2, 559, false},
        {"no update", QJsonObject(), "5.0.0.8 c.deb\n", 9, 559, false},
        // Not "up to date" when the list never arrived.
        {"list not read", QJsonObject(), nullptr, 5, 10400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.list)
            fx->publish(QLatin1String(c.list));
        else
            fx->server->setReplies(QJsonObject{{"*", QJsonObject{{"status", 500}}}});
        CUpdatePropertySheet sheet(AppUpdater());
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        EXPECT_EQ(sheet.processPage()->checkResult(), c.result);
        const QString message = text(sheet.processPage(), "message1044");
        if (c.textId)
            EXPECT_EQ(message, table(c.textId));
        else
            EXPECT_EQ(message, QStringLiteral("A new update 5.0.0.9 is available. Click Next to process further."));
        EXPECT_EQ(sheet.button(QWizard::NextButton)->isVisible(), c.next);
        EXPECT_FALSE(visible(sheet.processPage(), "link1046"));
    }
}

TEST_F(UpdateWizardTest, AutomaticCheckBoxWritesTheSetting)
{
    fx->publish(QStringLiteral("5.0.0.8 same.deb\n"));
    CUpdatePropertySheet sheet(AppUpdater());
    sheet.show();
    auto* box = sheet.processPage()->findChild<QCheckBox*>(QStringLiteral("autoUpdate1047"));
    ASSERT_TRUE(box);
    // The box has to start unchecked, or the two clicks would write 0 and then 1.
    EXPECT_FALSE(box->isChecked());
    box->click();
    // Read while the wizard is still open: the click itself writes the value, not the closing of
    // the sheet.
    EXPECT_EQ(reg::queryValue(reg::Root::CurrentUser, kProductKey, QStringLiteral("AutoUpdate"))->toDword(), 1u);
    box->click();
    // Unchecking stores a 0 and does not delete the value.
    const auto v = reg::queryValue(reg::Root::CurrentUser, kProductKey, QStringLiteral("AutoUpdate"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, reg::Type::Dword);
    EXPECT_EQ(v->toDword(), 0u);
}

TEST_F(UpdateWizardTest, CancelDuringTheDownloadAsksFirst)
{
    // 500000 bytes in chunks of 16384 make 31 chunks with a delay of 0.1 each, which leaves time
    // to answer the question twice before the download could end.
    publishBoth(package(500000), QJsonObject{{"chunk", 16384}, {"chunk_delay", 0.1}});
    MessageLog log;
    log.answer = [](const MessageRequest&) { return int(IDNO); };
    CUpdatePropertySheet sheet(AppUpdater());
    sheet.show();
    sheet.next();
    QTRY_VERIFY_WITH_TIMEOUT(sheet.finalPage()->downloadRunning(), 10000);
    // Part of the package has arrived, into the private folder.
    QTRY_VERIFY_WITH_TIMEOUT(text(sheet.finalPage(), "elapsed1053").contains(QStringLiteral("copied)")), 10000);
    const auto* bar = sheet.finalPage()->findChild<QProgressBar*>(QStringLiteral("progress1051"));
    EXPECT_LT(bar->value(), bar->maximum());
    // A download in progress has exactly one folder of its own under the download root.
    EXPECT_EQ(QDir(UpdateServerFixture::downloadRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    // No: the wizard stays and the download goes on.
    sheet.button(QWizard::CancelButton)->click();
    ASSERT_EQ(log.requests.size(), 1u);
    EXPECT_EQ(log.requests[0].mainText, table(560));
    EXPECT_EQ(log.requests[0].layout, MB_LAYOUT_YES_NO);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(sheet.finalPage()->downloadRunning());
    EXPECT_EQ(AppUpdater().m_bDownloadCancelled.load(), 0);

    // Yes: the wizard closes, the partial file is removed, nothing is kept for the installer.
    log.answer = [](const MessageRequest&) { return int(IDYES); };
    sheet.button(QWizard::CancelButton)->click();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    // The wizard closes before the download has necessarily stopped, so the checks for leftover
    // files have to wait for it. The sheet is only hidden, so its page can still be asked.
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.finalPage()->downloadRunning(), 10000);
    EXPECT_TRUE(AppUpdater().m_strDownloadedInstallerPath.isEmpty());
    EXPECT_EQ(UpdateServerFixture::filesLeft(), QStringList());
    EXPECT_TRUE(QDir(UpdateServerFixture::downloadRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(UpdateWizardTest, BadSignatureIsToldAndNothingIsKept)
{
    const QByteArray data = package(40000);
    // The last argument gives the package a signature that the updater's key does not accept; the
    // download itself goes through.
    fx->publishPackage(QStringLiteral("p.deb"), data, QStringLiteral("other"));
    MessageLog log;
    CUpdatePropertySheet sheet(AppUpdater());
    sheet.show();
    sheet.next();
    waitForDownloadEnd(sheet);
    EXPECT_EQ(sheet.finalPage()->downloadResult(), CAutoUpdater::kSignatureFailed);
    ASSERT_EQ(log.requests.size(), 1u);
    // A translated heading; the message and the reason below it.
    EXPECT_EQ(log.requests[0].detailText, table(ids::kUpdateFailedHeading));
    EXPECT_TRUE(log.requests[0].mainText.startsWith(table(10402) + QStringLiteral("\n\n")));
    // The 2 stands for the two newlines, so this proves that some reason follows them without
    // fixing its wording.
    EXPECT_GT(log.requests[0].mainText.size(), table(10402).size() + 2);
    EXPECT_TRUE(sheet.button(QWizard::FinishButton)->isVisible());
    EXPECT_TRUE(AppUpdater().m_strDownloadedInstallerPath.isEmpty());
    EXPECT_EQ(UpdateServerFixture::filesLeft(), QStringList());
}

// Drives the update wizards that open modally while the returned timer lives: Next, wait for
// the download, then Finish (or Cancel on the first page when finish is false). Sets *seen when
// a wizard was seen.
std::unique_ptr<QTimer> driveWizards(bool finish, bool* seen)
{
    // A modal wizard blocks the test's own code but still runs an event loop, so a timer can act
    // from inside it. The caller's flag is written through a pointer and must outlive the timer;
    // destroying the timer ends the driving.
    auto timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, [finish, seen] {
        // Null when nothing modal is open or when the modal widget is something else; that tick
        // then does nothing.
        auto* sheet = qobject_cast<CUpdatePropertySheet*>(QApplication::activeModalWidget());
        if (!sheet)
            return;
        if (sheet->currentPage() == sheet->processPage()) {
            *seen = true;
            if (finish)
                sheet->next();
            else
                sheet->reject();
            return;
        }
        // Reached only on ticks after next() has changed the page, and repeated until the download
        // has ended. A failed download is complete too, so Finish is clicked then as well.
        if (sheet->finalPage()->isComplete())
            sheet->button(QWizard::FinishButton)->click();
    });
    timer->start(50);
    return timer;
}

TEST_F(UpdateWizardTest, UpdateCommandHandsTheVerifiedPackageToTheInstaller)
{
    const QString record = fx->keys.path() + QStringLiteral("/installer-args.txt");
    // The first string is the program and the rest are its leading arguments. The package path is
    // added last, so the recorded arguments are --from-test and then the path.
    reg::setValue(reg::Root::CurrentUser, kProductKey,
                  reg::Value::fromMultiString(QStringLiteral("Installer Command"),
                                              {UpdateServerFixture::writeRecordingInstaller(fx->keys.path(), record),
                                               QStringLiteral("--from-test")}));
    const QByteArray data = package(120000);
    publishBoth(data);
    MessageLog log;
    CVantrellFileEraserDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    bool seen = false;
    // Must exist before the command runs, because runCommand does not return until the wizard has
    // closed.
    const auto driver = driveWizards(true, &seen);
    dlg.runCommand(CVantrellFileEraserDlg::CmdUpdate);
    EXPECT_TRUE(seen);
    // The installer is a process of its own, so its record may appear some time after the command
    // has returned.
    const QStringList args = UpdateServerFixture::waitForRecord(record);
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(args[0], QStringLiteral("--from-test"));
    QFile f(args[1]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE so that a mismatch does not print 120000 bytes.
    EXPECT_TRUE(f.readAll() == data);
    // The installer replaces the program: the main window has ended.
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(log.requests.empty());
}

TEST_F(UpdateWizardTest, StartupCheckOpensTheWizardOnlyWhenAskedAndOffered)
{
    struct Case
    {
        const char* name;
        int autoUpdate;     // -1: no value
        bool offered;
        bool wizard;
    };
    const Case cases[] = {
        {"unset", -1, true, false},
        {"off", 0, true, false},
        {"on, nothing new", 1, false, false},
        {"on, update offered", 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.autoUpdate < 0)
            reg::deleteValue(reg::Root::CurrentUser, kProductKey, QStringLiteral("AutoUpdate"));
        else
            reg::setValue(reg::Root::CurrentUser, kProductKey, reg::Value::fromDword(QStringLiteral("AutoUpdate"), c.autoUpdate));
        if (c.offered)
            publishBoth(package(1000));
        else
            fx->publish(QStringLiteral("5.0.0.8 same.deb\n"));
        // Forgets earlier requests, so that what is counted below comes from this case's window
        // alone.
        fx->server->clearRequests();
        bool seen = false;
        const auto driver = driveWizards(false, &seen);
        {
            // The inner scope destroys the window before the driver and the flag it writes to.
            CVantrellFileEraserDlg dlg;
            dlg.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
            // The start-up check runs from a zero timer that the window posts when it is made; a
            // zero timer posted now fires after that one, and the wait ends only once the check
            // and any wizard it opened (the driver closes it) have returned.
            bool settled = false;
            QTimer::singleShot(0, &dlg, [&] { settled = true; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, 30000));
            EXPECT_EQ(seen, c.wizard);
            // With the setting missing or 0 the server must not even be contacted. With 1 it is
            // asked in both cases, though the wizard opens only when there is an update.
            EXPECT_EQ(fx->server->requests().empty(), c.autoUpdate != 1);
            // Turning the wizard down leaves the program running, unlike handing a package to the
            // installer.
            EXPECT_TRUE(dlg.isVisible());
        }
    }
}

} // namespace
