// The Erase Traces tab of the settings dialog as a user meets it: the tree over the catalogue
// with the states of the "Setting" file, Reset's default states, the file OK writes (byte by
// byte, and as the start-up and the traces page read it back), a catalogue that is still being
// built, a save that fails and leaves the old file alone, the scan summary's link that opens the
// tab and the traces page's next scan that follows the new selection, and screenshots in
// English, Japanese and German, light and dark, written to <build>/screenshots/settings.

#include "support/HiveWriter.h"
#include "support/TestSupport.h"

#include "app/MessageBox.h"
#include "app/RegistryKeys.h"
#include "app/ShellHelpers.h"
#include "app/SettingsModel.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/EventLog.h"
#include "platform/InstallationView.h"
#include "platform/Registry.h"
#include "traces/TraceCatalogueBuilder.h"
#include "traces/TraceCatalogueService.h"
#include "traces/TraceSettingFile.h"
#include "ui/InterfaceLanguage.h"
#include "ui/Theme.h"
#include "ui/VantrellFileEraserDlg.h"
#include "ui/settings/CVFESubDlg.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/TraceSettingsRules.h"
#include "ui/traces/CRightViewDlg.h"
#include "ui/traces/CScanSummaryDlg.h"
#include "ui/traces/CVFETreeCtrl.h"
#include "ui/traces/TraceScan.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <map>
#include <optional>
#include <set>

#include <sys/resource.h>
#include <sys/stat.h>

// Kept at global scope because Q_INIT_RESOURCE cannot be used inside a namespace; the fixture's
// SetUp calls it before any dialog needs its pictures.
static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

// Catches message boxes while it lives: each request is kept and answered with OK, so none waits
// for a user. The presenter holds a pointer to this object, so the object must stay where it was
// made, and the destructor takes the presenter away before the pointer goes stale.
struct Messages
{
    std::vector<MessageRequest> requests;
    Messages()
    {
        SetMessagePresenter([this](const MessageRequest& r) {
            requests.push_back(r);
            return int(IDOK);
        });
    }
    ~Messages() { SetMessagePresenter(nullptr); }
};

// Gives an empty array for a file that cannot be opened, so a missing file and an empty one look
// the same to the caller.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the folders above the file and replaces what the file held. The ASSERT macros need a
// function returning void, and a failure in here ends this helper but not the test that called it.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

// One node of a hand-made catalogue.
struct Node
{
    // Parent comes before id, as in the records of the Setting file. 0 is the root, which has no
    // line in the table and is counted separately wherever sizes are compared.
    int parent;
    int id;
    const char* name;
    // 0 stands for a program that was not found: it keeps its row in the tree but shows the locked
    // picture, 4, in place of its state.
    int found = 1;
    // 0 leaves the node without a row. It still belongs to the catalogue, so Reset gives it a
    // state and OK after a Reset writes it.
    int shown = 1;
};

// A catalogue with the programs whose default states Reset decides: the browsers with several
// users and profiles, Edge, the Microsoft applications with the Media Player, the application
// categories, the Windows traces with the Recycle Bin; a program that was not found and two
// nodes that the tree does not show.
const Node kCatalogue[] = {
    {0, 5, "Internet Activity"},
    {5, 1000, "Internet Explorer", 0},
    {5, 2000, "Mozilla Firefox"},
    {2000, 2100, "alice"},
    {2100, 2101, "Cookies"},
    {2100, 2102, "Session Store", 1, 0},
    {2100, 2120, "DEFAULT"},
    {2120, 2121, "History"},
    {2100, 2140, "WORK"},
    {2140, 2141, "History"},
    {2100, 2160, "THIRD"},
    {2160, 2161, "History"},
    {2000, 2200, "bob"},
    {2200, 2201, "Cookies"},
    {2000, 2300, "carol"},
    {2300, 2301, "Cookies"},
    {5, 3000, "Google Chrome"},
    {3000, 3100, "alice"},
    {3100, 3101, "Cookies"},
    {5, 5000, "SeaMonkey"},
    {5, 6000, "Safari"},
    {5, 7000, "Opera"},
    {5, 8000, "Microsoft Edge"},
    {8000, 8100, "alice"},
    {8100, 8101, "Cookies"},
    {0, 4, "Application Traces"},
    {4, 50, "E-Mail and News Applications"},
    {50, 400000, "Thunderbird"},
    {400000, 400100, "alice"},
    {4, 10, "Peer To Peer Applications"},
    {10, 700000, "qBittorrent"},
    {4, 20, "Microsoft Applications"},
    {20, 301000, "Microsoft Paint"},
    {301000, 301100, "alice"},
    {301100, 301101, "Recent File List"},
    {20, 317000, "Windows Media Player"},
    {317000, 317100, "alice"},
    {317100, 317101, "Recent File List"},
    {317100, 317102, "Play List"},
    {317100, 317103, "Cache", 1, 0},
    {317000, 317200, "bob"},
    {317200, 317201, "Recent File List"},
    {317200, 317202, "Play List"},
    {317000, 317300, "carol"},
    {317300, 317302, "Play List"},
    {4, 30, "Chat Applications"},
    {4, 40, "Other Applications"},
    {0, 3, "System Traces"},
    {3, 601000, "Recycle Bin"},
    {3, 602000, "Temporary Files"},
    {3, 603000, "Recent Documents"},
};

// The state Reset gives each node of kCatalogue (the root first).
const std::map<int, int> kResetStates = {
    {0, 3},
    {5, 3}, {1000, 2}, {2000, 2}, {2100, 2}, {2101, 2}, {2102, 2}, {2120, 2}, {2121, 2}, {2140, 2},
    {2141, 2}, {2160, 3}, {2161, 2}, {2200, 2}, {2201, 2}, {2300, 3}, {2301, 2}, {3000, 2}, {3100, 2},
    {3101, 2}, {5000, 2}, {6000, 2}, {7000, 2}, {8000, 1}, {8100, 1}, {8101, 1},
    {4, 3}, {50, 1}, {400000, 1}, {400100, 1}, {10, 1}, {700000, 1}, {20, 3}, {301000, 1}, {301100, 1},
    {301101, 1}, {317000, 3}, {317100, 3}, {317101, 1}, {317102, 2}, {317103, 1}, {317200, 3},
    {317201, 1}, {317202, 2}, {317300, 1}, {317302, 1}, {30, 1}, {40, 1},
    {3, 3}, {601000, 1}, {602000, 2}, {603000, 2},
};

// Adds up the flags, which are 1 or 0. Of the table's 51 nodes 2102 and 317103 are hidden, so the
// result is 49, and a loaded list has 50 entries with the root.
int shownCount()
{
    int n = 0;
    for (const Node& node : kCatalogue)
        n += node.shown;
    return n;
}

