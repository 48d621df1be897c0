// A folder the run walks itself (the files page's folder job): large folders are read in parts
// while their files are erased, every file is erased and recorded once, and entries that come
// while the run is in a folder are never passed over in silence: erased and recorded when the
// walk reads them, else left untouched with their folder, which is reported failed with why.

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/FolderEraser.h"
#include "engine/RunRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

struct Rows : NullRunRecorder
{
    std::vector<FileEraseRecord> files;
    void InsertFileData(const FileEraseRecord& r) override { files.push_back(r); }
};

struct WalkRun
{
    int erased = -1;
    int failed = -1;
    Rows rows;
    std::vector<ResultRecordPtr> lines;
};

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<gone>");
}

// Runs one walked folder job of root; hook sees every log text on the worker's thread.
void runWalkedFolder(const QString& root, WalkRun& run, std::function<void(const QString&)> hook = {})
{
    initStringResources();
    ErasureWorker::Job job;
    job.nKind = EraseKindFolder;
    job.bWalked = true;
    job.strPath = root;
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::FilesFolders;
    settings.nEraseSource = EraseSourceFiles;
    std::atomic<int> stop{0};
    ErasureWorker worker({job}, settings, run.rows, stop);
    if (hook)
        worker.setLogSink(std::move(hook));
    QObject::connect(&worker, &ErasureNotifier::WM_RESULT_LINE, &worker,
                     [&run](ResultRecordPtr r) { run.lines.push_back(r); }, Qt::DirectConnection);
    worker.EraseThreadProc();
    run.erased = worker.erasedCount();
    run.failed = worker.failedCount();
}

class FolderStream : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/stream-XXXXXX")};
};

TEST_F(FolderStream, AFolderReadInPartsLosesNoFileAndErasesNoneTwice)
{
    const QString root = dir.path() + QStringLiteral("/big");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/inner")));
    // Several parts of the folder's read, with a folder among the files.
    const int files = int(FolderEraser::kListPart) * 4 + 123;
    for (int i = 0; i < files; ++i)
        writeFile(root + QStringLiteral("/f%1.bin").arg(i), QByteArray(i % 7, 'x'));
    writeFile(root + QStringLiteral("/inner/deep.bin"), "deep");
    WalkRun run;
    runWalkedFolder(root, run);
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(run.failed, 0);
    EXPECT_EQ(run.erased, files + 1);
    QSet<QString> recorded;
    for (const FileEraseRecord& r : run.rows.files) {
        EXPECT_FALSE(recorded.contains(r.strFilePath)) << "twice: " << r.strFilePath.toStdString();
        recorded.insert(r.strFilePath);
    }
    EXPECT_EQ(recorded.size(), files + 1);
    EXPECT_TRUE(recorded.contains(root + QStringLiteral("/inner/deep.bin")));
}

TEST_F(FolderStream, EntriesAddedDuringTheRunAreErasedOrLeftWithTheirFolderReported)
{
    const QString root = dir.path() + QStringLiteral("/chosen");
    const QString sub = root + QStringLiteral("/sub");
    ASSERT_TRUE(QDir().mkpath(sub));
    for (int i = 0; i < 20; ++i)
        writeFile(sub + QStringLiteral("/s%1.txt").arg(i), "chosen");
    writeFile(root + QStringLiteral("/top.txt"), "chosen");
    const QString neighbour = dir.path() + QStringLiteral("/neighbour.txt");
    writeFile(neighbour, "keep");

    // When the run reports the first file of sub, a file comes to sub (whose walk has ended
    // unless the batch was cut short) and one to the chosen folder (still being walked).
    const QStringList added{sub + QStringLiteral("/new.txt"), root + QStringLiteral("/late.txt")};
    bool done = false;
    WalkRun run;
    runWalkedFolder(root, run, [&](const QString& text) {
        if (done || !text.contains(sub + QStringLiteral("/s")))
            return;
        done = true;
        for (const QString& path : added)
            writeFile(path, "came later");
    });
    ASSERT_TRUE(done);

    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(QFileInfo::exists(sub + QStringLiteral("/s%1.txt").arg(i)));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/top.txt")));
    EXPECT_EQ(readAll(neighbour), "keep");

    const QString why = StringTable::instance().text(0, ids::kFolderGrewDuringRun);
    auto rowOf = [&](const QString& path) -> const FileEraseRecord* {
        for (const FileEraseRecord& r : run.rows.files)
            if (r.strFilePath == path)
                return &r;
        return nullptr;
    };
    auto lineOf = [&](const QString& path) -> ResultRecordPtr {
        for (const ResultRecordPtr& l : run.lines)
            if (l->strPath == path)
                return l;
        return nullptr;
    };
    int erasedLater = 0;
    for (const QString& path : added) {
        if (QFileInfo::exists(path)) {
            // Not read by the walk: never touched.
            std::printf("left: %s\n", qPrintable(path));
            EXPECT_EQ(readAll(path), "came later");
            EXPECT_EQ(rowOf(path), nullptr);
            continue;
        }
        // Read by the walk: erased and recorded like every other file of the folder.
        ++erasedLater;
        ASSERT_NE(rowOf(path), nullptr) << path.toStdString();
        EXPECT_EQ(rowOf(path)->strStatus, StringTable::instance().text(0, ids::kCompleted));
    }
    // A folder stays only because of what came later, and says so: the innermost that holds it
    // (the chosen folder that holds a folder left for this reason is left with it).
    const bool subStays = QFileInfo::exists(added[0]);
    const bool rootStays = subStays || QFileInfo::exists(added[1]);
    EXPECT_EQ(QFileInfo(sub).isDir(), subStays);
    EXPECT_EQ(QFileInfo(root).isDir(), rootStays);
    QStringList reported;
    if (subStays)
        reported << sub;
    else if (rootStays)
        reported << root;
    for (const QString& folder : std::as_const(reported)) {
        ASSERT_NE(rowOf(folder), nullptr) << folder.toStdString();
        EXPECT_EQ(rowOf(folder)->strError, why);
        ASSERT_NE(lineOf(folder), nullptr);
        EXPECT_EQ(lineOf(folder)->strStatus, StringTable::instance().text(0, ids::kFailed));
        EXPECT_EQ(lineOf(folder)->strReason, why);
    }
    EXPECT_EQ(run.failed, reported.size());
    EXPECT_EQ(run.erased, 21 + erasedLater);
}

} // namespace
