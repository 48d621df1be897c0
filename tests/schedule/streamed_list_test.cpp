// A long file-manager list is queued as one list job and read by its run as it goes. With the
// length from which a list is streamed set to one line, every list here takes that way: each file
// is erased once and recorded, a file named twice is erased once and never reported failed, a
// line that is no path is refused by its number while the rest runs, names that are not UTF-8
// keep their bytes, the exit status says whether every line was erased, and a stopped run leaves
// its list, whose rest the next start erases.
#include "app/EraseItemNode.h"
#include "app/EraseJobList.h"
#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/ProtectedPaths.h"
#include "engine/RunRecorder.h"
#include "platform/ByteNames.h"
#include "platform/Registry.h"
#include "schedule/PendingList.h"
#include "schedule/ScheduledLaunch.h"
#include "schedule/TaskFiles.h"
#include "support/LaunchContext.h"
#include "support/TestSupport.h"
#include "launch_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kMarker("STREAMED-LIST-MARK-");

struct MemoryRecorder : NullRunRecorder
{
    std::vector<FileEraseRecord> files;
    void InsertFileData(const FileEraseRecord& r) override { files.push_back(r); }
};

class StreamedList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = std::make_unique<testsupport::ScratchHome>();
        platform::registry::resetForTests();
        ScheduledLaunch::ResetForTests();
        PendingList::SetStreamedFromForTests(1);
        app = std::make_unique<CVantrellFileEraserApp>();
        app->m_strAppFolder = home->path() + QStringLiteral("/app/");
        work = home->path() + QStringLiteral("/work");
        QDir().mkpath(work);
        SetMessagePresenter([&](const MessageRequest& r) {
            shown << r.mainText + QLatin1Char('\n') + r.detailText;
            return int(IDOK);
        });
        ScheduledLaunch::SetCanShowMessages(true);
    }
    void TearDown() override
    {
        ScheduledLaunch::SetCanShowMessages(false);
        SetMessagePresenter({});
        SetMessageBoxNonInteractive(false);
        PendingList::SetStreamedFromForTests(0);
        ScheduledLaunch::ResetForTests();
        app.reset();
        home.reset();
        platform::registry::resetForTests();
    }
    QString file(const QString& name, int size = 5000)
    {
        const QString path = work + QLatin1Char('/') + name;
        launchtest::writeMarkedFile(path, kMarker, size);
        return path;
    }
    int pending() const
    {
        return int(QDir(PendingList::Folder(app->m_strAppFolder))
                       .entryList({QStringLiteral("list-*.txt")}, QDir::Files).size());
    }
    // A file-manager start over the list file (or the start of the task of that name); run false:
    // the run is stopped before it starts.
    void start(bool run = true, const QString& task = QString())
    {
        ScheduledLaunch::ResetForTests();
        jobs = -1;
        const auto runner = [&]() {
            const QList<ErasureWorker::Job> queued = ErasureWorker::JobsFrom(app->EraseList());
            jobs = queued.size();
            ScheduledLaunch::RunEnd end;
            if (!run) {
                end.stopped = true;
                return end;
            }
            ErasureWorker::Settings settings;
            settings.nMode = app->CurrentMode;
            settings.nEraseSource = JudgedSource(app->m_nEraseSource, app->CurrentMode);
            settings.bUnattended = true;
            std::atomic<int> stop{0};
            ErasureWorker worker(queued, settings, recorder, stop);
            worker.setLogSink([](const QString&) {});
            worker.EraseThreadProc();
            end.failed = worker.failedCount();
            return end;
        };
        if (task.isEmpty())
            ScheduledLaunch::RunExplorerMenuErasure(testsupport::launchContextOf(*app), {QStringLiteral("2")}, runner);
        else
            ScheduledLaunch::RunScheduledErasure(testsupport::launchContextOf(*app), {QStringLiteral("$VTFST-") + task}, runner);
    }
    QStringList statusOf(const QString& path) const
    {
        QStringList s;
        for (const FileEraseRecord& r : recorder.files)
            if (r.strFilePath == path)
                s << r.strStatus;
        return s;
    }

    std::unique_ptr<testsupport::ScratchHome> home;
    std::unique_ptr<CVantrellFileEraserApp> app;
    QString work;
    MemoryRecorder recorder;
    QStringList shown;
    int jobs = -1;
};

