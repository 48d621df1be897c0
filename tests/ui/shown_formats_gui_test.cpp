// Dates and sizes as the windows show them, in the interface language: the schedule pane's file
// list and the report browser's list write dates the way that language does, and sizes carry its
// decimal point and its word for bytes. What is stored (sizes in records and messages of the
// engine, the start time of a run) keeps its one fixed form whatever the language.

#include "support/TestSupport.h"

#include "app/StringTable.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "platform/Registry.h"
#include "schedule/TaskScheduler.h"
#include "ui/DisplayText.h"
#include "ui/InterfaceLanguage.h"
#include "ui/Theme.h"
#include "ui/reports/ReportGridView.h"
#include "ui/schedule/SchedulePane.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

struct Case
{
    int index;                 // interface language
    const char* code;
    const char* bigSize;       // 215.01 GiB
    const char* smallSize;     // 5 bytes
    const char* fileSize;      // 1536 bytes
    const char* accessDate;    // 17 December 2026 10:11:12
    const char* runStart;      // the stored start "December 17, 2026  10:11:12"
};

const Case kCases[] = {
    {0, "en", "215.01 GB", "5.00 bytes", "1.50 KB", "17 Dec 2026 10:11:12", "17 Dec 2026 10:11:12"},
    {1, "de", "215,01 GB", "5,00 Byte", "1,50 KB", "17.12.2026 10:11:12", "17.12.2026 10:11:12"},
    {3, "ja", "215.01 GB", "5.00 バイト", "1.50 KB", "2026/12/17 10:11:12", "2026/12/17 10:11:12"},
};

const QDateTime kWhen(QDate(2026, 12, 17), QTime(10, 11, 12));

class ShownFormatsTest : public ::testing::Test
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

TEST_F(ShownFormatsTest, SizesAndDatesFollowTheInterfaceLanguageAndStoredFormsDoNot)
{
    const int64_t big = int64_t(215.01 * 1073741824.0);
    const QString file = home.path() + QStringLiteral("/notes.txt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray(1536, 'x')), 1536);
    }
    struct utimbuf times{};
    times.actime = time_t(kWhen.toSecsSinceEpoch());
    times.modtime = times.actime;
    ASSERT_EQ(utime(QFile::encodeName(file).constData(), &times), 0);

    CVTask::Places places = CVTask::defaultPlaces();
    places.crontabProgram = QStringLiteral("/bin/false");
    ProcessInfoRow run;
    run.ProcessID = QStringLiteral("7");
    run.ProcessType = QStringLiteral("2");
    run.ProcessStartTime = QStringLiteral("December 17, 2026  10:11:12");
    run.TotalFiles = QStringLiteral("1");
    run.SuccesfullErased = QStringLiteral("1");
    run.FailedToErase = QStringLiteral("0");
    run.Status = QStringLiteral("Completed");

    const QDir shots(QStringLiteral(VANTRELL_BINARY_DIR "/screenshots"));
    QDir().mkpath(shots.path());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        useLanguage(c.index);

        EXPECT_EQ(DisplaySize(big), QString::fromUtf8(c.bigSize));
        EXPECT_EQ(DisplaySize(5), QString::fromUtf8(c.smallSize));
        // The stored form is the same in every language.
        EXPECT_EQ(FormatSize(big), QStringLiteral("215.01 GB"));
        EXPECT_EQ(FormatSize(5), QStringLiteral("5.00 bytes"));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z][a-z]+ \\d\\d, \\d{4}  \\d\\d:\\d\\d:\\d\\d$"))
                        .match(ErasureWorker::FormatReportDateTime())
                        .hasMatch())
            << ErasureWorker::FormatReportDateTime().toStdString();

        // The schedule pane's file list: size and last access of the added file.
        SchedulePane pane(nullptr, std::make_unique<CVTask>(places));
        pane.resize(900, 600);
        pane.ShowFilesTask();
        pane.OnNewTask();
        pane.AddPath(file);
        ASSERT_EQ(pane.fileList()->topLevelItemCount(), 1);
        QTreeWidgetItem* row = pane.fileList()->topLevelItem(0);
        EXPECT_EQ(row->text(2), QString::fromUtf8(c.fileSize));
        EXPECT_EQ(row->text(3), QString::fromUtf8(c.accessDate));
        EXPECT_EQ(SchedulePane::FormatTaskListDateTime(QDateTime()), QString());
        pane.show();
        pane.grab().save(shots.filePath(QStringLiteral("schedule_files_%1.png").arg(QLatin1String(c.code))));

        // The report browser's list shows the run's start in the language; the row stays stored.
        ReportGridView grid(c.index);
        grid.resize(900, 200);
        grid.fill({run});
        ASSERT_EQ(grid.rowCount(), 1);
        EXPECT_EQ(grid.item(0, ReportGridView::ColDate)->text(), QString::fromUtf8(c.runStart));
        EXPECT_EQ(run.ProcessStartTime, QStringLiteral("December 17, 2026  10:11:12"));
        grid.show();
        grid.grab().save(shots.filePath(QStringLiteral("report_list_%1.png").arg(QLatin1String(c.code))));
    }
    // A start time that is not in the stored form is shown as it is.
    ReportGridView grid(0);
    run.ProcessStartTime = QStringLiteral("yesterday");
    grid.fill({run});
    EXPECT_EQ(grid.item(0, ReportGridView::ColDate)->text(), QStringLiteral("yesterday"));
}

} // namespace
