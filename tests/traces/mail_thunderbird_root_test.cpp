// Thunderbird of this desktop, for real: Debian's thunderbird makes its profile in a scratch home
// on a real ext4 volume (headless, bounded in time, stopped afterwards). The catalogue finds the
// profile where Thunderbird keeps it. While Thunderbird runs, a trace run of its leaves reports
// them "Failed" with the reason and erases nothing; once it has quit, a trace run of its cache
// leaf erases the caches and leaves the profile's prefs.js, its address book and everything else
// byte-identical; no byte of the erased cache is left on the volume.

#include "app/EraseJobTarget.h"
#include "app/EraseJobList.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "support/LoopVolume.h"
#include "support/RunWorker.h"
#include "support/TestSupport.h"
#include "support/TraceJobs.h"
#include "traces/TraceCatalogueBuilder.h"
#include "traces/TraceRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <map>
#include <signal.h>
#include <unistd.h>

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

constexpr uint32_t kUser = 4242;
const QString kThunderbird = QStringLiteral("/usr/bin/thunderbird");
const QByteArray kCacheMarker = QByteArrayLiteral("VT-THUNDERBIRD-CACHE-7c4e");

// The one profile folder below folder that holds all of names, or an empty text.
QString profileWith(const QString& folder, const QStringList& names)
{
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool all = true;
        for (const QString& n : names)
            all = all && QFileInfo::exists(fi.filePath() + "/" + n);
        if (all)
            return fi.filePath();
    }
    return QString();
}

// Thunderbird's whole process group gets the signal; true when no member is left.
bool stopGroup(QProcess& process, pid_t group)
{
    ::kill(-group, SIGTERM);
    if (!process.waitForFinished(30000))
        ::kill(-group, SIGKILL);
    process.waitForFinished(10000);
    QElapsedTimer t;
    t.start();
    while (::kill(-group, 0) == 0 && t.elapsed() < 15000) {
        ::kill(-group, SIGKILL);
        QThread::msleep(100);
    }
    return ::kill(-group, 0) != 0;
}

// The catalogue of this desktop for the one person whose home is given.
struct DesktopCatalogue
{
    QTemporaryDir scratch;
    std::shared_ptr<const platform::InstallationView> view;
    std::unique_ptr<TraceCatalogue> catalogue;

    DesktopCatalogue(const QString& homeBase, const QString& home, const QString& tmp)
    {
        QFile passwd(scratch.filePath("passwd"));
        EXPECT_TRUE(passwd.open(QIODevice::WriteOnly));
        passwd.write(QStringLiteral("alice:x:%1:%1::%2:/bin/sh\n").arg(kUser).arg(home).toUtf8());
        passwd.close();
        platform::LinuxDesktopOptions viewOptions;
        viewOptions.passwdFile = scratch.filePath("passwd");
        viewOptions.uid = kUser;
        viewOptions.homeBases = {homeBase};
        viewOptions.machineRoot = scratch.filePath("machine");
        view = platform::linuxDesktop(viewOptions);
        TraceCatalogueOptions options;
        options.settingPath = scratch.filePath("Setting");
        options.linux.tempFolders = {tmp};
        options.linux.machineRoot = scratch.filePath("machine");
        catalogue = std::make_unique<TraceCatalogue>(view, options);
        catalogue->BuildTraceCatalogue();
    }

    const TraceItem* node(int id) const
    {
        for (const TraceItem& t : catalogue->lists.TraceCatalogueList)
            if (t.id == id)
                return &t;
        return nullptr;
    }

    QStringList hostPaths(int id) const
    {
        QStringList out;
        const TraceItem* t = node(id);
        const auto host = t && t->paths ? HostTracePaths(*view, *t->paths, true) : nullptr;
        for (const TracePath* p = host ? host->head() : nullptr; p; p = p->next)
            out.append(p->filePath);
        return out;
    }

