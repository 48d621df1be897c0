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
#include <QHash>
#include <QTimer>
#include <QTest>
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

TEST(WipingWizard, DetailsNameThePassSpeedTimeLeftAndFailedItems)
{
    initStringResources();
    RunController::Progress p;
    p.pass = 2;
    p.passCount = 3;
    p.passName = QStringLiteral("0xFF");
    p.failedItems = 1;
    p.bytesPerSecond = 10.0 * (1 << 20);
    p.secondsLeft = 3723;
    EXPECT_EQ(WipingWizard::progressDetails(p, 0),
              QStringLiteral("Pass 2 of 3: 0xFF  \u00b7  Failed items: 1\nSpeed: 10.00 MB/s  \u00b7  Time left: 1:02:03"));
    p.secondsLeft = 83;
    EXPECT_TRUE(WipingWizard::progressDetails(p, 1).endsWith(QStringLiteral("Verbleibende Zeit: 1:23")))
        << WipingWizard::progressDetails(p, 1).toStdString();
    // Before the rate is steady there is no speed and the time left is being estimated.
    p.bytesPerSecond = 0;
    p.secondsLeft = -1;
    EXPECT_TRUE(WipingWizard::progressDetails(p, 0).endsWith(QStringLiteral("\nTime left: estimating\u2026")));
    WipingWizard dlg;
    dlg.OnRunProgress(p);
    EXPECT_EQ(dlg.m_infoStatic->text(), WipingWizard::progressDetails(p, 0));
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
    EXPECT_TRUE(dlg.isRunning());
    loop.exec();
    dlg.stopAndWait();

    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(summary.isVisible());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.m_percentStatic->text(), QStringLiteral("100%"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->strStatus, QStringLiteral("Successful"));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(dlg.isRunning());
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

// Closing asks first; on yes the run is asked to stop and control goes back to the event loop
// at once. The dialog stays until the run has ended and then closes; the file is reported
// Aborted and keeps what lay after the point where the stop was asked.
TEST(WipingWizard, ClosingDuringARunStopsItAndClosesWhenItHasEnded)
{
    initStringResources();
    testsupport::ScratchHome home;
    const QString path = home.path() + QStringLiteral("/big.bin");
    const int size = 32 << 20;
    QByteArray original(size, 'q');
    for (int i = 0; i < size; i += 64)
        original.replace(i, 8, "SECRET!!");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(original), size);
    }
    ErasureWorker::Job job;
    job.strPath = path;
    job.nSize = size;
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::FilesFolders;
    NullRunRecorder recorder;
    AnsweringWizard dlg;
    dlg.setFileChunkSectors(256);   // 128 KiB chunks: many polls inside the file
    dlg.setProgressInterval(0);     // every record: the close comes on one inside the file
    QHash<QString, QString> lines;
    QObject::connect(&dlg, &WipingWizard::resultLine, [&](ResultRecordPtr r) { lines[r->strPath] = r->strStatus; });
    bool visibleAtEnd = false;
    QObject::connect(&dlg, &WipingWizard::eraseFinished, [&] { visibleAtEnd = dlg.isVisible(); });
    int endsAtClose = -1;
    int ends = 0;
    QObject::connect(&dlg, &WipingWizard::eraseFinished, [&ends] { ++ends; });
    QObject::connect(&dlg, &QDialog::finished, [&] { endsAtClose = ends; });
    // The close comes when the bar shows the run inside the file.
    int closedAt = -1;
    bool closedAtOnce = false;
    bool refusedFirst = false;
    QObject::connect(dlg.m_progressBar, &QProgressBar::valueChanged, [&](int percent) {
        if (closedAt >= 0 || percent < 4)
            return;
        closedAt = percent;
        // Refused: the run goes on and the dialog stays.
        dlg.answer = false;
        refusedFirst = !dlg.close() && dlg.isRunning() && dlg.isVisible();
        dlg.answer = true;
        closedAtOnce = !dlg.close() && dlg.isVisible() && ends == 0;
    });
    dlg.show();
    dlg.OnInitDialog({job}, settings, recorder);
    QTRY_VERIFY_WITH_TIMEOUT(endsAtClose >= 0, 120000);

    ASSERT_GE(closedAt, 4);
    EXPECT_TRUE(refusedFirst);
    EXPECT_TRUE(closedAtOnce) << "the close did not return to the event loop at once";
    EXPECT_EQ(dlg.asked, 2);
    EXPECT_EQ(endsAtClose, 1) << "the dialog closed before the run had ended";
    EXPECT_TRUE(visibleAtEnd);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.isRunning());
    EXPECT_EQ(dlg.run().outcome().stopped, true);
    EXPECT_EQ(lines.value(path), QStringLiteral("Aborted"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray now = f.readAll();
    ASSERT_EQ(now.size(), size);
    EXPECT_NE(now.left(1 << 20), original.left(1 << 20)) << "nothing was overwritten before the stop";
    // The relayed progress reaches the dialog a little after the run: its last half is untouched.
    EXPECT_EQ(now.mid(size / 2), original.mid(size / 2)) << "the erasure went on after the stop";
}

} // namespace
