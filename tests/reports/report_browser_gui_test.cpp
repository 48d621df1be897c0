// The Reports mode against the real MariaDB: runs recorded by the worker (files, a stopped run,
// the free space of a loop volume), found by a date search in the report browser, saved as XML and CSV with every file row, a run whose detail
// document the cloud refused uploaded again and re-keyed, and screenshots of the browser and
// both pages in English, Japanese and German.

#include "app/MessageBox.h"
#include "app/Drives.h"
#include "app/RegistryKeys.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/VolumeOperations.h"
#include "platform/DataProtection.h"
#include "platform/Registry.h"
#include "records/CloudUpload.h"
#include "records/DatabaseRunRecorder.h"
#include "reports/ReportCertificate.h"
#include "reports/ReportFiles.h"
#include "ui/AppServices.h"
#include "ui/InterfaceLanguage.h"
#include "ui/reports/CReportViewDlg.h"
#include "ui/reports/ReportCustomizationPage.h"
#include "ui/reports/ReportGridView.h"
#include "ui/reports/SaveReportPage.h"
#include "records/cloud_test_server.h"
#include "records/database_fixture.h"
#include "support/ControlledRun.h"
#include "support/LoopVolume.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Takes real erasure runs through the report pages and checks what comes out. The worker erases
// scratch files and a loop volume, recorders store each run, and the pages are then driven by
// clicks and edits; results are compared with raw SQL queries, outside tools and the files on
// disk. The fixture and the code under test meet in process-wide state: the application object,
// the app services, the message presenter and the registry. SetUp has to fill these before a page
// or recorder is made, and TearDown unhooks the database and presenter before the fixture goes
// away.
static void initStringResources()
{
    // The macro declares an external function, so it cannot be expanded inside a namespace; this
    // is why the helper stands outside the unnamed one. The explicit call keeps the resources
    // registered even when they are linked in from a static library.
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

namespace reg = platform::registry;

QString screenshotDir()
{
    // The adjacent literals join at compile time, so VANTRELL_BINARY_DIR has to be a string
    // literal, not a variable. The folder is not a temporary one, so the images outlive the run;
    // mkpath also succeeds when it already exists.
    const QString dir = QStringLiteral(VANTRELL_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// One store, one cloud server and one worker configuration per test. Tests change settings and the
// application's session flag as they go, so a later run in the same test sees whatever an earlier
// step left there.
class ReportBrowserTest : public dbtest::StoreTest
{
protected:
    void SetUp() override
    {
        dbtest::StoreTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before the store is used. GoogleTest still calls TearDown afterwards,
        // which therefore has to cope with a half-built fixture.
        if (IsSkipped() || HasFatalFailure())
            return;
        initStringResources();
        reg::resetForTests();
        server = std::make_unique<cloudtest::HttpsServer>();
        ASSERT_TRUE(server->ok());
        CVantrellFileEraserApp& app = theApp();
        app.m_nLanguage = 0;
        // Cloud traffic goes to the local test server; each test decides the answers with
        // setReplies.
        app.m_strCloudApiUrl = server->baseUrl();
        app.m_strCloudUserId = QStringLiteral("anna@example.com");
        app.m_strCloudPassword = QStringLiteral("pa55word");
        app.m_bCloudSession = false;
        app.m_strReportHeader.clear();
        // The store belongs to the base fixture, so the shared pointer gets a deleter that does
        // nothing. With the default deleter the last owner would delete an object it never
        // allocated.
        storePtr = std::shared_ptr<ErasureDatabase>(&store, [](ErasureDatabase*) {});
        appServices().db = storePtr;
        // Answers Yes to each message and keeps the request, so no modal dialog blocks the test
        // and the texts can be checked afterwards. The lambda holds this, which ties its life to
        // the fixture.
        SetMessagePresenter([this](const MessageRequest& r) {
            messages.push_back(r);
            return int(IDYES);
        });
        settings.nMode = EraseMode::FilesFolders;
        settings.nProcessMode = 1;
        settings.nLanguage = 0;
        settings.strCloudUserId = app.m_strCloudUserId;
        // Markup characters, quotes, a comma and a non-ASCII letter travel into the reports with
        // each run, so a writer that forgets to escape these fields produces a broken file.
        settings.userData.strComputerName = QStringLiteral("host <1> & \"q\"");
        settings.userData.strErasurePerson = QStringLiteral("Anna M\u00fcller, \"R&D\"");
        settings.nAlgorithm = 3;
    }

    void TearDown() override
    {
        // The presenter points into this fixture and the service pointer does not own the store,
        // so both are withdrawn before either object is destroyed.
        SetMessagePresenter(nullptr);
        appServices().db.reset();
        theApp().m_bCloudSession = false;
        theApp().m_nLanguage = 0;
        // The language index and the language id are separate fields that have to agree; the
        // screenshot test changes both, so both go back to index 0.
        theApp().m_wUiLangId = StringTable::langIdFromLanguageIndex(0);
        reg::resetForTests();
        dbtest::StoreTest::TearDown();
    }

    // Files with names that break careless writers, erased for real by the worker.
    QString filesRun(const QStringList& names, bool stopFirst, DatabaseRunRecorder& recorder)
    {
        QList<ErasureWorker::Job> jobs;
        for (const QString& name : names) {
            const QString path = home.path() + QLatin1Char('/') + name;
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(5000, 's'));
            f.close();
            ErasureWorker::Job j;
            j.nKind = EraseKindFile;
            j.strPath = path;
            j.nSize = 5000;
            jobs.append(j);
        }
        testsupport::ControlledRun run;
        // A stop asked for as the run starts: it ends before its first item.
        run.setWorkerSetup([&run, stopFirst](ErasureWorker&) {
            if (stopFirst)
                run.requestStop();
        });
        run.start(jobs, settings, recorder);
        return run.worker().processId();
    }

    // The free space of a mounted loop volume, queued by its drive root as the free-space page
    // queues it and erased for real by the worker.
    QString freeSpaceRun(const testsupport::LoopVolume& volume, DatabaseRunRecorder& recorder)
    {
        // The worker is given a drive root, not the mount path: a drive text of "E:" becomes
        // "E:\".
        const QString root = GetDriveFromPath(volume.mountPoint()) + QLatin1Char('\\');
        ErasureWorker::Job j;
        j.nKind = EraseKindFreeSpace;
        j.strPath = root;
        j.nSize = GetDiskSpace(root, false);
        EXPECT_GT(j.nSize, 0) << root.toStdString();
        // Works on a copy, so the fixture's settings stay in files mode for the filesRun calls
        // that follow.
        ErasureWorker::Settings s = settings;
        s.nMode = EraseMode::FreeSpace;
        testsupport::ControlledRun run;
        run.start({j}, s, recorder, VolumeOperations::fromApp(theApp()));
        ErasureWorker& worker = run.worker();
        EXPECT_EQ(worker.erasedCount(), 1);
        return worker.processId();
    }

    // Finds a run by its id text, so tests do not depend on the sort order of the grid. Returns -1
    // when the id is not listed; callers check for that before they build a cell index from it.
    int rowOf(ReportGridView* grid, const QString& id)
    {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, ReportGridView::ColReportId)->text() == id)
                return r;
        return -1;
    }

    testsupport::ScratchHome home;
    std::unique_ptr<cloudtest::HttpsServer> server;
    std::shared_ptr<ErasureDatabase> storePtr;
    ErasureWorker::Settings settings;
    std::vector<MessageRequest> messages;
};

