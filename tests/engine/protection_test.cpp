// The protection rules on Linux paths: which source may erase what, which folders are kept,
// entered, or left to the boot-volume cleaner.
#include "app/VantrellFileEraserApp.h"
#include "app/EraseItemNode.h"
#include "engine/ProtectedPaths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class ProtectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h = QDir::cleanPath(home.path());
        for (const char* folder : {"/Work", "/Documents", "/Downloads/old", "/.config/app",
                                   "/.config/Morvane", "/.local/share/Vantrell/mariadb",
                                   "/.local/share/Trash/files/old"})
            ASSERT_TRUE(QDir().mkpath(h + folder));
        for (const char* file : {"/Work/notes.txt", "/Work/.bashrc-notes.txt", "/.bashrc",
                                 "/.config/app/settings.ini", "/.config/Morvane/user.reg",
                                 "/.local/share/Vantrell/mariadb/ibdata1"}) {
            QFile f(h + file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file;
        }
        setup.currentHome = h;
        setup.homes = {h, "/home/user2", "/root"};
        setup.xdgConfigHome = h + "/.config";
        setup.xdgDataHome = h + "/.local/share";
        setup.xdgCacheHome = h + "/.cache";
        setup.xdgStateHome = h + "/.local/state";
        setup.xdgUserFolders = {h + "/Desktop", h + "/Documents", h + "/Downloads", h + "/Music"};
        setup.tempFolder = "/tmp";
        setup.executable = "/opt/vantrell/bin/vantrell";
        setup.checkMounts = false;
    }

    QString expand(const QString& path) const
    {
        QString p = path;
        p.replace("%H", h);
        return p;
    }

    testsupport::ScratchHome home;
    QString h;
    ProtectionSetup setup;
};

struct EraseCase
{
    const char* path;   // %H is the current user's home
    int kind;
    // Allowed for source 0 (file-manager menu), 2 (scheduled), 6 (files page), 7 (traces).
    bool menu, scheduled, files, traces;
};

constexpr EraseCase kEraseCases[] = {
    // "/" and the system folders themselves: never, from any source.
    {"/", 1, false, false, false, false},
    {"/usr", 1, false, false, false, false},
    {"/etc", 1, false, false, false, false},
    {"/var", 1, false, false, false, false},
    {"/usr/", 1, false, false, false, false},
    // Home folders themselves: never.
    {"%H", 1, false, false, false, false},
    {"/home/user2", 1, false, false, false, false},
    {"/root", 1, false, false, false, false},
    // Below the system folders: the page and the menu may not, traces and tasks may.
    {"/usr/share/doc", 1, false, true, false, true},
    {"/var/log", 1, false, true, false, true},
    {"/usr/bin/ls", 0, false, true, false, true},
    {"/etc/passwd", 0, false, true, false, true},
    {"/var/lib/mysql", 1, false, true, false, true},
    {"/var/lib/mysql/ibdata1", 0, false, true, false, true},
    // The program's own files.
    {"%H/.config/Morvane", 1, false, true, false, true},
    {"%H/.config/Morvane/user.reg", 0, false, true, false, true},
    {"%H/.local/share/Vantrell/mariadb", 1, false, true, false, true},
    {"%H/.local/share/Vantrell/mariadb/ibdata1", 0, false, true, false, true},
    {"/opt/vantrell/bin/vantrell", 0, false, true, false, true},
    // The application-data folders of every home: no folder, a single file passes.
    {"%H/.config/app", 1, false, true, false, true},
    {"%H/.config/app/settings.ini", 0, true, true, true, true},
    {"/home/user2/.cache/thumbnails", 1, false, true, false, true},
    {"/home/user2/.local/share/x", 1, false, true, false, true},
    {"%H/.local/share/Trash/files/old", 1, false, true, false, true},
    // Boot and start-up files lying shallow.
    {"/vmlinuz", 0, false, true, false, true},
    {"/initrd.img.old", 0, false, true, false, true},
    {"/swapfile", 0, false, true, false, true},
    {"%H/.bashrc", 0, false, true, false, true},
    {"/Documents/plan.txt", 0, false, true, false, true},
    {"%H/Work/.bashrc-notes.txt", 0, true, true, true, true},
    // Ordinary user data.
    {"%H/Work", 1, true, true, true, true},
    {"%H/Work/notes.txt", 0, true, true, true, true},
    {"%H/Documents", 1, true, true, true, true},
    {"%H/Downloads/old", 1, true, true, true, true},
    {"/srv/share/old", 1, true, true, true, true},
    {"/mnt/usb/photos", 1, true, true, true, true},
    // A file that does not exist is nothing the page or the menu can erase.
    {"%H/Work/missing.txt", 0, false, true, false, true},
    // Case counts on Linux: these are not the system folders.
    {"/USR/share", 1, true, true, true, true},
    {"/Etc", 1, true, true, true, true},
};

