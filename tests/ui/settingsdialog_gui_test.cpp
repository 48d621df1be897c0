// The settings dialog and the About box as a user meets them: the frame's keys and results, the
// General tab's rules and what OK stores, the ignore list's add rules and its file byte by byte,
// a run after both were changed, and screenshots in English, Japanese and German, light and
// dark, written to <build>/screenshots/settings for a person to look at.

#include "support/RunWorker.h"
#include "support/TestSupport.h"

#include "app/EraseItemNode.h"
#include "app/IgnoreList.h"
#include "app/MessageBox.h"
#include "app/RegistryKeys.h"
#include "app/SettingsModel.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "platform/KnownFolders.h"
#include "platform/Registry.h"
#include "ui/InterfaceLanguage.h"
#include "ui/RunFromApp.h"
#include "ui/Theme.h"
#include "ui/settings/CAboutDlg.h"
#include "update/AutoUpdater.h"
#include "ui/settings/CVFESubDlg.h"
#include "ui/settings/GeneralSettingsPage.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>

// These tests open the settings dialog and the About box on a scratch home, operate their
// controls, and then check three places: the application's members, the registry values behind
// them, and the ignore list's own file. The fixture brings application, registry and theme to
// known defaults before each test, since theApp() is shared by all of them. A dialog is shown
// without a modal loop, so a test reads its outcome from the finished signal. Message boxes are
// caught by a scoped recorder where a test expects or rules out one, and quitting the program is
// replaced by a counter.
static void initResources()
{
    // Kept outside the anonymous namespace, where the macro would not work.
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

namespace reg = platform::registry;

// Catches message boxes for as long as it lives and answers them with the member answer, read at
// each call, so a test may change it after construction. The destructor removes the presenter and
// does not bring back an earlier one, so two of these must not overlap; tests that need several
// put each in its own block.
struct Messages
{
    std::vector<MessageRequest> requests;
    int answer = IDOK;
    Messages()
    {
        SetMessagePresenter([this](const MessageRequest& r) {
            requests.push_back(r);
            return answer;
        });
    }
    ~Messages() { SetMessagePresenter(nullptr); }
};

uint32_t storedDword(const QString& key, const char* name)
{
    // A missing value comes back as 0xffffffff, which keeps it apart from a stored 0.
    const std::optional<reg::Value> v = reg::queryValue(reg::Root::CurrentUser, key, QLatin1String(name));
    return v ? v->toDword() : 0xffffffffu;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened and an empty one both give an empty array, so a caller that
    // compares contents should first make sure there are some.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines of the user's hive file, whatever encoding it is kept in.
QStringList hiveLines(const QByteArray& bytes)
{
    QString text;
    // The mark ff fe announces UTF-16 with the low byte first. The two bytes are skipped and the
    // rest is halved into characters: 10 bytes give 4. The cast takes the units in the machine's
    // own byte order, so it fits little-endian machines.
    if (bytes.startsWith("\xff\xfe"))
        text = QString(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    else
        text = QString::fromUtf8(bytes);
    return text.split(QStringLiteral("\r\n"));
}

// Builds the expected file by hand, apart from the program's own writer, so an error there cannot
// hide in both. After the mark each character is written low byte first: "1" becomes 31 00 and "ü"
// becomes fc 00.
QByteArray utf16File(const QString& text)
{
    QByteArray b("\xff\xfe", 2);
    for (QChar c : text) {
        b.append(char(c.unicode() & 0xff));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}

class SettingsDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initResources();
        auto& app = theApp();
        // Everything the application writes goes below the scratch home. The folder must exist
        // before a test saves the ignore list into it.
        app.m_strAppFolder = home.dataHome() + QStringLiteral("/Vantrell/");
        QDir().mkpath(app.m_strAppFolder);
        app.m_ignoreList.clear();
        app.m_nLanguage = 0;
        app.m_wUiLangId = StringTable::langIdFromLanguageIndex(0);
        app.m_nTheme = 0;
        app.m_nAlgorithm = 0;
        app.m_nVerification = 0;
        app.m_nEraseSource = 6;
        // Defaults go into the registry before LoadSettings reads the members back from it; the
        // members set above give both steps a known start.
        app.InitRegistryDefaults();
        app.LoadSettings();
        Theme::apply(0);
        GeneralSettingsPage::install();
        // Without this a confirmed language change would end the test program; here it only
        // counts.
        GeneralSettingsPage::setQuitHandler([this] { ++quits; });
    }
    void TearDown() override
    {
        theApp().m_ignoreList.clear();
        // The theme is applied to the whole QApplication, so a dark one would leak into later
        // tests.
        theApp().m_nTheme = 0;
        Theme::apply(0);
    }

    // Opens page 3 as the Settings command does, without running a modal loop.
    std::unique_ptr<CVFESubDlg> openSettings()
    {
        // The dialog picks its page from this member while it is built, so it has to be set first.
        theApp().m_nSettingsPage = CVFESubDlg::PageGeneralSettings;
        auto dlg = std::make_unique<CVFESubDlg>();
        dlg->show();
        // Keys go to the active window, as they would on a screen.
        QApplication::setActiveWindow(dlg.get());
        // EXPECT and not ASSERT, because ASSERT returns without a value and this helper must
        // return the dialog.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        return dlg;
    }
    static GeneralSettingsPage* pageOf(CVFESubDlg& dlg)
    {
        // Null when the dialog shows another kind of page, which is why callers may assert on it.
        return qobject_cast<GeneralSettingsPage*>(dlg.page());
    }
    QString hiveFile() const { return home.configHome() + QStringLiteral("/Morvane/user.reg"); }

    testsupport::ScratchHome home;
    int quits = 0;
};

// A key as the window system delivers it to a widget: press, then release.
void pressKey(QWidget* w, Qt::Key key)
{
    // Only Space carries a text, as from a real keyboard. sendEvent delivers at once and to
    // exactly this widget, whichever one has the focus; what the key sets off through the event
    // queue is worked through by processEvents at the end.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(w, &release);
    QApplication::processEvents();
}

TEST_F(SettingsDialogTest, ReturnNeverPressesADefaultButtonAndEscapeClosesAsCancel)
{
    auto dlg = openSettings();
    ASSERT_TRUE(pageOf(*dlg));
    bool finished = false;
    int result = -1;
    QObject::connect(dlg.get(), &QDialog::finished, [&](int r) { finished = true; result = r; });
    QWidget* focus = pageOf(*dlg)->algorithmList();
    focus->setFocus();
    // Each key goes to the focused list and to the dialog itself, since a default button would be
    // pressed by the dialog's own key handling.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        pressKey(focus, key);
        pressKey(dlg.get(), key);
    }
    EXPECT_FALSE(finished);
    EXPECT_TRUE(dlg->isVisible());
    // Sent to the list, not to the dialog: a closed combo box leaves Escape alone, so it travels
    // up to the dialog.
    pressKey(focus, Qt::Key_Escape);
    EXPECT_TRUE(finished);
    EXPECT_EQ(result, CVFESubDlg::ResultCancel);
}

TEST_F(SettingsDialogTest, ReturnAndSpacePressTheFocusedButton)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        // Pressing the button ends the dialog, so each key needs a new one.
        auto dlg = openSettings();
        bool finished = false;
        QObject::connect(dlg.get(), &QDialog::finished, [&] { finished = true; });
        // The close button is a stop of Tab like every other control.
        EXPECT_TRUE(dlg->closeButton()->focusPolicy() & Qt::TabFocus);
        dlg->closeButton()->setFocus();
        pressKey(dlg->closeButton(), key);
        EXPECT_TRUE(finished) << key;
    }
}

