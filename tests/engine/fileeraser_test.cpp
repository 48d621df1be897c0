// File erasure on real files in a scratch folder: the outcome lines and log texts, the ignore
// list, protection, stops, verification, the filler names and the shared helpers.

#include "app/ErrorReasons.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/FileEraser.h"
#include "platform/EventLog.h"
#include "support/RecordingReporter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <utility>

namespace {

// Repeats a 25-byte text and cuts it to the wanted length, so size 0 gives an empty array and the
// byte at offset n is the same in markers of different sizes. Tests can therefore rebuild the
// expected content instead of keeping it.
QByteArray marker(int size)
{
    QByteArray m("SECRET-MARKER-0123456789-");
    QByteArray out;
    while (out.size() < size)
        out += m;
    out.truncate(size);
    return out;
}

// GoogleTest builds a new object of this class for each test, so the byte and item counters, the
// stop flag and the recorded lines start fresh. Within one test they are shared by its erasers.
class FileEraserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This suite's texts for the eraser's log lines.
        const std::pair<int, const char*> texts[] = {
            {438, "Erasure failed"}, {440, "Erasure successful"}, {441, "Verification Successful"},
            {442, "Verification Failed"}, {443, "Abort"}, {669, "Currently erasing "}};
        // The expected log lines below are made of these texts, so they have to be set before an
        // eraser writes its first line.
        for (const auto& [id, text] : texts)
            reporter.setText(id, QString::fromLatin1(text));
        buffer = platform::alignedBuffer(kBuffer);
        readBack = platform::alignedBuffer(kBuffer);
        dir = home.path() + QStringLiteral("/work");
        QDir().mkpath(dir);
    }
    void TearDown() override
    {
        // The program override is set through a free function and is not part of the fixture, so
        // it is cleared here to keep one test's script out of the next test.
        platform::eventlog::setJournalctlProgramForTests({});
    }
    // The QFile closes when the function returns, which flushes the content before an eraser opens
    // the path. The name may hold a subfolder, but that folder must already exist.
    QString makeFile(const QString& name, const QByteArray& content)
    {
        const QString path = dir + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    int erase(FileEraser& eraser, const QString& path, int algorithm = 0, int verification = 0,
              int interval = 0)
    {
        // The counters go in by pointer and keep growing over several calls in one test, so a test
        // that erases more than one file compares differences. The result is 1 for an erased file
        // and 0 for one that was ignored, refused, failed or aborted.
        return eraser.EraseFileList(path, &bytesDone, &itemsDone, 1000000, algorithm, verification,
                                    interval, 0, 1);
    }

    // The run's own stop flag, ignore list and job-list source, as the worker hands them over.
    EraseContext context(QStringList ignoreList = {}, int source = 6)
    {
        EraseContext c;
        // Only the address is handed over, so a test can raise the flag after the eraser is built,
        // even from a progress callback. The flag must outlive the eraser, which holds here
        // because the erasers are locals of the test body.
        c.stop = &stop;
        c.ignoreList = std::move(ignoreList);
        c.eraseSource = source;
        return c;
    }

    // 4 MiB, or 4,194,304 bytes. The 5 MiB case in the first test is larger on purpose, so it
    // cannot pass through the buffer in one piece.
    static constexpr size_t kBuffer = 4 << 20;
    std::atomic<int> stop{0};
    testsupport::ScratchHome home;
    QString dir;
    platform::AlignedBuffer buffer, readBack;
    testsupport::RecordingReporter reporter;
    int64_t bytesDone = 0;
    int64_t itemsDone = 0;
};