TEST_F(ProtectionTest, CanErasePathPerSource)
{
    const ProtectedPaths rules(setup);
    for (const EraseCase& c : kEraseCases) {
        const QString path = expand(c.path);
        const std::pair<int, bool> expected[] = {
            {EraseSourceExplorerMenu, c.menu}, {EraseSourceScheduled, c.scheduled},
            {EraseSourceFiles, c.files}, {EraseSourceTraces, c.traces}};
        for (auto [source, allowed] : expected)
            EXPECT_EQ(rules.canErasePath(path, c.kind, source), allowed)
                << path.toStdString() << " kind " << c.kind << " source " << source;
    }
}

TEST_F(ProtectionTest, CanRemoveFolderKeepsSpecialFoldersOnly)
{
    const ProtectedPaths rules(setup);
    const std::pair<const char*, bool> cases[] = {
        {"%H/Downloads", false}, {"%H/Downloads/", false}, {"%H/Downloads/old", true},
        {"%H/Documents", false}, {"%H/Music", false}, {"%H", false}, {"/home/user2", false},
        {"/", false}, {"/usr", false}, {"/home", false}, {"/tmp", false}, {"/mnt", false},
        {"/tmp/session", true}, {"%H/Work", true}, {"/usr/share", true},
    };
    for (auto [path, removable] : cases)
        EXPECT_EQ(rules.canRemoveFolder(expand(path)), removable) << path;
}

TEST_F(ProtectionTest, CanEnterFolderChecksEveryHome)
{
    const ProtectedPaths rules(setup);
    const std::pair<const char*, bool> cases[] = {
        {"/usr/lib", false}, {"/etc", false}, {"/boot/grub", false}, {"/var/lib/mysql", false},
        {"%H/.config", false}, {"%H/.cache/x", false}, {"/home/user2/.local/share", false},
        {"/root/.config", false}, {"%H/.local/share/Vantrell", false},
        {"%H/Work", true}, {"/home/user2/Music", true}, {"/srv", true}, {"/", true},
        {"%H/.configuration", true},
    };
    for (auto [path, enterable] : cases)
        EXPECT_EQ(rules.canEnterFolder(expand(path)), enterable) << path;
}

TEST_F(ProtectionTest, FolderRulesProtectTheApplicationDataOfEveryHome)
{
    const ProtectedPaths rules(setup);
    // Not only the first home of the list: the current user's own folders count as much.
    ProtectionSetup later = setup;
    later.homes = {"/home/user2", h};
    const ProtectedPaths laterRules(later);
    for (const ProtectedPaths* r : {&rules, &laterRules}) {
        EXPECT_FALSE(r->canEraseFolderPath(h + "/.config/app"));
        EXPECT_FALSE(r->canEraseFolderPath("/home/user2/.config/app"));
        EXPECT_TRUE(r->canEraseFolderPath(h + "/Work"));
    }
}

