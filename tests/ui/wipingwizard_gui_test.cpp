// The progress dialog: the percentage follows bytes done and never shows more than 100%, the
// heading follows the page, long paths are shortened for the status line, and a run started
// from the dialog ends with the summary page shown.

#include "app/VantrellFileEraserApp.h"
#include "engine/RunRecorder.h"
#include "support/TestSupport.h"
#include "ui/WipingWizard.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

ProgressRecordPtr progress(int64_t done, int64_t total)
{
    auto r = std::make_shared<ProgressRecord>();
    r->llBytesDone = done;
    r->llBytesTotal = total;
    return r;
}

TEST(WipingWizard, PercentageFollowsBytesDoneAndStaysWithin100)
{
    WipingWizard dlg;
    struct Case { int64_t done, total; int bar; const char* text; };
    const Case cases[] = {
        {0, 1000, 0, "0%"},      {250, 1000, 25, "25%"}, {999, 1000, 99, "99%"},
        {1000, 1000, 100, "100%"},
        {5000, 1000, 100, "100%"},   // above 100%: nothing changes
        {10, 0, 100, "100%"},        // no total: nothing changes
    };
    for (const Case& c : cases) {
        dlg.OnProgress(progress(c.done, c.total));
        EXPECT_EQ(dlg.m_progressBar->value(), c.bar) << c.done << "/" << c.total;
        EXPECT_EQ(dlg.m_percentStatic->text(), QString::fromLatin1(c.text));
    }
}

TEST(WipingWizard, ShortensLongPaths)
{
    const QString fifty = QStringLiteral("/home/user/") + QString(35, QLatin1Char('a')) + QStringLiteral(".txt");
    ASSERT_EQ(fifty.size(), 50);
    EXPECT_EQ(WipingWizard::ShortenPath(fifty), fifty);
    const QString fiftyOne = QStringLiteral("/home/user/") + QString(36, QLatin1Char('a')) + QStringLiteral(".txt");
    const QString s = WipingWizard::ShortenPath(fiftyOne);
    EXPECT_NE(s, fiftyOne);
    EXPECT_LE(s.size(), 50);
    EXPECT_TRUE(s.endsWith(QStringLiteral(".txt")));
    EXPECT_TRUE(s.contains(QStringLiteral("/.../")));
    // A name too long for any folder: the name itself is cut.
    const QString longName = QStringLiteral("/ab/") + QString(80, QLatin1Char('n')) + QStringLiteral(".pdf");
    EXPECT_EQ(WipingWizard::ShortenPath(longName),
              QStringLiteral("/.../") + QString(29, QLatin1Char('n')) + QStringLiteral("....pdf"));
}

TEST(WipingWizard, HeadingFollowsModeAndLanguage)
{
    initStringResources();
    EXPECT_EQ(WipingWizard::headingText(EraseMode::FilesFolders, 0), QStringLiteral("Erasing Files & Folders..."));
    EXPECT_EQ(WipingWizard::headingText(EraseMode::Traces, 0), QStringLiteral("Erasing Traces..."));
    EXPECT_EQ(WipingWizard::headingText(EraseMode::Disk, 1), QStringLiteral("Löschen"));
    EXPECT_EQ(WipingWizard::headingText(EraseMode::Disk, 0), QStringLiteral("Erasing..."));
}

TEST(WipingWizard, RunEndsWithSummaryShownAndFilesGone)
{
    initStringResources();
    testsupport::ScratchHome home;
    const QString file = home.path() + QStringLiteral("/victim.bin");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(200000, 'z'));
    }
    ErasureWorker::Job job;
    job.strPath = file;
    job.nSize = 200000;
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::FilesFolders;
    NullRunRecorder recorder;
    QWidget summary;
    WipingWizard dlg;
    std::vector<ResultRecordPtr> lines;
    QObject::connect(&dlg, &WipingWizard::resultLine, [&](ResultRecordPtr r) { lines.push_back(r); });
    QEventLoop loop;
    int finished = -1;
    QObject::connect(&dlg, &WipingWizard::eraseFinished, [&](int v) { finished = v; loop.quit(); });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    dlg.show();
    dlg.OnInitDialog({job}, settings, recorder, &summary);
    EXPECT_EQ(theApp().m_bEraseRunning.load(), 1);
    loop.exec();
    dlg.stopAndWait();

    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(summary.isVisible());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.m_percentStatic->text(), QStringLiteral("100%"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->strStatus, QStringLiteral("Successful"));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(theApp().m_bEraseRunning.load(), 0);
}

} // namespace

namespace {

// A dialog whose stop question answers by itself.
class AnsweringWizard : public WipingWizard
{
public:
    bool answer = true;
    int asked = 0;

protected:
    bool confirmStop() override
    {
        ++asked;
        return answer;
    }
};

TEST(WipingWizard, ClosingDuringARunAsksStopsAndWaits)
{
    initStringResources();
    testsupport::ScratchHome home;
    QList<ErasureWorker::Job> jobs;
    QStringList paths;
    for (int i = 0; i < 300; ++i) {
        const QString p = home.path() + QStringLiteral("/f%1.bin").arg(i);
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(256 * 1024, 'q'));
        f.close();
        ErasureWorker::Job job;
        job.strPath = p;
        job.nSize = 256 * 1024;
        jobs << job;
        paths << p;
    }
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::FilesFolders;
    NullRunRecorder recorder;
    AnsweringWizard dlg;
    dlg.show();

    // Refused: the run goes on and the dialog stays.
    dlg.answer = false;
    dlg.OnInitDialog(jobs, settings, recorder);
    EXPECT_FALSE(dlg.close());
    EXPECT_EQ(dlg.asked, 1);
    EXPECT_TRUE(dlg.isRunning() || theApp().m_bStopRequested.load() == 0);

    // Accepted: the run is stopped and the dialog closes only after the worker has ended.
    dlg.answer = true;
    EXPECT_TRUE(dlg.close());
    EXPECT_FALSE(dlg.isRunning());
    EXPECT_EQ(theApp().m_bStopRequested.load(), 1);
    EXPECT_EQ(theApp().m_bEraseRunning.load(), 0);
    int left = 0;
    for (const QString& p : paths)
        left += QFileInfo::exists(p) ? 1 : 0;
    EXPECT_GT(left, 0) << "the stop came after the whole run";
    theApp().m_bStopRequested.store(0);
}

} // namespace
