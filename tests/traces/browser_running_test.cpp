// A browser that runs keeps its profile's files open and rewrites them: a trace run while it runs
// reports its leaves "Failed" with the reason and leaves every file as it was; once it has quit
// (its lock released, or left behind by a process that is gone) the same run erases them. The
// profile is a real folder in a scratch home, the lock is held by a real second process, and the
// run goes through the erasure worker.

#include "app/EraseJobTarget.h"
#include "app/EraseJobList.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "support/TestSupport.h"
#include "support/TraceJobs.h"
#include "traces/TraceCatalogueBuilder.h"
#include "traces/TraceRun.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

// Q_INIT_RESOURCE declares an external function, so it has to be expanded at global scope; inside
// the anonymous namespace below, the declaration would name a different function and fail to link.
static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

using testsupport::writeFile;

namespace {

constexpr uint32_t kUser = 4242;
// The program's node id, from which the ids of its users, browser profiles and leaves are derived.
constexpr int kFirefox = 2000;

// A second process that takes an fcntl lock on lockFile (when given) and then waits; its pid
// stands for the browser's.
class Holder
{
public:
    // Returns only when the child has printed "ready", which in the locking form comes after
    // lockf() has returned, so ready == true means the lock is already held. A constructor cannot
    // use ASSERT, so callers check ready themselves.
    explicit Holder(const QString& lockFile)
    {
        // The script keeps f open because closing it would drop the lock, and opens it for
        // appending because an exclusive lockf needs a writable file. Without flush=True the word
        // would sit in the pipe's buffer until the sleep ends. The child leaves by itself after 60
        // seconds, so the run must be done by then.
        const QString script = lockFile.isEmpty()
            ? QStringLiteral("import time\nprint('ready', flush=True)\ntime.sleep(60)\n")
            : QStringLiteral("import fcntl, sys, time\nf = open(sys.argv[1], 'a')\n"
                             "fcntl.lockf(f, fcntl.LOCK_EX)\nprint('ready', flush=True)\ntime.sleep(60)\n");
        QStringList args{QStringLiteral("-c"), script};
        // With "-c" as argv[0], the lock file arrives in the script as sys.argv[1].
        if (!lockFile.isEmpty())
            args << lockFile;
        m_process.start(QStringLiteral("python3"), args);
        ready = m_process.waitForReadyRead(15000) && m_process.readAll().startsWith("ready");
    }
    ~Holder()
    {
        // The kernel releases a process's fcntl locks when it dies, and waiting for it also reaps
        // it, so afterwards its pid no longer names even a zombie. The stale and released cases
        // rely on both.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // QProcess reports 0 once the child has ended, so the pid must be read while the Holder lives.
    qint64 pid() const { return m_process.processId(); }
    bool ready = false;

private:
    QProcess m_process;
};

// The two link states concern the symbolic link "lock", whose target text ends in a pid; the two
// parent lock states concern an fcntl lock on the file ".parentlock".
enum class Lock { None, LiveLink, StaleLink, HeldParentLock, ReleasedParentLock };

struct Case
{
    const char* name;
    Lock lock;
    // The expected verdict, not a setup step: true means both leaves must fail and no file may
    // change.
    bool running;
};

// Found by argument-dependent lookup, so it must stay in the namespace of Case; without it a
// failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class BrowserRunning : public ::testing::TestWithParam<Case>
{
};

TEST_P(BrowserRunning, LeavesOfARunningBrowserFailAndStayUntouched)
{
    initResources();
    const Case c = GetParam();
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QString home = top.filePath("home/alice");
    const QString data = home + "/.mozilla/firefox";
    const QString profile = data + "/k3v9.default-esr";
    writeFile(data + "/profiles.ini", "[Profile0]\nName=default-esr\nIsRelative=1\nPath=k3v9.default-esr\nDefault=1\n");
    writeFile(profile + "/cookies.sqlite", QByteArray(8192, 'C'));
    writeFile(profile + "/places.sqlite", QByteArray(8192, 'P'));
    // This file and logins.json belong to no checked leaf, so they must survive even the runs that
    // erase.
    writeFile(profile + "/prefs.js", "user_pref(\"browser.startup.page\", 3);\n");
    writeFile(profile + "/logins.json", "{\"logins\":[]}");
    // Present in every case, so its mere existence must not count as a running browser.
    writeFile(profile + "/.parentlock", QByteArray());

    // Lives until the end of the test, so the process outlasts the erasure run, and is destroyed
    // before top because it is declared after it.
    std::unique_ptr<Holder> holder;
    switch (c.lock) {
    case Lock::None:
        break;
    case Lock::LiveLink:
        holder = std::make_unique<Holder>(QString());
        ASSERT_TRUE(holder->ready);
        ASSERT_TRUE(QFile::link(QStringLiteral("127.0.1.1:+%1").arg(holder->pid()), profile + "/lock"));
        break;
    case Lock::StaleLink: {
        // A browser that crashed leaves its link naming a process that is gone.
        qint64 gone = 0;
        {
            // The extra parentheses matter: Holder h(QString()) would declare a function instead
            // of starting a process.
            Holder h((QString()));
            ASSERT_TRUE(h.ready);
            gone = h.pid();
        }
        ASSERT_TRUE(QFile::link(QStringLiteral("127.0.1.1:+%1").arg(gone), profile + "/lock"));
        break;
    }
    case Lock::HeldParentLock:
        holder = std::make_unique<Holder>(profile + "/.parentlock");
        ASSERT_TRUE(holder->ready);
        break;
    case Lock::ReleasedParentLock: {
        // The lock lasts only to the closing brace of this case, so it is released before the
        // snapshot and the run.
        Holder h(profile + "/.parentlock");
        ASSERT_TRUE(h.ready);
        break;
    }
    }
    // Taken after the lock is set up and before the catalogue is built, so a change made by the
    // scan would show as well as one made by the run.
    const std::map<QString, QByteArray> before = testsupport::treeSnapshot(home);

    QTemporaryDir scratch;
    // Gives "alice:x:4242:4242::<home>:/bin/sh"; the uid must agree with viewOptions.uid below,
    // whatever user runs the test.
    writeFile(scratch.filePath("passwd"), QStringLiteral("alice:x:%1:%1::%2:/bin/sh\n").arg(kUser).arg(home).toUtf8());
    platform::LinuxDesktopOptions viewOptions;
    viewOptions.passwdFile = scratch.filePath("passwd");
    viewOptions.uid = kUser;
    viewOptions.homeBases = {top.filePath("home")};
    viewOptions.machineRoot = scratch.filePath("machine");
    std::shared_ptr<const platform::InstallationView> view = platform::linuxDesktop(viewOptions);
    TraceCatalogueOptions options;
    options.linux.machineRoot = scratch.filePath("machine");
    TraceCatalogue catalogue(view, options);
    catalogue.BuildTraceCatalogue();

    // The cookie and history leaves of the one Firefox profile, nothing else.
    const int group = traceids::subgroupNodeId(traceids::userNodeId(kFirefox, 0), 1);
    TraceItemList selection = catalogue.lists.TraceCatalogueList;
    int checked = 0;
    for (TraceItem& t : selection) {
        const bool take = t.parentId == group && (t.id == group + 1 || t.id == group + 3);
        t.checkState = take ? TraceChecked : TraceUnchecked;
        checked += take;
    }
    ASSERT_EQ(checked, 2) << "the Firefox profile's cookie and history leaves";

    CVantrellFileEraserApp& app = testsupport::appReadyForTraceRun();
    // Both leaves are queued in every case, a running browser included: the refusal has to come
    // from the run, as a result line.
    ASSERT_EQ(QueueCheckedTraces(app.JobTarget(), selection, *view, true), 2);
    testsupport::TraceRunLog log;
    testsupport::runQueuedTraceJobs(app, log);

    const QString failed = StringTable::instance().text(0, ids::kFailed);
    const QString reason = StringTable::instance().text(0, ids::kBrowserRunning);
    for (const QString& file : {profile + "/cookies.sqlite", profile + "/places.sqlite"}) {
        const auto line = log.lines.find(file);
        ASSERT_NE(line, log.lines.end()) << "no result line for " << file.toStdString();
        if (c.running) {
            EXPECT_EQ(line->second.first, failed);
            EXPECT_EQ(line->second.second, reason);
        } else {
            // Also shows the reported reason when an erasure that should have worked did not.
            EXPECT_NE(line->second.first, failed) << line->second.second.toStdString();
            EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
        }
    }
    const std::map<QString, QByteArray> after = testsupport::treeSnapshot(home);
    for (const auto& [path, digest] : before) {
        // With a running browser nothing is skipped, so the two databases are compared too.
        const bool erased = !c.running && (path.endsWith("/cookies.sqlite") || path.endsWith("/places.sqlite"));
        if (erased)
            continue;
        const auto it = after.find(path);
        ASSERT_NE(it, after.end()) << "removed: " << path.toStdString();
        EXPECT_EQ(it->second, digest) << "changed: " << path.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Locks, BrowserRunning,
                         ::testing::Values(Case{"NoLock", Lock::None, false},
                                           Case{"LinkOfALiveProcess", Lock::LiveLink, true},
                                           Case{"LinkLeftByACrash", Lock::StaleLink, false},
                                           Case{"ParentLockHeld", Lock::HeldParentLock, true},
                                           Case{"ParentLockReleased", Lock::ReleasedParentLock, false}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The process form: a program told running by a process of the profile's owner with its command
// name, and no longer once that process has ended.
TEST(ProgramRunning, ProcessOfTheOwner)
{
    initResources();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A command name no other process on this machine has.
    const QString name = QStringLiteral("vtb%1").arg(::getpid() % 100000);
    const QString program = dir.filePath(name);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));

    QTemporaryDir scratch;
    const QString home = scratch.filePath("home/alice");
    ASSERT_TRUE(QDir().mkpath(home));
    // The real uid is needed here, unlike kUser above, because the process started below belongs
    // to whoever runs the test.
    writeFile(scratch.filePath("passwd"), QStringLiteral("alice:x:%1:%1::%2:/bin/sh\n").arg(::getuid()).arg(home).toUtf8());
    platform::LinuxDesktopOptions viewOptions;
    viewOptions.passwdFile = scratch.filePath("passwd");
    viewOptions.uid = uint32_t(::getuid());
    viewOptions.homeBases = {scratch.filePath("home")};
    viewOptions.machineRoot = scratch.filePath("machine");
    std::shared_ptr<const platform::InstallationView> view = platform::linuxDesktop(viewOptions);
    ASSERT_EQ(view->profiles().size(), 1u);

    TraceRunningCheck check;
    check.processes = {name};
    check.profileFolder = view->profiles().front().profileFolder;
    check.reasonId = ids::kProgramRunning;
    // 0 means no reason to refuse. This first check also proves that the name is not in use before
    // the start.
    EXPECT_EQ(ProgramRunningReason(*view, check), 0);

    QProcess process;
    process.start(program, {QStringLiteral("60")});
    // Waits until the exec has happened, so that the child already carries the program's name and
    // not the test's.
    ASSERT_TRUE(process.waitForStarted(10000));
    EXPECT_EQ(ProgramRunningReason(*view, check), ids::kProgramRunning);
    process.kill();
    // Reaps the child; a zombie would still be listed among the processes under its name.
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(ProgramRunningReason(*view, check), 0);
}

} // namespace
