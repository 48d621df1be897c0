// The traces mode end to end: in a scratch home with a Firefox profile, a filled Trash and some
// system traces, the Erase Traces page scans the saved selection off the user-interface thread,
// lists the checked traces, and Erase Now erases exactly their paths; everything unchecked stays
// byte-identical. Also the size the page shows, the scan summary and the automation offer.

#include "support/TestSupport.h"

#include "app/EraseJobList.h"
#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/EventLog.h"
#include "traces/TraceCatalogueService.h"
#include "ui/CEraserSummaryDlg.h"
#include "ui/InterfaceLanguage.h"
#include "ui/MessageBox.h"
#include "ui/Theme.h"
#include "ui/VantrellFileEraserDlg.h"
#include "ui/traces/CRightViewDlg.h"
#include "ui/traces/CScanSummaryDlg.h"
#include "ui/traces/CVFETreeCtrl.h"

#include <QApplication>
#include <QPointer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <map>

static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

using Dlg = CVantrellFileEraserDlg;

class ResourcesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initResources(); }
};
const auto* const kResources = ::testing::AddGlobalTestEnvironment(new ResourcesEnvironment);

struct MessageLog
{
    std::vector<MessageRequest> requests;
    MessageLog()
    {
        SetMessagePresenter([this](const MessageRequest& r) {
            requests.push_back(r);
            return int(IDOK);
        });
    }
    ~MessageLog() { SetMessagePresenter(nullptr); }
};

QByteArray content(const QString& tag, int size)
{
    QByteArray data;
    while (data.size() < size)
        data += "TRACE-" + tag.toUtf8() + '\n';
    data.truncate(size);
    return data;
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below dir with its bytes.
std::map<QString, QByteArray> snapshot(const QString& dir)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out[p] = readAll(p);
    }
    return out;
}

// A desktop of its own: one person (uid 4242) with Firefox profiles, a filled Trash, recent
// documents, thumbnails and font caches, a machine folder with a crash dump, and the catalogue of
// it built on its own thread.
class TraceDesktop
{
public:
    TraceDesktop(int language, int firefoxProfiles = 1, bool chromium = false)
    {
        home = dir.path() + "/home/alice";
        machine = dir.path() + "/machine";
        writeFile(dir.path() + "/passwd", QStringLiteral("alice:x:4242:4242::%1:/bin/sh\n").arg(home).toUtf8());
        QByteArray ini;
        for (int i = 0; i < firefoxProfiles; ++i) {
            const QString folder = QStringLiteral("p%1.default-esr").arg(i);
            ini += QStringLiteral("[Profile%1]\nName=default-esr-%1\nPath=%2\nIsRelative=1\n\n").arg(i).arg(folder).toUtf8();
            const QString profile = home + "/.mozilla/firefox/" + folder;
            writeFile(profile + "/places.sqlite", content("places", 70000 + i));
            writeFile(profile + "/cookies.sqlite", content("cookies", 30000 + i));
            writeFile(profile + "/prefs.js", content("prefs", 2000));
        }
        writeFile(home + "/.mozilla/firefox/profiles.ini", ini);
        // A Chromium profile with the user's own stores beside its traces.
        for (const char* f : {"Login Data", "Bookmarks", "Preferences", "History", "Cookies"})
            if (chromium)
                writeFile(home + "/.config/chromium/Default/" + f, content(f, 3000));
        writeFile(home + "/.local/share/Trash/files/old letter.txt", content("trash", 5000));
        writeFile(home + "/.local/share/Trash/info/old letter.txt.trashinfo", content("trashinfo", 80));
        writeFile(home + "/.local/share/recently-used.xbel", content("recent", 3000));
        writeFile(home + "/.cache/thumbnails/normal/a.png", content("thumb", 4000));
        writeFile(home + "/.cache/fontconfig/cache-1", content("font", 6000));
        writeFile(home + "/Documents/keep.txt", content("keep", 1000));
        writeFile(machine + "/var/crash/core.1", content("core", 9000));
        QDir().mkpath(machine + "/usr/bin");
        QDir().mkpath(dir.path() + "/tmp");

        platform::LinuxDesktopOptions viewOptions;
        viewOptions.passwdFile = dir.path() + "/passwd";
        viewOptions.uid = 4242;
        viewOptions.homeBases = {dir.path() + "/home"};
        viewOptions.machineRoot = machine;
        TraceCatalogueOptions options;
        options.language = language;
        options.settingPath = dir.path() + "/Setting";
        options.linux.tempFolders = {dir.path() + "/tmp"};
        options.linux.machineRoot = machine;
        options.linux.volumeTrash = false;
        StartTraceCatalogueBuild(std::make_shared<TraceCatalogue>(
            std::shared_ptr<const platform::InstallationView>(platform::linuxDesktop(viewOptions)), options));
        settingPath = options.settingPath;
    }