TEST_F(ReportBrowserTest, SearchSaveAndUploadAgainstTheRealStore)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    // A files run kept under a local id, a stopped run, and a free-space run.
    const QStringList names = {QStringLiteral("a,b \"c\".txt"), QStringLiteral("x<y>&z ]]>.bin"),
                               QStringLiteral("写真 😀.jpg")};
    DatabaseRunRecorder localRecorder(storePtr, {});
    const QString filesId = filesRun(names, false, localRecorder);
    ASSERT_FALSE(filesId.isEmpty());
    DatabaseRunRecorder stoppedRecorder(storePtr, {});
    const QString stoppedId = filesRun({QStringLiteral("stopped.txt")}, true, stoppedRecorder);
    ASSERT_FALSE(stoppedId.isEmpty());
    ASSERT_NE(stoppedId, filesId);
    // 32 << 20 is 33,554,432, or 32 MiB, small enough to fill quickly. The order is fixed: a
    // device has to be attached before it can be formatted, and formatted before it can be
    // mounted.
    testsupport::LoopVolume volume(32LL << 20);
    ASSERT_TRUE(volume.attach());
    ASSERT_TRUE(volume.mkfs(volume.device(), QStringLiteral("DATA & <vol>")));
    ASSERT_TRUE(volume.mount());
    // The recorded drive label is the volume label followed by the drive in brackets, such as
    // "DATA & <vol> (E:)".
    const QString volumeName = QStringLiteral("DATA & <vol> (") + GetDriveFromPath(volume.mountPoint()) + QLatin1Char(')');
    DatabaseRunRecorder freeRecorder(storePtr, {});
    const QString freeId = freeSpaceRun(volume, freeRecorder);
    ASSERT_FALSE(freeId.isEmpty());
    ASSERT_NE(freeId, filesId);
    ASSERT_NE(freeId, stoppedId);

    CReportViewDlg page;
    page.resize(900, 560);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ReportGridView* grid = page.grid();
    // No OnRefresh has been called yet, so this also shows that the page fills its grid by itself
    // when it opens.
    EXPECT_EQ(grid->rowCount(), 3);

    // A range that ends yesterday finds nothing; today again finds all three.
    page.toEdit()->setDate(QDate::currentDate().addDays(-1));
    page.OnRefresh();
    EXPECT_EQ(grid->rowCount(), 0);
    page.toEdit()->setDate(QDate::currentDate());
    page.kindList()->setCurrentIndex(2);   // free space only
    page.OnRefresh();
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, ReportGridView::ColReportId)->text(), freeId);
    page.kindList()->setCurrentIndex(0);
    page.OnRefresh();
    ASSERT_EQ(grid->rowCount(), 3);

    // Saved as XML and CSV: every file row of each run is in the files.
    QTemporaryDir out;
    // Three runs in two formats give six saved files, each held against what the database recorded
    // for that run.
    for (const QString& id : {filesId, stoppedId, freeId}) {
        for (ReportFormat format : {ReportFormat::Xml, ReportFormat::Csv}) {
            const ReportSaveResult r = SaveReportPage::SaveReport(id, out.path(), format, &page);
            ASSERT_TRUE(r.ok) << r.error.toStdString();
            QFile f(r.path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            EXPECT_TRUE(bytes.contains(id.toUtf8()));
            if (format == ReportFormat::Xml) {
                QByteArray lint;
                // xmllint exits with 0 only for well-formed XML; its output is kept to explain a
                // failure.
                EXPECT_EQ(testsupport::runProgram(QStringLiteral("xmllint"),
                                                  {QStringLiteral("--noout"), r.path}, &lint), 0)
                    << lint.toStdString();
            }
            // The expected names come from the database, so the loop suits any run, but it checks
            // nothing for a run without file rows. The count of 3 after the loops makes sure that
            // the files run really had rows to compare.
            for (const std::vector<std::optional<QString>>& row : raw->query(
                     QStringLiteral("SELECT `FileName` FROM `VantrellFileData` WHERE `ProcessID` = ")
                     + raw->literal(id))) {
                QString name = row[0].value_or(QString());
                // The name is put in the form the writer must have used. In XML, x<y>&z ]]>.bin
                // becomes x&lt;y&gt;&amp;z ]]&gt;.bin; in CSV, a,b "c".txt becomes a,b ""c"".txt.
                if (format == ReportFormat::Xml)
                    name = name.toHtmlEscaped();
                else
                    name.replace(u'"', QStringLiteral("\"\""));
                EXPECT_TRUE(bytes.contains(name.toUtf8())) << name.toStdString();
            }
            // The free-space row: the volume's own label and the recorded byte counts.
            for (const std::vector<std::optional<QString>>& row : raw->query(
                     QStringLiteral("SELECT `DriveLabel`, `TotalUnusedSpace`, `ErasedUnusedSpace` "
                                    "FROM `VantrellDeletedData` WHERE `ProcessID` = ")
                     + raw->literal(id))) {
                EXPECT_EQ(row[0], volumeName);
                QString label = row[0].value_or(QString());
                // Only XML changes this label; it holds no double quote, so in CSV it appears as
                // it is.
                if (format == ReportFormat::Xml)
                    label = label.toHtmlEscaped();
                for (const QString& value : {label, row[1].value_or(QString()), row[2].value_or(QString())})
                    EXPECT_TRUE(bytes.contains(value.toUtf8())) << value.toStdString();
            }
        }
    }
    EXPECT_EQ(raw->count(QStringLiteral("SELECT COUNT(*) FROM `VantrellFileData` WHERE `ProcessID` = ")
                         + raw->literal(filesId)),
              3);

    // A run that ran under a cloud id whose detail document was refused: offered for upload,
    // and the upload gives it a new id with all its rows.
    server->setReplies(QJsonObject{{"VantrellFileInitialData", "Success|A77"},
                                   {"VantrellFileLiveData", "Failed"}, {"*", "Success"}});
    DatabaseRunRecorder cloudRecorder(
        storePtr, {server->baseUrl(), theApp().m_strCloudUserId,
                   theApp().ScrambleText(theApp().m_strCloudPassword)});
    // This flag is the worker's own view of the session. The page looks at the application's flag,
    // which stays off until the upload is about to start, so the two are switched separately.
    settings.bCloudSession = true;
    ASSERT_EQ(filesRun({QStringLiteral("c1.txt"), QStringLiteral("c2.txt")}, false, cloudRecorder),
              u"77");
    settings.bCloudSession = false;
    page.OnRefresh();
    const int row = rowOf(grid, QStringLiteral("77"));
    ASSERT_GE(row, 0);
    // A new first reply gives the upload a different id, 9001, so the re-keyed rows can be told
    // from the old ones under 77.
    server->setReplies(QJsonObject{{"VantrellFileInitialData", "Success|A9001"}, {"*", "Success"}});
    theApp().m_bCloudSession = true;
    messages.clear();
    // The spy has to be connected before the click, or a signal sent early would be missed.
    QSignalSpy done(&page, &CReportViewDlg::uploadFinished);
    // visualRect gives viewport coordinates and item views take mouse events on their viewport, so
    // the click goes there and not to the grid itself.
    const QRect cell = grid->visualRect(grid->model()->index(row, ReportGridView::ColUpload));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(done.wait(20000));
    EXPECT_EQ(done.takeFirst().at(0).toString(), u"Success");
    EXPECT_EQ(raw->value(QStringLiteral("SELECT `SendData` FROM `ProcessInfo` WHERE `ProcessID` = '9001'")),
              QStringLiteral("1"));
    // Both file rows, c1.txt and c2.txt, have moved to the new id, and the next check shows that
    // no run is left under the old one.
    EXPECT_EQ(raw->count(QStringLiteral("SELECT COUNT(*) FROM `VantrellFileData` WHERE `ProcessID` = '9001'")), 2);
    EXPECT_EQ(raw->count(QStringLiteral("SELECT COUNT(*) FROM `ProcessInfo` WHERE `ProcessID` = '77'")), 0);
    EXPECT_GE(rowOf(grid, QStringLiteral("9001")), 0) << "the grid is refreshed after the upload";

    // A run the cloud holds is not uploaded again.
    messages.clear();
    // Looked up afresh, because the refresh after the upload may have moved the row and its id has
    // changed.
    const int synced = rowOf(grid, QStringLiteral("9001"));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(synced, ReportGridView::ColUpload)).center());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].mainText, u"Erasure report already synced with Vantrell Cloud. ");

    // Preview: a private file handed to the URL handler.
    QUrl opened;
    // Replaces the opener, so the test receives the address and no viewer is started on the
    // desktop.
    page.setUrlOpener([&](const QUrl& u) { opened = u; });
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, ReportGridView::ColPreview)).center());
    ASSERT_TRUE(opened.isLocalFile());
    // The added slash makes this a test for a file inside the runtime directory; a sibling folder
    // whose name merely begins the same would not pass.
    EXPECT_TRUE(opened.toLocalFile().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/'))
        << opened.toLocalFile().toStdString();
}

