// The main window as the desktop uses it: the window manager's close ends it when idle, the
// bottom buttons take the keyboard focus, Maximize is not offered on a fixed-size window, the
// light theme's Erase Now looks active, Help opens the shipped page on a fresh install, and Qt's
// own texts follow the interface language.

#include "support/TestSupport.h"

#include "app/HelpLinks.h"
#include "app/VantrellFileEraserApp.h"
#include "ui/CStaticControl.h"
#include "ui/HelpPage.h"
#include "ui/InterfaceLanguage.h"
#include "ui/Theme.h"
#include "ui/VantrellFileEraserDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QImage>
#include <QRadioButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

// Exercises the main window, and one plain page for the dark theme, through Qt events, style
// sheets and grabbed images. Theme, language, link opener and Qt's translators are shared by the
// whole process, so the fixture sets theme and language before each test and puts language,
// translators and opener back afterwards. A test that needs another language or a recording opener
// sets it before it builds the dialog, since the dialog takes the language while labelling its
// buttons.
static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

using Dlg = CVantrellFileEraserDlg;

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initResources();
        auto& app = theApp();
        app.m_nTheme = 0;
        app.m_nLanguage = 0;
        app.SearchRunning = 0;
    }
    void TearDown() override
    {
        theApp().m_nLanguage = 0;
        // A test that stops early with German set would otherwise leave Qt's German texts
        // installed for the tests after it.
        InstallQtTranslations(0);
        // The recording opener is a local of its test and is gone by now, so the stored pointer to
        // it must be dropped.
        HelpLinks::setLinkOpener(nullptr);
    }
    testsupport::ScratchHome home;
};

// Takes the place of the desktop's link opener: it keeps each address and reports success, so Help
// starts no browser during the test.
struct RecordingOpener : ILinkOpener
{
    std::vector<QUrl> urls;
    bool openLink(const QUrl& url) override
    {
        urls.push_back(url);
        return true;
    }
};

} // namespace

TEST_F(WindowTest, WindowManagerCloseEndsTheIdleWindow)
{
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // What Alt+F4 or the task bar's close sends.
    EXPECT_TRUE(dlg.close());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), int(QDialog::Rejected));
}

TEST_F(WindowTest, EscapeStillDoesNotCloseTheWindow)
{
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // QDialog answers Escape with reject(), which would hide the window, so the dialog has to
    // handle the key itself.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(WindowTest, BottomButtonsTakeTheKeyboardFocus)
{
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // hasFocus() below is true only in the active window.
    QApplication::setActiveWindow(&dlg);
    // TabFocus is a single bit of the policy, so StrongFocus and WheelFocus pass this mask as
    // well; NoFocus and ClickFocus fail it.
    for (int command : {int(Dlg::CmdEraseNow), int(Dlg::CmdStop), int(Dlg::CmdOk), int(Dlg::CmdNext)})
        EXPECT_NE(dlg.button(command)->focusPolicy() & Qt::TabFocus, 0) << command;
    QPushButton* eraseNow = dlg.button(Dlg::CmdEraseNow);
    ASSERT_TRUE(eraseNow->isVisible());
    eraseNow->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(eraseNow->hasFocus());
    QApplication::processEvents();
    // QPixmap::save() creates no folders, so the path has to exist first.
    QDir().mkpath(QStringLiteral(VANTRELL_BINARY_DIR "/screenshots/pages"));
    EXPECT_TRUE(dlg.grab().save(QStringLiteral(VANTRELL_BINARY_DIR "/screenshots/pages/focus_erase_now_light_en.png")));
}

TEST_F(WindowTest, MaximizeIsNotOfferedOnTheFixedSizeWindow)
{
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QWidget* maximize = nullptr;
    for (CStaticControl* c : dlg.findChildren<CStaticControl*>())
        if (c->controlId() == 1055)
            maximize = c;
    // The control must exist and be hidden. Without this check, one that is absent or has another
    // id would be dereferenced as null.
    ASSERT_NE(maximize, nullptr);
    EXPECT_FALSE(maximize->isVisible());
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
}

TEST_F(WindowTest, LightEraseNowWearsTheAccentColour)
{
    Dlg dlg;
    // Read without showing the window, so the colour has to be there once the constructor is done.
    // The comparison is case-sensitive, hence lower-case hex digits.
    const QString sheet = dlg.button(Dlg::CmdEraseNow)->styleSheet();
    EXPECT_TRUE(sheet.contains(QStringLiteral("#0c82e4"))) << sheet.toStdString();
}

TEST_F(WindowTest, HelpOpensTheShippedPageWithoutAConfiguredAddress)
{
    RecordingOpener opener;
    HelpLinks::setLinkOpener(&opener);
    Dlg dlg;
    dlg.runCommand(Dlg::CmdHelp);
    // Fatal on purpose, because front() on an empty vector is undefined.
    ASSERT_EQ(opener.urls.size(), 1u);
    const QUrl url = opener.urls.front();
    ASSERT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.toLocalFile(), HelpPage::localPath());
    QFile page(url.toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().contains("Erase Volume"));
    EXPECT_TRUE(page.fileName().startsWith(home.dataHome()));
}

TEST_F(WindowTest, QtTextsFollowTheInterfaceLanguage)
{
    // Taken before the switch, so the last check can compare with the text as it was.
    const QString english = QCoreApplication::translate("QFileDialog", "Look in:");
    theApp().m_nLanguage = 1;
    Dlg dlg;   // takes the language when it labels its buttons
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Suchen in:"));
    theApp().m_nLanguage = 0;
    dlg.OnLanguageChanged();
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), english);
}

TEST_F(WindowTest, UncheckedBoxesAndRadioButtonsAreVisibleInTheDarkTheme)
{
    theApp().m_nTheme = 1;
    Theme::apply(1);
    QWidget page;
    page.setPalette(QApplication::palette());
    page.setAutoFillBackground(true);
    page.resize(120, 60);
    auto* box = new QCheckBox(&page);
    box->setGeometry(10, 10, 20, 20);
    auto* radio = new QRadioButton(&page);
    radio->setGeometry(50, 10, 20, 20);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QImage shot = page.grab().toImage();
    // The brightest pixel of each indicator stands out from the dark window.
    for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(radio)}) {
        int brightest = 0;
        // The grabbed image is in device pixels, the geometry in logical ones. At a ratio of 2,
        // the box at (10,10) sized 20 by 20 is searched from (20,20) over 40 by 40 pixels.
        const QRect r(w->geometry().topLeft() * shot.devicePixelRatio(), w->size() * shot.devicePixelRatio());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                brightest = std::max(brightest, qGray(shot.pixel(x, y)));
        // qGray() runs from 0 to 255. An indicator whose frame is nearly as dark as the window
        // stays under 140.
        EXPECT_GE(brightest, 140) << w->metaObject()->className();
    }
    // TearDown does not undo an applied theme, so the test goes back to theme 0 itself.
    theApp().m_nTheme = 0;
    Theme::apply(0);
}
