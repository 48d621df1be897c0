// Help and support links: the language subkey, the fallback, and that only https is opened.
#include "app/RegistryKeys.h"
#include "support/TestSupport.h"
#include "app/HelpLinks.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

namespace {

namespace reg = platform::registry;

// Takes the place of the real opener: it records each URL and reports success, so a test can check
// what would be opened without starting a browser.
class RecordingOpener : public ILinkOpener
{
public:
    bool openLink(const QUrl& url) override
    {
        opened << url.toString();
        return true;
    }
    QStringList opened;
};

class HelpLinksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reg::resetForTests();
        HelpLinks::setLinkOpener(&m_opener);
    }
    // SetUp registered a pointer to m_opener, which dies with the fixture, so it is withdrawn
    // here. The language lives in the global application object and would otherwise carry over
    // into the next test.
    void TearDown() override
    {
        HelpLinks::setLinkOpener(nullptr);
        theApp().m_nLanguage = 0;
        reg::resetForTests();
    }
    // An empty sub writes to the product key itself, the place of the fallback link; otherwise the
    // value goes into the language's subkey below it.
    void set(const QString& sub, const QString& name, const QString& value)
    {
        reg::setValue(reg::Root::CurrentUser, sub.isEmpty() ? kProductKey : kProductKey + QLatin1Char('\\') + sub,
                      reg::Value::fromString(name, value));
    }
    testsupport::ScratchHome m_home;
    RecordingOpener m_opener;
};

TEST_F(HelpLinksTest, LanguageSubkeys)
{
    // The order is that of m_nLanguage. Japanese and Dutch use JP and DU, not the ISO codes ja and
    // nl.
    const char* const expected[] = {"EN", "DE", "FR", "JP", "ES", "IT", "DU"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(HelpLinks::languageSubkey(i), QLatin1String(expected[i]));
    // Indexes just outside 0 to 6, on either side, give the English subkey.
    EXPECT_EQ(HelpLinks::languageSubkey(7), QStringLiteral("EN"));
    EXPECT_EQ(HelpLinks::languageSubkey(-1), QStringLiteral("EN"));
}

TEST_F(HelpLinksTest, DutchReadsSubkeyDu)
{
    set(QStringLiteral("DU"), QStringLiteral("Helpc"), QStringLiteral("https://help.example.com/nl"));
    set(QStringLiteral("DU"), QStringLiteral("SupSec"), QStringLiteral("https://support.example.com/nl"));
    set(QStringLiteral("EN"), QStringLiteral("Helpc"), QStringLiteral("https://help.example.com/en"));
    // Index 6 selects DU. The EN help link is set as well, so a wrong subkey or an early fallback
    // would show up as the /en address.
    theApp().m_nLanguage = 6;
    theApp().OpenHelpFile();
    theApp().OpenSupportPage();
    EXPECT_EQ(m_opener.opened, (QStringList{QStringLiteral("https://help.example.com/nl"),
                                            QStringLiteral("https://support.example.com/nl")}));
}

TEST_F(HelpLinksTest, SupportFallsBackToProductKeyAndLongerLanguageLinkIsWhole)
{
    set(QString(), QStringLiteral("SupSec"), QStringLiteral("https://support.example.com/"));
    // DE has no SupSec yet, so German takes the link of the product key.
    EXPECT_EQ(HelpLinks::supportLink(1), QStringLiteral("https://support.example.com/"));
    // 31 characters of address plus 300 letters make 331, enough to show a link cut at a fixed
    // buffer size such as 256.
    const QString longer = QStringLiteral("https://support.example.com/de/") + QString(300, QLatin1Char('a'));
    set(QStringLiteral("DE"), QStringLiteral("SupSec"), longer);
    EXPECT_EQ(HelpLinks::supportLink(1), longer);
    // English still has no link of its own, so the German one must not have replaced the shared
    // fallback.
    EXPECT_EQ(HelpLinks::supportLink(0), QStringLiteral("https://support.example.com/"));
}

TEST_F(HelpLinksTest, OnlyHttpsLinksAreOpened)
{
    const struct { const char* link; bool opens; } cases[] = {
        {"https://help.example.com/index.html", true},
        {"http://help.example.com/", false},
        {"file:///etc/passwd", false},
        {"/usr/share/doc/help.html", false},
        {"C:\\Program Files\\Help.chm", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"", false},
        {"xdg-open https://x", false},
    };
    for (const auto& c : cases) {
        // Emptied for each case so that the size counts this link alone. The return value and the
        // recording are both checked, since a refusal must also leave the opener uncalled.
        m_opener.opened.clear();
        EXPECT_EQ(HelpLinks::open(QString::fromUtf8(c.link)), c.opens) << c.link;
        EXPECT_EQ(m_opener.opened.size(), c.opens ? 1 : 0) << c.link;
    }
}

TEST_F(HelpLinksTest, MissingLinkOpensNothing)
{
    // Neither the FR subkey nor the product key holds a link after the reset, so the fallback
    // finds nothing either.
    theApp().m_nLanguage = 2;
    theApp().OpenHelpFile();
    theApp().OpenSupportPage();
    EXPECT_TRUE(m_opener.opened.isEmpty());
}

} // namespace