TEST_F(StreamedList, EveryLineIsErasedOnceFromOneListJob)
{
    const QString a = file(QStringLiteral("a.bin"));
    const QString b = file(QStringLiteral("b.bin"), 6 << 20);   // larger than a batch's files
    // A name that is not UTF-8, made and looked at by its bytes.
    const QByteArray oddBytes = QFile::encodeName(work) + "/n\xe9-\xff.bin";
    const QString odd = platform::names::fromBytes(oddBytes);
    {
        const int fd = ::open(oddBytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, kMarker.constData(), size_t(kMarker.size())), kMarker.size());
        ::close(fd);
    }
    auto exists = [](const QString& path) {
        struct stat st {};
        return ::lstat(platform::names::toBytes(path).constData(), &st) == 0;
    };
    const QString folder = work + QStringLiteral("/folder");
    launchtest::writeMarkedFile(folder + QStringLiteral("/in.bin"), kMarker, 3000);
    // a twice in a row, b twice apart, and a line that is no path.
    ASSERT_TRUE(TaskFiles::WriteListFile(TaskFiles::ExplorerListFilePath(),
                                         {a, a, b, odd, QStringLiteral("relative.bin"), folder, b}));
    start();
    EXPECT_EQ(jobs, 1) << "the list is one list job";
    EXPECT_EQ(app->m_nExitCode, int(ScheduledLaunch::ExitSomeFailed)) << "line 5 was refused";
    for (const QString& path : {a, b, odd})
        EXPECT_FALSE(exists(path)) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(launchtest::filesHolding(work, kMarker), QStringList());
    for (const QString& path : {a, b, odd}) {
        const QStringList status = statusOf(path);
        EXPECT_FALSE(status.isEmpty()) << path.toStdString();
        for (const QString& s : status)
            EXPECT_EQ(s, LanguageTexts::system().text(ids::kCompleted)) << path.toStdString();
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(LanguageTexts::system().text(ids::kListLineRelative).arg(5))) << shown[0].toStdString();
    EXPECT_EQ(pending(), 0);
}

TEST_F(StreamedList, ExitStatusSaysWhetherEveryLineWasErased)
{
    struct Case
    {
        const char* name;
        bool missing;   // a line names nothing
        bool run;       // the run goes (else it is stopped before it starts)
        int exitCode;
        int pendingAfter;
    };
    for (const Case& c : {Case{"all erased", false, true, ScheduledLaunch::ExitAllErased, 0},
                          Case{"a missing path", true, true, ScheduledLaunch::ExitSomeFailed, 0},
                          Case{"stopped", false, false, ScheduledLaunch::ExitStopped, 1}}) {
        QStringList lines{file(QStringLiteral("x1")), file(QStringLiteral("x2"))};
        if (c.missing)
            lines << work + QStringLiteral("/never-was");
        ASSERT_TRUE(TaskFiles::WriteListFile(TaskFiles::ExplorerListFilePath(), lines));
        start(c.run);
        EXPECT_EQ(app->m_nExitCode, c.exitCode) << c.name;
        EXPECT_EQ(pending(), c.pendingAfter) << c.name;
        EXPECT_EQ(QFileInfo::exists(lines[0]), !c.run) << c.name;
        if (!c.run) {
            // The next start (no new list) erases what the stopped one left.
            QFile::remove(lines[0]);
            start();
            EXPECT_EQ(app->m_nExitCode, int(ScheduledLaunch::ExitAllErased)) << c.name;
            EXPECT_FALSE(QFileInfo::exists(lines[1])) << c.name;
            EXPECT_EQ(pending(), 0) << c.name;
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_TRUE(shown.last().contains(LanguageTexts::system().text(ids::kItemGone).arg(lines[0])))
                << shown.last().toStdString();
        }
    }
    EXPECT_EQ(launchtest::filesHolding(work, kMarker), QStringList());
}

