// The settings dialog's frame as the rest of the program opens it: the menu strip's Settings,
// cloud and About pictures, the files page's search link and the first run each show their page
// in the one frame; the schedule page's rules and what it registers; the automation offer after a
// traces run and its way to the schedule page; the schedule pane's Edit; and a user who changes a
// setting and presses OK (stored in the settings and the registry) or closes the dialog (nothing
// changes).
#include "support/TestSupport.h"

#include "app/MessageBox.h"
#include "app/RegistryKeys.h"
#include "app/StartupServices.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "schedule/TaskFiles.h"
#include "schedule/TaskScheduler.h"
#include "ui/CEraseFileFolderDlg.h"
#include "ui/InterfaceLanguage.h"
#include "ui/VantrellFileEraserDlg.h"
#include "ui/schedule/SchedulePane.h"
#include "ui/settings/CAboutDlg.h"
#include "ui/settings/CVFESubDlg.h"
#include "ui/settings/CloudPage.h"
#include "ui/settings/DatabasePage.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/ProcessCompletedPage.h"
#include "ui/settings/ScheduleNowPage.h"
#include "ui/settings/SearchPage.h"
#include "ui/settings/SettingsPages.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

// Drives real dialogs and reads back what they leave behind: the value a dialog returned, the
// fields of the one application object, the registry and the task store. That object, the
// registry, the message presenter and the schedule request are shared by the whole process, so the
// fixture sets them up before a test and clears what could leak out of it. Pages are reached in
// two ways. open() shows the dialog without blocking, and the test then calls the page directly;
// calls that block in a modal loop need a WhenModal created beforehand, whose timer fires inside
// that loop and plays the user.
static void initResources()
{
    // The macro declares a function of the global namespace, so it has to be expanded outside the
    // anonymous namespace that holds the rest.
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

namespace reg = platform::registry;
using Dlg = CVantrellFileEraserDlg;

// Google Test runs global environments before the first fixture's SetUp, so the pictures and other
// resources are registered before a window is built.
class ResourcesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initResources(); }
};
// The initializer does the work: it registers the environment during static initialisation, before
// the tests are run. Google Test takes ownership of the object and deletes it.
const auto* const kResources = ::testing::AddGlobalTestEnvironment(new ResourcesEnvironment);

// Stands in for message boxes during its lifetime, so a message neither blocks nor needs a click.
// The presenter holds a pointer to this object, which therefore must stay where it was built.
// Tests declare it before their dialogs, so it is destroyed after them.
struct Messages
{
    std::vector<MessageRequest> shown;
    // Read at the moment a message is shown, so a test may change it after construction.
    int answer = IDOK;
    Messages()
    {
        SetMessagePresenter([this](const MessageRequest& r) {
            shown.push_back(r);
            return answer;
        });
    }
    // Drops the lambda, which would otherwise keep pointing at a destroyed object.
    ~Messages() { SetMessagePresenter(nullptr); }
    // The empty string for "nothing shown" lets a comparison fail normally, where back() on an
    // empty vector would be undefined.
    QString last() const { return shown.empty() ? QString() : shown.back().mainText; }
};

// Runs `act` on the modal window that the next call opens, as a user would, and records what it
// saw; a window that never opens leaves `seen` empty instead of hanging the test.
struct WhenModal
{
    // Good for a comparison with null only: the window may already be destroyed when the blocking
    // call returns.
    QWidget* seen = nullptr;
    QTimer timer;
    int tries = 0;
    // Starts polling at once, but ticks arrive only while an event loop runs, so the object is
    // created before the call that opens the window. The timer is a member, so leaving the scope
    // ends the polling.
    explicit WhenModal(std::function<void(QWidget*)> act)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this, act] {
            QWidget* w = QApplication::activeModalWidget();
            // Gives up on the 200th tick without a window: 200 times 20 ms, about 4 seconds. It
            // then falls through with a null window, so the timer stops and the action is not run.
            if (!w && ++tries < 200)
                return;
            // Stopped before the action, because an action that processes events would otherwise
            // be entered a second time by the next tick.
            timer.stop();
            // Set before the action, so a test can tell "no window came" from "the action returned
            // early on a failed assertion".
            seen = w;
            if (w)
                act(w);
        });
        timer.start();
    }
};

class SettingsFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first: the application folder, the crontab script and the registry's file all lie
        // below this scratch home.
        home = std::make_unique<testsupport::ScratchHome>();
        reg::resetForTests();
        auto& app = theApp();
        // These fields belong to the one application object and keep what an earlier test put
        // there, such as algorithm 5 or the traces mode.
        app.m_nLanguage = 0;
        app.m_wUiLangId = 9;
        app.m_nTheme = 0;
        app.m_nAlgorithm = 0;
        app.m_nVerification = 0;
        app.m_bCloudSession = false;
        app.CurrentMode = EraseMode::FilesFolders;
        app.m_strAppTitle = QStringLiteral("Vantrell File Eraser");
        app.m_strAppFolder = home->dataHome() + QStringLiteral("/Vantrell/");
        QDir().mkpath(app.m_strAppFolder);
        // Runs after the registry was reset and the fields were set, so a test starts with both in
        // agreement; the OK and close test asserts algorithm 0 in each before it changes anything.
        app.InitRegistryDefaults();
        app.LoadSettings();
        GeneralSettingsPage::install();
        InstallSettingsPages();
        // A crontab program that keeps the table in a file: no real crontab is touched.
        const QString table = home->path() + QStringLiteral("/crontab.txt");
        const QString script = home->path() + QStringLiteral("/crontab");
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script knows three calls. -l prints the table, or fails with 1 and "no crontab"
        // while the file does not exist; - replaces the table with standard input; -e hands a
        // temporary copy to $EDITOR and returns its exit status. The copy's path travels as $0, so
        // it stays one quoted word while $EDITOR may hold a command with arguments. arg() fills in
        // each %1 with the same table path.
        f.write(QStringLiteral("#!/bin/sh\ncase \"$1\" in\n"
                               "-l) if [ -f '%1' ]; then cat '%1'; else echo 'no crontab' >&2; exit 1; fi;;\n"
                               "-) cat > '%1';;\n"
                               "-e) t=$(mktemp) && cp '%1' \"$t\" && sh -c \"$EDITOR \\\"\\$0\\\"\" \"$t\"; r=$?; rm -f \"$t\"; exit $r;;\n"
                               "esac\n")
                    .arg(table)
                    .toUtf8());
        f.close();
        // The script is started as a program, so the owner needs the execute right as well.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        places = CVTask::defaultPlaces();
        places.crontabProgram = script;
        // The program under test is itself the crontab editor.
        places.editorProgram = QStringLiteral(VANTRELL_EXE);
        places.procFolder.clear();   // no cron daemon is asked for here
        store = std::make_unique<CVTask>(places);
        ScheduleNowPage::Request request;
        request.store = store.get();
        request.programPath = QStringLiteral(VANTRELL_EXE);
        ScheduleNowPage::setRequest(request);
    }
    void TearDown() override
    {
        // The request holds a bare pointer to the store, so it is cleared before the store is
        // destroyed.
        ScheduleNowPage::setRequest({});
        ProcessCompletedPage::setOfferEnabled(false);
        theApp().CurrentMode = EraseMode::FilesFolders;
        // The store goes before the home, since its script and table lie in that folder.
        store.reset();
        home.reset();
        reg::resetForTests();
    }

    // Shows one page without a modal loop and hands the dialog to the caller. The page number
    // travels through the application object, so it must be set before the dialog is constructed.
    static std::unique_ptr<CVFESubDlg> open(int page)
    {
        theApp().m_nSettingsPage = page;
        auto dlg = std::make_unique<CVFESubDlg>();
        dlg->show();
        return dlg;
    }
    // An hour ahead leaves room for a slow test: the start is still in the future when the page
    // checks it.
    static QDateTime soon() { return QDateTime::currentDateTime().addSecs(3600); }
    // Takes date and time from one value, so a start past midnight stays whole: at 23:30, soon()
    // gives 00:30 and the next day's date.
    static void setStart(ScheduleNowPage& page, const QDateTime& t)
    {
        page.startDate()->setDate(t.date());
        page.startTime()->setTime(t.time());
    }

    std::unique_ptr<testsupport::ScratchHome> home;
    // Kept so that a test can build further stores on the same crontab table.
    CVTask::Places places;
    std::unique_ptr<CVTask> store;
};