    // Saves a selection with every node checked.
    void checkEverything()
    {
        TraceItemList all = WaitForTraceCatalogue()->lists.TraceCatalogueList;
        for (TraceItem& t : all)
            t.checkState = TraceChecked;
        ASSERT_TRUE(tracesetting::write(settingPath, tracesetting::recordsOf(all)));
    }

    QTemporaryDir dir;
    QString home;
    QString machine;
    QString settingPath;
};

class TracesPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& app = theApp();
        app.m_nTheme = 0;
        app.m_nLanguage = 0;
        app.m_nAlgorithm = 0;
        app.m_nVerification = 0;
        app.SearchRunning = 0;
        app.m_strLogFolder = scratch.path() + QStringLiteral("/log/");
        app.FreeEraseItemList();
        // The journal of the machine running the tests is never cleared by them.
        platform::eventlog::setJournalctlProgramForTests(QStringLiteral("/bin/true"));
    }
    void TearDown() override
    {
        platform::eventlog::setJournalctlProgramForTests(QString());
        Dlg::setAutomationOffer(nullptr, nullptr);
        CScanSummaryDlg::setScanSettingsOpener(nullptr);
        theApp().FreeEraseItemList();
        theApp().m_nLanguage = 0;
        theApp().m_nTheme = 0;
    }

    // Enters the traces mode and waits for the scan; closes the scan summary.
    CRightViewDlg* enterTraces(Dlg& dlg)
    {
        dlg.runCommand(Dlg::CmdEraseTraces);
        CRightViewDlg* page = dlg.tracesPage();
        if (!page)
            return nullptr;
        if (page->isScanning()) {
            QSignalSpy done(page, &CRightViewDlg::scanFinished);
            // Erase Now waits for the scan.
            EXPECT_FALSE(dlg.button(Dlg::CmdEraseNow)->isVisible());
            EXPECT_FALSE(page->statusLabel()->text().isEmpty());
            if (!done.wait(60000))
                return nullptr;
        }
        return page;
    }

    testsupport::ScratchHome scratch;
};

QStringList namesOf(const TraceItemList& list)
{
    QStringList out;
    for (const TraceItem& n : list)
        out << n.name;
    return out;
}

