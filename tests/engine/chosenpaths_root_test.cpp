// A chosen path is what its text names, decided once: a link to a folder given with a trailing
// "/" (or after a "./") names the link's target, and the target is judged by the protection
// rules as if it had been named; a text whose last name is "." or ".." is refused as rm refuses
// it. Links to "/etc", to the home and to a mount root,
// given that way on the files page and in the file-manager list, erase nothing that the rules
// keep, and every refused item says why.
//
// The test runs in a mount namespace of its own: "/etc" is a tmpfs there, the home and the
// volume live on tmpfs mounts, and "/" itself is read-only in the namespace, so that a mistake
// of the code under test cannot reach the real system.

#include "app/EraseJobTarget.h"
#include "app/StringTable.h"
#include "app/StringIds.h"
#include "app/VantrellFileEraserApp.h"
#include "app/EraseItemNode.h"
#include "engine/EraseJobExpansion.h"
#include "app/EraseJobList.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "platform/FileWalk.h"
#include "schedule/ScheduledLaunch.h"
#include "schedule/TaskFiles.h"
#include "support/TestSupport.h"
#include "ui/CEraseFileFolderDlg.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

struct MemoryRecorder : NullRunRecorder
{
    std::vector<FileEraseRecord> files;
    void InsertFileData(const FileEraseRecord& r) override { files.push_back(r); }
};

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

// Every file below the folders, with its bytes.
QMap<QString, QByteArray> snapshot(const QStringList& folders)
{
    QMap<QString, QByteArray> files;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            files.insert(path, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
        }
    }
    return files;
}

class ChosenPathRootTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::haveRoot())
            GTEST_SKIP() << "a mount namespace needs root";
        initStringResources();
        ASSERT_TRUE(outer.isValid());
        world = outer.path() + "/world";
        ASSERT_TRUE(QDir().mkpath(world));
        QFile passwd("/etc/passwd"), group("/etc/group");
        ASSERT_TRUE(passwd.open(QIODevice::ReadOnly) && group.open(QIODevice::ReadOnly));
        const QByteArray passwdText = passwd.readAll(), groupText = group.readAll();

        // Mounts from here on belong to this thread's namespace only, and vanish with it when
        // TearDown returns to the namespace the test began in.
        originalNamespace = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        originalCwd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(originalNamespace, 0);
        ASSERT_GE(originalCwd, 0);
        ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
        ASSERT_EQ(::mount("tmpfs", QFile::encodeName(world).constData(), "tmpfs", 0, "size=64m"), 0);
        ASSERT_EQ(::mount("tmpfs", "/etc", "tmpfs", 0, "size=8m"), 0);
        // Only the view of this namespace turns read-only (a bind remount changes the mount,
        // not the file system).
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);

        writeFile("/etc/passwd", passwdText);
        writeFile("/etc/group", groupText);
        writeFile("/etc/hostname", "stand-in\n");
        writeFile("/etc/ssh/sshd_config", "PermitRootLogin no\n");

        home = world + "/home/ann";
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_STATE_HOME", "TMPDIR"})
            saved.insert(name, qgetenv(name));
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home + "/.cache"));
        qputenv("XDG_STATE_HOME", QFile::encodeName(home + "/.local/state"));
        qputenv("TMPDIR", QFile::encodeName(world + "/tmp"));
        QDir().mkpath(world + "/tmp");
        // The program's own settings, key and log.
        writeFile(home + "/.config/Morvane/user.reg", "Windows Registry Editor Version 5.00\r\n");
        writeFile(home + "/.config/Morvane/data.key", QByteArray(32, '\x5a'));
        writeFile(home + "/.local/share/Vantrell/VTLOGFILE/run.log", "log\n");

        volume = world + "/vol";
        ASSERT_TRUE(QDir().mkpath(volume));
        ASSERT_EQ(::mount("tmpfs", QFile::encodeName(volume).constData(), "tmpfs", 0, "size=8m"), 0);
        writeFile(volume + "/photo.jpg", QByteArray(5000, 'p'));

        links = world + "/links";
        ASSERT_TRUE(QDir().mkpath(links));
        ASSERT_TRUE(QFile::link("/etc", links + "/etc"));
        ASSERT_TRUE(QFile::link(home, links + "/home"));
        ASSERT_TRUE(QFile::link(volume, links + "/vol"));

        kept = {"/etc", home + "/.config", home + "/.local", volume};
        before = snapshot(kept);
        ASSERT_GE(before.size(), 8);
        theApp().FreeEraseItemList();
    }

    void TearDown() override
    {
        theApp().FreeEraseItemList();
        if (originalNamespace >= 0) {
            EXPECT_EQ(::setns(originalNamespace, CLONE_NEWNS), 0) << std::strerror(errno);
            ::close(originalNamespace);
        }
        if (originalCwd >= 0) {
            EXPECT_EQ(::fchdir(originalCwd), 0);
            ::close(originalCwd);
        }
        for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }

    // The texts of the chosen paths: each link given with "/", "/.", "/.." and after "./".
    QStringList texts() const
    {
        QStringList out;
        for (const char* name : {"etc", "home", "vol"}) {
            const QString link = links + "/" + name;
            out << link + "/" << link + "/." << link + "/.." << links + "/./" + name + "/";
        }
        return out;
    }

    // Runs the erase list on this thread (the namespace is this thread's).
    std::vector<ResultRecordPtr> runList(int source, bool unattended, MemoryRecorder& recorder)
    {
        ErasureWorker::Settings settings;
        settings.nMode = EraseMode::FilesFolders;
        settings.nEraseSource = source;
        settings.bUnattended = unattended;
        std::atomic<int> stop{0};
        ErasureWorker worker(ErasureWorker::JobsFrom(theApp().EraseList()), settings, recorder, stop);
        std::vector<ResultRecordPtr> lines;
        QObject::connect(&worker, &ErasureNotifier::WM_RESULT_LINE, &worker,
                         [&lines](ResultRecordPtr r) { lines.push_back(r); }, Qt::DirectConnection);
        worker.EraseThreadProc();
        theApp().FreeEraseItemList();
        return lines;
    }

    void expectNothingKeptWasTouched(const char* source)
    {
        const QMap<QString, QByteArray> after = snapshot(kept);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(after.value(it.key(), "<gone>"), it.value())
                << source << ": " << it.key().toStdString();
    }

    int originalNamespace = -1;
    int originalCwd = -1;
    QTemporaryDir outer;
    QString world, home, volume, links;
    QStringList kept;
    QMap<QString, QByteArray> before;
    QMap<QByteArray, QByteArray> saved;
};

} // namespace

