// The report pages on a fresh account: the customisation page saves although no default logo is
// installed, and the save page offers a folder that exists (the desktop xdg-user-dirs names, else
// the home) and then the folder of the last report saved.

#include "app/MessageBox.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"
#include "ui/reports/ReportCustomizationPage.h"
#include "ui/reports/SaveReportPage.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

namespace reg = platform::registry;

class ReportPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initResources();
        reg::resetForTests();
        SetMessagePresenter([this](const MessageRequest& r) {
            messages.push_back(r);
            return int(IDOK);
        });
    }
    void TearDown() override
    {
        SetMessagePresenter(nullptr);
        reg::resetForTests();
    }
    testsupport::ScratchHome home;
    std::vector<MessageRequest> messages;
};

TEST_F(ReportPagesTest, AFreshCustomisationPageSavesWithoutAnInstalledDefaultLogo)
{
    CVantrellFileEraserApp& app = theApp();
    QTemporaryDir appFolder;   // a program folder with no Images/left-logo.png in it
    ASSERT_TRUE(appFolder.isValid());
    const QString savedFolder = app.m_strAppFolder;
    app.m_strAppFolder = appFolder.path() + QLatin1Char('/');
    // What a fresh installation holds: the default path, which names no file.
    app.m_strReportTopLogoPath = app.m_strAppFolder + QStringLiteral("Images/left-logo.png");

    ReportCustomizationPage page;
    auto* topLogo = page.findChild<QLineEdit*>(QStringLiteral("reportField%1").arg(int(ReportCustomizationPage::TopLogo)));
    ASSERT_NE(topLogo, nullptr);
    EXPECT_EQ(topLogo->text(), QString()) << "a default that names no file is not offered";
    page.findChild<QLineEdit*>(QStringLiteral("reportField0"))->setText(QStringLiteral("Anna"));
    page.findChild<QPushButton*>(QStringLiteral("reportCustomizationSave"))->click();
    EXPECT_TRUE(messages.empty()) << messages.front().mainText.toStdString();
    EXPECT_EQ(page.result(), int(QDialog::Accepted));
    EXPECT_EQ(app.m_strErasurePersonName, QStringLiteral("Anna"));

    // Where the default logo is installed, it is offered and saved.
    QDir().mkpath(app.m_strAppFolder + QStringLiteral("Images"));
    QFile logo(app.m_strAppFolder + QStringLiteral("Images/left-logo.png"));
    ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
    logo.close();
    app.m_strReportTopLogoPath.clear();
    ReportCustomizationPage second;
    EXPECT_EQ(second.findChild<QLineEdit*>(QStringLiteral("reportField%1").arg(int(ReportCustomizationPage::TopLogo)))->text(),
              logo.fileName());
    app.m_strAppFolder = savedFolder;
}

TEST_F(ReportPagesTest, TheSavePageOffersAFolderThatExistsThenTheLastOneUsed)
{
    // A fresh account: no desktop folder at all.
    EXPECT_EQ(SaveReportPage::defaultFolder(), home.path());
    SaveReportPage first(QStringLiteral("Local1"));
    EXPECT_EQ(first.folderEdit()->text(), home.path());

    // The desktop xdg-user-dirs names, once it exists.
    const QString desktop = home.path() + QStringLiteral("/Schreibtisch");
    ASSERT_TRUE(QDir().mkpath(desktop));
    QFile dirs(home.path() + QStringLiteral("/.config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    dirs.close();
    EXPECT_EQ(SaveReportPage::defaultFolder(), desktop);

    // After a save, the folder of that save (here a run that is not recorded: nothing is
    // written, but the folder was the user's choice).
    const QString reports = home.path() + QStringLiteral("/reports");
    ASSERT_TRUE(QDir().mkpath(reports));
    SaveReportPage page(QStringLiteral("Local1"));
    page.folderEdit()->setText(reports);
    page.SaveReportSettings();
    EXPECT_EQ(SaveReportPage::defaultFolder(), reports);
    EXPECT_EQ(SaveReportPage(QStringLiteral("Local1")).folderEdit()->text(), reports);
}

} // namespace