// The mode bits of a file (the "User" flags say what the caller may do, not what the mode is).
QFile::Permissions ownerGroupOther(QFile::Permissions p)
{
    // Qt also sets ReadUser when the caller can read the file, so an unmasked value would differ
    // from ReadOwner | ReadGroup | ReadOther even when the mode is exactly that.
    return p & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

TEST_F(FileEraserTest, ErasedFileIsGoneAndReportedSuccessful)
{
    struct Case { const char* name; int size; int algorithm; int verification; const char* log; };
    // The sizes cover an ordinary file, a single byte, a file larger than the buffer and an empty
    // one. The two cases that ask for verification expect its text at the end of the log line.
    const Case cases[] = {
        {"a.txt", 10000, 0, 0, "File Name: %1 | Erasure successful"},
        {"b.txt", 1, 1, 0, "File Name: %1 | Erasure successful"},
        {"c.txt", 5 << 20, 2, 2, "File Name: %1 | Erasure successful | Verification Successful"},
        {"d.txt", 0, 10, 1, "File Name: %1 | Erasure successful | Verification Successful"},
    };
    // One eraser serves all four cases, which also shows that nothing left from one file disturbs
    // the next.
    FileEraser eraser(reporter, buffer.get(), readBack.get(), kBuffer, context());
    for (const Case& c : cases) {
        reporter.clear();
        const QString path = makeFile(QString::fromLatin1(c.name), marker(c.size));
        // The running total does not restart with each file: b.txt begins at 10,000 after a.txt,
        // so its result line must carry 10,001 as the first number and its own size, 1, as the
        // second.
        const int64_t startBytes = bytesDone;
        EXPECT_EQ(erase(eraser, path, c.algorithm, c.verification, 1), 1) << c.name;
        EXPECT_FALSE(QFileInfo::exists(path)) << c.name;
        ASSERT_EQ(reporter.lines().size(), 1u) << c.name;
        EXPECT_EQ(reporter.lines()[0].status, QStringLiteral("Successful"));
        EXPECT_EQ(reporter.lines()[0].second, c.size);
        EXPECT_EQ(reporter.lines()[0].first, startBytes + c.size);
        EXPECT_EQ(bytesDone - startBytes, c.size);
        EXPECT_EQ(reporter.log(), QStringList{QString::fromLatin1(c.log).arg(path)});
        EXPECT_EQ(reporter.lastStatusText(), QStringLiteral("Currently erasing ") + path);
    }
    // A file that was renamed but not deleted would pass the exists() checks above, because its
    // old path is gone. An empty folder rules out a leftover under another name.
    EXPECT_TRUE(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(FileEraserTest, IgnoreListMatchesCaseInsensitivelyOnce)
{
    const QString path = makeFile(QStringLiteral("Private-Notes.txt"), marker(3000));
    // Two entries fit the name, both in a different letter case, and the file must still give a
    // single result line.
    FileEraser eraser(reporter, buffer.get(), readBack.get(), kBuffer,
                      context({QStringLiteral("NOTES"), QStringLiteral("private"), QString()}));
    EXPECT_EQ(erase(eraser, path), 0);
    EXPECT_TRUE(QFileInfo::exists(path));
    ASSERT_EQ(reporter.lines().size(), 1u);
    EXPECT_EQ(reporter.lines()[0].status, QStringLiteral("Ignored"));
    // The line and the log carry the path in lower case, while the file on disk keeps its own
    // spelling.
    EXPECT_EQ(reporter.lines()[0].path, path.toLower());
    EXPECT_EQ(reporter.lines()[0].second, 3000);
    EXPECT_EQ(reporter.log(), QStringList{QStringLiteral("File Name: ") + path.toLower()
                                          + QStringLiteral(" | Erasure failed")});
    // The file still being there is not enough, since it could have been overwritten in place; its
    // bytes are compared as well.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), marker(3000));
}

TEST_F(FileEraserTest, ProtectedPathIsRefusedOnlyForFilesAndExplorerLists)
{
    const QString path = makeFile(QStringLiteral("system.dat"), marker(700));
    // The callback refuses just this path and stays in force for the whole test, including the
    // last eraser.
    reporter.canErase = [path](const QString& p, int) { return p != path; };
    // Both sources are refused and leave the file in place, so the same file serves both rounds
    // and the final erasure.
    for (int source : {6, 0}) {
        FileEraser eraser(reporter, buffer.get(), readBack.get(), kBuffer, context({}, source));
        reporter.clear();
        EXPECT_EQ(erase(eraser, path), 0);
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(reporter.askedKind(), 1);
        ASSERT_EQ(reporter.lines().size(), 1u);
        EXPECT_EQ(reporter.lines()[0].status, QStringLiteral("Failed"));
        EXPECT_EQ(reporter.lines()[0].second, 700);
    }
    FileEraser eraser(reporter, buffer.get(), readBack.get(), kBuffer, context({}, 7)); // traces: not asked
    reporter.clear();
    // The reporter would still refuse this path, so a result of 1 shows that source 7 goes ahead
    // without its consent.
    EXPECT_EQ(erase(eraser, path), 1);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(FileEraserTest, MissingFileFailsWithItsReason)
{
    FileEraser eraser(reporter, buffer.get(), readBack.get(), kBuffer, context());
    const QString path = dir + QStringLiteral("/gone.txt");
    EXPECT_EQ(erase(eraser, path), 0);
    EXPECT_FALSE(QFileInfo::exists(path)) << "erasing must never create the file";
    ASSERT_EQ(reporter.lines().size(), 1u);
    EXPECT_EQ(reporter.lines()[0].status, QStringLiteral("Failed"));
    EXPECT_EQ(reporter.errorCodes(), QList<uint32_t>{2u});
    // The reason has to reach two places: the code sent to the reporter and the eraser's own
    // delete state.
    EXPECT_EQ(eraser.deleteState().lastError, 2u);
}

TEST_F(FileEraserTest, SymlinkIsNeverFollowed)
{
    const QString target = makeFile(QStringLiteral("target.txt"), marker(4000));
    const QString link = dir + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(target, link));
    FileEraser eraser(reporter, buffer.get(), readBack.get(), kBuffer, context());
    // Opening the link in the usual way would overwrite the target, so the target's 4,000 bytes
    // are read back afterwards to show that only the link was considered.
    EXPECT_EQ(erase(eraser, link), 0);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), marker(4000));
    ASSERT_EQ(reporter.lines().size(), 1u);
    EXPECT_EQ(reporter.lines()[0].status, QStringLiteral("Failed"));
}

// A file written for a batch waits open for the batch's sync. If its name meanwhile names
// something else (a program saved the file by renaming a new one over it, or put a link there),
// that new thing was never overwritten: it keeps its name and bytes, and the job is not reported
// erased. The bytes the job was asked to erase are overwritten all the same.
TEST_F(FileEraserTest, NameTakenOverWhileWaitingForTheSyncIsNeitherRemovedNorReportedErased)
{
    // With link false, another file is renamed over the name; with link true, the name is removed
    // and a symbolic link is put there.
    struct Case { const char* name; bool link; };
    const Case cases[] = {{"renamed-over.dat", false}, {"linked-over.dat", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reporter.clear();
        const QString path = makeFile(QString::fromLatin1(c.name), marker(10000));
        // This handle is opened before the name changes hands. It stays attached to the old file,
        // which keeps its bytes readable after the path leads elsewhere.
        QFile original(path);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        FileEraser eraser(reporter, buffer.get(), readBack.get(), kBuffer, context());
        // The steps of an erasure are called one by one here, because the name must be swapped
        // after the write and before finishFile, a moment that a single EraseFileList call does
        // not offer.
        ASSERT_EQ(eraser.checkFile(path, &bytesDone, 1000000, 0, false), -1);
        // Carries the written file from writeFile through the sync to finishFile, so it must stay
        // alive until the last of them has run.
        FileEraser::WrittenFile written;
        ASSERT_EQ(eraser.writeFile(written, &itemsDone, &bytesDone, 0, 0, 0, 0, 1,
                                   QStringLiteral("File Name"), path, path, nullptr, false), 1);

        const QByteArray incoming("the user's new document, saved after the job began");
        const QString newcomer = makeFile(QStringLiteral("incoming.tmp"), incoming);
        if (c.link) {
            // A link cannot be created over an existing name, so the name is freed first.
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_TRUE(QFile::link(newcomer, path));
        } else {
            // The system call replaces an existing target in one step, while QFile::rename refuses
            // when the new name is taken.
            ASSERT_EQ(::rename(QFile::encodeName(newcomer).constData(),
                               QFile::encodeName(path).constData()), 0);
        }

        // The errors come back as a list with one entry for the one file passed in, and finishFile
        // needs that entry to decide the result.
        const std::vector<int> errors = FileEraser::syncWrittenFiles({&written}, true);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(eraser.finishFile(written, errors[0], &bytesDone), 0);

        // exists() follows a link and says no when its target is missing, so the link test is
        // added to accept a dangling link as still present.
        EXPECT_TRUE(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
        if (c.link) {
            EXPECT_TRUE(QFileInfo(path).isSymLink()) << "the link put in the file's place is gone";
        } else {
            QFile now(path);
            ASSERT_TRUE(now.open(QIODevice::ReadOnly));
            EXPECT_EQ(now.readAll(), incoming) << "the file put in its place was touched";
        }
        ASSERT_EQ(reporter.lines().size(), 1u);
        EXPECT_EQ(reporter.lines()[0].status, QStringLiteral("Failed"));
        // Nothing has been read through this handle before, so readAll fetches the old file's
        // present content and not a buffered copy from before the erasure.
        EXPECT_FALSE(original.readAll().contains("SECRET-MARKER"))
            << "the bytes the job was asked to erase are still there";
        // Removing a link leaves its target, so the second call is needed in the link case. After
        // the rename case the newcomer's old name no longer exists and that call does nothing.
        QFile::remove(path);
        QFile::remove(newcomer);
    }
}

// A read-only target behind a link must not be made writable on the way to refusing the link.
TEST_F(FileEraserTest, LinkToReadOnlyFileLeavesTheTargetModeAlone)
{
    const QString target = makeFile(QStringLiteral("ro-target.txt"), marker(3000));
    // Mode 0444. An eraser that changes permissions before it notices the link would change this
    // mode, as setting a mode through a path normally follows links.
    const QFile::Permissions readOnly =
        QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(target, readOnly));
    const QString link = dir + QStringLiteral("/ro-link.txt");
    ASSERT_TRUE(QFile::link(target, link));
    FileEraser eraser(reporter, buffer.get(), readBack.get(), kBuffer, context());
    EXPECT_EQ(erase(eraser, link), 0);
    EXPECT_EQ(ownerGroupOther(QFile::permissions(target)), readOnly);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), marker(3000));
    ASSERT_EQ(reporter.lines().size(), 1u);
    EXPECT_EQ(reporter.lines()[0].status, QStringLiteral("Failed"));
    // The refused link is logged with the code the shared errno table gives it.
    EXPECT_EQ(reporter.errorCodes(), QList<uint32_t>{ErrorReasons::win32FromErrno(ELOOP)});
    // Pins the table's value for ELOOP. Without this line the check above would only compare the
    // table with itself.
    EXPECT_EQ(ErrorReasons::win32FromErrno(ELOOP), uint32_t(ErrorReasons::kInvalidName));
}

