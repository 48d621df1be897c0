// The search, cloud and first-run database pages in English, Japanese and German, light and
// dark: every text of the page fits its control, and a screenshot of each is written to
// <build>/screenshots for a person to look at.
#include "app/StartupServices.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"
#include "ui/Theme.h"
#include "ui/settings/CloudPage.h"
#include "ui/settings/FirstRunDbDialog.h"
#include "ui/settings/SearchPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

static void initResources()
{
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
    for (const Language lang : {Language{0, 9, "en"}, Language{3, 17, "ja"}, Language{1, 7, "de"}}) {
        for (int theme : {0, 1}) {
            auto& app = theApp();
            app.m_nLanguage = lang.index;
            app.m_wUiLangId = lang.langId;
            app.m_nTheme = theme;
            Theme::apply(theme);
            const QString suffix =
                QStringLiteral("_%1_%2.png").arg(theme ? QStringLiteral("dark") : QStringLiteral("light"),
                                                 QLatin1String(lang.code));
            SCOPED_TRACE(suffix.toStdString());

            app.m_strSearchFolder = QStringLiteral("/home/anna/Documents");
            auto host = [](QWidget* page, int w, int h) {
                auto* dialog = new QDialog;
                dialog->setMinimumSize(w, h);
                auto* layout = new QVBoxLayout(dialog);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(page);
                return std::unique_ptr<QDialog>(dialog);
            };
            {
                auto dialog = host(new SearchPage(app), SearchPage::kMinimumWidth, SearchPage::kMinimumHeight);
                shoot(*dialog, QStringLiteral("settings_search") + suffix);
            }
            for (bool connected : {false, true}) {
                app.m_bCloudSession = connected;
                app.m_strCloudUserId = connected ? QStringLiteral("anna@example.com") : QString();
                auto dialog = host(new CloudPage(app), CloudPage::kMinimumWidth, CloudPage::kMinimumHeight);
                shoot(*dialog, QStringLiteral("settings_cloud_%1").arg(connected ? "on" : "off") + suffix);
            }
            app.m_bCloudSession = false;
            {
                FirstRunDbDialog page(app);
                shoot(page, QStringLiteral("settings_database") + suffix);
                // Step 2 after a server that took the settings.
                page.passwordEdit()->setText(QStringLiteral("pw"));
                page.onNext();
                ASSERT_TRUE(page.isOnStepTwo());
                shoot(page, QStringLiteral("settings_database_cloud") + suffix);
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
