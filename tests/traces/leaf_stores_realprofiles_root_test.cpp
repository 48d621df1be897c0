// Profiles made by Debian's own firefox-esr, chromium and thunderbird in a scratch home: every
// leaf the catalogue gives for them takes only its own data (no leaf takes saved logins,
// bookmarks or settings that another leaf names), and a run of Chromium's Download History leaf
// alone leaves the saved logins, bookmarks and settings byte-identical while the download
// history goes.
#include "app/EraseJobTarget.h"
#include "app/VantrellFileEraserApp.h"
#include "support/LeafStores.h"
#include "support/TestSupport.h"
#include "support/TraceJobs.h"
#include "traces/TraceCatalogueBuilder.h"
#include "traces/TraceRun.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <unistd.h>

// Three real programs are started on a scratch home, stopped once their profiles exist, and the
// stores they did not make are filled in. The catalogue is then checked twice: first by listing
// the files each leaf would take, then by running one leaf's erase job and comparing the kept
// files byte for byte. The order matters, because the programs must be gone before the profiles
// are read, and the erase run destroys files that the listing needs. Both halves use the same view
// and options, so they see the same paths.
static void initResources()
{
    // Q_INIT_RESOURCE declares an external function, so it has to be expanded outside any
    // namespace; inside the anonymous one below it would name a different symbol and fail to link.
    Q_INIT_RESOURCE(vantrell_resources);
}

using testsupport::writeFile;

namespace {

constexpr uint32_t kUser = 4243;

// A program run in home in its own process group: asked to stop (SIGTERM to the group) after
// at most seconds when it has not ended by itself, killed when it does not stop.
class ProgramRun
{
public:
    ProgramRun(const QString& home, const QString& program, const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With the tester's own XDG folders set, the programs could write there instead of below
        // home, and the profile lookups would find nothing. The display and session bus variables
        // go too, so the run does not attach to the tester's desktop.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY",
                                 "DBUS_SESSION_BUS_ADDRESS", "MOZ_NO_REMOTE"})
            env.remove(name);
        env.insert("HOME", home);
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(home);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        // Runs in the child before the program is executed. It makes the child the leader of a new
        // process group whose id equals its pid, which is what lets stop() signal the group as
        // -pid.
        m_process.setChildProcessModifier([] { ::setsid(); });
        m_process.start(program, args);
        // The limit in stop() counts from here, not from the call: if stopping Firefox took 50
        // seconds, stop(120) on a program started alongside it waits at most about 70 more.
        m_timer.start();
    }
    // With 0 seconds the wait loop is skipped, so a program still running when an ASSERT leaves
    // the test is stopped at once. After an earlier stop() this does nothing.
    ~ProgramRun() { stop(0); }
    bool started() { return m_process.waitForStarted(10000); }
    // Waits until done() holds or seconds have passed, then stops the program's whole group.
    void stop(int seconds, const std::function<bool()>& done = {})
    {
        // Waiting in slices of 250 ms lets done() be polled, and waitForFinished also updates
        // state() without an event loop. An empty done leaves just the exit and the time limit.
        while (m_process.state() != QProcess::NotRunning && m_timer.elapsed() < seconds * 1000
               && !(done && done()))
            m_process.waitForFinished(250);
        // This return must come before the signals: processId() is 0 for a process that has ended,
        // and kill(-0, ...) would hit the test's own group.
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Read while the leader is alive, because the group id is still needed after it has
        // exited.
        const pid_t group = pid_t(m_process.processId());
        QThread::msleep(2000);   // let it finish what it started writing
        ::kill(-group, SIGTERM);
        if (!m_process.waitForFinished(20000))
            ::kill(-group, SIGKILL);
        m_process.waitForFinished(5000);
        // Signal 0 sends nothing and only asks whether the group still has a member. Helper
        // processes can outlive the leader and go on writing to the profile, so they are killed
        // for up to 100 rounds of 100 ms, about 10 seconds.
        for (int i = 0; i < 100 && ::kill(-group, 0) == 0; ++i) {
            ::kill(-group, SIGKILL);
            QThread::msleep(100);
        }
    }

private:
    QProcess m_process;
    QElapsedTimer m_timer;
};