// Fills a catalogue by hand from kCatalogue instead of scanning for programs. The nodes go in
// table order, each parent before its children, and that order is the one the tests expect in the
// written file.
std::shared_ptr<TraceCatalogue> makeCatalogue(const QString& settingPath)
{
    TraceCatalogueOptions options;
    options.settingPath = settingPath;
    platform::LinuxDesktopOptions view;
    // The account file and the home folders are looked for beside the Setting file, so the
    // accounts of the machine running the test stay out of the view.
    view.passwdFile = QFileInfo(settingPath).path() + QStringLiteral("/passwd");
    view.homeBases = {QFileInfo(settingPath).path() + QStringLiteral("/home")};
    auto catalogue = std::make_shared<TraceCatalogue>(
        std::shared_ptr<const platform::InstallationView>(platform::linuxDesktop(view)), options);
    for (const Node& n : kCatalogue) {
        TraceItem item;
        item.name = QString::fromUtf8(n.name);
        item.parentId = n.parent;
        item.id = n.id;
        item.found = n.found;
        item.shown = n.shown;
        item.checkState = TraceUnchecked;
        // The picture goes by the parent's id: 2101 below 2100 gets the leaf icon, and so does the
        // user node 2100 below 2000, while 1000 below category 5 gets none.
        item.iconId = n.parent >= 1000 ? traceids::kIconLeaf : 0;
        catalogue->AppendCatalogueItem(item);
    }
    return catalogue;
}

// Drops the order of the list, so two lists can be compared by node alone. If an id comes twice,
// emplace keeps the first state.
std::map<int, int> statesOf(const TraceItemList& list)
{
    std::map<int, int> out;
    for (const TraceItem& n : list)
        out.emplace(n.id, n.checkState);
    return out;
}

// A failed read is reported, but the function still returns, because the fatal ASSERT macros
// cannot be used where a value is returned. Callers check the number of records or look for the
// one they need.
std::vector<TraceSettingRecord> recordsIn(const QString& path)
{
    std::vector<TraceSettingRecord> records;
    EXPECT_EQ(tracesetting::read(path, &records), tracesetting::ReadStatus::Ok) << path.toStdString();
    return records;
}

// Gives each test a scratch home, a fresh registry and the hand-made catalogue. The page does not
// build a catalogue itself: it asks the source set by useCatalogue, which answers with a future.
// Tests therefore decide when a catalogue arrives, or that none does, and then work on the page
// through openSettings and pageOf.
class TraceSettingsTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initResources();
        // The registry is emptied first, so that the defaults written and loaded below do not mix
        // with values an earlier test stored.
        platform::registry::resetForTests();
        auto& app = theApp();
        app.m_strAppFolder = home.dataHome() + QStringLiteral("/Vantrell/");
        QDir().mkpath(app.m_strAppFolder);
        app.m_ignoreList.clear();
        app.m_nLanguage = 0;
        app.m_wUiLangId = StringTable::langIdFromLanguageIndex(0);
        app.m_nTheme = 0;
        app.InitRegistryDefaults();
        app.LoadSettings();
        Theme::apply(0);
        GeneralSettingsPage::install();
        // Replaces the page's quit handler with one that does nothing, so that a page asking to
        // quit does not end the test run.
        GeneralSettingsPage::setQuitHandler([] {});
        // A static flag that outlives the dialogs: 1 opens the page on General, 0 on Erase Traces.
        // It is set here and again in TearDown, because a test may leave it changed.
        CVFESubDlg::m_bOpenGeneralTab = 1;
        // The catalogue and the tab have to mean the same file, so the path is settled before the
        // catalogue is made with it.
        settingPath = app.m_strAppFolder + QStringLiteral("Setting");
        catalogue = makeCatalogue(settingPath);
        useCatalogue(catalogue);
    }
    void TearDown() override
    {
        // Takes the test's source away, and with it the reference to the catalogue that its lambda
        // holds; the page then goes back to the program's own catalogue.
        GeneralSettingsPage::setTraceCatalogueSource(nullptr);
        CVFESubDlg::m_bOpenGeneralTab = 1;
        theApp().m_nTheme = 0;
        Theme::apply(0);
        platform::registry::resetForTests();
    }

    static void useCatalogue(std::shared_ptr<TraceCatalogue> c)
    {
        // The lambda holds the catalogue by shared pointer and makes a new, already finished
        // future at each call, so one source can serve several dialogs in a row.
        GeneralSettingsPage::setTraceCatalogueSource([c]() { return endedWith(c); });
    }
    // A build that has ended with c.
    static GeneralSettingsPage::TraceCatalogueFuture endedWith(std::shared_ptr<TraceCatalogue> c)
    {
        // The value is set before the future is handed out, so whoever waits on it gets the
        // catalogue at once. The future keeps the result alive after the promise is gone. c may be
        // null, which stands for a build that ended without a catalogue.
        std::promise<std::shared_ptr<TraceCatalogue>> done;
        done.set_value(std::move(c));
        return done.get_future().share();
    }

    // Opens page 3 as the Settings command does (without a modal loop) and waits until the
    // Erase Traces tab has its catalogue.
    std::unique_ptr<CVFESubDlg> openSettings(bool waitForTree = true)
    {
        theApp().m_nSettingsPage = CVFESubDlg::PageGeneralSettings;
        auto dlg = std::make_unique<CVFESubDlg>();
        GeneralSettingsPage* page = pageOf(*dlg);
        EXPECT_NE(page, nullptr);
        // The spy is made before the dialog is shown, because the catalogue may arrive while it is
        // being shown. For the same reason the check below accepts a signal already counted before
        // it starts to wait.
        QSignalSpy arrived(page, &GeneralSettingsPage::traceCatalogueArrived);
        dlg->show();
        // Tests that hold the build back pass false; with true they would spend the ten seconds
        // waiting and then fail here.
        if (waitForTree) {
            EXPECT_TRUE(arrived.count() > 0 || arrived.wait(10000)) << "the tab never got its catalogue";
        }
        return dlg;
    }
    // Gives null when the dialog shows some other page. The tests use the result directly, so they
    // rely on the general page having been asked for.
    static GeneralSettingsPage* pageOf(CVFESubDlg& dlg) { return qobject_cast<GeneralSettingsPage*>(dlg.page()); }

    testsupport::ScratchHome home;
    QString settingPath;
    std::shared_ptr<TraceCatalogue> catalogue;
};

// ---- loading the saved selection ------------------------------------------------------------

struct LoadCase
{
    const char* what;
    std::optional<std::vector<TraceSettingRecord>> file;   // none: no file
    // Kept apart from the states below, because the root follows a rule of its own: it takes the
    // first record's state whichever node that record names, and 3 when there is no record.
    int rootState;
    std::map<int, int> states;                              // the others are unchecked
};