// A long task file is read by its run as a long list is.
TEST_F(StreamedList, ATaskFileIsReadAsItsRunGoes)
{
    const QString a = file(QStringLiteral("t1"));
    const QString b = file(QStringLiteral("t2"), 6 << 20);
    ASSERT_TRUE(TaskFiles::WriteTaskFile(TaskFiles::TaskFilePath(app->m_strAppFolder, QStringLiteral("nightly")),
                                         {a, b, b, QStringLiteral("relative/x.bin"), a}));
    start(true, QStringLiteral("nightly"));
    EXPECT_EQ(jobs, 1);
    EXPECT_EQ(app->m_nExitCode, int(ScheduledLaunch::ExitSomeFailed)) << "a relative line was refused";
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    for (const QString& path : {a, b})
        for (const QString& s : statusOf(path))
            EXPECT_EQ(s, LanguageTexts::system().text(ids::kCompleted)) << path.toStdString();
    EXPECT_EQ(launchtest::filesHolding(work, kMarker), QStringList());
}

// What a killed run leaves is erased only where a path still names what was chosen.
TEST_F(StreamedList, TheRestOfAListErasesOnlyWhatWasChosen)
{
    const QString replaced = file(QStringLiteral("replaced"));
    const QString left = file(QStringLiteral("left"));
    ASSERT_TRUE(TaskFiles::WriteListFile(TaskFiles::ExplorerListFilePath(), {replaced, left}));
    {
        PendingList taken;
        QString reason;
        bool missing = false;
        ASSERT_TRUE(PendingList::Claim(app->m_strAppFolder, TaskFiles::ExplorerListFilePath(), taken, reason,
                                       missing, LanguageTexts::system()));
        EXPECT_TRUE(taken.streamed());
        EXPECT_TRUE(taken.lines().isEmpty()) << "a streamed list holds no line";
        ASSERT_TRUE(QFile::remove(replaced));
    }
    testsupport::writeFile(replaced, "NEW-DATA-OF-SOMEBODY");
    start();
    EXPECT_EQ(app->m_nExitCode, int(ScheduledLaunch::ExitSomeFailed));
    EXPECT_FALSE(QFileInfo::exists(left));
    QFile f(replaced);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("NEW-DATA-OF-SOMEBODY"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(LanguageTexts::system().text(ids::kItemReplaced).arg(replaced))) << shown[0].toStdString();
    EXPECT_EQ(pending(), 0);
}

// Read as a stream, every encoding gives the lines a whole read gives, a block boundary anywhere.
TEST_F(StreamedList, AStreamReadsTheLinesAWholeReadGives)
{
    QStringList paths;
    for (int i = 0; i < 60000; ++i)
        paths << QStringLiteral("/srv/d%1/f\u00e9\u65e5-%2.txt").arg(i % 7).arg(i);
    paths << QString() << QStringLiteral("/last");
    const QString path = work + QStringLiteral("/lines.txt");
    QByteArray utf8;
    for (const QString& p : paths)
        utf8 += p.toUtf8() + "\r\n";
    QByteArray utf16be("\xFE\xFF", 2);
    for (const QString& p : paths)
        for (QChar c : p + QStringLiteral("\r\n")) {
            utf16be.append(char(c.unicode() >> 8));
            utf16be.append(char(c.unicode() & 0xFF));
        }
    const QByteArray forms[] = {TaskFiles::EncodeUtf16Lines(paths), utf16be, utf8,
                                QByteArray("\xEF\xBB\xBF") + utf8 + "/no-line-end"};
    for (const QByteArray& bytes : forms) {
        testsupport::writeFile(path, bytes);
        if (QFileInfo(TaskFiles::ExplorerListFilePath()).exists())
            QFile::remove(TaskFiles::ExplorerListFilePath());
        const TaskFiles::ReadResult whole = TaskFiles::ReadPathFile(path, LanguageTexts::system());
        ASSERT_TRUE(whole.ok);
        TaskFiles::LineStream stream;
        ASSERT_TRUE(stream.open(path, LanguageTexts::system()));
        QStringList streamed;
        for (QString line; stream.next(line);)
            streamed << line;
        EXPECT_FALSE(stream.failed());
        EXPECT_EQ(streamed, whole.lines);
    }
    // Bytes that are no text are found where they stand.
    testsupport::writeFile(path, utf8 + "\xff\xfe\xfd\n");
    TaskFiles::LineStream stream;
    ASSERT_TRUE(stream.open(path, LanguageTexts::system()));
    for (QString line; stream.next(line);) {
    }
    EXPECT_TRUE(stream.failed());
}

} // namespace
