// Erase jobs from folders and trace items, built from real trees: depth-first order, links
// queued as links, special files skipped, protected places left alone.
#include "app/EraseJobTarget.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "app/EraseItemNode.h"
#include "engine/EraseJobExpansion.h"
#include "engine/EraseContext.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "app/EraseJobList.h"
#include "engine/ProtectedPaths.h"
#include "support/AppRunSettings.h"
#include "support/TestSupport.h"
#include "engine/TraceTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

void writeFile(const QString& path, qint64 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(QByteArray(size, 'd')), size);
}

struct Job
{
    int kind;
    QString path;
    int64_t size;
    bool link;
    QString caption;
};

std::vector<Job> jobs()
{
    std::vector<Job> out;
    for (const EraseItemNode* p = theApp().EraseList().head(); p; p = p->pNext)
        out.push_back({p->nKind, p->strPath, p->nSize, p->bLink, p->strCaption});
    return out;
}

QStringList jobPaths()
{
    QStringList out;
    for (const Job& j : jobs())
        out << j.path;
    return out;
}

// Every job below a folder job's path comes before it; nothing comes below it afterwards.
void expectDepthFirst(const std::vector<Job>& list)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].kind != EraseKindFolder)
            continue;
        const QString prefix = list[i].path + "/";
        for (size_t k = i + 1; k < list.size(); ++k)
            EXPECT_FALSE(list[k].path.startsWith(prefix))
                << list[k].path.toStdString() << " after its folder " << list[i].path.toStdString();
    }
}

class ExpansionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.FreeEraseItemList();
        app.m_nEraseSource = EraseSourceFiles;
        h = QDir::cleanPath(home.path());
        tree = h + "/Work/tree";
        outside = h + "/Work/outside";
        ASSERT_TRUE(QDir().mkpath(tree + "/a/b/c"));
        ASSERT_TRUE(QDir().mkpath(tree + "/d"));
        ASSERT_TRUE(QDir().mkpath(outside + "/inner"));
        writeFile(tree + "/top.txt", 3);
        writeFile(tree + "/a/one.bin", 1000);
        writeFile(tree + "/a/b/two.bin", 2000);
        writeFile(tree + "/a/b/c/three.bin", 3000);
        writeFile(outside + "/secret.txt", 77);
        writeFile(outside + "/inner/deeper.txt", 88);
        ASSERT_TRUE(QFile::link(outside, tree + "/d/folder_link"));
        ASSERT_TRUE(QFile::link(outside + "/secret.txt", tree + "/d/file_link"));
        ASSERT_EQ(::mkfifo((tree + "/a/pipe").toLocal8Bit().constData(), 0600), 0);
    }
    void TearDown() override
    {
        app.FreeEraseItemList();
        app.m_nEraseSource = EraseSourceFiles;
    }

    testsupport::ScratchHome home;
    CVantrellFileEraserApp& app = theApp();
    QString h;
    QString tree;
    QString outside;
};

TEST_F(ExpansionTest, FilesPageFolderRowIsOneWalkedJobThatCountsItsTree)
{
    // A FIFO without a reader blocks whoever opens it for writing; the counting walk must not.
    auto done = std::async(std::launch::async, [&] { return CollectFilesUnderPath(theApp().JobTarget(), tree, LanguageTexts::system()); });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "expansion blocked on the FIFO";
        std::_Exit(1);
    }
    ASSERT_TRUE(done.get());

    // One job, whatever the size of the tree: the run walks the folder itself.
    const std::vector<Job> list = jobs();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, tree);
    EXPECT_EQ(list[0].kind, EraseKindFolder);
    EXPECT_EQ(list[0].caption, "Add Items");
    ASSERT_TRUE(app.EraseList().head()->bWalked);
    // What a job per entry would have been: the four files, the two links (never followed, the
    // folder behind one of them not counted) and the folders a, b, c, d and the chosen one.
    EXPECT_EQ(app.EraseList().itemCount(), 11);
    EXPECT_EQ(app.EraseList().totalSize(), 3 + 1000 + 2000 + 3000);
    // The targets are untouched by the count, and still there.
    EXPECT_TRUE(QFile::exists(outside + "/secret.txt"));
}