TEST_F(FileEraserTest, StopDuringSecondChunkAbortsAndKeepsTheFile)
{
    const QString path = makeFile(QStringLiteral("big.bin"), marker(3 << 20));
    FileEraser eraser(reporter, buffer.get(), readBack.get(), kBuffer, context());
    // 2048 sectors of 512 bytes make 1,048,576 bytes, so the 3 MiB file is written in three steps
    // with a progress report after each one.
    eraser.setSectorsPerChunk(2048); // 1 MiB chunks: three of them
    int chunks = 0;
    reporter.onProgress = [&](const testsupport::RecordingReporter::Progress&, int) {
        // The flag rises inside the second report, when two chunks are written. The chunk count of
        // 2 checked below shows that the third was never begun.
        if (++chunks == 2)
            stop = 1;
    };
    EXPECT_EQ(erase(eraser, path), 0);
    EXPECT_EQ(chunks, 2);
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 3 << 20);
    ASSERT_EQ(reporter.lines().size(), 1u);
    EXPECT_EQ(reporter.lines()[0].status, QStringLiteral("Aborted"));
    EXPECT_EQ(reporter.log(), QStringList{QStringLiteral("File Name: ") + path
                                          + QStringLiteral(" | Erasure failed(Abort)")});
    // The two chunks before the stop are overwritten, the third still holds the data.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    // Algorithm 0 writes zeros, so the first 2 MiB must be zero throughout.
    EXPECT_EQ(all.left(2 << 20), QByteArray(2 << 20, '\0'));
    // The expected tail is cut from a full-size marker, because 2 MiB is not a multiple of 25 and
    // a fresh marker would start at the wrong letter.
    EXPECT_EQ(all.mid(2 << 20), marker(3 << 20).mid(2 << 20));
}

