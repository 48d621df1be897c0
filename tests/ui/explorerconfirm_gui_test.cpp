// The file-manager action asks once before its list is written: the count, the first names, the
// total size and the algorithm, in the interface language, with Cancel as the default. Cancel
// writes nothing; Proceed writes the list. Screenshots of the box go to <build>/screenshots.
#include "support/TestSupport.h"

#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "schedule/ScheduledLaunch.h"
#include "schedule/TaskFiles.h"
#include "ui/ExplorerListConfirmation.h"
#include "ui/InterfaceLanguage.h"
#include "ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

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

void writeFile(const QString& path, int size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(QByteArray(size, 'x')), size);
}

class ExplorerConfirm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = std::make_unique<testsupport::ScratchHome>();
        CVantrellFileEraserApp& app = theApp();
        app.m_nLanguage = 0;
        app.m_wUiLangId = 9;
        app.m_nAlgorithm = 3;
        app.m_strAppTitle = QStringLiteral("Vantrell File Eraser");
        work = home->path() + QStringLiteral("/work");
        // Seven items: a folder of two files and six files, 1000 + 7 * 1024 + 24 bytes.
        writeFile(work + QStringLiteral("/folder/in1.bin"), 1000);
        writeFile(work + QStringLiteral("/folder/in2.bin"), 24);
        paths << work + QStringLiteral("/folder");
        for (int i = 1; i <= 6; ++i) {
            const QString p = work + QStringLiteral("/file%1.txt").arg(i);
            writeFile(p, i == 6 ? 1024 * 2 : 1024);
            paths << p;
        }
        SetMessageBoxNonInteractive(false);
        ScheduledLaunch::SetListConfirmer(&ConfirmExplorerList);
    }
    void TearDown() override
    {
        ScheduledLaunch::SetListConfirmer({});
        SetMessagePresenter(nullptr);
        SetMessageBoxNonInteractive(false);
        home.reset();
    }

    std::unique_ptr<testsupport::ScratchHome> home;
    QString work;
    QStringList paths;
};

TEST_F(ExplorerConfirm, QuestionNamesCountFirstNamesTotalSizeAndAlgorithm)
{
    const QStringList lines = ExplorerListQuestion(paths, 3).split(QLatin1Char('\n'));
    const QStringList expected{
        LoadStringCurrent(ids::kExplorerConfirmItems).arg(7).arg(FormatSize(1000 + 24 + 7 * 1024)),
        QStringLiteral("folder/"), QStringLiteral("file1.txt"), QStringLiteral("file2.txt"),
        QStringLiteral("file3.txt"), QStringLiteral("file4.txt"),
        LoadStringCurrent(ids::kExplorerConfirmMore).arg(2),
        LoadStringCurrent(ids::kExplorerConfirmAlgorithm).arg(GetAlgorithmName(3)),
    };
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(GetAlgorithmName(3).isEmpty());
}

TEST_F(ExplorerConfirm, CancelWritesNothingAndProceedWritesTheList)
{
    const QString list = TaskFiles::ExplorerListFilePath();
    std::vector<MessageRequest> asked;
    int answer = IDCANCEL;
    SetMessagePresenter([&](const MessageRequest& r) {
        asked.push_back(r);
        return answer;
    });
    EXPECT_EQ(ScheduledLaunch::WriteExplorerList(paths, false), int(ScheduledLaunch::ExitNotStarted));
    EXPECT_FALSE(QFileInfo::exists(list));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].layout, int(MB_LAYOUT_PROCEED_CANCEL));
    EXPECT_EQ(asked[0].detailText, LoadStringCurrent(ids::kExplorerConfirmHeading));
    EXPECT_EQ(asked[0].mainText, ExplorerListQuestion(paths, 3));

    // Nobody to ask (no screen): the answer is Cancel, nothing is written.
    SetMessageBoxNonInteractive(true);
    EXPECT_EQ(ScheduledLaunch::WriteExplorerList(paths, false), int(ScheduledLaunch::ExitNotStarted));
    EXPECT_FALSE(QFileInfo::exists(list));
    EXPECT_EQ(asked.size(), 1u);
    SetMessageBoxNonInteractive(false);

    answer = IDOK;
    EXPECT_EQ(ScheduledLaunch::WriteExplorerList(paths, false), 0);
    EXPECT_EQ(asked.size(), 2u);
    const TaskFiles::ReadResult read = TaskFiles::ReadPathFile(list, LanguageTexts::system());
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.lines, paths);
}

TEST_F(ExplorerConfirm, BoxInTheInterfaceLanguageWithCancelAsDefault)
{
    const QString dir = QStringLiteral(VANTRELL_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const struct { int language; uint16_t langId; const char* code; } languages[] = {
        {0, 9, "en"}, {3, 17, "ja"}, {1, 7, "de"}};
    for (const auto& l : languages) {
        theApp().m_nLanguage = l.language;
        theApp().m_wUiLangId = l.langId;
        CMessageBox box(theApp().m_strAppTitle, LoadStringCurrent(ids::kExplorerConfirmHeading),
                        ExplorerListQuestion(paths, 3), MB_ICON_QUESTION, MB_LAYOUT_PROCEED_CANCEL);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        auto* cancel = box.findChild<QPushButton*>(QStringLiteral("cancel"));
        auto* proceed = box.findChild<QPushButton*>(QStringLiteral("proceed"));
        ASSERT_TRUE(cancel && proceed);
        EXPECT_TRUE(cancel->isDefault());
        EXPECT_FALSE(proceed->isDefault());
        EXPECT_EQ(cancel->text(), StringTable::instance().text(l.language, ids::kCancel));
        EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("detailText"))->text(),
                  StringTable::instance().text(l.language, ids::kExplorerConfirmHeading));
        box.grab().save(dir + QStringLiteral("/explorer_confirm_%1.png").arg(QLatin1String(l.code)));
        box.done(IDCANCEL);
    }
    theApp().m_nLanguage = 0;
    theApp().m_wUiLangId = 9;
}

} // namespace
