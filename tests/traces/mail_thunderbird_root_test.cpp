// Thunderbird of this desktop, for real: Debian's thunderbird makes its profile in a scratch home
// on a real ext4 volume (headless, bounded in time, stopped afterwards). The catalogue finds the
// profile where Thunderbird keeps it, and a trace run of its cache leaf erases the caches and
// leaves the profile's prefs.js, its address book and everything else byte-identical; no byte of
// the erased cache is left on the volume.

#include "app/EraseJobList.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "support/LoopVolume.h"
#include "support/RunWorker.h"
#include "support/TestSupport.h"
#include "traces/TraceCatalogueBuilder.h"
#include "traces/TraceRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <map>
#include <signal.h>
#include <unistd.h>

static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

constexpr uint32_t kUser = 4242;
const QString kThunderbird = QStringLiteral("/usr/bin/thunderbird");
const QByteArray kCacheMarker = QByteArrayLiteral("VT-THUNDERBIRD-CACHE-7c4e");

std::map<QString, QByteArray> snapshot(const QString& root)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QFileInfo fi(p);
        if (fi.isSymLink())
            out[p] = "link:" + fi.symLinkTarget().toUtf8();
        else if (fi.isDir())
            out[p] = "dir";
        else {
            QFile f(p);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << p.toStdString();
            out[p] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        }
    }
    return out;
}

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
    tb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tb.setStandardOutputFile(QProcess::nullDevice());
    tb.setChildProcessModifier([] { ::setsid(); });
    tb.start(kThunderbird, {"--headless", "--no-remote"});
    ASSERT_TRUE(tb.waitForStarted(10000));
    const pid_t group = pid_t(tb.processId());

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
    ASSERT_TRUE(stopGroup(tb, group)) << "thunderbird did not stop";
    ASSERT_FALSE(profile.isEmpty()) << "thunderbird made no profile with prefs.js and abook.sqlite";
    ASSERT_FALSE(cache.isEmpty()) << "thunderbird made no cache";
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
    const std::map<QString, QByteArray> before = snapshot(top + "/home");
    const QByteArray prefsDigest = before.at(profile + "/prefs.js");
    const QByteArray abookDigest = before.at(profile + "/abook.sqlite");

    // The catalogue of this desktop, for the scratch home's person.
    QTemporaryDir scratch;
    {
        QFile passwd(scratch.filePath("passwd"));
        ASSERT_TRUE(passwd.open(QIODevice::WriteOnly));
        passwd.write(QStringLiteral("alice:x:%1:%1::%2:/bin/sh\n").arg(kUser).arg(home).toUtf8());
    }
    platform::LinuxDesktopOptions viewOptions;
    viewOptions.passwdFile = scratch.filePath("passwd");
    viewOptions.uid = kUser;
    viewOptions.homeBases = {top + "/home"};
    viewOptions.machineRoot = scratch.filePath("machine");
    std::shared_ptr<const platform::InstallationView> view = platform::linuxDesktop(viewOptions);
    TraceCatalogueOptions options;
    options.settingPath = scratch.filePath("Setting");
    options.linux.tempFolders = {top + "/tmp"};
    options.linux.machineRoot = scratch.filePath("machine");
    TraceCatalogue catalogue(view, options);
    catalogue.BuildTraceCatalogue();

    const TraceItem* app = nullptr;
    const TraceItem* profileNode = nullptr;
    const TraceItem* cacheLeaf = nullptr;
    for (const TraceItem& t : catalogue.lists.TraceCatalogueList) {
        if (t.id == 101000)
            app = &t;
        if (t.id == 101120)
            profileNode = &t;
        if (t.id == 101129)
            cacheLeaf = &t;
    }
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->found, 1);
    ASSERT_NE(profileNode, nullptr) << "the catalogue did not find the profile";
    EXPECT_EQ(profileNode->parentId, 101100);
    ASSERT_NE(cacheLeaf, nullptr);
    ASSERT_TRUE(cacheLeaf->paths);
    const std::shared_ptr<TracePathList> host = HostTracePaths(*view, *cacheLeaf->paths, true);
    ASSERT_TRUE(host);
    QStringList hostPaths;
    for (const TracePath* p = host->head(); p; p = p->next)
        hostPaths.append(p->filePath);
    EXPECT_EQ(hostPaths, QStringList({cache + "/cache2/*", cache + "/startupCache/*"}));

    // Only the cache leaf is checked.
    TraceItemList selection = catalogue.lists.TraceSettingsList;
    for (TraceItem& t : selection)
        t.checkState = t.id == 101129 ? TraceChecked : TraceUnchecked;
    CVantrellFileEraserApp& theApplication = theApp();
    theApplication.EraseList().clear();
    theApplication.m_ignoreList.clear();
    theApplication.m_bStopRequested.store(0);
    theApplication.m_nEraseSource = EraseSourceTraces;
    theApplication.CurrentMode = EraseMode::Traces;
    EXPECT_EQ(QueueCheckedTraces(theApplication, selection, *view, true), 1);
    QList<ErasureWorker::Job> jobs = ErasureWorker::JobsFromApp(theApp());
    ASSERT_FALSE(jobs.isEmpty());
    for (const ErasureWorker::Job& j : jobs)
        EXPECT_TRUE(j.strPath.startsWith(cache + "/")) << "a job outside the cache: " << j.strPath.toStdString();
    ErasureWorker::Settings settings = ErasureWorker::SettingsFromApp(theApp());
    settings.nMode = EraseMode::Traces;
    NullRunRecorder recorder;
    ErasureWorker worker(jobs, settings, recorder, theApplication.m_bStopRequested);
    testsupport::runWorkerToEnd(worker);
    theApplication.EraseList().clear();

    for (const QString& folder : {cache + "/cache2", cache + "/startupCache"})
        EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            << folder.toStdString();
    const std::map<QString, QByteArray> after = snapshot(top + "/home");
    ASSERT_EQ(after.count(profile + "/prefs.js"), 1u);
    EXPECT_EQ(after.at(profile + "/prefs.js"), prefsDigest);
    ASSERT_EQ(after.count(profile + "/abook.sqlite"), 1u);
    EXPECT_EQ(after.at(profile + "/abook.sqlite"), abookDigest);
    for (const auto& [path, digest] : before) {
        if (path.startsWith(cache + "/cache2/") || path.startsWith(cache + "/startupCache/"))
            continue;
        const auto it = after.find(path);
        ASSERT_NE(it, after.end()) << "removed: " << path.toStdString();
        EXPECT_EQ(it->second, digest) << "changed: " << path.toStdString();
    }

    ASSERT_TRUE(volume.unmount());
    EXPECT_EQ(volume.readImageUncached().indexOf(kCacheMarker), -1) << "a byte of the erased cache is left on the volume";
}

} // namespace