TEST_F(SettingsDialogTest, EveryOpeningBuildsThePageAgainWithListsFilledOnce)
{
    // The second round would show doubled counts if filling the lists added to entries left from
    // the first.
    for (int i = 0; i < 2; ++i) {
        auto dlg = openSettings();
        GeneralSettingsPage* page = pageOf(*dlg);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->algorithmList()->count(), 18);
        EXPECT_EQ(page->themeList()->count(), 2);
        EXPECT_EQ(page->languageList()->count(), 2);
        EXPECT_EQ(dlg->titleLabel()->text(), QStringLiteral(" Settings"));
        dlg->closeButton()->click();
    }
    EXPECT_EQ(CVFESubDlg::iconPixels(100), 18);
    // The size does not grow in proportion: 18 times 125/100 would be 22.5, yet 24 is expected.
    EXPECT_EQ(CVFESubDlg::iconPixels(125), 24);
}

TEST_F(SettingsDialogTest, VerificationListFollowsTheAlgorithm)
{
    auto dlg = openSettings();
    GeneralSettingsPage* page = pageOf(*dlg);
    for (int algorithm = 0; algorithm < 18; ++algorithm) {
        page->algorithmList()->setCurrentIndex(algorithm);
        // These four algorithms offer total verification as the single choice; the others offer
        // three, starting with none.
        const bool onlyTotal = algorithm == 2 || algorithm == 13 || algorithm == 16 || algorithm == 17;
        ASSERT_EQ(page->verificationList()->count(), onlyTotal ? 1 : 3) << algorithm;
        EXPECT_EQ(page->verificationList()->itemText(0),
                  LoadStringCurrent(onlyTotal ? ids::kTotalVerification : ids::kNoVerification)) << algorithm;
        // Changing the algorithm puts the selection back on the first entry, so an index from a
        // longer list cannot point past the end of a shorter one.
        EXPECT_EQ(page->verificationList()->currentIndex(), 0) << algorithm;
    }
}