TEST_F(TraceSettingsTabTest, TheTabShowsTheSavedStatesOfTheShownNodes)
{
    // In the fourth case the first record is {0, 5, 1}: the root takes its 1 and node 5 is
    // unchecked too, while 2000 and 3 get their own states. In the last case 2000 stays unchecked
    // because its parent is 5 and not 4, and the record of the hidden 2102 changes nothing in the
    // list.
    const LoadCase cases[] = {
        {"no file", std::nullopt, 3, {}},
        {"an empty file", std::vector<TraceSettingRecord>{}, 3, {}},
        {"written by this tab", std::vector<TraceSettingRecord>{{0, 0, 2}, {0, 5, 3}, {5, 2000, 2}, {2000, 2100, 2}},
         2, {{5, 3}, {2000, 2}, {2100, 2}}},
        // As the start-up writes it: no root record; the root takes the first record's state.
        {"first record not the root's", std::vector<TraceSettingRecord>{{0, 5, 1}, {5, 2000, 2}, {0, 3, 3}},
         1, {{2000, 2}, {3, 3}}},
        {"the first of two records counts",
         std::vector<TraceSettingRecord>{{0, 0, 3}, {3, 602000, 2}, {3, 602000, 1}, {5, 3000, 1}, {5, 3000, 2}},
         3, {{602000, 2}}},
        // A record names a node by parent and id: the same id under another parent is another node.
        {"records of no node", std::vector<TraceSettingRecord>{{0, 0, 2}, {4, 2000, 2}, {9, 9, 2}, {2100, 2102, 2}},
         2, {}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one path, so the file of the case before is removed; without this a case
        // with no file would load the old one.
        QFile::remove(settingPath);
        if (c.file)
            writeFile(settingPath, tracesetting::encode(*c.file));
        auto dlg = openSettings();
        GeneralSettingsPage* page = pageOf(*dlg);
        ASSERT_TRUE(page->isTraceListReady());
        const TraceItemList& list = page->traceList();
        // Fatal on purpose: front() below needs a list that is not empty. The count is 50, the
        // root and 49 shown nodes.
        ASSERT_EQ(int(list.size()), 1 + shownCount()) << "the root and the shown nodes";
        EXPECT_EQ(list.front().id, 0);
        EXPECT_EQ(list.front().checkState, c.rootState);
        for (const TraceItem& n : list) {
            EXPECT_TRUE(n.shown) << n.id;
            if (n.id == 0)
                continue;
            // A node the case does not name has to be unchecked, so a state that spread to other
            // nodes while loading would show up here.
            const auto it = c.states.find(n.id);
            EXPECT_EQ(n.checkState, it == c.states.end() ? 1 : it->second) << n.id;
        }
        // The tree shows the list: the root at the top with its state, the program that was not
        // found locked.
        TraceTreeModel* model = page->traceTree()->traceModel();
        ASSERT_EQ(model->rowCount(), 1);
        EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("Vantrell File Eraser"));
        EXPECT_EQ(model->stateImage(model->index(0, 0)), c.rootState);
        // The locked picture belongs to the tree alone: in the list checked above, 1000 has the
        // state 1 like any other node without a record.
        EXPECT_EQ(model->stateImage(model->indexOfId(1000)), 4);
        EXPECT_FALSE(model->indexOfId(2102).isValid()) << "a hidden node has no row";
        EXPECT_TRUE(page->traceTree()->isExpanded(model->index(0, 0)));
        // Closing without OK stores nothing, so the next case starts from its own file only.
        dlg->closeButton()->click();
    }
}

TEST_F(TraceSettingsTabTest, AFileThatIsNotTheUsersOwnRegularFileLoadsUnchecked)
{
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
    writeFile(elsewhere, tracesetting::encode({{0, 0, 2}, {5, 2000, 2}}));
    // Puts a symbolic link where the Setting file belongs. Its target is a valid selection that
    // would give the root 2 and check Firefox, so the root's 3 below proves that the link was not
    // followed and the tab loaded as if there were no file.
    ASSERT_TRUE(QFile::link(elsewhere, settingPath));
    auto dlg = openSettings();
    const TraceItemList& list = pageOf(*dlg)->traceList();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().checkState, 3);
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_EQ(list[i].checkState, 1) << list[i].id;
}

// ---- Reset and what OK writes ----------------------------------------------------------------

TEST_F(TraceSettingsTabTest, ResetGivesTheDefaultStatesOfEveryCatalogueNode)
{
    // The rules alone, node by node.
    const TraceItemList reset = tracesettings::ResetList(catalogue->lists.TraceCatalogueList);
    // 52 entries: the 51 nodes of the table, hidden ones included, and the root.
    ASSERT_EQ(reset.size(), std::size(kCatalogue) + 1);
    for (const TraceItem& n : reset) {
        // Looks the id up before at() is used, since at() throws for a key that is not in the map.
        ASSERT_EQ(kResetStates.count(n.id), 1u) << n.id;
        EXPECT_EQ(n.checkState, kResetStates.at(n.id)) << n.id << " " << n.name.toStdString();
    }
    // Through the link of the tab: the same list, the tree showing only the shown nodes.
    auto dlg = openSettings();
    GeneralSettingsPage* page = pageOf(*dlg);
    page->OnEraseTracesTab();
    EXPECT_TRUE(page->traceResetLink()->isVisible());
    // Emits the label's signal directly, which reaches the same handler as a click on the link
    // would.
    page->traceResetLink()->linkActivated(QStringLiteral("#"));
    // After a Reset the list covers the whole catalogue, hidden nodes included, unlike the list
    // after a load. The tree leaves them out itself, as the missing row of 317103 shows.
    EXPECT_EQ(statesOf(page->traceList()), kResetStates);
    TraceTreeModel* model = page->traceTree()->traceModel();
    EXPECT_FALSE(model->indexOfId(317103).isValid());
    // Partly checked, because the users below the Media Player differ within themselves: for alice
    // the play list is checked and the recent file list is not.
    EXPECT_EQ(model->stateImage(model->indexOfId(317000)), 3);
    EXPECT_EQ(model->stateImage(model->indexOfId(8000)), 1);
    EXPECT_FALSE(QFileInfo::exists(settingPath)) << "Reset stores nothing";
}