// Builds the fixture's shape below root: nested folders, files, a link to a file and one to a
// folder outside, a FIFO, a name that is not UTF-8, a hard link and a sparse file.
void buildShape(const QString& root, const QString& outside)
{
    ASSERT_TRUE(QDir().mkpath(root + "/a/b/c"));
    ASSERT_TRUE(QDir().mkpath(root + "/d"));
    ASSERT_TRUE(QDir().mkpath(root + "/e"));
    writeFile(root + "/top.txt", 3);
    writeFile(root + "/a/one.bin", 1000);
    writeFile(root + "/a/b/two.bin", 2000);
    writeFile(root + "/a/b/c/three.bin", 3000);
    ASSERT_TRUE(QFile::link(outside, root + "/d/folder_link"));
    ASSERT_TRUE(QFile::link(outside + "/secret.txt", root + "/d/file_link"));
    ASSERT_EQ(::mkfifo((root + "/a/pipe").toLocal8Bit().constData(), 0600), 0);
    const QByteArray latin1 = QFile::encodeName(root) + "/e/caf\xe9.txt";
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "latin1", 6), 6);
    ::close(fd);
    ASSERT_EQ(::link(QFile::encodeName(root + "/a/one.bin").constData(),
                     QFile::encodeName(root + "/e/one_again.bin").constData()), 0);
    QFile sparse(root + "/e/sparse.img");
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(64 * 1024));
    ASSERT_TRUE(sparse.seek(60 * 1024));
    ASSERT_EQ(sparse.write("end"), 3);
}

struct RunOfTheList
{
    int erased = -1;
    int failed = -1;
    std::vector<FileEraseRecord> rows;
    std::vector<ResultRecordPtr> lines;
    QStringList log;
};

// Runs the application's job list as Erase Now does and empties it.
RunOfTheList runTheList()
{
    struct Recorder : NullRunRecorder
    {
        std::vector<FileEraseRecord> rows;
        void InsertFileData(const FileEraseRecord& r) override { rows.push_back(r); }
    } recorder;
    ErasureWorker::Settings settings = testsupport::appRunSettings(theApp());
    settings.log = nullptr;
    settings.logFlush = nullptr;
    settings.keepOutcome = nullptr;
    std::atomic<int> stop{0};
    ErasureWorker worker(ErasureWorker::JobsFrom(theApp().EraseList()), settings, recorder, stop);
    RunOfTheList run;
    worker.setLogSink([&run](const QString& line) { run.log << line; });
    QObject::connect(&worker, &ErasureNotifier::WM_RESULT_LINE, &worker,
                     [&run](ResultRecordPtr r) { run.lines.push_back(r); }, Qt::DirectConnection);
    worker.EraseThreadProc();
    theApp().FreeEraseItemList();
    run.erased = worker.erasedCount();
    run.failed = worker.failedCount();
    run.rows = std::move(recorder.rows);
    return run;
}

// Rows and lines with root taken out of their paths, sorted (two trees list in orders of their own).
QStringList rowsOf(const RunOfTheList& run, const QString& root)
{
    QStringList out;
    for (const FileEraseRecord& r : run.rows)
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(QString(r.strFilePath).replace(root, "<root>"), r.strFileName, r.strStatus)
                   .arg(r.llFileSize)
                   .arg(r.strError);
    out.sort();
    return out;
}
// The log's lines about the erased entries (those that name root), root taken out, sorted.
QStringList logOf(const RunOfTheList& run, const QString& root)
{
    QStringList out;
    for (const QString& line : run.log)
        if (line.contains(root, Qt::CaseInsensitive))
            out << QString(line).replace(root, "<root>", Qt::CaseInsensitive);
    out.sort();
    return out;
}
QStringList linesOf(const RunOfTheList& run, const QString& root)
{
    QStringList out;
    for (const ResultRecordPtr& l : run.lines)
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(QString(l->strPath).replace(root, "<root>", Qt::CaseInsensitive), l->strStatus)
                   .arg(l->llSecond)
                   .arg(l->strReason);
    out.sort();
    return out;
}