// Gives the folder of the first match at any depth, or an empty string when there is none, which
// callers use as the sign that a profile is not there.
QString folderHolding(const QString& root, const QString& name)
{
    QDirIterator it(root, {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    return it.hasNext() ? QFileInfo(it.next()).path() : QString();
}

// The marker keeps a file that cannot be opened distinct from an empty one, so an erased file
// fails the comparison at the end.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(LeafStoresRealProfiles, EveryLeafTakesOnlyItsOwnDataAndDownloadHistoryKeepsTheRest)
{
    const QString firefox = QStandardPaths::findExecutable("firefox-esr");
    const QString chromium = QStandardPaths::findExecutable("chromium");
    const QString thunderbird = QStandardPaths::findExecutable("thunderbird");
    if (firefox.isEmpty() || chromium.isEmpty() || thunderbird.isEmpty())
        GTEST_SKIP() << "firefox-esr, chromium and thunderbird are needed (scripts/install-deps installs them)";
    if (!testsupport::haveRoot())
        GTEST_SKIP() << "the profiles of another person's home need root to list as theirs";
    initResources();

    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QString home = top.filePath("home/alice");
    ASSERT_TRUE(QDir().mkpath(home));
    const QString chDefault = home + "/.config/chromium/Default";
    {
        // Firefox exits by itself after the screenshot, so its stop() needs no done condition. The
        // enclosing block ends the lifetime of all three runs before the profiles are searched.
        ProgramRun ff(home, firefox, {"--headless", "--no-remote", "--screenshot", home + "/shot.png", "about:blank"});
        // Chromium refuses to start as root with its sandbox on, and this test runs as root.
        ProgramRun ch(home, chromium, {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                       "--user-data-dir=" + home + "/.config/chromium", "about:blank"});
        ProgramRun tb(home, thunderbird, {"--headless", "--no-remote"});
        ASSERT_TRUE(ff.started() && ch.started() && tb.started());
        ff.stop(60);
        ch.stop(40, [&] { return QFileInfo::exists(chDefault + "/History") && QFileInfo::exists(chDefault + "/Login Data"); });
        tb.stop(120, [&] { return !folderHolding(home + "/.thunderbird", "abook.sqlite").isEmpty(); });
    }
    // Firefox keeps its profiles below ~/.mozilla or, in newer releases, ~/.config/mozilla.
    QString ffProfile = folderHolding(home + "/.config/mozilla/firefox", "prefs.js");
    if (ffProfile.isEmpty())
        ffProfile = folderHolding(home + "/.mozilla/firefox", "prefs.js");
    const QString tbProfile = folderHolding(home + "/.thunderbird", "prefs.js");
    // An empty profile path must end the test here: the table below would turn it into
    // /logins.json and the like, at the root of the real file system.
    ASSERT_FALSE(ffProfile.isEmpty()) << "firefox-esr made no profile";
    ASSERT_FALSE(tbProfile.isEmpty()) << "thunderbird made no profile";
    ASSERT_TRUE(QFileInfo::exists(chDefault + "/Preferences")) << "chromium made no profile";

    // The stores a first start does not make yet, made as the programs make them.
    const std::map<QString, QByteArray> ownData = {
        {chDefault + "/Bookmarks", "{\"roots\":{\"bookmark_bar\":{\"children\":[{\"name\":\"mine\",\"url\":\"https://example.org/\"}]}}}"},
        {chDefault + "/Bookmarks.bak", "{\"roots\":{}}"},
        {chDefault + "/History", QByteArray()},
        {chDefault + "/Login Data", QByteArray()},
        {chDefault + "/Login Data-journal", "journal"},
        {chDefault + "/Login Data For Account", QByteArray()},
        {chDefault + "/Login Data For Account-journal", "journal"},
        {chDefault + "/LOG", "log"},
        {chDefault + "/LOG.old", "old log"},
        {chDefault + "/segmentation_platform/ukm_db", "ukm"},
        {ffProfile + "/logins.json", "{\"nextId\":2,\"logins\":[{\"id\":1,\"hostname\":\"https://example.org\"}]}"},
        {ffProfile + "/key4.db", QByteArray()},
        {ffProfile + "/bookmarkbackups/bookmarks-2024-01-01.jsonlz4", "backup"},
        {ffProfile + "/storage/default/https+++example.org/ls/data.sqlite", "site storage"},
        {tbProfile + "/logins.json", "{\"nextId\":1,\"logins\":[]}"},
    };
    // Files the programs made themselves are left untouched. An empty value in the table becomes
    // the single byte x, so no store made here has zero length.
    for (const auto& [path, bytes] : ownData)
        if (!QFileInfo::exists(path))
            writeFile(path, bytes.isEmpty() ? QByteArray("x") : bytes);

    QTemporaryDir scratch;
    const auto view = testsupport::scratchLinuxDesktop(scratch.path(), top.filePath("home"), home, kUser);
    ASSERT_TRUE(view);
    TraceCatalogueOptions options;
    // The machine and temporary folders point into the scratch folder, to keep the host's own
    // files out of the leaves.
    options.linux.machineRoot = scratch.filePath("machine");
    options.linux.tempFolders = {scratch.filePath("tmp")};
    const std::vector<testsupport::LeafFiles> leaves = testsupport::filesOfEveryLeaf(view, options);
    const QString all = testsupport::describeLeaves(leaves);

    // Each store is taken by its own leaf, and by no other.
    struct Owned
    {
        QString file;
        QString leaf;
    };
    // Leaf names must match exactly, and they differ by program: the browsers have "Saved Login &
    // Password", Thunderbird "Saved Login Password".
    const Owned owned[] = {
        {chDefault + "/Login Data", "Saved Login & Password"},
        {chDefault + "/Login Data For Account", "Saved Login & Password"},
        {chDefault + "/Bookmarks", "Bookmarks"},
        {chDefault + "/Preferences", "Homepage & Other Settings"},
        {chDefault + "/History", "Download History"},
        {chDefault + "/LOG", "Download History"},
        {chDefault + "/segmentation_platform/ukm_db", "History"},
        {ffProfile + "/logins.json", "Saved Login & Password"},
        {ffProfile + "/bookmarkbackups/bookmarks-2024-01-01.jsonlz4", "Bookmarks"},
        {ffProfile + "/storage/default/https+++example.org/ls/data.sqlite", "Cookies"},
        {tbProfile + "/logins.json", "Saved Login Password"},
        {tbProfile + "/prefs.js", "Account Setting"},
    };
    // This loop proves only that the right leaf takes each file. That no other leaf takes it is
    // left to foreignStores below.
    for (const Owned& o : owned) {
        bool taken = false;
        for (const auto& leaf : leaves)
            taken = taken || (leaf.leaf == o.leaf && leaf.files.contains(o.file));
        EXPECT_TRUE(taken) << o.leaf.toStdString() << " does not take " << o.file.toStdString() << "\n" << all.toStdString();
    }
    const QStringList foreign = testsupport::foreignStores(leaves);
    EXPECT_TRUE(foreign.isEmpty()) << foreign.join('\n').toStdString() << "\n\nthe leaves:\n" << all.toStdString();

    // Chromium's Download History alone.
    const QStringList kept = {chDefault + "/Login Data", chDefault + "/Login Data-journal",
                              chDefault + "/Login Data For Account", chDefault + "/Login Data For Account-journal",
                              chDefault + "/Bookmarks", chDefault + "/Bookmarks.bak", chDefault + "/Preferences",
                              chDefault + "/Secure Preferences"};
    // Must be filled before the job runs. Secure Preferences is not made by the test, so a file
    // that is absent is passed over.
    std::map<QString, QByteArray> before;
    for (const QString& k : kept)
        if (QFileInfo::exists(k))
            before[k] = contents(k);
    CVantrellFileEraserApp& app = testsupport::appReadyForTraceRun();
    TraceCatalogue catalogue(view, options);
    catalogue.BuildTraceCatalogue();
    TraceItemList selection = catalogue.lists.TraceCatalogueList;
    // The catalogue is a flat list, so this map from id to parent id is what allows climbing the
    // tree.
    std::map<int, int> parentOf;
    for (const TraceItem& t : selection)
        parentOf[t.id] = t.parentId;
    int checked = 0;
    for (TraceItem& t : selection) {
        const int user = parentOf.count(t.parentId) ? parentOf[t.parentId] : 0;
        // Takes a found item with paths that lies three steps below 3000 and whose id is its
        // parent's plus 5; under a parent 70200 that would be 70205. The count() checks come first
        // because operator[] would add a missing id with parent 0.
        const bool take = t.found == 1 && t.paths && parentOf.count(user) && parentOf[user] == 3000
                          && t.id - t.parentId == 5;
        // Set on every item, so that no check mark from the build stays and queues a further leaf.
        t.checkState = take ? TraceChecked : TraceUnchecked;
        checked += take ? 1 : 0;
    }
    // With no match nothing would be erased, and with two the kept files would no longer test a
    // single leaf.
    ASSERT_EQ(checked, 1) << all.toStdString();
    ASSERT_GT(QueueCheckedTraces(app.JobTarget(), selection, *view, true), 0);
    testsupport::TraceRunLog log;
    testsupport::runQueuedTraceJobs(app, log);
    EXPECT_FALSE(QFileInfo::exists(chDefault + "/History")) << "the download history is still there";
    EXPECT_FALSE(QFileInfo::exists(chDefault + "/LOG"));
    // Without this an empty map would let the loop below pass without comparing anything.
    ASSERT_FALSE(before.empty());
    for (const auto& [path, bytes] : before)
        EXPECT_EQ(contents(path), bytes) << "changed: " << path.toStdString();
}

} // namespace
