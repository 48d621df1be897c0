// Every text of every dialog fits its control in all seven languages: the settings pages (the
// general page's three tabs, search, cloud, database, automation offer, one-time schedule), the
// About box and its licence, the report customisation and save pages, the scan summary, the
// unattended progress window, message boxes of every layout, the update wizard's check page and
// its download page while it downloads and when it is done, and the schedule pane's files page,
// weekly page and task list.

#include "support/TestSupport.h"
#include "support/TextFit.h"
#include "update/update_fixture.h"

#include "app/MessageBox.h"
#include "app/StartupServices.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "ui/InterfaceLanguage.h"
#include "ui/MessageBox.h"
#include "ui/ScheduleWipingWizard.h"
#include "ui/Theme.h"
#include "ui/reports/ReportCustomizationPage.h"
#include "schedule/TaskFiles.h"
#include "schedule/TaskScheduler.h"
#include "ui/reports/SaveReportPage.h"
#include "ui/schedule/SchedulePane.h"
#include "ui/settings/CAboutDlg.h"
#include "ui/settings/CVFESubDlg.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/ScheduleNowPage.h"
#include "ui/settings/SettingsPages.h"
#include "ui/traces/CScanSummaryDlg.h"
#include "ui/update/UpdateWizard.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// Q_INIT_RESOURCE declares a function at global scope, so it cannot stand inside a namespace. That
// is why this helper sits outside the anonymous namespace below and the fixture calls it.
static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

// Points the process-wide application object at a scratch home. A test builds a window and hands
// it to check, which adds what it finds to problems under the current code. One run thus gathers
// the cut texts of all windows and languages, and the test fails once at the end with the whole
// list.
class TextFit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initResources();
        auto& app = theApp();
        app.m_strAppFolder = home.dataHome() + QStringLiteral("/Vantrell/");
        QDir().mkpath(app.m_strAppFolder);
        app.m_strAppTitle = QStringLiteral("Vantrell File Eraser");
        app.m_nTheme = 0;
        app.m_nAlgorithm = 0;
        app.m_nVerification = 0;
        app.m_nEraseSource = 6;
        app.InitRegistryDefaults();
        app.LoadSettings();
        Theme::apply(0);
        GeneralSettingsPage::install();
        InstallSettingsPages();
        StartupServices& services = startupServices();
        // Both database hooks answer success without contacting anything, so the database page can
        // be shown on a machine with no server.
        services.connectDatabase = [](CVantrellFileEraserApp&, const QString&, const QString&, const QString&,
                                      unsigned) { return true; };
        services.createDatabase = [](CVantrellFileEraserApp&, const QString&) { return true; };
        // An ignore list with a file of a few bytes and one of some megabytes.
        const QString small = home.path() + QStringLiteral("/notes.txt");
        const QString large = home.path() + QStringLiteral("/film.mkv");
        // resize sets the length without writing content: 5 bytes for the first file and 7 << 20 =
        // 7340032 bytes for the second. The list thus has to show a short and a long size.
        for (const auto& [path, size] : {std::pair{small, 5}, std::pair{large, 7 << 20}}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.resize(size);
        }
        app.m_ignoreList = {small, large};
        app.m_strSearchFolder = home.path();
    }
    void TearDown() override
    {
        // The hooks and the application object outlive the fixture, so they are put back here. The
        // ignore list and search folder hold paths below the scratch home, which goes with the
        // fixture right after this.
        StartupServices& services = startupServices();
        services.connectDatabase = nullptr;
        services.createDatabase = nullptr;
        theApp().m_ignoreList.clear();
        theApp().m_strSearchFolder.clear();
        setLanguage(0);
    }
    // The language is held twice, as an index and as the language id derived from it. Both are set
    // together here, because changing one alone would leave them naming different languages.
    static void setLanguage(int language)
    {
        theApp().m_nLanguage = language;
        theApp().m_wUiLangId = StringTable::langIdFromLanguageIndex(language);
    }
    // Shows the window, and notes each cut text under what.
    void check(QWidget& window, const QString& what)
    {
        // A text can be judged only once its control has its final size, so the window is shown,
        // exposed and given its pending events before cutTexts measures it. Calling this again for
        // a window already on screen is fine: show does nothing then, and the new state is
        // measured.
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        for (const QString& p : testsupport::cutTexts(&window))
            problems << QStringLiteral("%1/%2: %3").arg(code, what, p);
    }
    // The dialog's constructor takes no page, so the page number travels through the application
    // object and has to be set before the dialog is built.
    static std::unique_ptr<CVFESubDlg> settings(int page)
    {
        theApp().m_nSettingsPage = page;
        return std::make_unique<CVFESubDlg>();
    }

    // A task store whose crontab is a file of the test's own, with one weekly files task.
    CVTask::Places taskPlaces()
    {
        // Starts from the default places and replaces the crontab program, the editor and the
        // process folder with the test's own.
        CVTask::Places places = CVTask::defaultPlaces();
        const QString table = home.path() + QStringLiteral("/crontab.txt");
        const QString script = home.path() + QStringLiteral("/crontab");
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly))
            return places;
        // The script answers the three crontab calls over one plain file. -l prints the table, or
        // fails with status 1 when there is none; - replaces the table with standard input; -e
        // runs the editor on a temporary copy and passes on its exit status. The single arg call
        // fills all the %1 places with the table's path.
        f.write(QStringLiteral("#!/bin/sh\ncase \"$1\" in\n"
                               "-l) if [ -f '%1' ]; then cat '%1'; else echo 'no crontab for tester' >&2; exit 1; fi;;\n"
                               "-) cat > '%1';;\n"
                               "-e) t=$(mktemp) && cp '%1' \"$t\" && sh -c \"$EDITOR \\\"\\$0\\\"\" \"$t\"; r=$?; rm -f \"$t\"; exit $r;;\n"
                               "esac\n")
                    .arg(table)
                    .toUtf8());
        f.close();
        // The script is started as a program, so its owner needs the execute bit, which a newly
        // written file does not have.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        places.crontabProgram = script;
        places.editorProgram = QStringLiteral(VANTRELL_EXE);
        // A small copy of /proc with a single process, 77, whose comm file reads cron with the
        // line end the kernel adds. What is found there does not depend on the processes of the
        // machine.
        places.procFolder = home.path() + QStringLiteral("/proc");
        QDir().mkpath(places.procFolder + QStringLiteral("/77"));
        QFile comm(places.procFolder + QStringLiteral("/77/comm"));
        if (comm.open(QIODevice::WriteOnly))
            comm.write("cron\n");
        return places;
    }

    // Declared first, so the scratch home exists before SetUp uses it and is the last member to
    // go.
    testsupport::ScratchHome home;
    // Grows over the whole test; an entry is the language code, the window's name and the text
    // reported for it.
    QStringList problems;
    QString code;   // the language being checked
};

