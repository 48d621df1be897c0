// The search, cloud, first-run database, automation-offer and schedule pages of the settings
// dialog, in its frame, in English, Japanese and German, light and
// dark: every text of the page fits its control, and a screenshot of each is written to
// <build>/screenshots for a person to look at.
#include "app/StartupServices.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"
#include "ui/Theme.h"
#include "ui/settings/CVFESubDlg.h"
#include "ui/settings/DatabasePage.h"
#include "ui/settings/ScheduleNowPage.h"
#include "ui/settings/SettingsPages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

static void initResources()
{
    // The macro declares a function at the place where it is used, so it has to stand outside any
    // namespace; that is why this helper sits above the unnamed one.
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

QString screenshotDir()
{
    const QString dir = QStringLiteral(VANTRELL_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// No label or button of the window is cut: each is at least as wide as its text needs.
void expectTextsFit(QWidget& window)
{
    for (QLabel* label : window.findChildren<QLabel*>()) {
        // A wrapping label may rightly be narrower than its text on one line, and a hidden one may
        // never have been laid out, so neither is measured.
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty())
            continue;
        EXPECT_GE(label->width(), label->minimumSizeHint().width()) << label->text().toStdString();
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisible()) {
            EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->text().toStdString();
        }
    }
}

// The order matters: widths are final only once the window is exposed and pending layout events
// have run. A failed ASSERT here leaves this helper only, not the test that called it.
void shoot(QWidget& window, const QString& name)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    expectTextsFit(window);
    ASSERT_TRUE(window.grab().save(screenshotDir() + QLatin1Char('/') + name));
}

TEST(SettingsPageScreens, EveryPageInThreeLanguagesAndBothThemes)
{
    initResources();
    testsupport::ScratchHome home;
    platform::registry::resetForTests();
    CVantrellFileEraserApp settingsOwner;
    settingsOwner.InitRegistryDefaults();
    theApp().m_strAppTitle = QStringLiteral("Vantrell File Eraser");
    InstallSettingsPages();
    StartupServices& services = startupServices();
    services.connectDatabase = [](CVantrellFileEraserApp&, const QString&, const QString&, const QString&,
                                  unsigned) { return true; };
    services.createDatabase = [](CVantrellFileEraserApp&, const QString&) { return true; };
    struct Language
    {
        int index;
        uint16_t langId;
        const char* code;
    };
    // Three languages times two themes give six rounds of eight pictures, 48 files in all. The
    // index and langId of an entry must name the same language.
    for (const Language lang : {Language{0, 9, "en"}, Language{3, 17, "ja"}, Language{1, 7, "de"}}) {
        for (int theme : {0, 1}) {
            auto& app = theApp();
            app.m_nLanguage = lang.index;
            app.m_wUiLangId = lang.langId;
            app.m_nTheme = theme;
            Theme::apply(theme);
            // Theme 1 with "ja" gives "_dark_ja.png", so the search page is saved as
            // "settings_search_dark_ja.png".
            const QString suffix =
                QStringLiteral("_%1_%2.png").arg(theme ? QStringLiteral("dark") : QStringLiteral("light"),
                                                 QLatin1String(lang.code));
            SCOPED_TRACE(suffix.toStdString());

            app.m_strSearchFolder = QStringLiteral("/home/anna/Documents");
            // Each page in the settings dialog's frame, as its opener shows it.
            auto open = [](int page) {
                // The page number is set before the dialog is constructed.
                theApp().m_nSettingsPage = page;
                return std::make_unique<CVFESubDlg>();
            };
            {
                auto dialog = open(CVFESubDlg::PageSearch);
                shoot(*dialog, QStringLiteral("settings_search") + suffix);
            }
            for (bool connected : {false, true}) {
                app.m_bCloudSession = connected;
                app.m_strCloudUserId = connected ? QStringLiteral("anna@example.com") : QString();
                auto dialog = open(CVFESubDlg::PageCloud);
                shoot(*dialog, QStringLiteral("settings_cloud_%1").arg(connected ? "on" : "off") + suffix);
            }
            // The loop above ends connected, so the session is switched off for the pages that
            // follow.
            app.m_bCloudSession = false;
            {
                auto dialog = open(CVFESubDlg::PageDatabase);
                auto* page = dialog->findChild<DatabasePage*>();
                ASSERT_NE(page, nullptr);
                shoot(*dialog, QStringLiteral("settings_database") + suffix);
                // Step 2 after a server that took the settings.
                page->passwordEdit()->setText(QStringLiteral("pw"));
                page->onNext();
                // Without this check, a page stuck on step one would be saved under the name of
                // step two.
                ASSERT_TRUE(page->isOnStepTwo());
                shoot(*dialog, QStringLiteral("settings_database_cloud") + suffix);
            }
            {
                auto dialog = open(CVFESubDlg::PageProcessCompleted);
                shoot(*dialog, QStringLiteral("settings_automate") + suffix);
            }
            {
                auto dialog = open(CVFESubDlg::PageScheduleNow);
                auto* page = dialog->findChild<ScheduleNowPage*>();
                ASSERT_NE(page, nullptr);
                shoot(*dialog, QStringLiteral("settings_schedule_once") + suffix);
                page->frequency()->setCurrentIndex(2);
                shoot(*dialog, QStringLiteral("settings_schedule_weekly") + suffix);
            }
        }
    }
    services.connectDatabase = nullptr;
    services.createDatabase = nullptr;
    theApp().m_strSearchFolder.clear();
    Theme::apply(0);
    platform::registry::resetForTests();
}

} // namespace