TEST_F(SettingsFrameTest, MenuPicturesAndTheSearchLinkOpenTheirPagesInTheFrame)
{
    Messages messages;
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    struct Case
    {
        const char* what;
        // Blocks until the window it opens is closed, which the WhenModal action does.
        std::function<void()> open;
        int page;        // the settings dialog's page; 0: the About box
        QString title;
    };
    // The titles are compared exactly: the settings page's has a blank in front of the table's
    // text. The About row leaves its title empty, and the loop skips that check.
    const Case cases[] = {
        {"settings", [&] { dlg.runCommand(Dlg::CmdSettings); }, CVFESubDlg::PageGeneralSettings,
         QLatin1Char(' ') + LoadStringCurrent(ids::kSettings)},
        {"cloud", [&] { dlg.runCommand(Dlg::CmdCloud); }, CVFESubDlg::PageCloud,
         LoadStringCurrent(ids::kCloudConnectTitle)},
        {"about", [&] { dlg.runCommand(Dlg::CmdAbout); }, 0, QString()},
        {"search link", [] { RunSearchPage(nullptr); }, CVFESubDlg::PageSearch, QStringLiteral("Search & Erase")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Differs from the expected pages, including 0 for the About box, so a window of an
        // unknown kind fails the comparison.
        int page = -1;
        QString title;
        WhenModal modal([&](QWidget* w) {
            if (auto* frame = qobject_cast<CVFESubDlg*>(w)) {
                page = frame->pageNumber();
                title = frame->titleLabel()->text();
                frame->closeButton()->click();
            } else if (auto* about = qobject_cast<CAboutDlg*>(w)) {
                page = 0;
                about->done(0);
            } else {
                // Closing an unexpected window lets the blocking call return; the page stays -1
                // and the test fails instead of hanging.
                w->close();
            }
        });
        c.open();
        ASSERT_NE(modal.seen, nullptr);
        EXPECT_EQ(page, c.page);
        if (c.page != 0) {
            EXPECT_EQ(title, c.title);
        }
    }
}

TEST_F(SettingsFrameTest, TheCloudPageInTheFrameTellsTheMainWindowItsState)
{
    Messages messages;
    // Whatever is asked after the click on logout gets a yes; the default answer would be OK.
    messages.answer = IDYES;
    theApp().m_bCloudSession = true;
    theApp().m_strCloudUserId = QStringLiteral("anna");
    std::vector<int> states;
    int result = -1;
    WhenModal modal([](QWidget* w) {
        auto* page = w->findChild<CloudPage*>();
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->logoutButton(), nullptr);
        page->logoutButton()->click();
    });
    // Returns once the logout has ended the dialog. The callback collects its values in a list, so
    // the comparison with {0} also proves that it was called exactly once.
    result = RunCloudPage(nullptr, [&](int c) { states.push_back(c); });
    ASSERT_NE(modal.seen, nullptr);
    EXPECT_EQ(result, 1) << "a logout ends the dialog with 1";
    EXPECT_EQ(states, std::vector<int>{0});
    EXPECT_FALSE(theApp().m_bCloudSession);
}