TEST_F(TraceSettingsTabTest, ResetThenOkWritesOneRecordPerCatalogueNodeAfterTheRoot)
{
    auto dlg = openSettings();
    GeneralSettingsPage* page = pageOf(*dlg);
    page->ResetTraceSettings();
    page->okButton()->click();
    const QByteArray bytes = readAll(settingPath);
    // The 51 nodes and the root make 52 records. A record takes ten bytes, two ids of four and a
    // state of two, so the file has 520.
    const int n = int(std::size(kCatalogue)) + 1;
    ASSERT_EQ(bytes.size(), 10 * n);
    // The file starts with the root's record and then follows the order of the table, because the
    // bytes are compared and not a set of states.
    std::vector<TraceSettingRecord> expected{{0, 0, 3}};
    for (const Node& node : kCatalogue)
        expected.push_back({node.parent, node.id, uint16_t(kResetStates.at(node.id))});
    // Compared as hex text, so that a failure prints something readable.
    EXPECT_EQ(bytes.toHex(), tracesetting::encode(expected).toHex());
    // The file tells which programs a user cares about, so neither the group nor others may read
    // it.
    EXPECT_EQ(QFileInfo(settingPath).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_EQ(page->traceTree(), nullptr) << "saving releases the tree";

    // The start-up reads the file back to the same states.
    TraceItemList startup;
    ASSERT_EQ(LoadTraceSettings(settingPath, catalogue->lists.TraceCatalogueList, startup),
              tracesetting::ReadStatus::Ok);
    // The start-up's list has no entry for the root, so it is one shorter than the file.
    ASSERT_EQ(startup.size(), std::size(kCatalogue));
    for (const TraceItem& t : startup)
        EXPECT_EQ(t.checkState, kResetStates.at(t.id)) << t.id;
    // The application's saved selection is the one written.
    EXPECT_EQ(statesOf(catalogue->lists.TraceSettingsList), kResetStates);
}

TEST_F(TraceSettingsTabTest, PlainLoadThenOkWritesTheRootAndTheShownNodesWithTheirChecks)
{
    // The root loads as 2 from the first record, Firefox is checked without its children, and the
    // third record names a hidden node. Loading takes these states as they are and does not spread
    // them down the tree.
    writeFile(settingPath, tracesetting::encode({{0, 5, 2}, {5, 2000, 2}, {2100, 2102, 2}}));
    auto dlg = openSettings();
    GeneralSettingsPage* page = pageOf(*dlg);
    // A click on Chrome's box checks Chrome and everything below it.
    TraceTreeModel* model = page->traceTree()->traceModel();
    ASSERT_TRUE(model->toggle(model->indexOfId(3000)));
    page->okButton()->click();
    const std::vector<TraceSettingRecord> records = recordsIn(settingPath);
    // 50 records, 500 bytes. The hidden nodes are not in a loaded list, so the record of 2102 that
    // was in the file is not written back.
    ASSERT_EQ(int(records.size()), 1 + shownCount());
    EXPECT_EQ(readAll(settingPath).size(), 10 * (1 + shownCount()));
    // Chrome's category and the root are now partly checked.
    EXPECT_EQ(records.front(), (TraceSettingRecord{0, 0, 3}));
    // Walks the records while the loop walks the table. It starts behind the root's record and
    // stands still for a hidden node, which keeps the two in step.
    size_t i = 1;
    for (const Node& node : kCatalogue) {
        if (!node.shown)
            continue;
        // Chrome and the two nodes below it come from the click. Firefox, 2000, comes from the
        // file, and its children stay unchecked because a state that was loaded is not passed
        // down.
        const bool checked = node.id == 2000 || node.id == 3000 || node.id == 3100 || node.id == 3101;
        // The category was 2 in the file, but the click has it worked out again from its children,
        // of which only some are checked, so it becomes 3.
        const int state = node.id == 5 ? 3 : checked ? 2 : 1;
        EXPECT_EQ(records[i], (TraceSettingRecord{node.parent, node.id, uint16_t(state)})) << node.id;
        ++i;
    }
    // The trace scan of the traces page reads what was written.
    std::atomic<int> stop{0};
    // The scan reads the file itself: 3101 was checked by the click, while 2101 is still unchecked
    // although Firefox above it is checked.
    const TraceScanResult scan = ScanTraceSelection(*catalogue, stop);
    EXPECT_EQ(statesOf(scan.settings).at(3101), 2);
    EXPECT_EQ(statesOf(scan.settings).at(2101), 1);
}

TEST_F(TraceSettingsTabTest, CloseWithoutOkWritesNothing)
{
    const QByteArray before = tracesetting::encode({{0, 0, 3}, {5, 2000, 2}});
    writeFile(settingPath, before);
    auto dlg = openSettings();
    // Reset changes the list in memory only, so leaving through the close button has to drop it.
    pageOf(*dlg)->ResetTraceSettings();
    dlg->closeButton()->click();
    EXPECT_EQ(readAll(settingPath), before);
}

TEST_F(TraceSettingsTabTest, AFailedSaveLeavesTheOldFileAndSaysWhy)
{
    // Three records, 30 bytes. The new selection would need 520, so the limit of 15 set below
    // stops the save in its second record.
    const QByteArray before = tracesetting::encode({{0, 0, 3}, {5, 2000, 2}, {0, 3, 3}});
    writeFile(settingPath, before);
    auto dlg = openSettings();
    GeneralSettingsPage* page = pageOf(*dlg);
    page->ResetTraceSettings();
    // No file of this process may grow past 15 bytes while the tab saves (this works for root
    // too, which no permission keeps from writing).
    Messages messages;
    struct rlimit saved {};
    // The limit is read first, so that the same values can be put back after the save.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write fails with an error instead, and that is the failure the page has
    // to handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    small.rlim_cur = 15;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because the limit holds for every file of the process
    // and has to be lifted before a failing check writes any output.
    const bool ok = page->SaveTraceSettings();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(readAll(settingPath), before) << "the selection saved before is intact";
    // Looks at hidden files too and takes any name containing Setting, so a temporary file named
    // after the real one would be found.
    EXPECT_EQ(QDir(QFileInfo(settingPath).path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("Setting")),
              QStringList{QStringLiteral("Setting")})
        << "no temporary file is left behind";
    ASSERT_EQ(messages.requests.size(), 1u);
    const MessageRequest& m = messages.requests[0];
    EXPECT_TRUE(m.mainText.contains(settingPath)) << m.mainText.toStdString();
    EXPECT_TRUE(m.mainText.startsWith(QStringLiteral("The trace settings could not be saved"))) << m.mainText.toStdString();
    EXPECT_EQ(m.iconId, int(MB_ICON_WARNING));
    // A save that fails releases the tree just like one that succeeds, so the page must not be
    // used for its tree afterwards.
    EXPECT_EQ(page->traceTree(), nullptr);
}

TEST_F(TraceSettingsTabTest, OkNeverWritesThroughALinkInThePlaceOfTheFile)
{
    const QString elsewhere = home.path() + QStringLiteral("/precious");
    writeFile(elsewhere, QByteArray("not a trace selection"));
    // The link's target is no selection at all, so any write through the link would be seen as a
    // change of its text.
    ASSERT_TRUE(QFile::link(elsewhere, settingPath));
    Messages messages;
    auto dlg = openSettings();
    GeneralSettingsPage* page = pageOf(*dlg);
    page->ResetTraceSettings();
    page->okButton()->click();
    EXPECT_EQ(readAll(elsewhere), QByteArray("not a trace selection"));
    // The link itself has to survive as well: a save that renamed a new file over it would leave
    // the target alone but pass a check of the target only.
    EXPECT_TRUE(QFileInfo(settingPath).isSymLink());
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_TRUE(messages.requests[0].mainText.contains(settingPath)) << messages.requests[0].mainText.toStdString();
}

// ---- a catalogue that is not ready ----------------------------------------------------------

TEST_F(TraceSettingsTabTest, WhileTheCatalogueIsBuiltTheTabSaysSoAndFillsInWhenReady)
{
    // The future is handed to the page while the promise is still open, so the page stays in its
    // waiting state until the test sets the value.
    std::promise<std::shared_ptr<TraceCatalogue>> built;
    const GeneralSettingsPage::TraceCatalogueFuture ready = built.get_future().share();
    GeneralSettingsPage::setTraceCatalogueSource([ready]() { return ready; });
    auto dlg = openSettings(false);
    GeneralSettingsPage* page = pageOf(*dlg);
    page->OnEraseTracesTab();
    // Gives the page a chance to act on what has happened so far; as the build has not ended, the
    // list must still be missing after it.
    QApplication::processEvents();
    EXPECT_FALSE(page->isTraceListReady());
    EXPECT_TRUE(page->traceStatus()->isVisible());
    EXPECT_EQ(page->traceStatus()->text(), LoadStringCurrent(ids::kTraceCatalogueBuilding));
    EXPECT_FALSE(page->traceTree()->isVisible());
    EXPECT_FALSE(page->traceResetLink()->isVisible()) << "nothing to reset yet";
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(VANTRELL_BINARY_DIR "/screenshots/settings")));
    EXPECT_TRUE(dlg->grab().save(QStringLiteral(VANTRELL_BINARY_DIR "/screenshots/settings/traces_building_en_light.png")));

    // Set up before the value is, so that the arrival cannot be missed.
    QSignalSpy arrived(page, &GeneralSettingsPage::traceCatalogueArrived);
    built.set_value(catalogue);
    // The news comes from another thread through the event loop, so the test has to wait for the
    // signal and cannot look at the page right after setting the value.
    ASSERT_TRUE(arrived.wait(10000));
    EXPECT_TRUE(page->isTraceListReady());
    EXPECT_TRUE(page->traceTree()->isVisible());
    EXPECT_TRUE(page->traceResetLink()->isVisible());
    EXPECT_EQ(int(page->traceList().size()), 1 + shownCount());
}