TEST_F(ExpansionTest, AWalkedFolderJobErasesAndRecordsWhatAJobPerFileDid)
{
    const QString perFile = h + "/Work/per_file";
    const QString walked = h + "/Work/walked";
    buildShape(perFile, outside);
    buildShape(walked, outside);
    const QString caption = "Add Items";

    // The list the page used to make: a job per file and per folder, the chosen folder last.
    app.m_szItemPattern = "*.*";
    ScanFolder(app.JobTarget(), caption, perFile);
    AddEraseItem(app.JobTarget(), caption, 0, perFile, 0, EraseKindFolder);
    const int64_t perFileItems = int64_t(app.EraseList().count());
    const int64_t perFileBytes = app.EraseList().totalSize();
    const RunOfTheList a = runTheList();

    ASSERT_TRUE(CollectFilesUnderPath(app.JobTarget(), walked, LanguageTexts::system()));
    ASSERT_EQ(app.EraseList().count(), 1u);
    EXPECT_EQ(app.EraseList().itemCount(), perFileItems);
    EXPECT_EQ(app.EraseList().totalSize(), perFileBytes);
    const RunOfTheList b = runTheList();

    EXPECT_FALSE(QFileInfo::exists(perFile));
    EXPECT_FALSE(QFileInfo::exists(walked));
    EXPECT_EQ(a.failed, 0);
    EXPECT_EQ(b.erased, a.erased);
    EXPECT_EQ(b.failed, a.failed);
    // Seven files (the hard link and the name that is not UTF-8 among them) and two links.
    EXPECT_EQ(b.erased, 9);
    EXPECT_EQ(rowsOf(b, walked).join(u'\n').toStdString(), rowsOf(a, perFile).join(u'\n').toStdString());
    EXPECT_EQ(linesOf(b, walked).join(u'\n').toStdString(), linesOf(a, perFile).join(u'\n').toStdString());
    EXPECT_EQ(b.rows.size(), 9u);
    // What the links pointed to is untouched.
    QFile secret(outside + "/secret.txt");
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    EXPECT_EQ(secret.readAll(), QByteArray(77, 'd'));
    EXPECT_TRUE(QFileInfo::exists(outside + "/inner/deeper.txt"));
}

