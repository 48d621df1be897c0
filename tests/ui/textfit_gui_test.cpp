// Every text of every dialog fits its control in all seven languages: the settings pages (the
// general page's three tabs, search, cloud, database, automation offer, one-time schedule), the
// About box and its licence, the report customisation and save pages, the scan summary, the
// unattended progress window and message boxes of every layout.

#include "support/TestSupport.h"
#include "support/TextFit.h"

#include "app/MessageBox.h"
#include "app/StartupServices.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "ui/MessageBox.h"
#include "ui/ScheduleWipingWizard.h"
#include "ui/Theme.h"
#include "ui/reports/ReportCustomizationPage.h"
#include "ui/reports/SaveReportPage.h"
#include "ui/settings/CAboutDlg.h"
#include "ui/settings/CVFESubDlg.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/ScheduleNowPage.h"
#include "ui/settings/SettingsPages.h"
#include "ui/traces/CScanSummaryDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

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
        services.connectDatabase = [](CVantrellFileEraserApp&, const QString&, const QString&, const QString&,
                                      unsigned) { return true; };
        services.createDatabase = [](CVantrellFileEraserApp&, const QString&) { return true; };
        // An ignore list with a file of a few bytes and one of some megabytes.
        const QString small = home.path() + QStringLiteral("/notes.txt");
        const QString large = home.path() + QStringLiteral("/film.mkv");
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
        StartupServices& services = startupServices();
        services.connectDatabase = nullptr;
        services.createDatabase = nullptr;
        theApp().m_ignoreList.clear();
        theApp().m_strSearchFolder.clear();
        setLanguage(0);
    }
    static void setLanguage(int language)
    {
        theApp().m_nLanguage = language;
        theApp().m_wUiLangId = StringTable::langIdFromLanguageIndex(language);
    }
    // Shows the window, and notes each cut text under what.
    void check(QWidget& window, const QString& what)
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        for (const QString& p : testsupport::cutTexts(&window))
            problems << QStringLiteral("%1/%2: %3").arg(code, what, p);
    }
    static std::unique_ptr<CVFESubDlg> settings(int page)
    {
        theApp().m_nSettingsPage = page;
        return std::make_unique<CVFESubDlg>();
    }

    testsupport::ScratchHome home;
    QStringList problems;
    QString code;   // the language being checked
};

TEST_F(TextFit, EveryDialogFitsItsTextsInEveryLanguage)
{
    for (int language = 0; language < StringTable::kLanguageCount; ++language) {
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
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

} // namespace