TEST_F(TraceSettingsTabTest, OkBeforeTheCatalogueIsReadyKeepsTheSavedSelection)
{
    const QByteArray before = tracesetting::encode({{0, 0, 3}, {5, 2000, 2}});
    writeFile(settingPath, before);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(settingPath).constData(), &st), 0);
    // Comparing bytes alone would miss a save that wrote the same selection again. A save that
    // puts a new file in place gives the path another inode, which the check after the build
    // shows.
    const ino_t inode = st.st_ino;
    std::promise<std::shared_ptr<TraceCatalogue>> built;
    const GeneralSettingsPage::TraceCatalogueFuture ready = built.get_future().share();
    GeneralSettingsPage::setTraceCatalogueSource([ready]() { return ready; });
    {
        auto dlg = openSettings(false);
        GeneralSettingsPage* page = pageOf(*dlg);
        page->okButton()->click();
        // OK releases the tree here too, although there was no list to save.
        EXPECT_EQ(page->traceTree(), nullptr);
    }
    built.set_value(catalogue);
    QTest::qWait(100);   // the late catalogue finds no page and changes nothing
    EXPECT_EQ(readAll(settingPath), before);
    ASSERT_EQ(::stat(QFile::encodeName(settingPath).constData(), &st), 0);
    EXPECT_EQ(st.st_ino, inode) << "the file was not rewritten";

    // Without any catalogue the tab says so, and OK writes nothing either.
    GeneralSettingsPage::setTraceCatalogueSource([] { return endedWith(nullptr); });
    // The page reports an arrival even when the build ended without a catalogue, so the usual wait
    // works here, and the list is then not ready.
    auto dlg = openSettings();
    GeneralSettingsPage* page = pageOf(*dlg);
    EXPECT_FALSE(page->isTraceListReady());
    page->OnEraseTracesTab();
    // The status text differs from the one during a build, since waiting longer would not help.
    EXPECT_EQ(page->traceStatus()->text(), LoadStringCurrent(ids::kTraceCatalogueUnavailable));
    EXPECT_TRUE(page->traceStatus()->isVisible());
    EXPECT_FALSE(page->findChild<QProgressBar*>(QStringLiteral("traceBusy"))->isVisible()) << "nothing to wait for";
    page->okButton()->click();
    EXPECT_EQ(readAll(settingPath), before);
}

// The page waits for a catalogue that is still being built on a thread of its own. A page that
// goes ends that wait at once: it neither waits for the build nor leaves its thread behind.
TEST_F(TraceSettingsTabTest, APageThatGoesWhileTheCatalogueIsBuiltEndsItsWaitAtOnce)
{
    // Linux keeps one folder per thread of the process under /proc/self/task, so the number of
    // entries is the number of threads running now.
    const auto threads = [] {
        return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    {
        auto warm = openSettings();   // the threads Qt starts for a dialog start now
    }
    QApplication::processEvents();
    // Taken after one dialog has come and gone, so the threads that stay behind from that are part
    // of the count and are not blamed on the page.
    const qsizetype before = threads();

    std::promise<std::shared_ptr<TraceCatalogue>> built;
    const GeneralSettingsPage::TraceCatalogueFuture ready = built.get_future().share();
    GeneralSettingsPage::setTraceCatalogueSource([ready]() { return ready; });
    QElapsedTimer gone;
    // Several rounds, because a thread that ends late might slip past a single count. The build
    // stays open during all of them, so a page that waited for it would not return at all.
    for (int round = 0; round < 5; ++round) {
        auto dlg = openSettings(false);
        QApplication::processEvents();
        EXPECT_FALSE(pageOf(*dlg)->isTraceListReady());
        EXPECT_GT(threads(), before) << "the page waits on a thread of its own";
        gone.start();
        // Destroys the dialog and its page, and this is the step being timed: the page has to end
        // its waiting thread before it is gone.
        dlg.reset();
        EXPECT_LT(gone.elapsed(), 2000) << "the page waited for the build";
        // At most and not exactly, as a thread counted before may have ended in the meantime.
        EXPECT_LE(threads(), before) << "the page left its waiting thread behind";
    }
    built.set_value(catalogue);   // the build ends after the pages went: nothing takes it
    QTest::qWait(100);
    EXPECT_LE(threads(), before);
}

// ---- which tab the page opens on -------------------------------------------------------------

TEST_F(TraceSettingsTabTest, TheScanSettingsOpenOnTheTracesTabOnceThenOnGeneral)
{
    int tabSeen = -1;
    // OpenScanSettings runs a modal dialog and returns only when it closes. The timer is therefore
    // queued first and fires inside the dialog's own event loop, where it notes the tab and closes
    // the dialog.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CVFESubDlg*>(QApplication::activeModalWidget());
        // An ASSERT leaves only this lambda and not the test around it.
        ASSERT_NE(dlg, nullptr);
        tabSeen = pageOf(*dlg)->currentTab();
        dlg->closeButton()->click();
    });
    EXPECT_EQ(GeneralSettingsPage::OpenScanSettings(nullptr), CVFESubDlg::ResultCancel);
    EXPECT_EQ(tabSeen, GeneralSettingsPage::TabEraseTraces);
    // The request for the traces tab holds for one opening. The flag is back at 1, so the dialog
    // opened next starts on General.
    EXPECT_EQ(CVFESubDlg::m_bOpenGeneralTab, 1);
    auto dlg = openSettings();
    EXPECT_EQ(pageOf(*dlg)->currentTab(), GeneralSettingsPage::TabGeneral);
    // Each tab shows its own reset link, so only the general one may be visible here.
    EXPECT_FALSE(pageOf(*dlg)->traceResetLink()->isVisible());
    EXPECT_TRUE(pageOf(*dlg)->resetLink()->isVisible());
}

