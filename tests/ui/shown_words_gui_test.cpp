// Words the windows show that are stored in English (or in the language of the run that wrote
// them) follow the interface language on the screen: the algorithm and verification names of a
// confirmation and a run's status in the report grid. What is stored stays as it is.

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "support/TestSupport.h"
#include "ui/DisplayText.h"
#include "ui/VantrellFileEraserDlg.h"
#include "ui/reports/ReportGridView.h"

#include <gtest/gtest.h>

static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

struct Case
{
    int language;
    const char* gutmann;
    const char* noVerification;
    const char* completed;
    const char* aborted;
};

const Case kCases[] = {
    {0, "Peter Gutmann (35 passes)", "No Verification", "Completed", "Aborted"},
    {1, "Peter Gutmann (35 Durchgänge)", "Keine Verifizierung", "Abgeschlossen", nullptr},
    {3, "Peter Gutmann (35 パス)", "検証なし", "完了", nullptr},
};

class ShownWords : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        initResources();
        auto& app = theApp();
        app.m_nLanguage = GetParam().language;
        app.m_wUiLangId = StringTable::langIdFromLanguageIndex(GetParam().language);
        app.FreeEraseItemList();
    }
    void TearDown() override
    {
        theApp().FreeEraseItemList();
        theApp().m_nLanguage = 0;
        theApp().m_wUiLangId = StringTable::langIdFromLanguageIndex(0);
    }
    testsupport::ScratchHome home;
};

TEST_P(ShownWords, AlgorithmAndVerificationNamesFollowTheInterfaceLanguage)
{
    const Case& c = GetParam();
    EXPECT_EQ(DisplayAlgorithmName(10), QString::fromUtf8(c.gutmann));
    EXPECT_EQ(DisplayVerificationName(0), QString::fromUtf8(c.noVerification));
    // The files confirmation names them so.
    auto& app = theApp();
    app.m_nAlgorithm = 10;
    app.m_nVerification = 0;
    const QString text = CVantrellFileEraserDlg::filesConfirmation();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.gutmann))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.noVerification))) << text.toStdString();
    // The stored name (the record's) stays English whatever the interface speaks.
    EXPECT_EQ(GetAlgorithmName(10, 0), QStringLiteral("Peter Gutmann (35 passes)"));
}

TEST_P(ShownWords, TheReportGridShowsTheStoredStatusInItsLanguage)
{
    const Case& c = GetParam();
    ReportGridView grid(c.language);
    std::vector<ProcessInfoRow> rows(4);
    rows[0].Status = QStringLiteral("Completed");
    rows[1].Status = StringTable::instance().text(1, ids::kCompleted);   // a run in German
    rows[2].Status = QStringLiteral("Aborted");
    rows[3].Status = QStringLiteral("Running");                           // not one of the three
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].ProcessID = QString::number(i + 1);
    grid.fill(rows);
    ASSERT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.item(0, ReportGridView::ColStatus)->text(), QString::fromUtf8(c.completed));
    EXPECT_EQ(grid.item(1, ReportGridView::ColStatus)->text(), QString::fromUtf8(c.completed));
    EXPECT_EQ(grid.item(2, ReportGridView::ColStatus)->text(), StringTable::instance().text(c.language, ids::kAborted));
    if (c.aborted) {
        EXPECT_EQ(grid.item(2, ReportGridView::ColStatus)->text(), QString::fromUtf8(c.aborted));
    }
    EXPECT_EQ(grid.item(3, ReportGridView::ColStatus)->text(), QStringLiteral("Running"));
}

INSTANTIATE_TEST_SUITE_P(Languages, ShownWords, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(StringTable::languageCode(info.param.language).toStdString());
                         });

} // namespace