// A trace's folder as one walked job erases, records, reports and logs what the job per file
// and per folder that a trace used to queue did: a trace whose folder goes, a system trace whose
// folder stays (a FIFO directly in it stays too), each with and without an ignore list.
TEST_F(ExpansionTest, AWalkedTraceFolderErasesAndRecordsWhatAJobPerFileDid)
{
    app.m_nEraseSource = EraseSourceTraces;
    const QStringList savedIgnore = app.m_ignoreList;
    const auto restoreIgnore = qScopeGuard([&] { app.m_ignoreList = savedIgnore; });
    struct Case { const char* name; int itemId; bool ignore; };
    const Case cases[] = {
        {"Browser Cache", 0, false},
        {"Recycle Bin", 601000, false},
        {"Browser Cache", 0, true},
        {"Recycle Bin", 601000, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const bool keep = c.itemId != 0;
        const QString what = QStringLiteral("%1%2").arg(c.name, c.ignore ? " with an ignore list" : "");
        const QString perFile = h + QStringLiteral("/Work/per_file%1").arg(n);
        const QString walked = h + QStringLiteral("/Work/walked%1").arg(n++);
        buildShape(perFile, outside);
        buildShape(walked, outside);
        for (const QString& root : {perFile, walked})
            ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/fifo").constData(), 0600), 0);
        // Its files are ignored one by one, and b and c as folders.
        app.m_ignoreList = c.ignore ? QStringList{"/a/b"} : QStringList();

        // The list a trace used to make: a job per file and per folder, its folder last unless
        // it stays.
        app.m_szItemPattern = "*.*";
        ScanFolder(app.JobTarget(), c.name, perFile);
        if (!keep)
            AddEraseItem(app.JobTarget(), c.name, 0, perFile, 0, EraseKindFolder);
        for (EraseItemNode* j = app.EraseList().head(); j; j = j->pNext)
            j->nTraceId = c.itemId;
        expectDepthFirst(jobs());
        const int64_t perFileItems = int64_t(app.EraseList().count());
        const int64_t perFileBytes = app.EraseList().totalSize();
        const RunOfTheList a = runTheList();

        TracePath path{walked + "/*", 0, {}, nullptr};
        ExpandTracePaths(app.JobTarget(), c.name, &path, c.itemId);
        ASSERT_EQ(app.EraseList().count(), 1u) << what.toStdString();
        EXPECT_EQ(app.EraseList().itemCount(), perFileItems) << what.toStdString();
        EXPECT_EQ(app.EraseList().totalSize(), perFileBytes) << what.toStdString();
        const RunOfTheList b = runTheList();

        EXPECT_EQ(a.failed, c.ignore ? 2 : 0) << what.toStdString();
        EXPECT_EQ(b.erased, a.erased) << what.toStdString();
        EXPECT_EQ(b.failed, a.failed) << what.toStdString();
        EXPECT_EQ(b.erased, c.ignore ? 7 : 9) << what.toStdString();
        EXPECT_EQ(rowsOf(b, walked).join(u'\n').toStdString(), rowsOf(a, perFile).join(u'\n').toStdString())
            << what.toStdString();
        // What stays in a folder was met again by the job of each folder above it, and its line
        // and log entry repeated; the walk meets it once.
        QStringList oldLines = linesOf(a, perFile);
        QStringList oldLog = logOf(a, perFile);
        if (c.ignore) {
            oldLines.removeDuplicates();
            oldLog.removeDuplicates();
        }
        // A folder left because something in it stays is logged failed. The job of such a folder
        // logged nothing when its walk left a folder in it, and only the job of the folder above
        // it (the trace's own, when it goes) told it.
        if (c.ignore && keep) {
            oldLog << "Folder Name: <root>/a | Erasing failed";
            oldLog.sort();
        }
        EXPECT_EQ(linesOf(b, walked).join(u'\n').toStdString(), oldLines.join(u'\n').toStdString())
            << what.toStdString();
        EXPECT_EQ(logOf(b, walked).join(u'\n').toStdString(), oldLog.join(u'\n').toStdString())
            << what.toStdString();
        for (const QString& root : {perFile, walked}) {
            EXPECT_EQ(QFileInfo::exists(root), keep || c.ignore) << root.toStdString();
            EXPECT_EQ(QFileInfo::exists(root + "/fifo"), keep) << root.toStdString();
            EXPECT_EQ(QFileInfo::exists(root + "/a/b/two.bin"), c.ignore) << root.toStdString();
            EXPECT_FALSE(QFileInfo::exists(root + "/a/one.bin")) << root.toStdString();
            EXPECT_FALSE(QFileInfo::exists(root + "/e")) << root.toStdString();
        }
    }
    QFile secret(outside + "/secret.txt");
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    EXPECT_EQ(secret.readAll(), QByteArray(77, 'd'));
}

// A file chosen by itself and with its folder, in either order: erased once, one row, no failure.
TEST_F(ExpansionTest, AFileChosenWithItsFolderIsErasedAndRecordedOnce)
{
    for (const bool folderFirst : {true, false}) {
        const QString root = h + (folderFirst ? "/Work/folder_first" : "/Work/file_first");
        buildShape(root, outside);
        const QString file = root + "/a/b/two.bin";
        ASSERT_TRUE(CollectFilesUnderPath(app.JobTarget(), folderFirst ? root : file, LanguageTexts::system()));
        ASSERT_TRUE(CollectFilesUnderPath(app.JobTarget(), folderFirst ? file : root, LanguageTexts::system()));
        const RunOfTheList run = runTheList();
        EXPECT_FALSE(QFileInfo::exists(root)) << folderFirst;
        EXPECT_EQ(run.failed, 0) << folderFirst;
        EXPECT_EQ(run.erased, 9) << folderFirst;
        int rows = 0;
        for (const FileEraseRecord& r : run.rows)
            rows += r.strFilePath == file ? 1 : 0;
        EXPECT_EQ(rows, 1) << folderFirst;
    }
}

TEST_F(ExpansionTest, FilesPageRowsOfOtherKinds)
{
    EXPECT_FALSE(CollectFilesUnderPath(theApp().JobTarget(), QString(), LanguageTexts::system()));
    EXPECT_TRUE(app.EraseList().isEmpty());

    ASSERT_TRUE(CollectFilesUnderPath(theApp().JobTarget(), tree + "/a/one.bin", LanguageTexts::system()));
    ASSERT_TRUE(CollectFilesUnderPath(theApp().JobTarget(), tree + "/d/file_link", LanguageTexts::system()));
    ASSERT_TRUE(CollectFilesUnderPath(theApp().JobTarget(), tree + "/d/folder_link", LanguageTexts::system()));
    ASSERT_TRUE(CollectFilesUnderPath(theApp().JobTarget(), tree + "/a/pipe", LanguageTexts::system()));
    ASSERT_TRUE(CollectFilesUnderPath(theApp().JobTarget(), tree + "/gone", LanguageTexts::system()));
    // Blanks belong to the name: this text names no file, and is never turned into one.
    ASSERT_TRUE(CollectFilesUnderPath(theApp().JobTarget(), "  " + tree + "/a/one.bin \t", LanguageTexts::system()));
    const std::vector<Job> list = jobs();
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].path, tree + "/a/one.bin");
    EXPECT_EQ(list[0].size, 1000);
    EXPECT_EQ(list[0].kind, EraseKindFile);
    EXPECT_FALSE(list[0].link);
    // A chosen link is erased as a link, even one to a folder: nothing behind it is queued.
    EXPECT_EQ(list[1].path, tree + "/d/file_link");
    EXPECT_TRUE(list[1].link);
    EXPECT_EQ(list[2].path, tree + "/d/folder_link");
    EXPECT_TRUE(list[2].link);
    EXPECT_EQ(list[2].kind, EraseKindFile);
    // The FIFO is a file job that removes its name; a row that vanished is one folder job (the
    // worker reports it failed with its reason).
    EXPECT_EQ(list[3].path, tree + "/a/pipe");
    EXPECT_EQ(list[3].kind, EraseKindFile);
    EXPECT_EQ(list[3].size, 0);
    EXPECT_EQ(list[4].path, tree + "/gone");
    EXPECT_EQ(list[4].kind, EraseKindFolder);
    EXPECT_EQ(list[5].path, "  " + tree + "/a/one.bin \t");
    EXPECT_EQ(list[5].kind, EraseKindFolder);
}