// ---- screenshots -----------------------------------------------------------------------------

// A scratch desktop with Firefox profiles and some system traces, its catalogue built in the
// language asked for.
class ScratchDesktop
{
public:
    // Writes just enough for the catalogue to find something: Firefox profiles, the trash, recent
    // documents, thumbnails and a crash dump. No Setting file is written, so the first scan runs
    // with the default selection.
    explicit ScratchDesktop(int firefoxProfiles = 2)
    {
        home = dir.path() + "/home/alice";
        machine = dir.path() + "/machine";
        // The user id and the home folder here must match the uid and homeBases given in build, or
        // the account would not be taken for the desktop's user.
        writeFile(dir.path() + "/passwd", QStringLiteral("alice:x:4242:4242::%1:/bin/sh\n").arg(home).toUtf8());
        QByteArray ini;
        for (int i = 0; i < firefoxProfiles; ++i) {
            const QString folder = QStringLiteral("p%1.default-esr").arg(i);
            // IsRelative=1 makes Firefox read Path from the folder of profiles.ini, which is where
            // the profile folders are created.
            ini += QStringLiteral("[Profile%1]\nName=default-esr-%1\nPath=%2\nIsRelative=1\n\n").arg(i).arg(folder).toUtf8();
            const QString profile = home + "/.mozilla/firefox/" + folder;
            // Sizes grow with the profile's number, 7000 and 7001 bytes for two profiles, so the
            // profiles can be told apart.
            writeFile(profile + "/places.sqlite", QByteArray(7000 + i, 'p'));
            writeFile(profile + "/cookies.sqlite", QByteArray(3000 + i, 'c'));
        }
        writeFile(home + "/.mozilla/firefox/profiles.ini", ini);
        writeFile(home + "/.local/share/Trash/files/old letter.txt", QByteArray(500, 't'));
        writeFile(home + "/.local/share/recently-used.xbel", QByteArray(300, 'r'));
        writeFile(home + "/.cache/thumbnails/normal/a.png", QByteArray(400, 'n'));
        writeFile(machine + "/var/crash/core.1", QByteArray(900, 'k'));
        QDir().mkpath(machine + "/usr/bin");
        QDir().mkpath(dir.path() + "/tmp");
        settingPath = dir.path() + "/Setting";
    }

    // Returns a catalogue that knows where to look but is still empty. The caller has to run
    // BuildTraceCatalogue on it or hand it to StartTraceCatalogueBuild.
    std::shared_ptr<TraceCatalogue> build(int language) const
    {
        platform::LinuxDesktopOptions viewOptions;
        viewOptions.passwdFile = dir.path() + "/passwd";
        viewOptions.uid = 4242;
        viewOptions.homeBases = {dir.path() + "/home"};
        // The machine's root is given twice, to the view here and to the Linux options below. Both
        // have to point at the scratch folder, or part of the search would look at the real
        // system.
        viewOptions.machineRoot = machine;
        TraceCatalogueOptions options;
        options.language = language;
        options.settingPath = settingPath;
        options.linux.tempFolders = {dir.path() + "/tmp"};
        options.linux.machineRoot = machine;
        options.linux.volumeTrash = false;
        auto c = std::make_shared<TraceCatalogue>(
            std::shared_ptr<const platform::InstallationView>(platform::linuxDesktop(viewOptions)), options);
        return c;
    }

    // Has to be the first member: the other paths lie below it, and its removal at the end takes
    // all the files along.
    QTemporaryDir dir;
    QString home;
    QString machine;
    QString settingPath;
};

TEST_F(TraceSettingsTabTest, ScreenshotsInThreeLanguagesAndBothThemes)
{
    ScratchDesktop desktop;
    const QString dir = QStringLiteral(VANTRELL_BINARY_DIR "/screenshots/settings");
    QDir().mkpath(dir);
    for (int language : {0, 3, 1}) {
        // The catalogue holds the names it shows, so it is built again for each language; the two
        // themes of a language share one.
        auto built = desktop.build(language);
        built->BuildTraceCatalogue();
        useCatalogue(built);
        for (int theme : {0, 1}) {
            auto& app = theApp();
            app.m_nLanguage = language;
            app.m_wUiLangId = StringTable::langIdFromLanguageIndex(language);
            // Stored, because the page shows what is stored.
            settings::applyDwordChanges(app, {{&CVantrellFileEraserApp::m_nTheme, theme}});
            // Makes sure the stored change also reached the application object, which names the
            // theme applied next.
            ASSERT_EQ(app.m_nTheme, theme);
            Theme::apply(theme);
            const QString suffix =
                StringTable::languageCode(language) + (theme ? QStringLiteral("_dark") : QStringLiteral("_light"));
            SCOPED_TRACE(suffix.toStdString());
            // Asks for the traces tab and is set again before each dialog, since the request does
            // not last beyond one opening.
            CVFESubDlg::m_bOpenGeneralTab = 0;
            auto dlg = openSettings();
            GeneralSettingsPage* page = pageOf(*dlg);
            ASSERT_EQ(page->currentTab(), GeneralSettingsPage::TabEraseTraces);
            ASSERT_TRUE(page->isTraceListReady());
            // Reset gives the picture checked, unchecked and partly checked rows, where the plain
            // defaults would leave nearly all of them alike.
            page->ResetTraceSettings();
            page->traceTree()->expandAll();
            QApplication::processEvents();
            for (QLabel* label : dlg->findChildren<QLabel*>()) {
                // Only labels with a single line of text are measured. A wrapping label may be
                // narrower than its text, and a label with a picture has no text to cut.
                if (label->isVisible() && !label->wordWrap() && label->pixmap().isNull()) {
                    EXPECT_GE(label->width(), label->minimumSizeHint().width()) << label->text().toStdString();
                }
            }
            EXPECT_GE(page->traceTree()->height(), 200);
            EXPECT_TRUE(dlg->grab().save(dir + QStringLiteral("/tracetab_") + suffix + QStringLiteral(".png")));
            dlg->closeButton()->click();
        }
    }
    // TearDown puts back the theme but not the language, so that is done here for whatever runs
    // next in this process.
    theApp().m_nLanguage = 0;
    theApp().m_wUiLangId = StringTable::langIdFromLanguageIndex(0);
}

// ---- what the traces pages scan -----------------------------------------------------------------

// The picker the tab asks: hands out the folder the test chose.
class ChosenFolder : public IFolderPicker
{
public:
    // Registers its own address, so the object must not move and must outlive the dialogs that may
    // ask it. The destructor takes it out again.
    ChosenFolder() { SetFolderPicker(this); }
    ~ChosenFolder() override { SetFolderPicker(nullptr); }
    std::optional<QString> pickFileOrFolder(const QString& title) override
    {
        // Kept for its length as well as its text: the number of titles tells how often a page has
        // asked.
        titles << title;
        return folder;
    }
    // With no value the picker answers as if the user had cancelled.
    std::optional<QString> folder;
    QStringList titles;
};