TEST_F(FileEraserTest, StopBetweenPassesAbortsWithTheFirstPassWritten)
{
    const QString path = makeFile(QStringLiteral("passes.bin"), marker(1 << 20));
    FileEraser eraser(reporter, buffer.get(), readBack.get(), kBuffer, context());
    // The flag is already up when the erasure starts, yet the first pass is expected on disk: for
    // this one-chunk file the stop takes effect after a pass, not before the first one.
    stop = 1; // before the second pass of the only chunk
    EXPECT_EQ(erase(eraser, path, 2), 0);
    ASSERT_EQ(reporter.lines().size(), 1u);
    EXPECT_EQ(reporter.lines()[0].status, QStringLiteral("Aborted"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(1 << 20, '\0')) << "the first pass (zeros) should be on disk";
}

TEST_F(FileEraserTest, ProgressCountsFileBytesAndFlagsLongAlgorithms)
{
    FileEraser eraser(reporter, buffer.get(), readBack.get(), kBuffer, context());
    eraser.setSectorsPerChunk(2048);
    // The size is 2,097,157 bytes, which gives two full chunks and a last one of 5 bytes.
    const QString path = makeFile(QStringLiteral("p.bin"), marker((2 << 20) + 5));
    EXPECT_EQ(erase(eraser, path, 14), 1);
    QList<int64_t> progressBytes;
    QList<int> longFlags;
    for (const auto& p : reporter.progress()) {
        progressBytes << p.bytesDone;
        longFlags << p.longAlgorithm;
        EXPECT_EQ(p.speedText, QStringLiteral("0.0 b/s"));
    }
    // Each chunk is counted once, however many passes the algorithm makes over it, and the last
    // value is the true file size, not one rounded up to whole sectors.
    EXPECT_EQ(progressBytes, (QList<int64_t>{1 << 20, 2 << 20, (2 << 20) + 5}));
    EXPECT_EQ(longFlags, (QList<int>{1, 1, 1}));
    EXPECT_EQ(eraser.fileBytesDone(), (2 << 20) + 5);
}

TEST_F(FileEraserTest, ReadOnlyFileIsErasedAnyway)
{
    const QString path = makeFile(QStringLiteral("ro.txt"), marker(2000));
    // With mode 0400 an ordinary owner cannot open the file for writing, so the eraser has to gain
    // write access first. Root is not held back by the mode.
    QFile::setPermissions(path, QFile::ReadOwner);
    FileEraser eraser(reporter, buffer.get(), readBack.get(), kBuffer, context());
    EXPECT_EQ(erase(eraser, path), 1);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(FileEraserTest, EventLogJobSuccessAndFailure)
{
    // No file is created at this path. The marker at its end makes the eraser run journalctl
    // instead of overwriting a file.
    const QString marked = QStringLiteral("/var/log/journal/Application.evtx#SYSEVENT");
    const QString script = dir + QStringLiteral("/journalctl");
    const QString calls = dir + QStringLiteral("/calls");
    struct Case { int exitCode; int result; const char* status; const char* logTail; };
    for (const Case c : {Case{0, 1, "Successful", " | Erasure successful | Verification Successful"},
                         Case{1, 0, "Failed", " | Erasure failed | #30133"}}) {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The script stands in for journalctl: it appends its arguments to the calls file, one
        // call per line, and ends with the exit code of the case.
        f.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\nexit %2\n")
                    .arg(calls).arg(c.exitCode).toUtf8());
        // Linux refuses to execute a file that is still open for writing, so the script is closed
        // before the eraser can start it.
        f.close();
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The script appends, so calls left from the first case would otherwise be counted in the
        // second.
        QFile::remove(calls);
        platform::eventlog::setJournalctlProgramForTests(script);

        reporter.clear();
        FileEraser eraser(reporter, buffer.get(), readBack.get(), kBuffer, context());
        EXPECT_EQ(eraser.EraseFileList(marked, &bytesDone, &itemsDone, 4242, 0, 1, 1, 0, 1), c.result);
        ASSERT_EQ(reporter.lines().size(), 1u);
        EXPECT_EQ(reporter.lines()[0].status, QString::fromLatin1(c.status));
        // For this job the first number is the total passed in, 4242, and the second is 1, since
        // there is no file size to report.
        EXPECT_EQ(reporter.lines()[0].first, 4242);
        EXPECT_EQ(reporter.lines()[0].second, 1);
        ASSERT_EQ(reporter.log().size(), 1);
        EXPECT_EQ(reporter.log()[0], QStringLiteral("File Name: /var/log/journal/*")
                                         + QString::fromLatin1(c.logTail));
        QFile log(calls);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray ran = log.readAll();
        EXPECT_TRUE(ran.startsWith("--rotate\n")) << ran.constData();
        // Vacuuming removes archived journal files only, so rotation has to come first to archive
        // the active ones. In the second case the script fails on every call, and the failed
        // rotation must keep the vacuum from running.
        EXPECT_EQ(ran.contains("--vacuum-time=1s"), c.exitCode == 0);
    }
}

// A user's file that carries the marker in its name is overwritten like any other file; it
// never clears the system's logs in its place (its data would stay while the job said erased).
TEST_F(FileEraserTest, FilesNamedWithTheEventLogMarkerAreOverwrittenNotTakenForTheLogs)
{
    const QString script = dir + QStringLiteral("/journalctl");
    const QString calls = dir + QStringLiteral("/calls");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // This script only leaves a trace: the calls file comes into being the first time it is run.
    f.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(calls).toUtf8());
    f.close();
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    platform::eventlog::setJournalctlProgramForTests(script);

    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/x#SYSEVENTy")));
    // The marker stands at the end of a name, in the middle of one and in a folder's name, so a
    // plain search of the path for it would take all three for the logs.
    const QString names[] = {QStringLiteral("ends#SYSEVENT"), QStringLiteral("a#SYSEVENT.txt"),
                             QStringLiteral("x#SYSEVENTy/inside")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = makeFile(name, marker(5000));
        reporter.clear();
        FileEraser eraser(reporter, buffer.get(), readBack.get(), kBuffer, context());
        EXPECT_EQ(erase(eraser, path), 1);
        EXPECT_FALSE(QFileInfo::exists(path));
        ASSERT_EQ(reporter.lines().size(), 1u);
        EXPECT_EQ(reporter.lines()[0].status, QStringLiteral("Successful"));
    }
    EXPECT_FALSE(QFileInfo::exists(calls)) << "the journal was cleared for a user's file";
    // A marker path under /var/log is still recognised, so the loop above did not pass merely
    // because nothing counts as one.
    EXPECT_TRUE(FileEraser::IsEventLogMarker(QStringLiteral("/var/log/none/Application.evtx#SYSEVENT")));
}

