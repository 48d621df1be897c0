// An unattended start on a home without database settings. The file-manager action was chosen by
// someone at the screen: a box says, in the interface language, that nothing was erased and why,
// and stderr says it too. A scheduled start, or one without a screen to show a box on, writes the
// reason to stderr only and never waits for an answer. Screenshots go to <build>/screenshots.
#include "support/TestSupport.h"

#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "ui/InterfaceLanguage.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <vector>
#include <unistd.h>

static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

class ResourcesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initResources(); }
};
const auto* const kResources = ::testing::AddGlobalTestEnvironment(new ResourcesEnvironment);

// What the process writes to stderr while it lives.
class StderrCapture
{
public:
    StderrCapture() : m_file(QDir::tempPath() + QStringLiteral("/stderr-XXXXXX"))
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// The boxes shown while f runs: their caption, detail and main texts; each is screenshot and
// answered with its OK button.
struct SeenBox
{
    QString caption, detail, main;
};
std::vector<SeenBox> boxesWhile(const std::function<void()>& f, const QString& screenshot)
{
    std::vector<SeenBox> seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<CMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        auto text = [box](const char* name) {
            const auto* label = box->findChild<QLabel*>(QLatin1String(name));
            return label ? label->text() : QString();
        };
        seen.push_back({box->caption(), text("detailText"), text("mainText")});
        if (!screenshot.isEmpty())
            box->grab().save(screenshot);
        if (auto* ok = box->findChild<QPushButton*>(QStringLiteral("ok")))
            ok->click();
        else
            box->done(IDOK);
    });
    poll.start(50);
    f();
    poll.stop();
    return seen;
}

class DatabaseSettingsMissing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = std::make_unique<testsupport::ScratchHome>();
        CMessageBox::install();
        theApp().m_strAppTitle = QStringLiteral("Vantrell File Eraser");
    }
    void TearDown() override
    {
        SetMessagePresenter(nullptr);
        SetMessageBoxNonInteractive(false);
        theApp().m_nLanguage = 0;
        theApp().m_wUiLangId = 9;
        home.reset();
    }
    std::unique_ptr<testsupport::ScratchHome> home;
};

TEST_F(DatabaseSettingsMissing, FileManagerActionSaysItInABoxInTheInterfaceLanguage)
{
    const QString dir = QStringLiteral(VANTRELL_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const struct { int language; uint16_t langId; const char* code; } languages[] = {
        {0, 9, "en"}, {1, 7, "de"}, {3, 17, "ja"}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.code);
        theApp().m_nLanguage = l.language;
        theApp().m_wUiLangId = l.langId;
        const QString reason = StringTable::instance().text(l.language, ids::kDatabaseSettingsMissing);
        // The unattended run has made every box non-interactive; this one is shown all the same.
        SetMessageBoxNonInteractive(true);
        StderrCapture err;
        const auto seen = boxesWhile(
            [] { theApp().TellDatabaseSettingsMissing({QStringLiteral("2")}, true, InterfaceTexts()); },
            dir + QStringLiteral("/database_missing_%1.png").arg(QLatin1String(l.code)));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].caption, QStringLiteral("Vantrell File Eraser"));
        EXPECT_EQ(seen[0].detail, StringTable::instance().text(l.language, ids::kNothingErasedHeading));
        EXPECT_EQ(seen[0].main, reason);
        EXPECT_TRUE(err.text().contains(reason));
        // The run stays non-interactive afterwards.
        EXPECT_TRUE(IsMessageBoxNonInteractive());
    }
    EXPECT_NE(StringTable::instance().text(1, ids::kDatabaseSettingsMissing),
              StringTable::instance().text(0, ids::kDatabaseSettingsMissing));
}

TEST_F(DatabaseSettingsMissing, ScheduledOrScreenlessStartSaysItOnStderrOnly)
{
    theApp().m_nLanguage = 1;
    theApp().m_wUiLangId = 7;
    const QString reason = StringTable::instance().text(1, ids::kDatabaseSettingsMissing);
    const struct { const char* arg; bool screen; } cases[] = {
        {"$VTFST-nightly", true}, {"$VTFST-EraseTraces", false}, {"2", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        SetMessageBoxNonInteractive(true);
        StderrCapture err;
        const auto seen = boxesWhile(
            [&] { theApp().TellDatabaseSettingsMissing({QLatin1String(c.arg)}, c.screen, InterfaceTexts()); }, QString());
        EXPECT_TRUE(seen.empty());
        EXPECT_TRUE(err.text().contains(reason));
    }
}

} // namespace
