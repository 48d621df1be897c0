// The first start speaks the system's language when the program has a table for it, English
// otherwise; a language chosen before is never replaced.

#include "app/RegistryKeys.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace reg = platform::registry;

namespace {

// home is a member, so it is built before SetUp runs and the registry reset happens with the
// scratch folders already in place.
class FirstRunLanguage : public ::testing::Test
{
protected:
    void SetUp() override { reg::resetForTests(); }
    void TearDown() override
    {
        // The default locale belongs to the whole process; left alone, the last case's language
        // would leak into later tests of the same binary.
        QLocale::setDefault(QLocale::c());
        reg::resetForTests();
    }
    testsupport::ScratchHome home;
};

TEST_F(FirstRunLanguage, DefaultFollowsTheSystemLocale)
{
    struct Case
    {
        QLocale::Language language;
        QLocale::Territory territory;
        int index;
    };
    // French in Canada and Dutch in Belgium show that the language decides, not the territory;
    // Russian has no table and gets 0, the same index as English.
    const Case cases[] = {
        {QLocale::German, QLocale::Germany, 1},   {QLocale::French, QLocale::Canada, 2},
        {QLocale::Japanese, QLocale::Japan, 3},   {QLocale::Spanish, QLocale::Mexico, 4},
        {QLocale::Italian, QLocale::Italy, 5},    {QLocale::Dutch, QLocale::Belgium, 6},
        {QLocale::English, QLocale::Australia, 0}, {QLocale::Russian, QLocale::Russia, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QLocale::languageToString(c.language).toStdString());
        // A language left by the previous case would count as already chosen and win over the new
        // locale, so each case gets its own home and registry.
        testsupport::ScratchHome firstStart;   // a user who never ran the program
        reg::resetForTests();
        QLocale::setDefault(QLocale(c.language, c.territory));
        CVantrellFileEraserApp app;
        app.InitRegistryDefaults();
        app.LoadSettings();
        EXPECT_EQ(app.m_nLanguage, c.index);
    }
}

TEST_F(FirstRunLanguage, AChosenLanguageStays)
{
    // 5 differs from both the Japanese index 3 and the fallback 0, so either wrong replacement
    // would show.
    ASSERT_EQ(reg::setValue(reg::Root::CurrentUser, kProductKey, reg::Value::fromDword(QStringLiteral("Language"), 5)),
              reg::Success);
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    CVantrellFileEraserApp app;
    app.InitRegistryDefaults();
    app.LoadSettings();
    EXPECT_EQ(app.m_nLanguage, 5);
}

} // namespace
