// Texts of the settings and schedule pages in the user-interface language, whatever the system's
// locale: the language list of the general settings names each language in the interface's
// language (and in its own), and the start dates of the schedule pages show day and month as
// that language writes them, not as English abbreviations.

#include "support/TestSupport.h"

#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "schedule/TaskScheduler.h"
#include "ui/InterfaceLanguage.h"
#include "ui/Theme.h"
#include "ui/schedule/SchedulePane.h"
#include "ui/settings/CVFESubDlg.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/ScheduleNowPage.h"
#include "ui/settings/SettingsPages.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <gtest/gtest.h>

static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

// Every English month abbreviation; none may show in a Japanese or German date.
const char* const kEnglishMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Language
{
    int index;
    QLocale::Language locale;
    QStringList languageList;   // the texts of the language list
    QString date;               // 5 March 2026 in a start date
};

const Language kLanguages[] = {
    {0, QLocale::English, {QStringLiteral("English"), QStringLiteral("German (Deutsch)")}, QStringLiteral("5 Mar 2026")},
    // A language the list does not offer is shown as the one the program speaks.
    {3, QLocale::Japanese, {QStringLiteral("英語 (English)"), QStringLiteral("ドイツ語 (Deutsch)"), QStringLiteral("日本語")},
     QStringLiteral("2026/03/05")},
    {1, QLocale::German, {QStringLiteral("Englisch (English)"), QStringLiteral("Deutsch")}, QStringLiteral("05.03.2026")},
};

class InterfaceLanguageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initResources();
        platform::registry::resetForTests();
        auto& app = theApp();
        app.m_strAppFolder = home.dataHome() + QStringLiteral("/Vantrell/");
        QDir().mkpath(app.m_strAppFolder);
        app.m_nTheme = 0;
        app.InitRegistryDefaults();
        app.LoadSettings();
        Theme::apply(0);
        GeneralSettingsPage::install();
        InstallSettingsPages();
        // The system speaks none of the interface's languages.
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        theApp().m_wUiLangId = StringTable::langIdFromLanguageIndex(0);
        theApp().m_nLanguage = 0;
        platform::registry::resetForTests();
    }
    static void useLanguage(int index)
    {
        theApp().m_nLanguage = index;
        theApp().m_wUiLangId = StringTable::langIdFromLanguageIndex(index);
    }

    testsupport::ScratchHome home;
};

TEST_F(InterfaceLanguageTest, TheLanguageListNamesTheLanguagesInTheInterfaceLanguage)
{
    for (const Language& lang : kLanguages) {
        SCOPED_TRACE(lang.index);
        useLanguage(lang.index);
        theApp().m_nSettingsPage = CVFESubDlg::PageGeneralSettings;
        CVFESubDlg dlg;
        auto* page = qobject_cast<GeneralSettingsPage*>(dlg.page());
        ASSERT_NE(page, nullptr);
        QStringList texts;
        for (int i = 0; i < page->languageList()->count(); ++i)
            texts << page->languageList()->itemText(i);
        EXPECT_EQ(texts, lang.languageList);
        ASSERT_GE(page->languageList()->currentIndex(), 0) << "the list shows the running language";
        EXPECT_EQ(page->languageList()->currentData().toInt(), lang.index);
    }
}

TEST_F(InterfaceLanguageTest, ScheduleDatesAreWrittenAsTheInterfaceLanguageWritesThem)
{
    const QDate date(2026, 3, 5);
    CVTask::Places places = CVTask::defaultPlaces();
    places.crontabProgram = QStringLiteral("/bin/false");
    for (const Language& lang : kLanguages) {
        SCOPED_TRACE(lang.index);
        useLanguage(lang.index);
        EXPECT_EQ(InterfaceLocale().language(), lang.index == 0 ? QLocale::C : lang.locale);

        theApp().m_nSettingsPage = CVFESubDlg::PageScheduleNow;
        CVFESubDlg dlg;
        auto* page = dlg.findChild<ScheduleNowPage*>();
        ASSERT_NE(page, nullptr);
        SchedulePane pane(nullptr, std::make_unique<CVTask>(places));
        for (QDateEdit* edit : {page->startDate(), pane.startDate()}) {
            ASSERT_NE(edit, nullptr);
            edit->setDate(date);
            const QString shown = edit->text();
            EXPECT_EQ(shown, lang.date) << shown.toStdString();
            if (lang.index != 0) {
                for (const char* month : kEnglishMonths)
                    EXPECT_FALSE(shown.contains(QLatin1String(month))) << shown.toStdString();
                // The calendar that drops down names months and days in the language too.
                ASSERT_NE(edit->calendarWidget(), nullptr);
                EXPECT_EQ(edit->calendarWidget()->locale().language(), lang.locale);
            }
        }
    }
}

} // namespace