TEST_F(SettingsFrameTest, TheDatabasePageInTheFrameEndsWithItsResults)
{
    Messages messages;
    // Both services are replaced by ones that report success, so the page can move to its second
    // step without a database server.
    startupServices().connectDatabase = [](CVantrellFileEraserApp&, const QString&, const QString&, const QString&,
                                           unsigned) { return true; };
    startupServices().createDatabase = [](CVantrellFileEraserApp&, const QString&) { return true; };
    struct Case
    {
        const char* what;
        bool skip;       // else the frame's close button
        int result;
    };
    // The two ways out give different results: skipping the cloud in step two ends with 103, the
    // frame's close button in step one with 2.
    for (const Case c : {Case{"skip after step 1", true, 103}, Case{"closed in step 1", false, 2}}) {
        SCOPED_TRACE(c.what);
        WhenModal modal([&](QWidget* w) {
            auto* frame = qobject_cast<CVFESubDlg*>(w);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->pageNumber(), CVFESubDlg::PageDatabase);
            EXPECT_EQ(frame->titleLabel()->text(), theApp().m_strAppTitle);
            EXPECT_TRUE(frame->iconLabel()->isVisibleTo(frame)) << "the database page shows the frame's icon";
            auto* page = frame->findChild<DatabasePage*>();
            ASSERT_NE(page, nullptr);
            if (!c.skip) {
                frame->closeButton()->click();
                return;
            }
            page->passwordEdit()->setText(QStringLiteral("pw"));
            page->onNext();
            // The skip belongs to the second step, so the move there is confirmed first.
            ASSERT_TRUE(page->isOnStepTwo());
            page->onCloudSkip();
        });
        const int result = CVFESubDlg::runPage(CVFESubDlg::PageDatabase);
        ASSERT_NE(modal.seen, nullptr);
        EXPECT_EQ(result, c.result);
    }
    // The services are shared by the process, so the replacements are taken out again for later
    // tests.
    startupServices().connectDatabase = nullptr;
    startupServices().createDatabase = nullptr;
}