TEST_F(ExpansionTest, HomeAndUserFoldersAreEmptiedButStay)
{
    ASSERT_TRUE(QDir().mkpath(h + "/Documents/letters"));
    ASSERT_TRUE(QDir().mkpath(h + "/.config/app"));
    writeFile(h + "/Documents/letters/l1.txt", 5);
    writeFile(h + "/.config/app/settings.ini", 5);
    writeFile(h + "/plain.txt", 5);
    QDir(tree).removeRecursively();
    QDir(outside).removeRecursively();

    ASSERT_TRUE(CollectFilesUnderPath(theApp().JobTarget(), h, LanguageTexts::system()));
    EXPECT_EQ(jobPaths(), QStringList{h});
    // letters, l1.txt, plain.txt and the emptied Work: the home, Documents and .config are not
    // counted.
    EXPECT_EQ(app.EraseList().itemCount(), 4);
    const RunOfTheList run = runTheList();
    EXPECT_EQ(run.erased, 2);
    EXPECT_FALSE(QFileInfo::exists(h + "/Documents/letters"));
    EXPECT_FALSE(QFileInfo::exists(h + "/plain.txt"));
    EXPECT_TRUE(QFileInfo(h + "/Documents").isDir());
    EXPECT_TRUE(QFileInfo(h).isDir());
    EXPECT_TRUE(QFileInfo::exists(h + "/.config/app/settings.ini"));
}