// A Windows installation below root as a mounted drive shows it; the parts a case leaves out are
// not written. Names in the case Windows gives them, or all in another case (found all the same).
struct InstallationParts
{
    // The cases fill this struct by position, so the order of the fields matters:
    // InstallationParts{true, false} has the config folder but no SOFTWARE hive, and the rest keep
    // their defaults.
    bool config = true;
    bool software = true;
    bool system = true;
    bool userHive = true;
    // Changes the case of the folder and file names together, which on a case-sensitive file
    // system makes them different names.
    bool otherCase = false;
};

void writeInstallation(const QString& root, const InstallationParts& parts)
{
    using testsupport::HiveValue;
    const QString config = root + (parts.otherCase ? "/WINDOWS/system32/Config" : "/Windows/System32/config");
    const QString profile = root + (parts.otherCase ? "/users/Alice" : "/Users/Alice");
    ASSERT_TRUE(QDir().mkpath(profile + "/AppData/Roaming"));
    // Without the config folder the other parts are not written either, whatever their flags say;
    // only System32 and the user's folder are there.
    if (!parts.config) {
        ASSERT_TRUE(QDir().mkpath(root + "/Windows/System32"));
        return;
    }
    ASSERT_TRUE(QDir().mkpath(config));
    if (parts.software) {
        // The hive names the user's folder by its Windows path, C:\Users\Alice, so that path has
        // to be turned into one below root. With the names in another case the folder on disk is
        // users/Alice.
        ASSERT_TRUE(testsupport::writeHive(config + (parts.otherCase ? "/software" : "/SOFTWARE"), {
            {"Microsoft\\Windows NT\\CurrentVersion", {HiveValue::sz("CurrentBuildNumber", "19045")}},
            {"Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-10-20-30-1001",
             {HiveValue::sz("ProfileImagePath", "C:\\Users\\Alice", 2)}},
        }));
    }
    if (parts.system) {
        // Select\Current tells Windows which control set is in use, here number 1.
        ASSERT_TRUE(testsupport::writeHive(config + (parts.otherCase ? "/system" : "/SYSTEM"),
                                           {{"Select", {HiveValue::dword("Current", 1)}}}));
    }
    if (parts.userHive) {
        ASSERT_TRUE(testsupport::writeHive(profile + (parts.otherCase ? "/ntuser.dat" : "/NTUSER.DAT"),
                                           {{"Software", {}}}));
    }
}

TEST_F(TraceSettingsTabTest, TheScanChoiceTakesAWindowsInstallationOrSaysWhatIsMissing)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        std::optional<InstallationParts> parts;   // none: the folder is not there
        // The pointer decides: nullptr means the folder is taken. The first case has an empty
        // string, which is not null, so it is refused as well, with the text for a path that is no
        // folder because its parts are none.
        const char* missing;                      // empty: taken
    };
    // Each refused installation lacks one part more specific than the one before, and the message
    // must name just that part. The cases that are taken follow at the end.
    const Case cases[] = {
        {"no such folder", std::nullopt, ""},
        {"no config folder", InstallationParts{false}, "Windows\\System32\\config"},
        {"no SOFTWARE hive", InstallationParts{true, false}, "Windows\\System32\\config\\SOFTWARE"},
        {"no SYSTEM hive", InstallationParts{true, true, false}, "Windows\\System32\\config\\SYSTEM"},
        {"no user hive", InstallationParts{true, true, true, false}, "Users\\*\\NTUSER.DAT"},
        {"names in another case", InstallationParts{true, true, true, true, true}, nullptr},
        {"as Windows names them", InstallationParts{}, nullptr},
    };
    ChosenFolder picker;
    auto& app = theApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = dir.path() + "/" + QString::fromLatin1(c.name).replace(' ', '_');
        if (c.parts)
            writeInstallation(root, *c.parts);
        auto dlg = openSettings();
        GeneralSettingsPage* page = pageOf(*dlg);
        // Holds for each case only because the case before put the choice back to this desktop or
        // closed without OK.
        ASSERT_TRUE(page->scanDesktopButton()->isChecked());
        Messages messages;
        picker.folder = root;
        page->scanBrowseButton()->click();
        EXPECT_EQ(picker.titles.last(), LoadStringCurrent(ids::kScanPickerTitle));
        if (c.missing) {
            ASSERT_EQ(messages.requests.size(), 1u);
            const QString expected = c.parts ? LoadStringCurrent(ids::kScanMissing).arg(root, QString::fromLatin1(c.missing))
                                             : LoadStringCurrent(ids::kScanNotAFolder).arg(root);
            EXPECT_EQ(messages.requests[0].mainText, expected);
            // A refused folder leaves no trace on the page: the desktop stays chosen and the
            // folder field stays empty.
            EXPECT_TRUE(page->scanDesktopButton()->isChecked());
            EXPECT_TRUE(page->scanFolderEdit()->text().isEmpty());
            EXPECT_EQ(page->chosenTraceInstallation(), QString());
            dlg->closeButton()->click();
            continue;
        }
        EXPECT_TRUE(messages.requests.empty()) << messages.requests[0].mainText.toStdString();
        EXPECT_TRUE(page->scanWindowsButton()->isChecked());
        EXPECT_EQ(page->scanFolderEdit()->text(), root);
        // Kept only on OK, in the settings, and the catalogue is built over that installation.
        EXPECT_TRUE(app.m_strTraceInstallation.isEmpty());
        page->okButton()->click();
        EXPECT_EQ(app.m_strTraceInstallation, root);
        // Read from the registry itself, so a choice kept only in the application object would not
        // pass.
        const auto stored = platform::registry::queryValue(platform::registry::Root::CurrentUser, kErasureKey,
                                                           QStringLiteral("Trace Windows Installation"));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->toString(), root);
        // OK starts a new build in the background, and its options can be checked only when it has
        // ended.
        const std::shared_ptr<TraceCatalogue> built = WaitForTraceCatalogue();
        ASSERT_TRUE(built);
        EXPECT_FALSE(built->options().linuxDesktop);
        EXPECT_EQ(built->options().windowsRoot, root);
        // One profile, Alice, found through the ProfileList entry in SOFTWARE, also when the
        // folders are spelt in another case.
        EXPECT_EQ(built->view().profiles().size(), 1u);

        // Opened again, the tab shows the choice; back to this desktop is kept on OK as well.
        auto again = openSettings();
        GeneralSettingsPage* second = pageOf(*again);
        EXPECT_TRUE(second->scanWindowsButton()->isChecked());
        EXPECT_EQ(second->scanFolderEdit()->text(), root);
        // Also puts the stored choice back, which the next case and the last part of this test
        // rely on.
        second->scanDesktopButton()->click();
        second->okButton()->click();
        EXPECT_TRUE(app.m_strTraceInstallation.isEmpty());
        EXPECT_TRUE(WaitForTraceCatalogue()->options().linuxDesktop);
    }
    // Choosing the installation without a folder opens the picker; cancelled, this desktop stays.
    auto dlg = openSettings();
    GeneralSettingsPage* page = pageOf(*dlg);
    // No folder makes the picker answer as cancelled.
    picker.folder.reset();
    const int asked = int(picker.titles.size());
    page->scanWindowsButton()->click();
    EXPECT_EQ(int(picker.titles.size()), asked + 1);
    EXPECT_TRUE(page->scanDesktopButton()->isChecked());
    dlg->closeButton()->click();
    // Ends the build that the last OK started before the folder and the picker of this test go
    // away.
    FinishTraceCatalogueBuild();
}