TEST_F(ProtectionTest, CanDeleteBootVolumeItem)
{
    const ProtectedPaths rules(setup);
    const std::pair<const char*, bool> cases[] = {
        {"/swapfile", false}, {"/swap.img", false}, {"/lost+found", false}, {"/usr", false},
        {"/home", false}, {"%H", false}, {"%H/Documents", false}, {"%H/Downloads", false},
        {"/opt/vantrell/bin/vantrell", false}, {"/", false},
        {"/data.bin", true}, {"/srv/old", true}, {"%H/Downloads/old", true},
    };
    for (auto [path, deletable] : cases)
        EXPECT_EQ(rules.canDeleteBootVolumeItem(expand(path)), deletable) << path;
}

// A walk's paths hold no links: the rules must also know each place by its resolved form (a
// home that is a link to "/data/user2", a data folder that is a link elsewhere), and still by
// the form they were given.
TEST_F(ProtectionTest, WalkRulesKnowPlacesByTheirResolvedForms)
{
    const QString data = h + "/.local/share";
    const ProtectedPaths rules = ProtectedPaths(setup).withPlacesResolved([&](const QString& p) {
        if (p == "/home/user2" || p.startsWith("/home/user2/"))
            return "/data/user2" + p.mid(11);
        if (p == data || p.startsWith(data + "/"))
            return "/data/share" + p.mid(data.size());
        return QString();
    });
    struct Case { const char* path; bool enter; bool remove; };
    const Case cases[] = {
        {"/data/user2", true, false},          // the home itself: emptied, not removed
        {"/data/user2/.config", false, true},  // never entered (so never removed)
        {"/data/user2/notes", true, true},
        {"/data/share", false, true},
        {"/data/share/Vantrell/mariadb", false, true},
        {"/data/other", true, true},
        {"/home/user2", true, false},
        {"/home/user2/.config", false, true},
        {"%H/.local/share/Vantrell", false, true},
        {"/opt/vantrell/bin/vantrell", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(rules.canEnterFolderInWalk(expand(c.path)), c.enter);
        EXPECT_EQ(rules.canDeleteBootVolumeItemInWalk(expand(c.path)), c.remove);
    }
    // Without the resolved forms the linked places are unknown to a walk.
    const ProtectedPaths plain(setup);
    EXPECT_TRUE(plain.canEnterFolderInWalk("/data/user2/.config"));
    EXPECT_TRUE(plain.canDeleteBootVolumeItemInWalk("/data/user2"));
}

TEST_F(ProtectionTest, IsUnderSystemFolderAndPathStartsWith)
{
    const ProtectedPaths rules(setup);
    EXPECT_TRUE(rules.isUnderSystemFolder("/usr/share/applications/x.desktop"));
    EXPECT_TRUE(rules.isUnderSystemFolder("/opt/app/bin"));
    EXPECT_TRUE(rules.isUnderSystemFolder("/etc"));
    EXPECT_FALSE(rules.isUnderSystemFolder("/USR/share"));
    EXPECT_FALSE(rules.isUnderSystemFolder(h + "/Work"));
    EXPECT_FALSE(rules.isUnderSystemFolder("/srv/data"));

    EXPECT_FALSE(PathStartsWith("/ab", "/abc"));
    EXPECT_TRUE(PathStartsWith("/usr", "/usr/lib"));
    EXPECT_FALSE(PathStartsWith("/Usr", "/usr/lib"));
    EXPECT_FALSE(PathStartsWith("/usr/lib", "/usr"));
}

TEST_F(ProtectionTest, TracesMayEmptyTemporaryAndLogFolders)
{
    const ProtectedPaths rules(setup);
    EXPECT_TRUE(rules.isEmptiedByTraces("/tmp"));
    EXPECT_TRUE(rules.isEmptiedByTraces("/var/tmp"));
    EXPECT_TRUE(rules.isEmptiedByTraces("/var/log"));
    EXPECT_FALSE(rules.isEmptiedByTraces("/"));
    EXPECT_FALSE(rules.isEmptiedByTraces("/usr"));
    EXPECT_FALSE(rules.isEmptiedByTraces(h));
}

TEST_F(ProtectionTest, ALinkAmongTheFoldersOfAPathDoesNotLeadAroundTheRules)
{
    ASSERT_TRUE(QFile::link("/usr", h + "/Work/usr_link"));
    ASSERT_TRUE(QFile::link("/", h + "/Work/root_link"));
    const ProtectedPaths rules(setup);
    EXPECT_FALSE(rules.canErasePath(h + "/Work/usr_link/share", 1, EraseSourceFiles));
    EXPECT_FALSE(rules.canErasePath(h + "/Work/usr_link/bin/ls", 0, EraseSourceFiles));
    EXPECT_FALSE(rules.canErasePath(h + "/Work/root_link/etc", 1, EraseSourceTraces));
    EXPECT_FALSE(rules.canEnterFolder(h + "/Work/usr_link/lib"));
    EXPECT_FALSE(rules.canErasePath(h + "/Work/../../../../../../../../usr", 1, EraseSourceTraces));
    // The link itself is a name in the user's folder.
    EXPECT_TRUE(rules.canErasePath(h + "/Work/usr_link", 0, EraseSourceFiles));
}

TEST_F(ProtectionTest, FreeFunctionsUseTheSourceOfTheApplicationObject)
{
    CVantrellFileEraserApp& app = theApp();
    const int saved = app.m_nEraseSource;
    app.m_nEraseSource = EraseSourceFiles;
    EXPECT_FALSE(CanErasePath("/usr/share/doc", 1, app.m_nEraseSource));
    EXPECT_FALSE(CanErasePath(h + "/.config/app", 1, app.m_nEraseSource));
    EXPECT_TRUE(CanErasePath(h + "/Work", 1, app.m_nEraseSource));
    EXPECT_TRUE(CanErasePath(h + "/Work/notes.txt", 0, app.m_nEraseSource));
    EXPECT_FALSE(CanErasePath(h, 1, app.m_nEraseSource));
    app.m_nEraseSource = EraseSourceTraces;
    EXPECT_TRUE(CanErasePath("/usr/share/doc", 1, app.m_nEraseSource));
    EXPECT_TRUE(CanErasePath(h + "/.config/app", 1, app.m_nEraseSource));
    EXPECT_FALSE(CanErasePath("/usr", 1, app.m_nEraseSource));
    EXPECT_FALSE(CanErasePath("/", 1, app.m_nEraseSource));
    app.m_nEraseSource = saved;

    // The running system's own places.
    EXPECT_FALSE(CanRemoveFolder(h));
    EXPECT_TRUE(CanRemoveFolder(h + "/Work"));
    EXPECT_FALSE(CanEnterFolder(h + "/.local/share/Vantrell"));
    EXPECT_FALSE(CanDeleteBootVolumeItem("/usr"));
    EXPECT_TRUE(IsUnderSystemFolder("/usr/lib"));
    EXPECT_FALSE(CanEraseFolderPath("/etc/ssh"));
    // The mount roots of the running system are never jobs ("/proc" is one everywhere).
    EXPECT_TRUE(ProtectedPaths::current().isNeverAJob("/proc"));
    EXPECT_FALSE(CanRemoveFolder("/proc"));
}

} // namespace

// A scheduled files-and-folders task reads its paths from a file that may have changed since the
// task was made: it is judged as the files page judges. A scheduled traces run keeps its own.
TEST(JudgedSource, ScheduledFilesTasksAreJudgedAsTheFilesPage)
{
    struct Case { int source; EraseMode mode; int judged; };
    const Case cases[] = {
        {EraseSourceScheduled, EraseMode::FilesFolders, EraseSourceFiles},
        {EraseSourceScheduled, EraseMode::Traces, EraseSourceScheduled},
        {EraseSourceFiles, EraseMode::FilesFolders, EraseSourceFiles},
        {EraseSourceExplorerMenu, EraseMode::FilesFolders, EraseSourceExplorerMenu},
        {EraseSourceTraces, EraseMode::Traces, EraseSourceTraces},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgedSource(c.source, c.mode), c.judged) << c.source << ' ' << int(c.mode);
}