// A keyboard user meets the first run's database page: the dialog opens on the page's first
// control, Return there closes nothing (the program would end), and Tab reaches the close glyph
// last, after every control of the page.
TEST_F(SettingsFrameTest, TheDialogOpensOnThePagesFirstControlAndTheCloseGlyphIsTheLastTabStop)
{
    Messages messages;
    for (const int pageNo : {int(CVFESubDlg::PageDatabase), int(CVFESubDlg::PageGeneralSettings)}) {
        SCOPED_TRACE(pageNo);
        bool stillOpenAfterReturn = false;
        QWidget* focusAtStart = nullptr;
        QString focusClassAtStart;
        QStringList stops;
        WhenModal modal([&](QWidget* w) {
            auto* frame = qobject_cast<CVFESubDlg*>(w);
            ASSERT_NE(frame, nullptr);
            // Key events go to the focus widget, and there is one only in an active window; the
            // wait below gives the window system time to activate it.
            frame->activateWindow();
            QTRY_VERIFY(QApplication::focusWidget() != nullptr);
            focusAtStart = QApplication::focusWidget();
            // Stored as text because the failure message is built after the dialog has closed,
            // when the widget may be gone.
            focusClassAtStart = QString::fromUtf8(focusAtStart->metaObject()->className());
            QTest::keyClick(focusAtStart, Qt::Key_Return);
            QApplication::processEvents();
            stillOpenAfterReturn = frame->isVisible();
            // With the dialog closed there is nothing left to tab through; the failure is reported
            // after runPage() returns.
            if (!stillOpenAfterReturn)
                return;
            // Tab from the start until the close glyph: every stop before it is a page control.
            for (int i = 0; i < 60 && QApplication::focusWidget() != frame->closeButton(); ++i) {
                stops << QApplication::focusWidget()->metaObject()->className();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            EXPECT_EQ(QApplication::focusWidget(), frame->closeButton());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), focusAtStart) << "after the close glyph Tab comes back to the first control";
            frame->closeButton()->click();
        });
        CVFESubDlg::runPage(pageNo);
        ASSERT_NE(modal.seen, nullptr);
        ASSERT_NE(focusAtStart, nullptr);
        EXPECT_TRUE(stillOpenAfterReturn) << "Return at the start closed the dialog (focus on "
                                          << focusClassAtStart.toStdString() << ")";
        // Demands at least three stops before the glyph. A tab order that began with the glyph
        // would give 0.
        EXPECT_GT(stops.size(), 2) << stops.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(SettingsFrameTest, SchedulePageShowsTheRecurrenceOfItsFrequency)
{
    auto dlg = open(CVFESubDlg::PageScheduleNow);
    auto* page = qobject_cast<ScheduleNowPage*>(dlg->page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(dlg->titleLabel()->text(), QStringLiteral("Schedule Now"));
    EXPECT_FALSE(dlg->iconLabel()->isVisible());
    EXPECT_EQ(page->frequency()->currentIndex(), 0) << "Once first";
    EXPECT_EQ(page->weekday()->currentText(), QStringLiteral("Sunday"));
    struct Case
    {
        int frequency;
        bool recurrence, weekday, pickers;
        const char* unit;
    };
    // Each row is a list index and what the page must show for it. Only 1 and 2 repeat by an
    // interval, only 2 adds a weekday, and only 4 disables the date and time.
    const Case cases[] = {{0, false, false, true, ""}, {1, true, false, true, "days"},
                          {2, true, true, true, "weeks on:"}, {3, false, false, true, ""},
                          {4, false, false, false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        // A 7 is put in before each switch, so the 1 expected below proves that choosing a
        // repeating frequency resets the interval.
        page->intervalEdit()->setText(QStringLiteral("7"));
        page->frequency()->setCurrentIndex(c.frequency);
        EXPECT_EQ(page->recurrenceBlock()->isVisible(), c.recurrence);
        EXPECT_EQ(page->weekday()->isVisible(), c.weekday);
        EXPECT_EQ(page->startDate()->isEnabled(), c.pickers);
        EXPECT_EQ(page->startTime()->isEnabled(), c.pickers);
        if (c.recurrence) {
            EXPECT_EQ(page->intervalEdit()->text(), QStringLiteral("1"));
            EXPECT_EQ(page->unitLabel()->text(), QString::fromUtf8(c.unit));
        }
    }
    // Digits only, at most three.
    page->frequency()->setCurrentIndex(1);
    page->intervalEdit()->clear();
    // Typed key by key, since a validator filters typing but not setText(). The "a" and "-" are
    // refused, 1, 2 and 3 are taken, and the 4 would be a fourth digit, which leaves "123".
    QTest::keyClicks(page->intervalEdit(), QStringLiteral("1a2-34"));
    EXPECT_EQ(page->intervalEdit()->text(), QStringLiteral("123"));
}

TEST_F(SettingsFrameTest, SchedulePageRefusesAPastStartButNotForEveryBoot)
{
    Messages messages;
    auto dlg = open(CVFESubDlg::PageScheduleNow);
    auto* page = qobject_cast<ScheduleNowPage*>(dlg->page());
    ASSERT_NE(page, nullptr);
    int result = -1;
    QObject::connect(dlg.get(), &QDialog::finished, [&](int r) { result = r; });

    // The current second is not later than now.
    setStart(*page, QDateTime::currentDateTime().addSecs(-60));
    EXPECT_FALSE(page->OnScheduleNow());
    EXPECT_EQ(messages.last(), QStringLiteral("Failed to schedule task. Invalid date and time."));
    EXPECT_EQ(messages.shown.back().caption, QStringLiteral("Schedule Erasure"));
    EXPECT_TRUE(store->IsNameFree(QStringLiteral("EraseTraces"))) << "nothing registered";
    EXPECT_TRUE(dlg->isVisible());

    // Every boot does not read the pickers: the same past start is taken.
    page->frequency()->setCurrentIndex(4);
    EXPECT_TRUE(page->OnScheduleNow());
    EXPECT_EQ(messages.last(), QStringLiteral("Task scheduled successfully."));
    EXPECT_EQ(result, CVFESubDlg::ResultScheduled);
    TaskRecord t;
    ASSERT_TRUE(store->readTask(QStringLiteral("EraseTraces"), t));
    // The record counts frequencies from 1 and the list from 0, so index 4 is stored as 5.
    EXPECT_EQ(t.frequency, 5);
}

TEST_F(SettingsFrameTest, AFailedRegistrationKeepsThePageOpenForAnotherTry)
{
    Messages messages;
    auto dlg = open(CVFESubDlg::PageScheduleNow);
    auto* page = qobject_cast<ScheduleNowPage*>(dlg->page());
    ASSERT_NE(page, nullptr);
    // A valid start makes sure that the refusal below comes from the interval and not from the
    // date check.
    setStart(*page, soon());
    // The frequency goes first, because choosing it puts the interval back to 1 and would
    // overwrite the 0.
    page->frequency()->setCurrentIndex(1);
    page->intervalEdit()->setText(QStringLiteral("0"));   // the store takes no interval of 0
    EXPECT_FALSE(page->OnScheduleNow());
    EXPECT_EQ(messages.last(), QStringLiteral("Failed to schedule task."));
    EXPECT_TRUE(dlg->isVisible());
    page->intervalEdit()->clear();   // empty counts as 1
    EXPECT_TRUE(page->OnScheduleNow());
    TaskRecord t;
    ASSERT_TRUE(store->readTask(QStringLiteral("EraseTraces"), t));
    EXPECT_EQ(t.frequency, 2);
    EXPECT_EQ(t.interval, 1);
}

TEST_F(SettingsFrameTest, TheOfferAfterATracesRunLeadsToTheTracesTask)
{
    Messages messages;
    // The fixture switches the offer off after each test, so a test that wants it has to ask for
    // it.
    ProcessCompletedPage::setOfferEnabled(true);
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    theApp().CurrentMode = EraseMode::Traces;
    // Close on the offer ends it with 103 and registers nothing.
    int closedWith = -1;
    WhenModal closing([&](QWidget* w) {
        auto* frame = qobject_cast<CVFESubDlg*>(w);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->pageNumber(), CVFESubDlg::PageProcessCompleted);
        EXPECT_EQ(frame->titleLabel()->text(), QStringLiteral("Process Completed"));
        QObject::connect(frame, &QDialog::finished, [&](int r) { closedWith = r; });
        frame->findChild<ProcessCompletedPage*>()->closeButton()->click();
    });
    dlg.OnErasureFinished(0);   // a stopped traces run is offered too
    // OnErasureFinished() returns before the offer is open. The events processed by this wait open
    // the dialog, whose modal loop then runs nested inside the wait until the action has closed
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(closing.seen != nullptr, 5000);
    QApplication::processEvents();
    EXPECT_EQ(closedWith, CVFESubDlg::ResultClosePage);
    EXPECT_TRUE(store->IsNameFree(QStringLiteral("EraseTraces")));

    // Schedule Now turns the same dialog into the schedule page for "EraseTraces".
    int scheduledWith = -1;
    WhenModal scheduling([&](QWidget* w) {
        auto* frame = qobject_cast<CVFESubDlg*>(w);
        ASSERT_NE(frame, nullptr);
        QObject::connect(frame, &QDialog::finished, [&](int r) { scheduledWith = r; });
        frame->findChild<ProcessCompletedPage*>()->scheduleNowButton()->click();
        // Carries out pending deleteLater() calls now; they would otherwise wait until this action
        // has returned to the event loop. The checks below then see the frame without the objects
        // that the switch discarded.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(frame->pageNumber(), CVFESubDlg::PageScheduleNow);
        EXPECT_EQ(frame->titleLabel()->text(), QStringLiteral("Schedule Now"));
        // Fetched again after the switch, since the same frame now holds a different page.
        auto* page = qobject_cast<ScheduleNowPage*>(frame->page());
        ASSERT_NE(page, nullptr);
        setStart(*page, soon());
        page->frequency()->setCurrentIndex(2);
        page->weekday()->setCurrentIndex(3);
        page->okButton()->click();
    });
    dlg.OnErasureFinished(1);
    QTRY_VERIFY_WITH_TIMEOUT(scheduling.seen != nullptr, 5000);
    QApplication::processEvents();
    EXPECT_EQ(scheduledWith, CVFESubDlg::ResultScheduled);
    TaskRecord t;
    ASSERT_TRUE(store->readTask(QStringLiteral("EraseTraces"), t));
    EXPECT_EQ(t.arguments, QStringLiteral("$VTFST-EraseTraces"));
    EXPECT_EQ(t.frequency, 3);
    // The weekday is stored as its list index, 3, while the frequency chosen as index 2 is stored
    // as 3.
    EXPECT_EQ(t.weekday, 3);
    EXPECT_FALSE(QFile::exists(TaskFiles::TaskFilePath(theApp().m_strAppFolder, QStringLiteral("EraseTraces"))))
        << "the traces task has no task file";

    // With the task in place a traces run ends without the offer.
    bool offered = false;
    // Expects no window. If one does open, the action records it and closes it, so the test fails
    // instead of waiting in a modal loop.
    WhenModal none([&](QWidget* w) {
        offered = w != nullptr;
        if (w)
            w->close();
    });
    dlg.OnErasureFinished(1);
    // The offer comes from a zero timer that the end of the run posts: a zero timer posted after it
    // fires once that one has run, and once the dialog it would have opened has been closed.
    bool settled = false;
    QTimer::singleShot(0, &dlg, [&] { settled = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, 5000));
    EXPECT_FALSE(offered);
}

TEST_F(SettingsFrameTest, EditOnTheSchedulePaneRegistersTheTaskAgainAndKeepsItsFile)
{
    Messages messages;
    // An existing files-and-folders task with blanks in its name, as the pane makes it.
    const QString work = home->path() + QStringLiteral("/work");
    QDir().mkpath(work);
    QFile keep(work + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("data");
    keep.close();
    // The pane owns a store of its own, but built from the same places, so it works on the same
    // crontab table as the fixture's.
    SchedulePane pane(nullptr, std::make_unique<CVTask>(places));
    pane.setProgramPath(QStringLiteral(VANTRELL_EXE));
    pane.resize(760, 600);
    pane.show();
    pane.ShowFilesTask();
    pane.OnNewTask();
    pane.nameEdit()->setText(QStringLiteral("my documents"));
    pane.AddPath(keep.fileName());
    ASSERT_TRUE(pane.onNext());
    pane.startDate()->setDate(soon().date());
    pane.startTime()->setTime(soon().time());
    ASSERT_TRUE(pane.onOk());
    // The blank in the name becomes an underscore, and the task file and the registered task both
    // carry "my_documents".
    const QString taskFile = TaskFiles::TaskFilePath(theApp().m_strAppFolder, QStringLiteral("my_documents"));
    QFile f(taskFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray fileBefore = f.readAll();
    f.close();

    pane.ShowFilesTask();
    pane.OnExistingTask();
    ASSERT_EQ(pane.taskList()->topLevelItemCount(), 1);
    // A click makes a row both current and selected; Qt keeps the two apart, so both are set here.
    pane.taskList()->setCurrentItem(pane.taskList()->topLevelItem(0));
    pane.taskList()->topLevelItem(0)->setSelected(true);
    int page = -1;
    WhenModal modal([&](QWidget* w) {
        auto* frame = qobject_cast<CVFESubDlg*>(w);
        ASSERT_NE(frame, nullptr);
        page = frame->pageNumber();
        auto* schedule = qobject_cast<ScheduleNowPage*>(frame->page());
        ASSERT_NE(schedule, nullptr);
        setStart(*schedule, soon());
        schedule->frequency()->setCurrentIndex(1);
        schedule->intervalEdit()->setText(QStringLiteral("3"));
        schedule->okButton()->click();
    });
    pane.OnEditTask();
    ASSERT_NE(modal.seen, nullptr);
    EXPECT_EQ(page, CVFESubDlg::PageScheduleNow);
    TaskRecord t;
    // A newly built store reads the task back, so the check does not depend on anything the pane's
    // store may hold in memory.
    CVTask reader(places);
    ASSERT_TRUE(reader.readTask(QStringLiteral("my_documents"), t));
    EXPECT_EQ(t.frequency, 2);
    EXPECT_EQ(t.interval, 3);
    EXPECT_EQ(t.arguments, QStringLiteral("$VTFST-my_documents"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), fileBefore) << "editing leaves the task file alone";
    EXPECT_FALSE(ScheduleNowPage::request().editing) << "the request does not outlive the edit";
}

TEST_F(SettingsFrameTest, AUserChangesASettingWithOkAndNothingWithTheCloseButton)
{
    Messages messages;
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // Reads the registry directly, past the application's fields. A missing value gives -1, which
    // cannot be mistaken for algorithm 0.
    auto storedAlgorithm = [] {
        const auto v = reg::queryValue(reg::Root::CurrentUser, kErasureKey, QStringLiteral("Vantrell File Algorithm"));
        return v ? int(v->toDword()) : -1;
    };
    ASSERT_EQ(theApp().m_nAlgorithm, 0);
    ASSERT_EQ(storedAlgorithm(), 0);

    // Change the algorithm and press OK.
    WhenModal ok([](QWidget* w) {
        auto* frame = qobject_cast<CVFESubDlg*>(w);
        ASSERT_NE(frame, nullptr);
        auto* page = qobject_cast<GeneralSettingsPage*>(frame->page());
        ASSERT_NE(page, nullptr);
        page->algorithmList()->setCurrentIndex(5);
        QTest::mouseClick(page->okButton(), Qt::LeftButton);
    });
    dlg.runCommand(Dlg::CmdSettings);
    ASSERT_NE(ok.seen, nullptr);
    EXPECT_EQ(theApp().m_nAlgorithm, 5);
    EXPECT_EQ(storedAlgorithm(), 5);
    // Spoils the field on purpose: the 5 can then only come back from what LoadSettings() reads.
    theApp().m_nAlgorithm = -1;
    theApp().LoadSettings();
    EXPECT_EQ(theApp().m_nAlgorithm, 5) << "what the next start reads";

    // Change it again and leave with the close button: nothing changes.
    const QString hive = home->configHome() + QStringLiteral("/Morvane/user.reg");
    QFile before(hive);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // Taken after the OK, so it already holds the 5. Comparing the whole file catches a write of
    // some other setting too, not only of the algorithm.
    const QByteArray hiveBefore = before.readAll();
    before.close();
    WhenModal cancel([](QWidget* w) {
        auto* frame = qobject_cast<CVFESubDlg*>(w);
        ASSERT_NE(frame, nullptr);
        auto* page = qobject_cast<GeneralSettingsPage*>(frame->page());
        ASSERT_NE(page, nullptr);
        // Must differ from the stored 5, or closing could not be told from saving.
        page->algorithmList()->setCurrentIndex(9);
        QTest::mouseClick(frame->closeButton(), Qt::LeftButton);
    });
    dlg.runCommand(Dlg::CmdSettings);
    ASSERT_NE(cancel.seen, nullptr);
    EXPECT_EQ(theApp().m_nAlgorithm, 5);
    EXPECT_EQ(storedAlgorithm(), 5);
    QFile after(hive);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), hiveBefore);
    // Neither OK nor the close button showed a message.
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