TEST_F(TraceSettingsTabTest, ScanChoiceScreenshotsInThreeLanguages)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/mnt/windows";
    writeInstallation(root, InstallationParts{});
    const QString shots = QStringLiteral(VANTRELL_BINARY_DIR "/screenshots/settings");
    QDir().mkpath(shots);
    ChosenFolder picker;
    auto& app = theApp();
    for (int language : {0, 3, 1}) {
        app.m_nLanguage = language;
        app.m_wUiLangId = StringTable::langIdFromLanguageIndex(language);
        const QString code = StringTable::languageCode(language);
        SCOPED_TRACE(code.toStdString());
        CVFESubDlg::m_bOpenGeneralTab = 0;
        auto dlg = openSettings();
        GeneralSettingsPage* page = pageOf(*dlg);
        picker.folder = root;
        page->scanBrowseButton()->click();
        ASSERT_EQ(page->chosenTraceInstallation(), root);
        QApplication::processEvents();
        // A button narrower than its smallest useful width would cut its caption in this language.
        for (QWidget* w : std::initializer_list<QWidget*>{page->scanDesktopButton(), page->scanWindowsButton(),
                                                          page->scanBrowseButton()}) {
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
        }
        EXPECT_GE(page->traceTree()->height(), 150);
        EXPECT_TRUE(dlg->grab().save(shots + QStringLiteral("/scanchoice_") + code + QStringLiteral(".png")));
        // The refusal as the user reads it.
        Messages messages;
        // The folder exists but holds only mnt, so it fails at the first part looked for, the
        // config folder.
        picker.folder = dir.path();
        page->scanBrowseButton()->click();
        ASSERT_EQ(messages.requests.size(), 1u);
        EXPECT_EQ(messages.requests[0].mainText,
                  LoadStringCurrent(ids::kScanMissing).arg(dir.path(), QStringLiteral("Windows\\System32\\config")));
        // A refused second choice leaves the first one standing. Nothing is stored, as the dialog
        // is closed without OK, so each language starts from this desktop.
        EXPECT_EQ(page->chosenTraceInstallation(), root);
        dlg->closeButton()->click();
    }
    app.m_nLanguage = 0;
    app.m_wUiLangId = StringTable::langIdFromLanguageIndex(0);
}

// ---- the scan summary's link and the traces page ---------------------------------------------

TEST_F(TraceSettingsTabTest, TheSummaryLinkOpensTheTabAndTheNextScanUsesItsSelection)
{
    // /bin/true succeeds and prints nothing, so the scan finds an empty journal instead of reading
    // the machine's.
    platform::eventlog::setJournalctlProgramForTests(QStringLiteral("/bin/true"));
    ScratchDesktop desktop(1);
    // The traces page takes the program's catalogue: built once in this process.
    StartTraceCatalogueBuild(desktop.build(0));
    // The program's catalogue is built once in a process. If an earlier test had it built, this
    // returns that one, whose setting path is not this desktop's, and the test is skipped.
    std::shared_ptr<TraceCatalogue> programs = WaitForTraceCatalogue();
    ASSERT_NE(programs, nullptr);
    if (programs->options().settingPath != desktop.settingPath)
        GTEST_SKIP() << "this process built another catalogue before";
    GeneralSettingsPage::setTraceCatalogueSource(nullptr);   // the program's own, as the program runs
    Messages messages;

    CVantrellFileEraserDlg main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // Returns at once when no scan is running, as scanFinished would not come again. The result is
    // null when there is no page or a scan takes longer than a minute.
    auto waitForScan = [&main]() -> CRightViewDlg* {
        CRightViewDlg* page = main.tracesPage();
        if (page && page->isScanning()) {
            QSignalSpy done(page, &CRightViewDlg::scanFinished);
            if (!done.wait(60000))
                return nullptr;
        }
        return page;
    };
    main.runCommand(CVantrellFileEraserDlg::CmdEraseTraces);
    CRightViewDlg* traces = waitForScan();
    ASSERT_NE(traces, nullptr);
    // Reads the list anew at each call, so the same lambda serves before and after the second
    // scan.
    auto viewIds = [&traces]() {
        std::set<int> ids;
        for (const TraceItem& n : traces->lists()->TraceViewList)
            ids.insert(n.id);
        return ids;
    };
    ASSERT_EQ(viewIds().count(2000), 1u) << "Firefox is in the default selection";
    ASSERT_NE(main.scanSummary(), nullptr);
    ASSERT_TRUE(main.scanSummary()->hasSettingsLink()) << "the main window gives the link its opener";

    // In the settings the link opens: the Erase Traces tab; Firefox unchecked, then OK.
    int tabSeen = -1;
    // Runs inside the modal dialog that the summary's link opens. Until that dialog is up and its
    // tree is filled it queues itself again every 20 ms, which is why it is a std::function that
    // captures itself by reference. The locals it uses stay valid, because the call that opens the
    // dialog returns only after it has closed.
    std::function<void()> drive = [&]() {
        auto* dlg = qobject_cast<CVFESubDlg*>(QApplication::activeModalWidget());
        GeneralSettingsPage* page = dlg ? pageOf(*dlg) : nullptr;
        if (!page || !page->isTraceListReady()) {
            QTimer::singleShot(20, drive);
            return;
        }
        tabSeen = page->currentTab();
        TraceTreeModel* model = page->traceTree()->traceModel();
        // toggle flips the state, so a Firefox that is unchecked already must be left alone or it
        // would be checked.
        if (model->stateImage(model->indexOfId(2000)) != 1)
            model->toggle(model->indexOfId(2000));
        page->okButton()->click();
    };
    QTimer::singleShot(0, drive);
    // Listens from before the dialog opens, since the new scan may start and even finish before
    // the call below returns.
    QSignalSpy rescanned(traces, &CRightViewDlg::scanFinished);
    main.scanSummary()->OnChangeScanSettings();
    EXPECT_EQ(tabSeen, GeneralSettingsPage::TabEraseTraces);
    ASSERT_TRUE(rescanned.count() > 0 || rescanned.wait(60000)) << "OK makes the traces page scan again";
    bool firefoxRecord = false;
    for (const TraceSettingRecord& r : recordsIn(desktop.settingPath))
        if (r.id == 2000) {
            // Without this flag the loop would pass for a file with no Firefox record at all.
            firefoxRecord = true;
            EXPECT_EQ(r.checkState, 1);
        }
    EXPECT_TRUE(firefoxRecord);
    const std::set<int> after = viewIds();
    EXPECT_EQ(after.count(2000), 0u) << "the new scan follows the new selection";
    // The system traces are still in the view, so Firefox is missing because of the selection and
    // not because the scan came back empty.
    EXPECT_EQ(after.count(traceids::kSystemTraces), 1u);
    platform::eventlog::setJournalctlProgramForTests(QString());
}

} // namespace