// Saves the same run three times to the same path: first without a certificate, then with the one
// just made, and last with a stored password that no longer opens it. Each step relies on the
// files and registry value left by the one before.
TEST_F(ReportBrowserTest, SavesAPdfSignedWithTheInstallationsOwnCertificate)
{
    CVantrellFileEraserApp& app = theApp();
    const QString appFolder = home.dataHome() + QStringLiteral("/Vantrell/");
    const QString savedAppFolder = app.m_strAppFolder;
    // Has to be set before the first save, since the certificate is created in this folder. The
    // trailing slash matters, because file names are appended to it directly.
    app.m_strAppFolder = appFolder;
    DatabaseRunRecorder recorder(storePtr, {});
    const QStringList names = {QStringLiteral("plan.txt"), QStringLiteral("議事録.docx")};
    const QString id = filesRun(names, false, recorder);
    ASSERT_FALSE(id.isEmpty());
    QTemporaryDir out;

    // Builds a fresh page each time and leaves the format list alone, so PDF is tested as the
    // default choice. Exactly one message is expected per save, and it is returned for the caller
    // to judge.
    auto saveWithThePage = [&] {
        SaveReportPage page(id);
        EXPECT_EQ(page.formatList()->itemText(0), u"PDF");
        EXPECT_EQ(ReportFormat(page.formatList()->currentData().toInt()), ReportFormat::Pdf);
        page.folderEdit()->setText(out.path());
        messages.clear();
        page.findChild<QPushButton*>(QStringLiteral("saveReportButton"))->click();
        EXPECT_EQ(messages.size(), 1u);
        return messages.empty() ? MessageRequest() : messages.back();
    };
    // Only the printed text is used and the exit code is ignored, so the same helper serves signed
    // and unsigned files.
    auto pdfsig = [&](const QString& path) {
        QByteArray text;
        testsupport::runProgram(QStringLiteral("pdfsig"), {path}, &text);
        return QString::fromUtf8(text);
    };

    // First need: the certificate is made, private, its password kept only protected.
    const MessageRequest first = saveWithThePage();
    EXPECT_EQ(first.mainText, LoadStringCurrent(ids::kReportSaved));
    const QString pdf = out.filePath(id + QStringLiteral("_Erase_File_And_Folder.pdf"));
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_TRUE(pdfsig(pdf).contains(QStringLiteral("Signature is Valid."))) << pdfsig(pdf).toStdString();
    const QString pfx = appFolder + QStringLiteral("morvane.pfx");
    ASSERT_TRUE(QFileInfo::exists(pfx));
    // Keeps just the group and other read and write bits, which must all be off: mode 0600 passes
    // and 0644 fails.
    EXPECT_EQ(QFileInfo(pfx).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                              | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    const std::optional<reg::Value> stored =
        reg::queryValue(reg::Root::CurrentUser, kErasureKey, QStringLiteral("Report Certificate Password"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->type, reg::Type::Binary);
    const std::optional<QByteArray> clear = platform::unprotectData(stored->data);
    ASSERT_TRUE(clear.has_value());
    // The unprotected bytes are UTF-16 units, so the character count is half the byte count; the
    // minimum of 40 characters checked next means at least 80 bytes.
    const QString password(reinterpret_cast<const QChar*>(clear->constData()), clear->size() / 2);
    ASSERT_GE(password.size(), 40);
    QString error;
    // Opening the certificate with the recovered password proves that the stored value is the real
    // one, which gives the search below its meaning.
    EXPECT_TRUE(LoadReportSigningIdentity(pfx, password, &error).isValid()) << error.toStdString();
    // Nowhere in the user's settings in the clear.
    int settingsFiles = 0;
    for (QDirIterator it(home.configHome(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QFileInfo file(it.next());
        ++settingsFiles;
        QFile f(file.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Searched for in UTF-8 and then in UTF-16, since a settings file could hold the password
        // in either form.
        EXPECT_FALSE(bytes.contains(password.toUtf8())) << file.filePath().toStdString();
        EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2)));
    }
    // Without this, an empty settings folder would let the search pass without reading a single
    // file.
    EXPECT_GE(settingsFiles, 1);
    QFile pfxFile(pfx);
    ASSERT_TRUE(pfxFile.open(QIODevice::ReadOnly));
    const QByteArray pfxBytes = pfxFile.readAll();
    pfxFile.close();

    // Later reports use the same certificate, and replace the earlier report of the run.
    const MessageRequest second = saveWithThePage();
    EXPECT_EQ(second.mainText, LoadStringCurrent(ids::kReportSaved));
    ASSERT_TRUE(pfxFile.open(QIODevice::ReadOnly));
    // Identical bytes show that the second save reused the certificate; a newly made one would
    // have a different key.
    EXPECT_EQ(pfxFile.readAll(), pfxBytes);
    pfxFile.close();
    EXPECT_TRUE(pdfsig(pdf).contains(QStringLiteral("Signature is Valid.")));

    // A certificate that cannot be opened: the report is saved unsigned, and the user is told.
    ASSERT_TRUE(app.StoreProtectedPassword(QStringLiteral("Report Certificate Password"),
                                           QStringLiteral("not the password")));
    const MessageRequest unsignedSave = saveWithThePage();
    // The reason for the failure is not known here, so its placeholder is filled with empty text
    // and only the beginning is compared. Passing both arguments in one call keeps a percent sign
    // in the path from being taken for a placeholder.
    EXPECT_TRUE(unsignedSave.mainText.startsWith(
        QString(LoadStringCurrent(ids::kReportSavedUnsigned)).arg(pdf, QString()))) << unsignedSave.mainText.toStdString();
    EXPECT_TRUE(pdfsig(pdf).contains(QStringLiteral("does not contain any signatures"))) << pdfsig(pdf).toStdString();

    app.m_strAppFolder = savedAppFolder;
}

TEST_F(ReportBrowserTest, ScreenshotsInEnglishJapaneseAndGerman)
{
    const QString today = FormatReportDateTime();
    // The rows are inserted directly, since pictures need no real erasure: one aborted run under a
    // local id and one completed run under a numeric id, so the browser shows both kinds.
    ASSERT_TRUE(store.InsertProcessInfo(QStringLiteral("Local5"), 2, 1, 1, today, today, 2, 1,
                                        QStringLiteral("Aborted"), 0));
    ASSERT_TRUE(store.InsertProcessInfo(QStringLiteral("4711"), 1, 1, 0, today, today, 1, 2,
                                        QStringLiteral("Completed"), 1));
    struct Case { int language; const char* tag; };
    // Three pages in three languages give nine images, named by page and language tag. The pages
    // are built inside the loop, after the language is set, so each starts out in the language
    // being pictured.
    for (const Case c : {Case{0, "en"}, Case{3, "ja"}, Case{1, "de"}}) {
        theApp().m_nLanguage = c.language;
        theApp().m_wUiLangId = StringTable::langIdFromLanguageIndex(c.language);
        CReportViewDlg page;
        page.resize(900, 560);
        page.show();
        // Waits until the window is really on screen, so that the grab shows a finished layout.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        EXPECT_EQ(page.grid()->rowCount(), 2);
        EXPECT_EQ(page.grid()->columnCount(), 9);
        ASSERT_TRUE(page.grab().save(screenshotDir() + QStringLiteral("/reports_browser_%1.png")
                                                          .arg(QLatin1String(c.tag))));
        ReportCustomizationPage custom;
        custom.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&custom));
        ASSERT_TRUE(custom.grab().save(screenshotDir() + QStringLiteral("/reports_customize_%1.png")
                                                            .arg(QLatin1String(c.tag))));
        SaveReportPage save(QStringLiteral("Local5"));
        save.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&save));
        ASSERT_TRUE(save.grab().save(screenshotDir() + QStringLiteral("/reports_save_%1.png")
                                                          .arg(QLatin1String(c.tag))));
    }
}

} // namespace