TEST_F(SettingsDialogTest, OnlyTotalVerificationAlgorithmStoresVerificationTwo)
{
    auto dlg = openSettings();
    GeneralSettingsPage* page = pageOf(*dlg);
    page->algorithmList()->setCurrentIndex(13);   // US Air Force, AFSSI 5020
    page->okButton()->click();
    EXPECT_EQ(storedDword(kErasureKey, "Vantrell File Algorithm"), 13u);
    // The list holds one entry at index 0, but the stored value is 2. For such an algorithm the
    // index must be translated and not stored as it is.
    EXPECT_EQ(storedDword(kErasureKey, "Vantrell File Verification"), 2u);
    EXPECT_EQ(theApp().m_nVerification, 2);

    // The next opening shows what was stored.
    auto again = openSettings();
    // Reading back has to undo that translation: a stored 2 belongs to the only entry of a list of
    // one.
    EXPECT_EQ(pageOf(*again)->algorithmList()->currentIndex(), 13);
    EXPECT_EQ(pageOf(*again)->verificationList()->count(), 1);
}

TEST_F(SettingsDialogTest, StoredVerificationShowsWhenThePageOpens)
{
    // Sets the member and stores the value in one call; the page shows what is stored, so changing
    // the member alone would not do.
    settings::applyDwordChanges(theApp(), {{&CVantrellFileEraserApp::m_nVerification, 1}});
    auto dlg = openSettings();
    EXPECT_EQ(pageOf(*dlg)->verificationList()->currentIndex(), 1);
}