TEST_F(FileEraserTest, RenameAndDeleteCyclesThroughFillerNames)
{
    FileEraser eraser(reporter, buffer.get(), readBack.get(), kBuffer, context());
    // The rename itself is checked through a name that already exists: no-replace keeps it.
    const QString blocker = makeFile(QStringLiteral("A0A0A"), "keep");
    // Five characters at counter 0 give the filler A0A0A, the very name the blocker holds, so the
    // rename must fail without harming the blocker.
    const QString path = makeFile(QStringLiteral("a.txt"), "x");
    EXPECT_EQ(eraser.RenameAndDelete(path, 0), 1); // renaming refused, deleted under its name
    EXPECT_FALSE(QFileInfo::exists(path));
    QFile b(blocker);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), QByteArray("keep"));
    // The counter moves on even though the rename was refused.
    EXPECT_EQ(eraser.m_nRenameCounter, 1);

    // A folder takes its turn from the same counter.
    QDir().mkpath(dir + QStringLiteral("/folder"));
    EXPECT_NE(eraser.RenameAndDelete(dir + QStringLiteral("/folder"), 1), 0);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/folder")));
    EXPECT_EQ(eraser.m_nRenameCounter, 2);
    // 259 is the last of the 260 combinations of 26 letters and 10 digits, so the next step must
    // wrap to 0 and not run past Z.
    eraser.m_nRenameCounter = 259;
    const QString last = makeFile(QStringLiteral("zz"), "z");
    EXPECT_EQ(eraser.RenameAndDelete(last, 0), 1);
    EXPECT_EQ(eraser.m_nRenameCounter, 0);
}