TEST_F(ExpansionTest, SystemFoldersAndTheRootAreNeverWalked)
{
    for (int source : {EraseSourceFiles, EraseSourceTraces, EraseSourceScheduled}) {
        app.m_nEraseSource = source;
        ASSERT_TRUE(CollectFilesUnderPath(theApp().JobTarget(), "/", LanguageTexts::system()));
        ASSERT_TRUE(CollectFilesUnderPath(theApp().JobTarget(), "/etc", LanguageTexts::system()));
        ASSERT_TRUE(CollectFilesUnderPath(theApp().JobTarget(), "/usr/share/doc", LanguageTexts::system()));
    }
    // Each row is one refused job that says why; nothing below them is queued.
    const QStringList rows{"/", "/etc", "/usr/share/doc"};
    EXPECT_EQ(jobPaths(), rows + rows + rows);
    for (const EraseItemNode* n = app.EraseList().head(); n; n = n->pNext)
        EXPECT_EQ(n->nRefusal, ProtectedPaths::ReasonSystem) << n->strPath.toStdString();
}

TEST_F(ExpansionTest, TraceFolderIsOneWalkedJobThatCountsItsTree)
{
    app.m_nEraseSource = EraseSourceTraces;
    TracePath missing{h + "/Work/nothing/*", 0, {}, nullptr};
    TracePath folder{tree + "/*", 0, {}, &missing};
    ExpandTracePaths(app.JobTarget(), "Browser Cache", &folder);

    // One job, whatever the size of the tree; nothing for the folder that is not there.
    const std::vector<Job> list = jobs();
    ASSERT_EQ(list.size(), 1u);
    const EraseItemNode& job = *app.EraseList().head();
    EXPECT_EQ(job.strPath, tree);
    EXPECT_EQ(job.nKind, EraseKindFolder);
    EXPECT_EQ(job.strCaption, "Browser Cache");
    EXPECT_TRUE(job.bWalked);
    EXPECT_TRUE(job.bTraceFolder);
    EXPECT_FALSE(job.bKeepFolder);
    // The jobs a job per entry made: the four files, the two links (never followed) and the
    // folders a, b, c, d and the trace's own.
    EXPECT_EQ(app.EraseList().itemCount(), 11);
    EXPECT_EQ(app.EraseList().totalSize(), 3 + 1000 + 2000 + 3000);
}

TEST_F(ExpansionTest, SystemTracesCategoryEmptiesTheFolderButKeepsIt)
{
    app.m_nEraseSource = EraseSourceTraces;
    TracePath folder{tree + "/a/*", 0, {}, nullptr};
    // The item decides, not the caption: a system trace keeps its folder whatever it is called.
    ExpandTracePaths(app.JobTarget(), "Recycle Bin", &folder, 601000);
    ASSERT_EQ(jobPaths(), QStringList{tree + "/a"});
    EXPECT_TRUE(app.EraseList().head()->bKeepFolder);
    EXPECT_EQ(app.EraseList().head()->nTraceId, 601000);
    // one.bin, two.bin, three.bin and the folders b and c; not a itself.
    EXPECT_EQ(app.EraseList().itemCount(), 5);

    app.EraseList().clear();
    ExpandTracePaths(app.JobTarget(), "System Traces", &folder, 2121);
    ASSERT_EQ(jobPaths(), QStringList{tree + "/a"});
    EXPECT_FALSE(app.EraseList().head()->bKeepFolder);
    EXPECT_EQ(app.EraseList().itemCount(), 6);

    // A folder that stays and holds nothing to erase queues nothing.
    app.EraseList().clear();
    TracePath empty{tree + "/a/b/c/*", 0, {}, nullptr};
    ASSERT_TRUE(QFile::remove(tree + "/a/b/c/three.bin"));
    ExpandTracePaths(app.JobTarget(), "Recycle Bin", &empty, 601000);
    EXPECT_TRUE(app.EraseList().isEmpty());
}