TEST_F(SettingsDialogTest, OkWithoutChangesWritesNothingAndAsksNothing)
{
    Messages messages;
    const QByteArray before = readAll(hiveFile());
    // Guards the comparison at the end, which two unreadable files would pass as well.
    ASSERT_FALSE(before.isEmpty());
    // The hive is replaced as a whole on every write: a write, even of the same bytes, shows
    // as a new inode.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(hiveFile()).constData(), &st), 0);
    const ino_t inodeBefore = st.st_ino;
    auto dlg = openSettings();
    int result = -1;
    QObject::connect(dlg.get(), &QDialog::finished, [&](int r) { result = r; });
    pageOf(*dlg)->okButton()->click();
    EXPECT_EQ(result, CVFESubDlg::ResultOk);
    ASSERT_EQ(::stat(QFile::encodeName(hiveFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_ino, inodeBefore);
    EXPECT_EQ(readAll(hiveFile()), before);
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(SettingsDialogTest, OkWritesOnlyTheValuesThatChangedInOneWrite)
{
    // A value the page does not show, changed behind its back, must survive the write: the page
    // writes its own changes, never the whole table from the members.
    theApp().m_nJunkReminder = 77;
    auto dlg = openSettings();
    GeneralSettingsPage* page = pageOf(*dlg);
    page->algorithmList()->setCurrentIndex(10);
    page->verificationList()->setCurrentIndex(1);
    // Read after the selections but before OK. Had a selection been written at once, its line
    // would already be here and would be missing from the difference.
    const QStringList before = hiveLines(readAll(hiveFile()));
    page->okButton()->click();
    const QStringList after = hiveLines(readAll(hiveFile()));
    QStringList changed;
    // Collects lines that are new or altered; a line that vanished would not show. Algorithm 10
    // appears as dword:0000000a.
    for (const QString& line : after)
        if (!before.contains(line))
            changed << line;
    changed.sort();
    EXPECT_EQ(changed, (QStringList{QStringLiteral("\"Vantrell File Algorithm\"=dword:0000000a"),
                                    QStringLiteral("\"Vantrell File Verification\"=dword:00000001")}))
        << changed.join(QLatin1Char('|')).toStdString();
    // The stored value is still the default 0, although the member says 77.
    EXPECT_EQ(storedDword(kErasureKey, "Junk Reminder"), 0u);
}

TEST_F(SettingsDialogTest, ThemeChangeAppliesAtOnceWithoutRestartAdvice)
{
    Messages messages;
    auto dlg = openSettings();
    pageOf(*dlg)->themeList()->setCurrentIndex(1);
    pageOf(*dlg)->okButton()->click();
    EXPECT_EQ(storedDword(kErasureKey, "Theme"), 1u);
    // Checked with the dialog's OK as the only trigger; nothing here calls Theme::apply.
    EXPECT_TRUE(Theme::isDark());
    EXPECT_LT(qApp->palette().color(QPalette::Window).lightness(), 128);
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(SettingsDialogTest, LanguageChangeWaitsForTheRestartAdvice)
{
    {   // Cancel: nothing is written, the program goes on.
        Messages messages;
        // Set before OK is clicked, since the page waits for this answer before it writes.
        messages.answer = IDCANCEL;
        auto dlg = openSettings();
        pageOf(*dlg)->languageList()->setCurrentIndex(1);
        pageOf(*dlg)->okButton()->click();
        ASSERT_EQ(messages.requests.size(), 1u);
        EXPECT_EQ(messages.requests[0].caption, QStringLiteral("Settings"));
        EXPECT_TRUE(messages.requests[0].mainText.startsWith(QStringLiteral("It is advised to restart")));
        EXPECT_EQ(messages.requests[0].layout, MB_LAYOUT_PROCEED_CANCEL);
        EXPECT_EQ(storedDword(kProductKey, "Language"), 0u);
        // The handler counts over the whole test, so 0 here and 1 below mean that only Proceed
        // ended the program.
        EXPECT_EQ(quits, 0);
    }
    {   // Proceed: the language is written and the program ends.
        Messages messages;
        // The answer is left at IDOK, which counts as Proceed in this layout.
        auto dlg = openSettings();
        pageOf(*dlg)->languageList()->setCurrentIndex(1);
        pageOf(*dlg)->okButton()->click();
        EXPECT_EQ(storedDword(kProductKey, "Language"), 1u);
        EXPECT_EQ(quits, 1);
    }
}

TEST_F(SettingsDialogTest, ResetSelectsTheDefaultsButStoresNothing)
{
    settings::applyDwordChanges(theApp(), {{&CVantrellFileEraserApp::m_nAlgorithm, 10},
                                 {&CVantrellFileEraserApp::m_nTheme, 1}});
    auto dlg = openSettings();
    GeneralSettingsPage* page = pageOf(*dlg);
    // Emitting the label's signal stands for a click on the link; the text passed along is the
    // link's target.
    page->resetLink()->linkActivated(QStringLiteral("#"));
    EXPECT_EQ(page->themeList()->currentIndex(), 0);
    EXPECT_EQ(page->languageList()->currentIndex(), 0);
    EXPECT_EQ(page->algorithmList()->currentIndex(), 0);
    EXPECT_EQ(page->verificationList()->currentText(), LoadStringCurrent(ids::kNoVerification));
    // Still the 10 from the start: a reset takes effect only through OK.
    EXPECT_EQ(storedDword(kErasureKey, "Vantrell File Algorithm"), 10u);
}

TEST_F(SettingsDialogTest, IgnoreListRefusesEmptyRootsAndProtectedPlaces)
{
    // A real file in a real folder, both below the home folder. The home itself is refused, what
    // lies inside it is accepted.
    const QString file = home.path() + QStringLiteral("/work/keep.txt");
    QDir().mkpath(QFileInfo(file).absolutePath());
    { QFile f(file); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("keep"); }
    struct Case { QString path; bool accepted; };
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("/"), false},
        {QStringLiteral("/usr/bin"), false},        // the operating system
        {QStringLiteral("/etc"), false},
        {home.path(), false},                       // a person's home folder itself
        {file, true},
        {QFileInfo(file).absolutePath(), true},
    };
    auto dlg = openSettings();
    GeneralSettingsPage* page = pageOf(*dlg);
    page->tabButton(GeneralSettingsPage::TabIgnoreList)->click();
    int rows = 0;
    for (const Case& c : cases) {
        // A new recorder for each path, so the count of one message belongs to this path alone.
        Messages messages;
        EXPECT_EQ(page->AddIgnorePath(c.path), c.accepted) << c.path.toStdString();
        if (c.accepted) {
            ++rows;
            EXPECT_TRUE(messages.requests.empty());
        } else {
            ASSERT_EQ(messages.requests.size(), 1u) << c.path.toStdString();
            EXPECT_EQ(messages.requests[0].mainText, LoadStringCurrent(ids::kRootOrSystemItem));
        }
        // A refused path adds no row, so the count moves only with the accepted ones. The last
        // case also shows that a folder is taken although a file inside it is already listed.
        EXPECT_EQ(page->ignoreView()->topLevelItemCount(), rows);
    }
    EXPECT_EQ(page->ignoreView()->topLevelItem(0)->text(0), QStringLiteral("1 ."));
    EXPECT_EQ(page->ignoreView()->topLevelItem(0)->text(1), QStringLiteral("keep.txt"));
    // New rows start checked, which matters for removal: it takes the checked ones.
    EXPECT_EQ(page->ignoreView()->topLevelItem(0)->checkState(0), Qt::Checked);
}

TEST_F(SettingsDialogTest, IgnoreListFileIsWrittenByteExactAndReadsBack)
{
    const QString folder = home.path() + QStringLiteral("/Data/Old");
    const QString file = home.path() + QStringLiteral("/Data/notes.txt");
    const QString gone = home.path() + QStringLiteral("/Data/unknown ü");
    QDir().mkpath(folder);
    { QFile f(file); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("x"); }
    auto dlg = openSettings();
    GeneralSettingsPage* page = pageOf(*dlg);
    page->tabButton(GeneralSettingsPage::TabIgnoreList)->click();
    ASSERT_TRUE(page->AddIgnorePath(folder));
    ASSERT_TRUE(page->AddIgnorePath(file));
    // Added straight to the application's list, past the checks of AddIgnorePath.
    theApp().m_ignoreList.append(gone);   // an entry whose path disappeared is written as a folder
    page->okButton()->click();
    // The format: a line break first, then for each entry a digit and the path with no space
    // between them, then a line break. 1 marks a folder and 0 a file, so the second entry reads
    // "0" followed by the path of notes.txt.
    const QByteArray expected = utf16File(QStringLiteral("\r\n1") + folder + QStringLiteral("\r\n0") + file
                                          + QStringLiteral("\r\n1") + gone + QStringLiteral("\r\n"));
    const QString path = theApp().m_strAppFolder + QStringLiteral("IgnoreFileList");
    // Compared as hex so that a failure prints readable bytes.
    EXPECT_EQ(readAll(path).toHex(), expected.toHex());
    EXPECT_EQ(ReadIgnoreFileList(path), (QStringList{folder, file, gone}));
}

TEST_F(SettingsDialogTest, RemoveItemsTellsWhatIsMissingAndSavesAtOnce)
{
    const QString a = home.path() + QStringLiteral("/a.txt");
    const QString b = home.path() + QStringLiteral("/b.txt");
    for (const QString& p : {a, b}) { QFile f(p); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("1"); }
    auto dlg = openSettings();
    GeneralSettingsPage* page = pageOf(*dlg);
    page->tabButton(GeneralSettingsPage::TabIgnoreList)->click();
    {
        Messages messages;
        // The list is empty, which has its own message; rows without a check mark get another one
        // further down.
        page->OnRemoveIgnoreItems();
        ASSERT_EQ(messages.requests.size(), 1u);
        EXPECT_EQ(messages.requests[0].mainText, LoadStringCurrent(ids::kNothingToRemove));
    }
    ASSERT_TRUE(page->AddIgnorePath(a));
    ASSERT_TRUE(page->AddIgnorePath(b));
    // Rows arrive checked, so both marks have to be taken off to reach the case where nothing is
    // selected.
    page->ignoreView()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    page->ignoreView()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    {
        Messages messages;
        page->OnRemoveIgnoreItems();
        ASSERT_EQ(messages.requests.size(), 1u);
        EXPECT_EQ(messages.requests[0].mainText, LoadStringCurrent(ids::kSelectItemToRemove));
    }
    page->ignoreView()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    page->OnRemoveIgnoreItems();
    EXPECT_EQ(theApp().m_ignoreList, QStringList{b});
    // OK was never clicked: removing writes the file by itself.
    EXPECT_EQ(ReadIgnoreFileList(theApp().m_strAppFolder + QStringLiteral("IgnoreFileList")), QStringList{b});
    // The remaining row was the second one; the numbers start again from 1 after a removal.
    EXPECT_EQ(page->ignoreView()->topLevelItem(0)->text(0), QStringLiteral("1 ."));
}

TEST_F(SettingsDialogTest, OkOnTheGeneralTabKeepsEveryIgnoredEntry)
{
    // Set before the dialog opens, and neither path exists on disk. The ignore list tab is never
    // brought to the front, so OK must save the entries without the user having seen them.
    theApp().m_ignoreList = {home.path() + QStringLiteral("/x"), home.path() + QStringLiteral("/y")};
    auto dlg = openSettings();
    pageOf(*dlg)->okButton()->click();
    EXPECT_EQ(ReadIgnoreFileList(theApp().m_strAppFolder + QStringLiteral("IgnoreFileList")),
              theApp().m_ignoreList);
    // Without this the comparison above would also pass if both lists had been emptied.
    EXPECT_EQ(theApp().m_ignoreList.size(), 2);
}

// Records the run's user-data row, which names the algorithm and verification of the run.
class ProcessRecorder : public NullRunRecorder
{
public:
    // Keeps the latest record only; the other notifications fall to the base class.
    void InsertUserData(const UserDataRecord& rec) override { process = rec; }
    UserDataRecord process;
};

TEST_F(SettingsDialogTest, NextRunUsesTheAlgorithmAndTheIgnoreListChosenOnThePage)
{
    const QString root = home.path() + QStringLiteral("/job");
    QDir().mkpath(root);
    const QString kept = root + QStringLiteral("/kept.dat");
    const QString erased = root + QStringLiteral("/erased.dat");
    const QByteArray keptBytes(8192, 'K');
    for (const QString& p : {kept, erased}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(keptBytes);
    }
    auto dlg = openSettings();
    GeneralSettingsPage* page = pageOf(*dlg);
    page->algorithmList()->setCurrentIndex(3);   // Pseudo-random & Zeroes (2 passes)
    // This algorithm has the full list of three, so here index 2 and the stored value 2 are the
    // same.
    page->verificationList()->setCurrentIndex(2);
    page->tabButton(GeneralSettingsPage::TabIgnoreList)->click();
    ASSERT_TRUE(page->AddIgnorePath(kept));
    page->okButton()->click();

    theApp().CurrentMode = EraseMode::FilesFolders;
    // Taken after OK, because the settings are read from the application's members, which the page
    // changes only then.
    ErasureWorker::Settings settings = RunSettingsFromApp(theApp());
    // The jobs the files page makes of the two files.
    QList<ErasureWorker::Job> jobs;
    // The ignored file is handed over as a job too, so it is the run that has to pass over it, not
    // the making of the list.
    for (const QString& p : {kept, erased}) {
        ErasureWorker::Job job;
        job.nKind = EraseKindFile;
        job.strPath = p;
        job.nSize = keptBytes.size();
        jobs << job;
    }
    ProcessRecorder recorder;
    std::atomic<int> stop{0};
    // The worker is given the recorder and the stop flag, so both are declared before it and
    // outlive it.
    ErasureWorker worker(jobs, settings, recorder, stop);
    testsupport::runWorkerToEnd(worker);

    EXPECT_EQ(recorder.process.nWipingAlgorithm, 3);
    EXPECT_EQ(recorder.process.nVerification, 2);
    // Same bytes, not merely still there: an overwritten but undeleted file would fail.
    EXPECT_EQ(readAll(kept), keptBytes);
    EXPECT_FALSE(QFileInfo::exists(erased));
}

// About shows the version the update check compares: the product key's "Version" when it has
// one, else the program's own.
TEST_F(SettingsDialogTest, AboutShowsTheVersionTheUpdateCheckCompares)
{
    namespace reg = platform::registry;
    // The first round needs the value to be absent, so whatever the defaults stored is removed.
    reg::deleteValue(reg::Root::CurrentUser, kProductKey, QStringLiteral("Version"));
    for (const char* stored : {"", "5.0.0.9"}) {
        if (*stored)
            reg::setValue(reg::Root::CurrentUser, kProductKey,
                          reg::Value::fromString(QStringLiteral("Version"), QString::fromLatin1(stored)));
        CAboutDlg about;
        const auto* value = about.findChild<QLabel*>(QStringLiteral("versionValue"));
        ASSERT_TRUE(value);
        // Ties the box to the function the updater uses; the next line pins the text itself, so
        // both cannot be wrong in the same way.
        EXPECT_EQ(value->text(), CAutoUpdater::InstalledVersionText());
        EXPECT_EQ(value->text(), *stored ? QString::fromLatin1(stored) : QStringLiteral("5.0.0.8"));
    }
    // TearDown does not reset the registry, so the made-up version is removed here.
    reg::deleteValue(reg::Root::CurrentUser, kProductKey, QStringLiteral("Version"));
}

TEST_F(SettingsDialogTest, AboutBoxShowsTheProjectLicenceAndClosesByCloseOrEscape)
{
    {
        CAboutDlg about;
        about.show();
        bool finished = false;
        QObject::connect(&about, &QDialog::finished, [&] { finished = true; });
        // Return must do nothing although the box has buttons; Escape is the key that closes it.
        QTest::keyClick(&about, Qt::Key_Return);
        EXPECT_FALSE(finished);
        QTest::keyClick(&about, Qt::Key_Escape);
        EXPECT_TRUE(finished);
    }
    // The first round leaves the box on the licence, so the second shows that the view is not
    // remembered.
    for (int opening = 0; opening < 2; ++opening) {
        CAboutDlg about;
        about.show();
        bool finished = false;
        QObject::connect(&about, &QDialog::finished, [&] { finished = true; });
        EXPECT_FALSE(about.isLicenseView());   // every opening starts with the information
        QTest::keyClick(&about, Qt::Key_Return);
        QTest::keyClick(&about, Qt::Key_Space);
        EXPECT_FALSE(finished);
        about.licenseButton()->click();
        EXPECT_TRUE(about.isLicenseView());
        QStringList expected = QString::fromUtf8(readAll(QStringLiteral(VANTRELL_SOURCE_DIR "/LICENSE")))
                                   .split(QLatin1Char('\n'));
        // The file ends with a line break, so the split leaves an empty last piece: "a\nb\n" gives
        // "a", "b" and "". The view has no row for it.
        expected.removeLast();
        ASSERT_FALSE(expected.isEmpty());
        // ASSERT, because the loop below indexes the rows by the count of expected lines.
        ASSERT_EQ(about.licenseView()->count(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_EQ(about.licenseView()->item(i)->text(), expected[i]);
        about.closeButton()->click();
        EXPECT_TRUE(finished);
    }
}

TEST_F(SettingsDialogTest, Screenshots)
{
    const QString dir = QStringLiteral(VANTRELL_BINARY_DIR "/screenshots/settings");
    QDir().mkpath(dir);
    { QFile f(home.path() + QStringLiteral("/report.pdf")); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("1"); }
    theApp().m_ignoreList = {home.path() + QStringLiteral("/report.pdf")};
    // The list is put in the member and in the file, so both agree whichever of them the page
    // reads.
    WriteIgnoreFileList(theApp().m_strAppFolder + QStringLiteral("IgnoreFileList"), theApp().m_ignoreList);
    // Fixed texts keep the pictures from depending on the machine that runs the test.
    theApp().m_strOsName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    theApp().m_strOsVersion = QStringLiteral("12");
    const int languages[] = {0, 3, 1};
    for (int language : languages) {
        for (int theme : {0, 1}) {
            auto& app = theApp();
            // Set before any dialog is built, since the pages take their texts while they are
            // being made.
            app.m_wUiLangId = StringTable::langIdFromLanguageIndex(language);
            // Stored, because the page shows what is stored.
            settings::applyDwordChanges(app, {{&CVantrellFileEraserApp::m_nTheme, theme}});
            ASSERT_EQ(app.m_nTheme, theme);
            Theme::apply(theme);
            const QString suffix = StringTable::languageCode(language) + (theme ? QStringLiteral("_dark") : QStringLiteral("_light"));
            auto dlg = openSettings();
            GeneralSettingsPage* page = pageOf(*dlg);
            // Lets pending layout and paint work finish; a picture grabbed too early could show a
            // half-built page.
            QApplication::processEvents();
            EXPECT_TRUE(dlg->grab().save(dir + QStringLiteral("/general_") + suffix + QStringLiteral(".png")));
            page->tabButton(GeneralSettingsPage::TabEraseTraces)->click();
            QApplication::processEvents();
            EXPECT_TRUE(dlg->grab().save(dir + QStringLiteral("/traces_") + suffix + QStringLiteral(".png")));
            page->tabButton(GeneralSettingsPage::TabIgnoreList)->click();
            QApplication::processEvents();
            EXPECT_TRUE(dlg->grab().save(dir + QStringLiteral("/ignore_") + suffix + QStringLiteral(".png")));
            // Every text of the page fits its control.
            for (QLabel* label : dlg->findChildren<QLabel*>()) {
                // Passes over labels that are hidden, as on the tabs behind, those that wrap and
                // so may be narrower than their text, and those that show a picture.
                if (label->isVisible() && !label->wordWrap() && label->pixmap().isNull()) {
                    EXPECT_GE(label->width(), label->minimumSizeHint().width()) << label->text().toStdString();
                }
            }
            CAboutDlg about;
            about.show();
            QApplication::processEvents();
            EXPECT_TRUE(about.grab().save(dir + QStringLiteral("/about_") + suffix + QStringLiteral(".png")));
            about.ShowLicenseAgreement();
            QApplication::processEvents();
            EXPECT_TRUE(about.grab().save(dir + QStringLiteral("/license_") + suffix + QStringLiteral(".png")));
        }
    }
    // TearDown puts the theme back but not the language, so that is done here.
    theApp().m_wUiLangId = StringTable::langIdFromLanguageIndex(0);
}

} // namespace