TEST(FileEraserHelpers, FillerNames)
{
    struct Case { int counter; int length; const char* name; };
    // The letter is the counter divided by ten and the digit is the remainder: 23 gives C and 3,
    // repeated up to the length. An odd length ends on the letter, so counter 10 at length 1 is
    // just B.
    for (const Case c : {Case{0, 5, "A0A0A"}, Case{23, 11, "C3C3C3C3C3C"}, Case{259, 2, "Z9"},
                         Case{10, 1, "B"}, Case{9, 4, "A9A9"}})
        EXPECT_EQ(fillerName(c.counter, c.length), QString::fromLatin1(c.name));
}

TEST(FileEraserHelpers, NtfsOrderAndTheFillerBesideAName)
{
    struct Order { const char* a; const char* b; int sign; };
    // The last pair shows which case the names are folded to: '_' sorts after 'A' but before 'a',
    // so "_x" comes after "ax" only when letters are compared as capitals. The two comparisons
    // below reduce the result to -1, 0 or 1.
    for (const Order c : {Order{"abc", "ABD", -1}, Order{"Report", "report", 0}, Order{"ab", "abc", -1},
                          Order{"b", "abc", 1}, Order{"_x", "ax", 1}})
        EXPECT_EQ((ntfsNameOrder(QString::fromUtf8(c.a), QString::fromUtf8(c.b)) > 0)
                      - (ntfsNameOrder(QString::fromUtf8(c.a), QString::fromUtf8(c.b)) < 0),
                  c.sign) << c.a << " " << c.b;

    // The filler is as long as the name, sorts after the sibling before the name and before the
    // name, and holds nothing of the name but what that sibling shares with it.
    struct Case { const char* name; QStringList siblings; const char* filler; };
    const QString smiley = QStringLiteral("x😀");
    // The nearest sibling before the name is the base. When it is as long as the name its last
    // character is raised, so apple gives applf; a shorter one is padded with '!', so ab gives
    // ab!!!!. With no sibling before it, the filler is all '!'. In "a." the next character would
    // be '/', so '0' is taken.
    for (const Case& c : {Case{"mango", {"apple", "zebra"}, "applf"},
                          Case{"abcdef", {"ab", "b"}, "ab!!!!"},
                          Case{"apricot", {"Apple", "banana"}, "Apple!!"},
                          Case{"mm", {"zz"}, "!!"},
                          Case{"b.", {"a.", "c."}, "a0"},            // never a '/'
                          Case{"日本語フォルダ", {"日本", "日本語フォント"}, "日本!!!!!"},
                          Case{"ab ", {"ab"}, ""},                 // '!' would sort after the name
                          Case{"y😀", {smiley}, ""}}) {           // never half of a pair
        const QString name = QString::fromUtf8(c.name);
        const QString filler = ntfsFillerBeside(name, c.siblings);
        EXPECT_EQ(filler, QString::fromUtf8(c.filler)) << c.name;
        // An empty filler means that no fitting name exists, so the length and order checks do not
        // apply.
        if (filler.isEmpty())
            continue;
        EXPECT_EQ(filler.size(), name.size());
        EXPECT_LT(ntfsNameOrder(filler, name), 0) << c.name;
        // Each sibling must lie either before the filler or after the name. One that equals the
        // filler or falls between the two makes both sides false, and the check fails.
        for (const QString& sibling : c.siblings)
            EXPECT_NE(ntfsNameOrder(sibling, filler) < 0, ntfsNameOrder(sibling, name) > 0) << c.name;
    }
}