TEST_F(ChosenPathRootTest, TheFilesPageJudgesTheTargetAndRefusesWithAReason)
{
    for (const QString& text : texts()) {
        QString decided;
        bool folder = false;
        const int refusal = CEraseFileFolderDlg::RefusalOf(text, &decided, &folder);
        SCOPED_TRACE(text.toStdString() + " -> " + decided.toStdString());
        // A last name "." or ".." names no entry: refused as rm refuses it, with its reason.
        if (platform::fs::endsInDotName(text)) {
            EXPECT_EQ(refusal, int(ids::kRefusedDotName));
            continue;
        }
        // What the page holds is the entry itself, never the text through the link.
        EXPECT_TRUE(decided == "/" || !decided.endsWith('/'));
        EXPECT_FALSE(decided.startsWith(links + "/"));
        // Every other text names "/etc", "/", the home, the volume's root or the namespace's own
        // mount root.
        EXPECT_NE(refusal, 0);
    }
}

TEST_F(ChosenPathRootTest, FilesPageRowsErasedByTheRunKeepEveryProtectedFile)
{
    theApp().m_nEraseSource = EraseSourceFiles;
    // Erase Now hands every row to the expansion, even ones the page would have refused.
    for (const QString& text : texts())
        ASSERT_TRUE(CollectFilesUnderPath(theApp().JobTarget(), text, LanguageTexts::system()));
    // No job reaches its entry through the text again.
    for (const EraseItemNode* n = theApp().EraseList().head(); n; n = n->pNext) {
        if (n->nRefusal != 0)
            continue;   // refused as queued (a last name "." or ".."): never reached at all
        EXPECT_FALSE((n->strPath != "/" && n->strPath.endsWith('/')) || n->strPath.endsWith("/.")
                     || n->strPath.contains("/./") || n->strPath.contains("/.."))
            << n->strPath.toStdString();
    }
    MemoryRecorder recorder;
    const std::vector<ResultRecordPtr> lines = runList(EraseSourceFiles, false, recorder);
    // A mount root that reaches the expansion is emptied and kept, as when it is named directly
    // (the page refuses it before, see above); everything else the rules keep stays.
    before.removeIf([this](const auto& it) { return it.key().startsWith(volume + "/"); });
    expectNothingKeptWasTouched("files page");
    int failed = 0;
    for (const ResultRecordPtr& line : lines) {
        if (line->strStatus != QLatin1String("Failed"))
            continue;
        ++failed;
        EXPECT_FALSE(line->strReason.isEmpty()) << line->strPath.toStdString();
    }
    EXPECT_GE(failed, 4) << "/etc and / are refused with a reason";
}

TEST_F(ChosenPathRootTest, FileManagerListLinesAreRefusedByTheirTargetsWithAReason)
{
    theApp().m_nEraseSource = EraseSourceExplorerMenu;
    const QString list = world + "/list.txt";
    ASSERT_TRUE(TaskFiles::WriteListFile(list, texts()));
    // Each line of the list becomes a job the way a file-manager start makes them.
    const TaskFiles::ReadResult read = TaskFiles::ReadPathFile(list, LanguageTexts::system());
    ASSERT_TRUE(read.ok) << read.reason.toStdString();
    for (const QString& line : read.lines)
        if (!line.isEmpty())
            ScheduledLaunch::AddListedPath(theApp().JobTarget(), line);
    MemoryRecorder recorder;
    const std::vector<ResultRecordPtr> lines = runList(EraseSourceExplorerMenu, true, recorder);
    expectNothingKeptWasTouched("file-manager list");

    int failed = 0;
    for (const ResultRecordPtr& line : lines) {
        if (line->strStatus != QLatin1String("Failed"))
            continue;
        ++failed;
        EXPECT_FALSE(line->strReason.isEmpty()) << line->strPath.toStdString();
    }
    EXPECT_GE(failed, 10) << "every line but the volume's is refused";
    // Each refused item's record says why in its Error column.
    for (const FileEraseRecord& rec : recorder.files) {
        if (rec.strStatus == QLatin1String("Failed")) {
            EXPECT_FALSE(rec.strError.isEmpty()) << rec.strFilePath.toStdString();
        }
    }
}