TEST_F(ExpansionTest, TraceFilesRegistryPathsAndWildcards)
{
    app.m_nEraseSource = EraseSourceTraces;
    writeFile(tree + "/d/log1.old", 11);
    TracePath event{"/var/log/app.evt#SYSEVENT", 0, {}, nullptr};
    TracePath wildcard{tree + "/d/log*.old", 0, {}, &event};
    TracePath missingFile{h + "/Work/absent.db", 0, {}, &wildcard};
    TracePath reg{{}, 0x80000001u, "Software\\App\\MRU\\*", &missingFile};
    TracePath file{tree + "/top.txt", 0, {}, &reg};
    ExpandTracePaths(app.JobTarget(), "App", &file);

    const std::vector<Job> list = jobs();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].path, tree + "/top.txt");
    EXPECT_EQ(list[0].size, 3);
    EXPECT_EQ(list[1].kind, EraseKindRegistry);
    EXPECT_EQ(list[1].path, "Software\\App\\MRU\\*");
    EXPECT_EQ(list[1].size, 0);
    EXPECT_EQ(app.EraseList().head()->pNext->nRef, int32_t(0x80000001));
    EXPECT_EQ(list[2].path, h + "/Work/absent.db");
    EXPECT_EQ(list[2].size, 0);
    EXPECT_EQ(list[3].path, tree + "/d/log*.old");
    EXPECT_EQ(list[3].size, 11);
    EXPECT_EQ(list[4].path, "/var/log/app.evt#SYSEVENT");
    EXPECT_EQ(list[4].kind, EraseKindFile);
}

TEST_F(ExpansionTest, TracesNamingTheRootOrSystemFoldersQueueNothing)
{
    app.m_nEraseSource = EraseSourceTraces;
    TracePath home{h + "/*", 0, {}, nullptr};
    TracePath usr{"/usr/*", 0, {}, &home};
    TracePath etcFile{"/etc", 0, {}, &usr};
    TracePath root{"/*", 0, {}, &etcFile};
    ExpandTracePaths(app.JobTarget(), "Hostile", &root);
    // Only the file path "/etc" reaches the job list, refused: the run reports it, never erases.
    EXPECT_EQ(jobPaths(), QStringList{"/etc"});
    ASSERT_NE(app.EraseList().head(), nullptr);
    EXPECT_EQ(app.EraseList().head()->nRefusal, ProtectedPaths::ReasonSystem);
}

TEST_F(ExpansionTest, TracesEmptyTheTemporaryFolderButKeepIt)
{
    app.m_nEraseSource = EraseSourceTraces;
    const QString temp = QDir::cleanPath(qEnvironmentVariable("TMPDIR"));
    ASSERT_TRUE(QDir().mkpath(temp + "/session"));
    writeFile(temp + "/session/x.tmp", 9);
    TracePath t{temp + "/*", 0, {}, nullptr};
    ExpandTracePaths(app.JobTarget(), "Temporary Files", &t);
    EXPECT_EQ(jobPaths(), QStringList{temp});
    ASSERT_FALSE(app.EraseList().isEmpty());
    EXPECT_TRUE(app.EraseList().head()->bWalked);
    EXPECT_TRUE(app.EraseList().head()->bKeepFolder);
    EXPECT_EQ(app.EraseList().head()->nRefusal, 0);
    EXPECT_EQ(app.EraseList().itemCount(), 2);
    const RunOfTheList run = runTheList();
    EXPECT_EQ(run.erased, 1);
    EXPECT_EQ(run.failed, 0);
    EXPECT_FALSE(QFileInfo::exists(temp + "/session"));
    EXPECT_TRUE(QFileInfo(temp).isDir());
}

TEST_F(ExpansionTest, TraceFolderThatIsALinkIsNotFollowed)
{
    app.m_nEraseSource = EraseSourceTraces;
    TracePath t{tree + "/d/folder_link/*", 0, {}, nullptr};
    ExpandTracePaths(app.JobTarget(), "Cache", &t);
    EXPECT_EQ(jobPaths(), QStringList{});
}