TEST(FileEraserHelpers, ReverseFileName)
{
    struct Case { const char* in; const char* out; };
    // Only the last extension stays in place, so archive.tar is reversed as a whole before .gz. A
    // leading dot does not begin an extension: .hidden is turned round completely.
    for (const Case c : {Case{"/home/u/report.txt", "/home/u/troper.txt"},
                         Case{"/a/b/archive.tar.gz", "/a/b/rat.evihcra.gz"},
                         Case{"/x/noext", "/x/txeon"}, Case{"/x/.hidden", "/x/neddih."},
                         Case{"plain.c", "nialp.c"}})
        EXPECT_EQ(ReverseFileNameInPath(QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
}

TEST(FileEraserHelpers, FormatSpeed)
{
    struct Case { int start; int end; int64_t bytes; const char* text; };
    // Bytes become bits and the steps are 1024: 128 bytes in one second are 1024 bits, or 1.0
    // Kb/s. Equal start and end times must not divide by zero; 1 byte then gives 78.1 Kb/s, as 8
    // bits over 0.1 ms would.
    for (const Case c : {Case{0, 1000, 0, "0.0 b/s"}, Case{0, 1000, 100, "800.0 b/s"},
                         Case{0, 1000, 128, "1.0 Kb/s"}, Case{0, 1000, 131072, "1.0 Mb/s"},
                         Case{0, 8000, int64_t(1) << 30, "1.0 Gb/s"},
                         Case{500, 500, 1, "78.1 Kb/s"}, Case{0, 2000, 3 << 20, "12.0 Mb/s"}})
        EXPECT_EQ(FormatSpeed(c.start, c.end, c.bytes), QString::fromLatin1(c.text))
            << c.bytes;
}

TEST(FileEraserHelpers, RemoveFolderAndPath)
{
    testsupport::ScratchHome home;
    testsupport::RecordingReporter reporter;
    const QString base = home.path();
    QDir().mkpath(base + QStringLiteral("/empty"));
    QDir().mkpath(base + QStringLiteral("/full/x"));
    // Both removals share this state, so it is checked after the first one, where it must still be
    // clear, and again after the second.
    DeleteState state;
    EXPECT_EQ(RemoveFolder(base + QStringLiteral("/empty"), &state), 1);
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/empty")));
    EXPECT_FALSE(state.deleteFailed);
    // The folder still holds x. Removal does not empty a folder first, so it fails and leaves the
    // same code in the state and with the reporter.
    EXPECT_EQ(RemovePathAnsi(base + QStringLiteral("/full"), &reporter, &state), 0);
    EXPECT_TRUE(state.deleteFailed);
    EXPECT_EQ(state.lastError, 145u);
    EXPECT_EQ(reporter.errorCodes(), QList<uint32_t>{145u});
    EXPECT_TRUE(reporter.log().value(0).startsWith(QStringLiteral("Folder Name: ")));
    // The system's temporary folders count as removed and stay.
    for (const char* tmp : {"/tmp", "/var/tmp/", "/var//tmp"}) {
        // Two of the spellings have an extra slash, so a plain text comparison with the folder
        // names would miss them. The result is 1 although nothing is deleted.
        EXPECT_EQ(RemoveFolder(QString::fromLatin1(tmp)), 1) << tmp;
        EXPECT_TRUE(QFileInfo(QString::fromLatin1(tmp)).isDir()) << tmp;
    }
}

} // namespace