    // The Thunderbird profile node of the first person whose prefs.js and cache leaves name these
    // folders; 0 when there is none.
    int profileGroup(const QString& profile, const QString& cache) const
    {
        for (int j = 1; j <= 4; ++j) {
            const int group = traceids::subgroupNodeId(traceids::userNodeId(101000, 0), j);
            if (node(group) && hostPaths(group + 3) == QStringList({profile + "/prefs.js"})
                && hostPaths(group + 9) == QStringList({cache + "/cache2/*", cache + "/startupCache/*"}))
                return group;
        }
        return 0;
    }

    // Queues the leaves given, nothing else; the number of nodes queued.
    int queue(const QList<int>& leaves)
    {
        TraceItemList selection = catalogue->lists.TraceSettingsList;
        for (TraceItem& t : selection)
            t.checkState = leaves.contains(t.id) ? TraceChecked : TraceUnchecked;
        CVantrellFileEraserApp& app = testsupport::appReadyForTraceRun();
        return QueueCheckedTraces(app.JobTarget(), selection, *view, true);
    }
};

TEST(MailThunderbird, CacheLeafOfARealProfile)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    if (!QFileInfo(kThunderbird).isExecutable())
        GTEST_SKIP() << "thunderbird is not installed (scripts/install-deps installs it)";
    initResources();
    testsupport::LoopVolume volume(qint64(256) << 20);
    ASSERT_TRUE(volume.attach());
    ASSERT_TRUE(volume.mkfs(volume.device()));
    ASSERT_TRUE(volume.mount(volume.device()));
    const QString top = volume.mountPoint();
    const QString home = top + "/home/alice";
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QDir().mkpath(top + "/tmp"));

    // Thunderbird makes its profile on the first start: headless, in the scratch home only.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY",
                             "DBUS_SESSION_BUS_ADDRESS", "MOZ_NO_REMOTE"})
        env.remove(name);
    env.insert("HOME", home);
    env.insert("TMPDIR", top + "/tmp");
    QProcess tb;
    tb.setProcessEnvironment(env);
    tb.setStandardErrorFile(QProcess::nullDevice());
    tb.setStandardOutputFile(QProcess::nullDevice());
    tb.setChildProcessModifier([] { ::setsid(); });
    tb.start(kThunderbird, {"--headless", "--no-remote"});
    ASSERT_TRUE(tb.waitForStarted(10000));
    const pid_t processGroup = pid_t(tb.processId());

    QString profile, cache;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 120000 && tb.state() == QProcess::Running) {
        profile = profileWith(home + "/.thunderbird", {"prefs.js", "abook.sqlite"});
        cache = profileWith(home + "/.cache/thunderbird", {"cache2", "startupCache"});
        if (!profile.isEmpty() && !cache.isEmpty())
            break;
        QThread::msleep(250);
    }
    QThread::msleep(3000);   // let it finish what it started writing
    if (profile.isEmpty() || cache.isEmpty() || tb.state() != QProcess::Running) {
        stopGroup(tb, processGroup);
        FAIL() << "thunderbird made no profile with prefs.js and abook.sqlite and no cache";
    }

    // While it runs: its leaves fail with the reason, and nothing of them goes.
    const QByteArray runningMarker = QByteArrayLiteral("VT-THUNDERBIRD-RUNNING-91aa");
    {
        QFile f(cache + "/cache2/entries/FFEE00112233");
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(runningMarker);
    }
    {
        DesktopCatalogue whileRunning(top + "/home", home, top + "/tmp");
        const int group = whileRunning.profileGroup(profile, cache);
        ASSERT_NE(group, 0) << "the catalogue did not find the profile";
        // The address book and the cache leaf.
        EXPECT_EQ(whileRunning.queue({group + 1, group + 9}), 2);
        testsupport::TraceRunLog log;
        testsupport::runQueuedTraceJobs(theApp(), log);
        EXPECT_FALSE(log.lines.empty());
        const QString failed = StringTable::instance().text(0, ids::kFailed);
        const QString reason = StringTable::instance().text(0, ids::kProgramRunning);
        for (const auto& [path, line] : log.lines) {
            EXPECT_EQ(line.first, failed) << path.toStdString();
            EXPECT_EQ(line.second, reason) << path.toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo::exists(profile + "/abook.sqlite"));
    {
        QFile f(cache + "/cache2/entries/FFEE00112233");
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), runningMarker);
    }

    ASSERT_TRUE(stopGroup(tb, processGroup)) << "thunderbird did not stop";
    ASSERT_EQ(QFileInfo(profile).fileName(), QFileInfo(cache).fileName());

    // A cache entry of our own, with a marker to look for on the volume afterwards.
    QByteArray entry;
    while (entry.size() < 64 * 1024)
        entry += kCacheMarker;
    {
        QDir().mkpath(cache + "/cache2/entries");
        QFile f(cache + "/cache2/entries/0A1B2C3D4E5F");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(entry), entry.size());
    }
    ::sync();
    ASSERT_NE(volume.readImage().indexOf(kCacheMarker), -1);
    const std::map<QString, QByteArray> before = testsupport::treeSnapshot(top + "/home");
    ASSERT_EQ(before.count(profile + "/prefs.js"), 1u);
    ASSERT_EQ(before.count(profile + "/abook.sqlite"), 1u);
    const QByteArray prefsDigest = before.at(profile + "/prefs.js");
    const QByteArray abookDigest = before.at(profile + "/abook.sqlite");

    // The catalogue of this desktop, for the scratch home's person.
    DesktopCatalogue desktop(top + "/home", home, top + "/tmp");
    const TraceItem* app = desktop.node(101000);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->found, 1);
    // The profile Thunderbird uses is one of the sub-groups of the user node; its cache leaf names
    // the cache Thunderbird wrote.
    const int group = desktop.profileGroup(profile, cache);
    ASSERT_NE(group, 0) << "the catalogue did not find the profile";

    // Only the cache leaf is checked.
    EXPECT_EQ(desktop.queue({group + 9}), 1);
    QList<ErasureWorker::Job> jobs = ErasureWorker::JobsFrom(theApp().EraseList());
    ASSERT_FALSE(jobs.isEmpty());
    for (const ErasureWorker::Job& j : jobs)
        EXPECT_TRUE(j.strPath.startsWith(cache + "/")) << "a job outside the cache: " << j.strPath.toStdString();
    testsupport::TraceRunLog log;
    testsupport::runQueuedTraceJobs(theApp(), log);
    for (const auto& [path, line] : log.lines)
        EXPECT_NE(line.first, StringTable::instance().text(0, ids::kFailed)) << path.toStdString() << ": "
                                                                              << line.second.toStdString();

    for (const QString& folder : {cache + "/cache2", cache + "/startupCache"})
        EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            << folder.toStdString();
    const std::map<QString, QByteArray> after = testsupport::treeSnapshot(top + "/home");
    ASSERT_EQ(after.count(profile + "/prefs.js"), 1u);
    EXPECT_EQ(after.at(profile + "/prefs.js"), prefsDigest);
    ASSERT_EQ(after.count(profile + "/abook.sqlite"), 1u);
    EXPECT_EQ(after.at(profile + "/abook.sqlite"), abookDigest);
    for (const auto& [path, digest] : before) {
        // The cache folders go with their contents, or stay empty.
        if (path.startsWith(cache + "/cache2") || path.startsWith(cache + "/startupCache"))
            continue;
        const auto it = after.find(path);
        ASSERT_NE(it, after.end()) << "removed: " << path.toStdString();
        EXPECT_EQ(it->second, digest) << "changed: " << path.toStdString();
    }

    ASSERT_TRUE(volume.unmount());
    EXPECT_EQ(volume.readImageUncached().indexOf(kCacheMarker), -1) << "a byte of the erased cache is left on the volume";
}

} // namespace