TEST_F(ExpansionTest, FolderSizes)
{
    EXPECT_EQ(GetFolderSize(tree, true), 3 + 1000 + 2000 + 3000);
    EXPECT_EQ(GetFolderSize(tree + "/a/b", true), 5000);
    EXPECT_EQ(GetFolderSize(tree, false), 0);
    EXPECT_EQ(GetFolderSize(tree + "/a/one.bin", false), 1000);
    EXPECT_EQ(GetFolderSize(tree + "/a/one.bin", true), 1000);
    EXPECT_EQ(GetFolderSize(tree + "/a/o*.bin", false), 1000);
    EXPECT_EQ(GetFolderSize(tree + "/a/none*", false), 0);
    EXPECT_EQ(GetFolderSize(tree + "/d/file_link", false), 0);
    EXPECT_EQ(GetFolderSize(tree + "/d", true), 0);   // links are not followed
    EXPECT_EQ(GetFolderSize(tree + "/gone", true), 0);

    // A file beyond 4 GiB keeps its full 64-bit size (sparse, so it costs no space).
    QFile big(tree + "/big.img");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(5LL << 30));
    big.close();
    EXPECT_EQ(GetFolderSize(tree + "/big.img", false), 5LL << 30);
    app.m_nEraseSource = EraseSourceFiles;
    ASSERT_TRUE(CollectFilesUnderPath(theApp().JobTarget(), tree + "/a", LanguageTexts::system()));
    ASSERT_TRUE(CollectFilesUnderPath(theApp().JobTarget(), tree, LanguageTexts::system()));
    const std::vector<Job> list = jobs();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].size, 1000 + 2000 + 3000);
    EXPECT_EQ(list[1].size, 3 + 1000 + 2000 + 3000 + (5LL << 30));
}

TEST(PathHelpers, PathParts)
{
    struct Case { const char* path; const char* folder; const char* name; const char* ext; };
    const Case cases[] = {
        {"/home/u/report.final.pdf", "/home/u/", "report.final", ".pdf"},
        {"/home/u/README", "/home/u/", "README", ""},
        {"/home/u/.bashrc", "/home/u/", "", ".bashrc"},
        {"/vmlinuz", "/", "vmlinuz", ""},
        {"/home/u/dir/", "/home/u/dir/", "", ""},
        {"name.txt", "", "name", ".txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetPathPart(c.path, 0), QString()) << c.path;
        EXPECT_EQ(GetPathPart(c.path, 1), c.folder) << c.path;
        EXPECT_EQ(GetPathPart(c.path, 2), c.name) << c.path;
        EXPECT_EQ(GetPathPart(c.path, 3), c.ext) << c.path;
        EXPECT_EQ(GetPathPart(c.path, 4), QString()) << c.path;
        EXPECT_EQ(GetPathPart(c.path, -1), QString()) << c.path;
    }
    const QString longPath = "/" + QString(300, 'x') + "/" + QString(300, 'y');
    EXPECT_EQ(ToShortPathIfLong(longPath), longPath);
    EXPECT_EQ(ToShortPathIfLong("/short"), "/short");
}

TEST(PathHelpers, ItemPatterns)
{
    EXPECT_EQ(GetTextInAngleBrackets("/var/cache/app"), "*.*");
    EXPECT_EQ(GetTextInAngleBrackets("/var/cache/<*.log>/x"), "*.log");
    EXPECT_EQ(GetTextInAngleBrackets("/a/<unclosed"), "unclosed");
    EXPECT_EQ(GetTextInAngleBrackets("/a/<" + QString(400, 'p') + ">").size(), 259);

    CVantrellFileEraserApp& app = theApp();
    app.m_szItemPattern = "*.*";
    EXPECT_TRUE(MatchesItemPattern(app.m_szItemPattern, "/a/b.txt"));
    app.m_szItemPattern = "*.log";
    EXPECT_TRUE(MatchesItemPattern(app.m_szItemPattern, "/a/b.txt"));
    EXPECT_TRUE(MatchesItemPattern(app.m_szItemPattern, "/a/noext"));
    app.m_szItemPattern = "abc*.*";
    EXPECT_FALSE(MatchesItemPattern(app.m_szItemPattern, "/a/b.txt"));
    EXPECT_TRUE(MatchesItemPattern(app.m_szItemPattern, "/a/noext"));
    app.m_szItemPattern = "*.*";
}

} // namespace