TEST_F(TracesPageTest, ErasesTheCheckedDefaultSelectionAndNothingElse)
{
    TraceDesktop desktop(0);
    MessageLog log;
    int offers = 0;
    Dlg::setAutomationOffer([]() { return true; }, [&offers]() { ++offers; });
    const QString profile = desktop.home + "/.mozilla/firefox/p0.default-esr";
    const QStringList erased = {profile + "/places.sqlite", profile + "/cookies.sqlite",
                                desktop.home + "/.local/share/recently-used.xbel",
                                desktop.home + "/.cache/thumbnails/normal/a.png",
                                desktop.home + "/.cache/fontconfig/cache-1", desktop.machine + "/var/crash/core.1"};
    // The build writes the first-run selection; everything after it must stay as it is.
    ASSERT_NE(WaitForTraceCatalogue(), nullptr);
    std::map<QString, QByteArray> before = snapshot(desktop.dir.path());
    for (const QString& p : erased)
        ASSERT_EQ(before.count(p), 1u) << p.toStdString();

    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CRightViewDlg* page = enterTraces(dlg);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(log.requests.empty());
    EXPECT_TRUE(dlg.button(Dlg::CmdEraseNow)->isVisible());
    ASSERT_NE(dlg.scanSummary(), nullptr);
    EXPECT_EQ(dlg.scanSummary()->resultText(), CScanSummaryDlg::ResultText(page->scanSize()));
    dlg.scanSummary()->accept();

    // The tree lists Firefox and the system traces; the Trash is not in the default selection.
    const QStringList names = namesOf(page->lists()->TraceViewList);
    for (const char* name : {"Vantrell File Eraser", "Mozilla Firefox", "alice", "Cookies", "System Traces",
                             "Recent Documents", "Memory Dumps"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name << "\n" << names.join('\n').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Recycle Bin")));
    EXPECT_GT(page->tree()->traceModel()->rowCount(page->tree()->traceModel()->index(0, 0)), 0);
    // Firefox's history leaves say, where the user decides, that they take the bookmarks too.
    TraceTreeModel* model = page->tree()->traceModel();
    int noted = 0;
    for (const TraceItem& n : page->lists()->TraceViewList) {
        const QModelIndex i = model->indexOfId(n.id);
        if (i.isValid() && (n.name == "History & Search History" || n.name == "Download History")) {
            EXPECT_EQ(model->data(i, Qt::ToolTipRole).toString(), LoadStringCurrent(ids::kFirefoxPlacesNote));
            ++noted;
        }
    }
    EXPECT_EQ(noted, 2);

    QSignalSpy finished(&dlg, &Dlg::runFinished);
    QTest::mouseClick(dlg.button(Dlg::CmdEraseNow), Qt::LeftButton);
    ASSERT_EQ(log.requests.size(), 1u);
    // The confirmation names what goes: the groups per program and person, the bookmarks that
    // Firefox's history takes with it, and whose home the run reaches.
    const QString confirm = log.requests[0].mainText;
    EXPECT_TRUE(confirm.startsWith(
        QStringLiteral("This action will erase selected data permanently.\nAre you sure, you want to proceed?\n\n"
                       "This run erases these traces:\n\u2022 Mozilla Firefox, alice: Cookies, ")))
        << confirm.toStdString();
    EXPECT_TRUE(confirm.contains(QStringLiteral("\u2022 System Traces: ")) && confirm.contains("Recent Documents"))
        << confirm.toStdString();
    EXPECT_TRUE(confirm.contains(QStringLiteral("Among them your own data: bookmarks.")));
    EXPECT_TRUE(confirm.contains(LoadStringCurrent(ids::kTracesFirefoxPlaces)));
    EXPECT_TRUE(confirm.endsWith(QStringLiteral("It reaches the homes of: alice (%1)").arg(desktop.home)))
        << confirm.toStdString();
    EXPECT_EQ(log.requests[0].layout, int(MB_LAYOUT_PROCEED_CANCEL));
    EXPECT_EQ(theApp().m_nEraseSource, 7);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(120000)) << "the run did not end";
    EXPECT_EQ(offers, 1) << "the automation offer follows a traces run";

    // The summary lists each erased item with its status.
    std::map<QString, QString> rows;
    QTreeWidget* list = dlg.summaryPage()->resultList();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows[list->topLevelItem(i)->text(1)] = list->topLevelItem(i)->text(4);
    for (const QString& p : erased) {
        ASSERT_EQ(rows.count(p), 1u) << "no summary line for " << p.toStdString();
        EXPECT_EQ(rows.at(p), QStringLiteral("Completed")) << p.toStdString();
        EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
    }
    // Everything else is byte-identical: the Trash, the profile's other files, the documents.
    const std::map<QString, QByteArray> after = snapshot(desktop.dir.path());
    for (const QString& p : erased)
        before.erase(p);
    for (const auto& [path, bytes] : after)
        EXPECT_EQ(before.count(path), 1u) << path.toStdString() << " appeared";
    for (const auto& [path, bytes] : before) {
        ASSERT_EQ(after.count(path), 1u) << path.toStdString() << " is gone";
        EXPECT_TRUE(after.at(path) == bytes) << path.toStdString() << " changed";
    }
    EXPECT_TRUE(before.count(desktop.home + "/.local/share/Trash/files/old letter.txt"));
    EXPECT_TRUE(before.count(profile + "/prefs.js"));

    // With the traces task scheduled there is no offer.
    QTest::mouseClick(dlg.button(Dlg::CmdOk), Qt::LeftButton);
    EXPECT_NE(dlg.tracesPage(), nullptr);
}

TEST_F(TracesPageTest, TheSizeShownIsTheSumOfTheCheckedFoundTraces)
{
    TraceDesktop desktop(0);
    MessageLog log;
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CRightViewDlg* page = enterTraces(dlg);
    ASSERT_NE(page, nullptr);
    // places 70000, cookies 30000, recent 3000, thumbnail 4000, fonts 6000, crash 9000. Firefox's
    // history, bookmarks and download history leaves each name places.sqlite, and each checked
    // leaf counts its own files.
    const int64_t all = 3 * 70000 + 30000 + 3000 + 4000 + 6000 + 9000;
    EXPECT_EQ(page->scanSize(), all);
    EXPECT_EQ(page->checkedSize(), all);
    EXPECT_EQ(page->statusLabel()->text(), LoadStringCurrent(ids::kTracesSelectedSize).arg(FormatSize(all)));

    // Unchecking Cookies takes its bytes off; unchecking the whole Firefox node all of its own.
    TraceTreeModel* model = page->tree()->traceModel();
    int cookies = 0;
    for (const TraceItem& n : page->lists()->TraceViewList)
        if (n.name == QStringLiteral("Cookies"))
            cookies = n.id;
    ASSERT_NE(cookies, 0);
    ASSERT_TRUE(model->toggle(model->indexOfId(cookies)));
    EXPECT_EQ(page->checkedSize(), all - 30000);
    EXPECT_EQ(page->statusLabel()->text(), LoadStringCurrent(ids::kTracesSelectedSize).arg(FormatSize(all - 30000)));
    ASSERT_TRUE(model->toggle(model->indexOfId(2000)));
    EXPECT_EQ(page->checkedSize(), 3000 + 4000 + 6000 + 9000);

    // Erase Now with nothing checked says so and starts nothing.
    ASSERT_TRUE(model->toggle(model->indexOfId(0)));   // partly checked: unchecks all
    EXPECT_EQ(page->checkedSize(), 0);
    QTest::mouseClick(dlg.button(Dlg::CmdEraseNow), Qt::LeftButton);
    ASSERT_EQ(log.requests.size(), 1u);
    EXPECT_EQ(log.requests[0].mainText, LoadStringCurrent(ids::kSelectItemToProceed));
    EXPECT_EQ(dlg.summaryPage(), nullptr);
    EXPECT_TRUE(theApp().EraseList().isEmpty());
}

TEST_F(TracesPageTest, NothingCheckedInTheSettingsIsToldAndOffersNoErasure)
{
    TraceDesktop desktop(0);
    TraceItemList none = WaitForTraceCatalogue()->lists.TraceCatalogueList;
    for (TraceItem& t : none)
        t.checkState = TraceUnchecked;
    ASSERT_TRUE(tracesetting::write(desktop.settingPath, tracesetting::recordsOf(none)));
    MessageLog log;
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CRightViewDlg* page = enterTraces(dlg);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(log.requests.size(), 1u);
    EXPECT_EQ(log.requests[0].mainText, LoadStringCurrent(ids::kSelectFromTraceSettings));
    EXPECT_EQ(log.requests[0].caption, LoadStringCurrent(ids::kSelectToErase));
    EXPECT_FALSE(dlg.button(Dlg::CmdEraseNow)->isVisible());
    EXPECT_EQ(dlg.scanSummary(), nullptr);
}

TEST_F(TracesPageTest, ScanSummaryTextAndItsSettingsLink)
{
    EXPECT_EQ(CScanSummaryDlg::ResultText(1288490189), QStringLiteral("Scan Completed ,1.20 GB Data Found"));
    {
        CScanSummaryDlg page(1288490189);
        EXPECT_FALSE(page.hasSettingsLink()) << "no settings dialog, no link";
    }
    QWidget* openedFor = nullptr;
    int opened = 0;
    CScanSummaryDlg::setScanSettingsOpener([&](QWidget* parent) {
        openedFor = parent;
        ++opened;
    });
    QWidget owner;
    auto* page = new CScanSummaryDlg(100, &owner);
    EXPECT_TRUE(page->hasSettingsLink());
    page->open();
    page->OnChangeScanSettings();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(openedFor, &owner);
    EXPECT_FALSE(page->isVisible());
    CScanSummaryDlg::setScanSettingsOpener(nullptr);
}

// Traces that are gone by the time Erase Now is pressed: the user is told that nothing was found,
// and no run starts.
TEST_F(TracesPageTest, NothingFoundToEraseIsToldAndNoRunStarts)
{
    TraceDesktop desktop(0);
    MessageLog log;
    ASSERT_NE(WaitForTraceCatalogue(), nullptr);
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CRightViewDlg* page = enterTraces(dlg);
    ASSERT_NE(page, nullptr);
    if (dlg.scanSummary())
        dlg.scanSummary()->accept();
    log.requests.clear();
    // Everything the page found goes away before Erase Now (a browser cleaned up, the person
    // emptied the folders); the journal stays out of it.
    ASSERT_TRUE(QDir(desktop.home).removeRecursively());
    ASSERT_TRUE(QDir(desktop.machine + "/var").removeRecursively());
    for (TraceItem& n : page->lists()->TraceViewList)
        if (n.id == 617000)
            n.checkState = TraceUnchecked;
    QTest::mouseClick(dlg.button(Dlg::CmdEraseNow), Qt::LeftButton);
    ASSERT_EQ(log.requests.size(), 1u);
    EXPECT_EQ(log.requests[0].mainText, LoadStringCurrent(ids::kNothingFoundToErase));
    EXPECT_EQ(dlg.progressPage(), nullptr);
    EXPECT_EQ(dlg.summaryPage(), nullptr);
    EXPECT_TRUE(theApp().EraseList().isEmpty());
}

// The confirmation of a traces run of the default selection over Firefox and Chromium profiles, in
// three languages: it names the user's own data among what goes (saved passwords, bookmarks,
// browser settings) and whose home it reaches; Cancel leaves everything as it is. The box is
// written as a screenshot.
class TracesConfirmShots : public TracesPageTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(TracesConfirmShots, TheConfirmationNamesTheUsersOwnData)
{
    const int language = GetParam();
    TraceDesktop desktop(language, 1, true);
    if (WaitForTraceCatalogue()->options().language != language)
        GTEST_SKIP() << "the catalogue of this process was built for another language";
    const std::map<QString, QByteArray> before = snapshot(desktop.dir.path());

    theApp().m_nLanguage = language;
    std::vector<MessageRequest> asked;
    const char* code = language == 0 ? "en" : (language == 1 ? "de" : "ja");
    QDir().mkpath(QStringLiteral(VANTRELL_BINARY_DIR "/screenshots"));
    const QString shot = QStringLiteral(VANTRELL_BINARY_DIR "/screenshots/confirm_traces_%1.png").arg(QLatin1String(code));
    SetMessagePresenter([&](const MessageRequest& r) {
        asked.push_back(r);
        CMessageBox box(r.caption, r.detailText, r.mainText, r.iconId, r.layout);
        box.show();
        QApplication::processEvents();
        box.grab().save(shot);
        return int(IDCANCEL);
    });
    {
        Dlg dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        CRightViewDlg* page = enterTraces(dlg);
        ASSERT_NE(page, nullptr);
        if (dlg.scanSummary())
            dlg.scanSummary()->accept();
        asked.clear();
        QTest::mouseClick(dlg.button(Dlg::CmdEraseNow), Qt::LeftButton);
        ASSERT_EQ(asked.size(), 1u);
        const QString text = asked[0].mainText;
        for (int id : {ids::kOwnSavedPasswords, ids::kOwnBookmarks, ids::kOwnBrowserSettings})
            EXPECT_TRUE(text.contains(LoadStringCurrent(id))) << text.toStdString();
        EXPECT_TRUE(text.contains(LoadStringCurrent(ids::kTracesHomes).arg("alice (" + desktop.home + ")")))
            << text.toStdString();
        EXPECT_TRUE(text.contains("Chromium") || text.contains("Chrome")) << text.toStdString();
        EXPECT_TRUE(QFileInfo(shot).size() > 0);
        EXPECT_TRUE(theApp().EraseList().isEmpty()) << "a cancelled confirmation leaves no job behind";
    }
    SetMessagePresenter(nullptr);
    EXPECT_TRUE(snapshot(desktop.dir.path()) == before) << "Cancel erased something";
}

INSTANTIATE_TEST_SUITE_P(Languages, TracesConfirmShots, ::testing::Values(0, 1, 3));

// The page in three languages and both themes, with a catalogue of more than 30 nodes.
class TracesPageShots : public TracesPageTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(TracesPageShots, ThePageInEachThemeWithManyNodes)
{
    const int language = GetParam();
    TraceDesktop desktop(language, 4);
    if (WaitForTraceCatalogue()->options().language != language)
        GTEST_SKIP() << "the catalogue of this process was built for another language";
    desktop.checkEverything();
    MessageLog log;
    // With a settings dialog to open, the summary shows its link.
    CScanSummaryDlg::setScanSettingsOpener([](QWidget*) {});
    const char* code = language == 0 ? "en" : (language == 1 ? "de" : "ja");
    QDir().mkpath(QStringLiteral(VANTRELL_BINARY_DIR "/screenshots"));
    for (int theme : {0, 1}) {
        theApp().m_nLanguage = language;
        theApp().m_nTheme = theme;
        Dlg dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        CRightViewDlg* page = enterTraces(dlg);
        ASSERT_NE(page, nullptr);
        EXPECT_GE(page->lists()->TraceViewList.size(), 30u);
        page->tree()->expandAll();
        EXPECT_EQ(page->titleText(), language == 1   ? QStringLiteral("Spuren löschen")
                                     : language == 3 ? QStringLiteral("痕跡の消去")
                                                     : QStringLiteral("Erase Traces"));
        ASSERT_NE(dlg.scanSummary(), nullptr);
        const QString base = QStringLiteral(VANTRELL_BINARY_DIR "/screenshots/traces_%1_%2")
                                 .arg(QLatin1String(code), theme ? QStringLiteral("dark") : QStringLiteral("light"));
        QApplication::processEvents();
        ASSERT_TRUE(dlg.scanSummary()->grab().save(base + "_summary.png"));
        dlg.scanSummary()->accept();
        QApplication::processEvents();
        ASSERT_TRUE(dlg.grab().save(base + ".png"));
        page->tree()->scrollToBottom();
        QApplication::processEvents();
        ASSERT_TRUE(dlg.grab().save(base + "_end.png"));
        // Every node has an icon.
        TraceTreeModel* model = page->tree()->traceModel();
        for (const TraceItem& n : page->lists()->TraceViewList) {
            const QModelIndex i = model->indexOfId(n.id);
            if (i.isValid()) {
                EXPECT_FALSE(model->data(i, Qt::DecorationRole).value<QIcon>().isNull()) << n.id;
            }
        }
    }
    CScanSummaryDlg::setScanSettingsOpener(nullptr);
}

TEST_F(TracesPageTest, LeavingTheModeDuringTheScanLeavesNothingBehind)
{
    TraceDesktop desktop(0, 2);
    MessageLog log;
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.runCommand(Dlg::CmdEraseTraces);
    const QPointer<CRightViewDlg> left = dlg.tracesPage();
    ASSERT_NE(left, nullptr);
    // Another mode at once: the page goes, its scan ends on its own and shows nothing.
    dlg.runCommand(Dlg::CmdEraseFilesFolders);
    EXPECT_EQ(dlg.tracesPage(), nullptr);
    ASSERT_NE(WaitForTraceCatalogue(), nullptr);
    // Only the page shows what its scan found, and its end waits for the scan's thread: once the
    // page is gone and what that thread posted has been delivered, nothing is left to show it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return left.isNull(); }, 10000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.scanSummary(), nullptr);
    EXPECT_TRUE(log.requests.empty());
    EXPECT_EQ(theApp().CurrentMode, EraseMode::FilesFolders);
    // And back: a fresh scan fills the page.
    CRightViewDlg* page = enterTraces(dlg);
    ASSERT_NE(page, nullptr);
    EXPECT_GT(page->scanSize(), 0);
    EXPECT_TRUE(dlg.button(Dlg::CmdEraseNow)->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Languages, TracesPageShots, ::testing::Values(0, 1, 3));

} // namespace