TEST_F(TextFit, EveryDialogFitsItsTextsInEveryLanguage)
{
    // The update wizard talks to a local update server that offers a minor and a major release;
    // the server's settings live in the registry, which the fixture starts afresh.
    testsupport::UpdateServerFixture updates;
    ASSERT_TRUE(updates.ok()) << "the local update server or the test's keys could not be made";
    theApp().InitRegistryDefaults();
    theApp().LoadSettings();
    // The packages offered below are signed with the fixture's key, so the updater has to be given
    // the matching public key before it checks a download.
    AppUpdater().setPublicKeyForTesting(updates.publicKey());
    // At the chunk size of 32768 published below, 300000 bytes go out in ten chunks: nine end at
    // 294912 and the last holds 5088. With the delay between chunks the download page stays up
    // long enough to be checked.
    QByteArray package(300000, '\0');
    // The i / 7 term keeps the pattern from repeating after 256 bytes: byte 0 is 0, while byte 256
    // is (33536 + 36) & 0xff = 36. The largest product, about 39 million, fits an int.
    for (int i = 0; i < package.size(); ++i)
        package[i] = char((i * 131 + i / 7) & 0xff);

    // Taken once and used by the store here and by the schedule pane of each language, so they all
    // work on the same crontab file.
    const CVTask::Places places = taskPlaces();
    const QString document = home.path() + QStringLiteral("/work/Quarterly report 2026.ods");
    QDir().mkpath(QFileInfo(document).path());
    {
        QFile f(document);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("draft");
    }
    {
        CVTask store(places);
        store.m_nFrequency = 3;
        // 6 January 2027 is a Wednesday, day 3 of Qt's week, so the start date and the weekday set
        // below agree.
        store.m_stStart = QDateTime(QDate(2027, 1, 6), QTime(22, 30));
        store.m_wInterval = 2;
        store.m_nWeekday = 3;
        store.m_strExePath = QStringLiteral(VANTRELL_EXE);
        store.m_strArguments = QStringLiteral("$VTFST-weekly_documents");
        store.m_strAuthor = QStringLiteral("tester");
        // The name given here also appears in the arguments above and in the path of the task file
        // below. The three have to match for the crontab line and its list of files to belong to
        // one task.
        ASSERT_TRUE(store.CreateTask(QStringLiteral("weekly_documents")));
        ASSERT_TRUE(TaskFiles::WriteTaskFile(
            TaskFiles::TaskFilePath(theApp().m_strAppFolder, QStringLiteral("weekly_documents")), {document}));
    }

    for (int language = 0; language < StringTable::kLanguageCount; ++language) {
        // The language and its code are set before any window of the round is built. Each window
        // lives in a block of its own, so none is carried over into the next language.
        setLanguage(language);
        code = StringTable::languageCode(language);
        {
            auto dialog = settings(CVFESubDlg::PageGeneralSettings);
            auto* page = qobject_cast<GeneralSettingsPage*>(dialog->page());
            ASSERT_NE(page, nullptr);
            check(*dialog, QStringLiteral("settings general"));
            page->tabButton(GeneralSettingsPage::TabEraseTraces)->click();
            check(*dialog, QStringLiteral("settings traces"));
            page->tabButton(GeneralSettingsPage::TabIgnoreList)->click();
            check(*dialog, QStringLiteral("settings ignore list"));
        }
        {
            auto dialog = settings(CVFESubDlg::PageSearch);
            check(*dialog, QStringLiteral("settings search"));
        }
        for (bool connected : {false, true}) {
            theApp().m_bCloudSession = connected;
            theApp().m_strCloudUserId = connected ? QStringLiteral("anna@example.com") : QString();
            auto dialog = settings(CVFESubDlg::PageCloud);
            check(*dialog, connected ? QStringLiteral("settings cloud on") : QStringLiteral("settings cloud off"));
        }
        // The loop above ends with a session switched on. It is switched off again so that the
        // pages that follow are not shown as signed in.
        theApp().m_bCloudSession = false;
        theApp().m_strCloudUserId.clear();
        {
            auto dialog = settings(CVFESubDlg::PageDatabase);
            check(*dialog, QStringLiteral("settings database"));
        }
        {
            auto dialog = settings(CVFESubDlg::PageProcessCompleted);
            check(*dialog, QStringLiteral("settings automation offer"));
        }
        {
            auto dialog = settings(CVFESubDlg::PageScheduleNow);
            check(*dialog, QStringLiteral("settings schedule once"));
            if (auto* page = dialog->findChild<ScheduleNowPage*>()) {
                page->frequency()->setCurrentIndex(2);
                check(*dialog, QStringLiteral("settings schedule weekly"));
            }
        }
        {
            CAboutDlg about;
            check(about, QStringLiteral("about"));
            about.ShowLicenseAgreement();
            check(about, QStringLiteral("licence"));
        }
        {
            ReportCustomizationPage page;
            check(page, QStringLiteral("report customisation"));
        }
        {
            SaveReportPage page(QStringLiteral("17"));
            check(page, QStringLiteral("save report"));
        }
        {
            // 1536 << 20 is 1610612736 bytes, that is 1.5 GiB, so the summary has to fit a size in
            // the larger units.
            CScanSummaryDlg summary(int64_t(1536) << 20);
            check(summary, QStringLiteral("scan summary"));
        }
        {
            CScheduleWipingWizard progress;
            check(progress, QStringLiteral("unattended progress"));
        }
        struct Box
        {
            int mainId;
            int icon;
            int layout;
        };
        // One box for each of five button layouts, with headings that differ in length; the body
        // text is the same in all of them.
        const Box boxes[] = {
            {ids::kRootOrSystemItem, MB_ICON_WARNING, MB_LAYOUT_OK},
            {ids::kCronNotInstalled, MB_ICON_INFORMATION, MB_LAYOUT_OK_CANCEL},
            {ids::kBrowserNotStarted, MB_ICON_QUESTION, MB_LAYOUT_YES_NO},
            {ids::kUpdateFailedHeading, MB_ICON_QUESTION, MB_LAYOUT_YES_NO_CANCEL},
            {ids::kEraseDiskWarning, MB_ICON_WARNING, MB_LAYOUT_PROCEED_CANCEL},
        };
        for (const Box& b : boxes) {
            CMessageBox box(theApp().m_strAppTitle, LoadStringCurrent(ids::kCronNotRunning), LoadStringCurrent(b.mainId),
                            b.icon, b.layout);
            check(box, QStringLiteral("message box %1").arg(b.layout));
        }
        {
            // The pane takes ownership of its own CVTask, which reads the crontab already holding
            // the weekly task.
            SchedulePane pane(nullptr, std::make_unique<CVTask>(places));
            pane.setProgramPath(QStringLiteral(VANTRELL_EXE));
            // The pane has no dialog around it here, so it is given a size; the texts are judged
            // at this width.
            pane.resize(760, 600);
            pane.ShowFilesTask();
            pane.nameEdit()->setText(QStringLiteral("documents"));
            pane.AddPath(document);
            pane.AddPath(home.path() + QStringLiteral("/work"));
            check(pane, QStringLiteral("schedule files"));
            // Next can refuse the files page, which is why the name and the paths are filled in
            // first. A refusal goes into the list, since checking would only measure the files
            // page again.
            if (pane.onNext()) {
                pane.frequency()->setCurrentIndex(2);
                check(pane, QStringLiteral("schedule weekly"));
            } else {
                problems << QStringLiteral("%1/schedule weekly: Next refused").arg(code);
            }
            pane.ShowFilesTask();
            pane.OnExistingTask();
            // Only the task stored before the loop is listed: documents was entered in the pane
            // but not saved.
            EXPECT_EQ(pane.taskList()->topLevelItemCount(), 1);
            check(pane, QStringLiteral("schedule task list"));
        }
        {
            // Slow enough to look at the download page while it downloads.
            updates.publish(QStringLiteral("6.0.0.0 major.deb\n5.0.0.9 vantrell_5.0.0.9.deb\n"),
                            QJsonObject{{testsupport::UpdateServerFixture::path(QStringLiteral("vantrell_5.0.0.9.deb")),
                                         QJsonObject{{"base64", QString::fromLatin1(package.toBase64())},
                                                     {"chunk", 32768},
                                                     {"chunk_delay", 0.1}}},
                                        {testsupport::UpdateServerFixture::path(QStringLiteral("vantrell_5.0.0.9.deb.sig")),
                                         testsupport::UpdateServerFixture::binary(updates.sign(package))}});
            // The updater is shared by all rounds, so both flags are cleared before a new sheet
            // uses it.
            AppUpdater().m_bDownloadCancelled = 0;
            AppUpdater().m_bDownloadInProgress = 0;
            CUpdatePropertySheet sheet(AppUpdater());
            check(sheet, QStringLiteral("update check"));
            sheet.next();
            const auto* elapsed = sheet.finalPage()->findChild<QLabel*>(QStringLiteral("elapsed1053"));
            ASSERT_NE(elapsed, nullptr);
            // The wait looks for this English word in all languages, so the label has to keep it
            // in its translations. It shows that progress is on display, which is the longest
            // state of that label to measure.
            QTRY_VERIFY_WITH_TIMEOUT(elapsed->text().contains(QStringLiteral("copied)")), 20000);
            check(sheet, QStringLiteral("update download"));
            QTRY_VERIFY_WITH_TIMEOUT(sheet.finalPage()->isComplete(), 30000);
            check(sheet, QStringLiteral("update done"));
            // The sheet is left by cancelling once the finished page has been measured, and the
            // downloaded package is then dropped before the next language publishes and fetches it
            // anew.
            sheet.reject();
            AppUpdater().DiscardDownload();
        }
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

} // namespace
