// The installation view on fixtures: a Windows installation whose hives the test builds, and a
// Linux desktop with homes laid out as the Linux builds of Firefox and Chrome lay them out. Both
// never map a path outside a profile or the installation and never follow a link.

#include "platform/InstallationView.h"
#include "platform/Registry.h"
#include "support/HiveWriter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace platform;
using testsupport::HiveKey;
using testsupport::HiveValue;

using testsupport::writeFile;

namespace {

// Names this user's key in ProfileList and his hive under HKU. It belongs to the one ProfileList
// entry that leads to a real profile folder.
const QString kAliceSid = QStringLiteral("S-1-5-21-1111-2222-3333-1001");

// A fatal failure leaves only this helper: the test is marked as failed, but the caller runs on. A
// folder that already exists is no failure.
void makeDirs(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

// Takes what the link points to first, then where it is put. The target is stored as it stands, so
// "." means the folder that holds the link. It fails when something already exists at that place.
void link(const QString& target, const QString& at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

// Keeps the order in which list() returned the entries, so a comparison with the result also
// checks the sorting.
QStringList names(const std::vector<FileEntry>& entries)
{
    QStringList out;
    for (const FileEntry& e : entries)
        out.append(e.name);
    return out;
}

// True when path is the root itself or below it, after resolving what exists of it.
bool inside(const QString& path, const QString& root)
{
    // The added slash keeps a neighbour with the same beginning out: for the root /tmp/t/win the
    // path /tmp/t/win2/x is not inside, while /tmp/t/win/x is.
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

// --- a Windows installation --------------------------------------------------------------------

class WindowsViewTest : public ::testing::Test
{
protected:
    // Builds the disk first and the hives after it, because the hive files go into the folders
    // made here. No view is opened yet, so a test can still change files before it calls open().
    void SetUp() override
    {
        root = dir.path() + QStringLiteral("/win");
        // The folders' case on disk differs from the case the registry and the scanners use.
        const QString config = root + QStringLiteral("/windows/SYSTEM32/Config");
        makeDirs(config);
        alice = root + QStringLiteral("/users/Alice");
        makeDirs(alice + QStringLiteral("/appdata/Roaming/Mozilla/Firefox/Profiles/ab.default"));
        makeDirs(alice + QStringLiteral("/appdata/Local/Microsoft/Windows"));
        writeFile(alice + QStringLiteral("/appdata/Roaming/Mozilla/Firefox/profiles.ini"), "[Profile0]\nPath=Profiles/ab.default\n");
        // Three traps for code that follows links: a way out of the profile to the host's root, a
        // folder that contains itself, and a "profile" beside the real ones that is the host's
        // root. A ProfileList entry below names the last one.
        link(QStringLiteral("/"), alice + QStringLiteral("/appdata/Roaming/escape"));
        link(QStringLiteral("."), alice + QStringLiteral("/loop"));
        link(QStringLiteral("/"), root + QStringLiteral("/users/rootlink"));

        // Key paths start below the hive's own root, so "SOFTWARE\" is not part of them. Firefox
        // and CLSID are present twice with different content, once plain and once below
        // WOW6432Node, so a test can tell which view answered. ProfileList gets five entries, of
        // which just one is a usable profile. In "Evil/..\x" the backslash is the only separator,
        // which makes "Evil/.." the name of a single key.
        ASSERT_TRUE(testsupport::writeHive(config + QStringLiteral("/SOFTWARE"), {
            {QStringLiteral("Microsoft\\Windows NT\\CurrentVersion"), {HiveValue::sz(QStringLiteral("CurrentBuildNumber"), QStringLiteral("19045"))}},
            {QStringLiteral("Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-18"),
             {HiveValue::sz(QStringLiteral("ProfileImagePath"), QStringLiteral("%systemroot%\\system32\\config\\systemprofile"), 2)}},
            {QStringLiteral("Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\") + kAliceSid,
             {HiveValue::sz(QStringLiteral("ProfileImagePath"), QStringLiteral("%SystemDrive%\\Users\\Alice"), 2)}},
            // Hostile entries: a folder above the profiles, a link to "/", a deleted profile.
            {QStringLiteral("Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-1111-2222-3333-1002"),
             {HiveValue::sz(QStringLiteral("ProfileImagePath"), QStringLiteral("C:\\Users\\..\\..\\etc"), 2)}},
            {QStringLiteral("Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-1111-2222-3333-1003"),
             {HiveValue::sz(QStringLiteral("ProfileImagePath"), QStringLiteral("C:\\Users\\rootlink"), 2)}},
            {QStringLiteral("Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-1111-2222-3333-1004"),
             {HiveValue::sz(QStringLiteral("ProfileImagePath"), QStringLiteral("C:\\Users\\Gone"), 2)}},
            {QStringLiteral("Mozilla\\Mozilla Firefox"), {HiveValue::sz(QStringLiteral("CurrentVersion"), QStringLiteral("64-bit"))}},
            {QStringLiteral("WOW6432Node\\Mozilla\\Mozilla Firefox"), {HiveValue::sz(QStringLiteral("CurrentVersion"), QStringLiteral("32-bit"))}},
            {QStringLiteral("Classes\\txtfile\\shell\\open\\command"), {HiveValue::sz(QString(), QStringLiteral("notepad.exe %1"))}},
            {QStringLiteral("Classes\\CLSID\\{native}"), {}},
            {QStringLiteral("Classes\\Wow6432Node\\CLSID\\{wow}"), {}},
            {QStringLiteral("Evil/..\\x"), {}},
        }));
        // The two control sets differ in their code page, so reading the wrong one shows: Current
        // is 2, which must give 1250 and not the 1252 of ControlSet001.
        ASSERT_TRUE(testsupport::writeHive(config + QStringLiteral("/SYSTEM"), {
            {QStringLiteral("Select"), {HiveValue::dword(QStringLiteral("Current"), 2)}},
            {QStringLiteral("ControlSet001\\Control\\Nls\\CodePage"), {HiveValue::sz(QStringLiteral("ACP"), QStringLiteral("1252"))}},
            {QStringLiteral("ControlSet002\\Control\\Nls\\CodePage"), {HiveValue::sz(QStringLiteral("ACP"), QStringLiteral("1250"))}},
        }));
        // The user's own hive, which the view presents as HKCU and below his SID in HKU.
        ASSERT_TRUE(testsupport::writeHive(alice + QStringLiteral("/ntuser.dat"), {
            {QStringLiteral("Software\\Trace"), {HiveValue::sz(QStringLiteral("Secret"), QStringLiteral("secret-value")),
                                                 HiveValue::sz(QStringLiteral("Keep"), QStringLiteral("kept"))}},
            {QStringLiteral("Software\\Trace\\Sub\\Deeper"), {HiveValue::dword(QStringLiteral("n"), 7)}},
        }));
        // The user's classes are a hive of their own. ".abc" exists only here, while "txtfile" is
        // also in the machine's classes with other content, so both the merging and the precedence
        // in HKCR can be tested.
        ASSERT_TRUE(testsupport::writeHive(alice + QStringLiteral("/appdata/Local/Microsoft/Windows/UsrClass.dat"), {
            {QStringLiteral(".abc"), {HiveValue::sz(QString(), QStringLiteral("abcfile"))}},
            {QStringLiteral("txtfile"), {HiveValue::sz(QString(), QStringLiteral("user's own"))}},
        }));
    }

    // Each test calls this itself, after any change it makes to the files. An ASSERT cannot be
    // used in a function that returns a value, so a failure is only recorded here and the caller
    // must check the pointer before using it.
    std::unique_ptr<InstallationView> open()
    {
        QString error;
        auto view = windowsInstallation(root, &error);
        EXPECT_TRUE(view) << error.toStdString();
        return view;
    }

    // Holds the whole fixture and deletes it from the disk when the test ends.
    QTemporaryDir dir;
    QString root;
    // The host path of the profile in its spelling on the disk, which is what the view must return
    // however the Windows path was written.
    QString alice;
};

TEST_F(WindowsViewTest, HivesWrittenByTheTestAreReadByHivexml)
{
    // Checks the fixture itself with a reader other than the view's. Otherwise a mistake shared by
    // the hive writer and our reader could go unnoticed in the other tests.
    const QString xml = testsupport::hivexml(alice + QStringLiteral("/ntuser.dat"));
    ASSERT_FALSE(xml.isEmpty()) << "hivexml (libhivex-bin) is needed";
    EXPECT_TRUE(xml.contains(QLatin1String("<node name=\"Trace\"")));
    EXPECT_TRUE(xml.contains(QLatin1String("key=\"Secret\"")));
}

TEST_F(WindowsViewTest, ProfilesComeFromProfileListAndMustBeRealFolders)
{
    auto view = open();
    ASSERT_TRUE(view);
    const auto profiles = view->profiles();
    ASSERT_EQ(profiles.size(), 1u);   // systemprofile, "..", the link and the deleted one are out
    EXPECT_EQ(profiles[0].sid, kAliceSid);
    // The entry reads "%SystemDrive%\Users\Alice", so the variable has been replaced by "C:".
    // hostHome, in contrast, is the folder on this disk, below "users" in lower case.
    EXPECT_EQ(profiles[0].profileFolder, QStringLiteral("C:\\Users\\Alice"));
    EXPECT_EQ(profiles[0].userName, QStringLiteral("Alice"));
    EXPECT_EQ(profiles[0].hostHome, alice);
    EXPECT_TRUE(profiles[0].isActingUser);
    // The hive holds the build number as text; the view returns it as a number.
    EXPECT_EQ(view->buildNumber(), 19045);
    EXPECT_EQ(view->ansiCodePage(), 1250);   // through Select\Current = 2
}

TEST_F(WindowsViewTest, RegistryViewsRedirectionAndMergedRoots)
{
    auto view = open();
    ASSERT_TRUE(view);
    // Written in another case than in the hive, as are the value names used with it, since the
    // registry ignores case.
    const QString ff = QStringLiteral("Software\\MOZILLA\\Mozilla Firefox");
    // Without a RegView argument the 32-bit view answers, so the plain Software path is redirected
    // to WOW6432Node. The next check asks for the same path in the 64-bit view and gets the other
    // value.
    EXPECT_EQ(view->value(RegRoot::LocalMachine, ff, QStringLiteral("currentversion"))->text(), QStringLiteral("32-bit"));
    EXPECT_EQ(view->value(RegRoot::LocalMachine, ff, QStringLiteral("CurrentVersion"), RegView::Native64)->text(),
              QStringLiteral("64-bit"));
    // ProfileList is shared by both views.
    const QString list = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList");
    // The hostile entries are counted here as well. The registry calls report what the hive holds;
    // it is profiles() that drops entries.
    EXPECT_EQ(view->subkeyNames(RegRoot::LocalMachine, list).size(), 5);
    EXPECT_EQ(view->subkeyNames(RegRoot::LocalMachine, list, RegView::Native64).size(), 5);
    // Classes are shared except CLSID and its kin.
    EXPECT_EQ(view->subkeyNames(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\Classes\\CLSID")), QStringList{QStringLiteral("{wow}")});
    EXPECT_EQ(view->subkeyNames(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\Classes\\CLSID"), RegView::Native64),
              QStringList{QStringLiteral("{native}")});
    // This class has no copy below Wow6432Node, so the 32-bit view finds it only because this part
    // of Classes is not redirected.
    EXPECT_TRUE(view->keyExists(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\Classes\\txtfile")));
    // The SYSTEM hive holds no key named CurrentControlSet. The view has to put ControlSet002 in
    // its place, as Select\Current says.
    EXPECT_TRUE(view->keyExists(RegRoot::LocalMachine, QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Nls")));
    // HKCU is the acting user's hive under HKU, with his classes below Software\Classes.
    EXPECT_EQ(view->value(RegRoot::CurrentUser, QStringLiteral("software\\trace"), QStringLiteral("Secret"))->text(),
              QStringLiteral("secret-value"));
    EXPECT_EQ(view->value(RegRoot::Users, kAliceSid + QStringLiteral("\\Software\\Trace\\Sub\\Deeper"), QStringLiteral("n"))->dword(), 7u);
    // HKU lists the classes hive as a second entry beside the user's own, with "_Classes" after
    // the SID.
    EXPECT_EQ(view->subkeyNames(RegRoot::Users, QString()),
              (QStringList{kAliceSid, kAliceSid + QStringLiteral("_Classes")}));
    // HKCR: the user's classes over the machine's.
    EXPECT_TRUE(view->keyExists(RegRoot::ClassesRoot, QStringLiteral(".abc")));
    // Only the machine's hive has the subkeys of txtfile. The user's own txtfile key must not hide
    // them, so the two trees are merged at each level and not just at the top.
    EXPECT_TRUE(view->keyExists(RegRoot::ClassesRoot, QStringLiteral("txtfile\\shell\\open\\command")));
    // Here both hives have the value, and the user's wins over "notepad.exe %1".
    EXPECT_EQ(view->value(RegRoot::ClassesRoot, QStringLiteral("txtfile"), QString())->text(), QStringLiteral("user's own"));
    // The counterpart of the dirty hive test below: the same key in an intact hive can be written.
    EXPECT_TRUE(view->registryWritable(RegRoot::CurrentUser, QStringLiteral("Software\\Trace")));
}

TEST_F(WindowsViewTest, PathsAreLookedUpCaseInsensitivelyAndListedInNtfsOrder)
{
    auto view = open();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->hostPath(QStringLiteral("C:\\USERS\\alice\\AppData\\roaming\\mozilla\\FIREFOX\\profiles.ini")),
              alice + QStringLiteral("/appdata/Roaming/Mozilla/Firefox/profiles.ini"));
    // Forward slashes and a small drive letter are accepted as well.
    EXPECT_EQ(view->readSmallFile(QStringLiteral("c:/users/alice/appdata/roaming/mozilla/firefox/PROFILES.INI")),
              QByteArray("[Profile0]\nPath=Profiles/ab.default\n"));
    // A missing tail keeps its spelling.
    EXPECT_EQ(view->hostPath(QStringLiteral("C:\\Users\\Alice\\New\\Thing")), alice + QStringLiteral("/New/Thing"));

    // Created as "order" and asked for below as "Order", which makes the listing depend on the
    // lookup without case too.
    const QString folder = alice + QStringLiteral("/order");
    for (const char* name : {"b", "A", "_x", "Z", "a1"})
        writeFile(folder + QLatin1Char('/') + QLatin1String(name));
    // Names are compared as if in capitals, and "_" comes after "Z" in the character table, so
    // "_x" is last. Plain byte order would give A, Z, _x, a1, b, and comparing in small letters
    // would put "_x" first.
    EXPECT_EQ(names(view->list(QStringLiteral("C:\\Users\\Alice\\Order"))),
              (QStringList{QStringLiteral("A"), QStringLiteral("a1"), QStringLiteral("b"), QStringLiteral("Z"), QStringLiteral("_x")}));
}

TEST_F(WindowsViewTest, LinksAreNeverFollowed)
{
    auto view = open();
    ASSERT_TRUE(view);
    const QString escape = QStringLiteral("C:\\Users\\Alice\\AppData\\Roaming\\escape");
    // Starts as true so that the check below shows exists() really setting it to false.
    bool isDir = true;
    // The link itself is there, but as an entry that is not a folder, although what it points to
    // is one.
    EXPECT_TRUE(view->exists(escape, &isDir));
    EXPECT_FALSE(isDir);
    // This file exists on an ordinary Linux host, so a view that went through the link would find
    // it and return a path.
    EXPECT_FALSE(view->hostPath(escape + QStringLiteral("\\etc\\passwd")));
    EXPECT_FALSE(view->exists(escape + QStringLiteral("\\etc")));
    EXPECT_TRUE(view->list(escape).empty());
    EXPECT_FALSE(view->readSmallFile(escape + QStringLiteral("\\etc\\hostname")));
    // The link leads back to the profile. If it were followed, each level would show the same
    // entries again and a recursive walk would not end by itself.
    EXPECT_TRUE(view->list(QStringLiteral("C:\\Users\\Alice\\loop")).empty());
    EXPECT_FALSE(view->hostPath(QStringLiteral("C:\\Users\\Alice\\loop\\loop\\loop")));
    // The folder around the link still lists it, marked as a link and not as a directory, so a
    // walk that enters only directories stops there.
    for (const FileEntry& e : view->list(QStringLiteral("C:\\Users\\Alice\\AppData\\Roaming")))
        if (e.name == QLatin1String("escape")) {
            EXPECT_TRUE(e.isLink && !e.isDirectory);
        }
}

TEST_F(WindowsViewTest, NoPathOutsideTheInstallation)
{
    auto view = open();
    ASSERT_TRUE(view);
    // The ways out that are tried: climbing with ".." in both kinds of slash, network and device
    // paths, a path without a drive, one relative to the drive's current folder, another drive, an
    // alternate data stream, and a link to "/".
    const char* hostile[] = {
        "C:\\Users\\..\\..\\etc\\passwd", "C:\\Users\\Alice\\..\\..\\..", "C:\\Users/Alice/../../x",
        "\\\\server\\share\\x", "\\\\?\\C:\\Users", "\\\\.\\PhysicalDrive0", "Users\\Alice", "C:Users",
        "D:\\Users\\Alice", "C:\\Users\\Alice\\file.txt:stream", "C:\\Users\\rootlink\\etc\\passwd",
    };
    for (const char* path : hostile)
        EXPECT_FALSE(view->hostPath(QString::fromLatin1(path))) << path;
    // A key name holding "/.." never becomes a path component.
    const QStringList evil = view->subkeyNames(RegRoot::LocalMachine, QStringLiteral("SOFTWARE"), RegView::Native64);
    // The key has to be found first, or the refusal below would say nothing about names that come
    // from a hive. A slash is an ordinary character in a key name but a separator in a path.
    ASSERT_TRUE(evil.contains(QStringLiteral("Evil/..")));
    EXPECT_FALSE(childPath(QStringLiteral("C:\\Users\\Alice"), QStringLiteral("Evil/..")));
    // The other direction: ordinary folders must be mapped, and to a place below root. A view that
    // refused every path would pass the checks above but not this one.
    for (const QString& path : {QStringLiteral("C:\\Users\\Alice\\AppData"), QStringLiteral("C:\\Windows\\System32")}) {
        const auto host = view->hostPath(path);
        ASSERT_TRUE(host);
        EXPECT_TRUE(inside(*host, root)) << host->toStdString();
    }
}

TEST_F(WindowsViewTest, ADirtyHiveIsReadButNotWritable)
{
    // Done before open(), so that the view meets the hive in this state from the start.
    ASSERT_TRUE(testsupport::makeHiveDirty(alice + QStringLiteral("/ntuser.dat")));
    auto view = open();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->value(RegRoot::CurrentUser, QStringLiteral("Software\\Trace"), QStringLiteral("Secret"))->text(),
              QStringLiteral("secret-value"));
    // Reading still works, as the check above shows, but writing is ruled out. The next line shows
    // that this is decided for each hive: SOFTWARE stays writable.
    EXPECT_FALSE(view->registryWritable(RegRoot::CurrentUser, QStringLiteral("Software\\Trace")));
    EXPECT_TRUE(view->registryWritable(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\Mozilla")));
    // The batch only collects the deletion; nothing is tried on the hive until commitRegistry().
    registry::Batch batch;
    batch.deleteValue(QStringLiteral("Software\\Trace"), QStringLiteral("Secret"));
    QString error;
    EXPECT_FALSE(view->commitRegistry(RegRoot::CurrentUser, batch, RegView::Default32, &error));
    EXPECT_FALSE(error.isEmpty());
    // Read from the file with hivexml and not through the view, so a change that had reached the
    // disk would be seen.
    EXPECT_TRUE(testsupport::hivexml(alice + QStringLiteral("/ntuser.dat")).contains(QLatin1String("key=\"Secret\"")));
}

TEST(ChildPath, TakesOnlyOneComponent)
{
    const QString base = QStringLiteral("C:\\Users\\Alice");
    EXPECT_EQ(childPath(base, QStringLiteral("Profiles")), QStringLiteral("C:\\Users\\Alice\\Profiles"));
    // A base that already ends in a backslash gets no second one.
    EXPECT_EQ(childPath(base + QLatin1Char('\\'), QStringLiteral("x.default")), QStringLiteral("C:\\Users\\Alice\\x.default"));
    // Each of these would be more than one plain name: nothing at all, the folder itself or its
    // parent, a separator of either kind, a colon as in a drive or a stream, and a null character,
    // which ends a path early in C calls.
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/.."),
                               QStringLiteral("a\\b"), QStringLiteral("C:"), QStringLiteral("a:b"), QString(QChar(0))})
        EXPECT_FALSE(childPath(base, bad)) << bad.toStdString();
    EXPECT_FALSE(childPath(QString(), QStringLiteral("x")));
}

// --- this Linux desktop --------------------------------------------------------------------------

class LinuxViewTest : public ::testing::Test
{
protected:
    // Sets up four kinds of home: real ones below the home folder, root's own outside it, a link
    // in place of a home, and a folder that lies elsewhere. The passwd file written at the end
    // refers to them, so their paths must be known by then.
    void SetUp() override
    {
        base = dir.path() + QStringLiteral("/home");
        // Lies outside base on purpose: root's home is accepted there, while eve's folder, also
        // outside, is not.
        const QString rootHome = dir.path() + QStringLiteral("/roothome");
        alice = base + QStringLiteral("/alice");
        bob = base + QStringLiteral("/bob");
        makeDirs(rootHome);
        // Firefox ESR of Debian in ~/.mozilla/firefox, its cache in ~/.cache/mozilla/firefox.
        writeFile(alice + QStringLiteral("/.mozilla/firefox/profiles.ini"), "[Profile0]\nPath=ab.default-esr\n");
        writeFile(alice + QStringLiteral("/.mozilla/firefox/ab.default-esr/places.sqlite"));
        // Firefox uses the same profile name in its cache tree, so one Windows profile corresponds
        // to two folders here.
        writeFile(alice + QStringLiteral("/.cache/mozilla/firefox/ab.default-esr/cache2/entries/E1"));
        // Chrome: profile data in ~/.config/google-chrome, its cache in ~/.cache/google-chrome.
        writeFile(alice + QStringLiteral("/.config/google-chrome/Default/History"));
        writeFile(alice + QStringLiteral("/.cache/google-chrome/Default/Cache/Cache_Data/data_0"));
        // Sits among the Firefox profiles, where a scan for profile folders would come across it.
        link(QStringLiteral("/"), alice + QStringLiteral("/.mozilla/firefox/evil"));
        // A newer Firefox in $XDG_CONFIG_HOME/mozilla/firefox; Thunderbird's folder is a link.
        writeFile(bob + QStringLiteral("/.config/mozilla/firefox/profiles.ini"));
        link(QStringLiteral("/"), bob + QStringLiteral("/.thunderbird"));
        // A home that is a link, and one outside the home folders.
        link(QStringLiteral("/"), base + QStringLiteral("/mallory"));
        // This is eve's home. The folder exists, so she can be left out only because of where it
        // lies.
        makeDirs(dir.path() + QStringLiteral("/elsewhere"));
        // Stays empty and stands in for the machine's root folder, so whatever programs are
        // installed on the host do not change the results.
        makeDirs(dir.path() + QStringLiteral("/machine"));

        passwd = dir.path() + QStringLiteral("/passwd");
        // The fields are name, password, user id, group id, comment, home and shell. The call to
        // arg() with several strings fills %1 to %5 in one pass, so a "%" in a path is not
        // replaced again. Of the seven accounts root, alice and bob are to be presented; the
        // others have a home outside the home folder, a link or no folder at all.
        writeFile(passwd, QStringLiteral(
            "root:x:0:0:root:%1:/bin/bash\n"
            "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
            "alice:x:1000:1000:Alice,,,:%2:/bin/bash\n"
            "bob:x:1001:1001::%3:/bin/bash\n"
            "eve:x:1002:1002::%4:/bin/bash\n"
            "mallory:x:1003:1003::%5/mallory:/bin/bash\n"
            "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n")
            .arg(rootHome, alice, bob, dir.path() + QStringLiteral("/elsewhere"), base).toUtf8());
    }

    // The uid decides who is looking: 0 sees each person's home, 1000 is alice and sees her own.
    // Accounts, home folder and machine root come from the fixture and not from the host.
    std::unique_ptr<InstallationView> open(uint32_t uid)
    {
        LinuxDesktopOptions options;
        options.passwdFile = passwd;
        options.uid = uid;
        options.homeBases = {base};
        options.machineRoot = dir.path() + QStringLiteral("/machine");
        return linuxDesktop(options);
    }

    // Declared first, so it is set up before the other members and destroyed after them.
    testsupport::ScratchHome scratch;
    QTemporaryDir dir;
    QString base, alice, bob, passwd;
};

TEST_F(LinuxViewTest, RootSeesEveryPersonsHomeTheOthersTheirOwn)
{
    auto view = open(0);
    QStringList users;
    for (const ProfileInfo& p : view->profiles()) {
        users.append(p.userName);
        // The expected SID is worked out from the name: root is 0, alice 1000, and any other name
        // counts as bob's 1001. An unexpected user would be caught by the comparison of names
        // after the loop.
        EXPECT_EQ(p.sid, linuxUserSid(p.userName == QLatin1String("root") ? 0 : p.userName == QLatin1String("alice") ? 1000 : 1001));
        EXPECT_EQ(p.profileFolder, QStringLiteral("C:\\Users\\") + p.userName);
        EXPECT_EQ(p.isActingUser, p.userName == QLatin1String("root"));
    }
    // The order is that of the passwd file.
    EXPECT_EQ(users, (QStringList{QStringLiteral("root"), QStringLiteral("alice"), QStringLiteral("bob")}));

    auto own = open(1000);
    ASSERT_EQ(own->profiles().size(), 1u);
    EXPECT_EQ(own->profiles()[0].hostHome, alice);
    EXPECT_TRUE(own->profiles()[0].isActingUser);
}

TEST_F(LinuxViewTest, ProgramsArePresentedAsWindowsDetectionSeesThem)
{
    auto view = open(0);
    const QString ffKey = QStringLiteral("SOFTWARE\\Mozilla\\Mozilla Firefox");
    // The version is read and then used to build the next key, the way detection on Windows walks
    // from CurrentVersion to Main and PathToExe. The test does not depend on which version is
    // presented.
    const auto version = view->value(RegRoot::LocalMachine, ffKey, QStringLiteral("CurrentVersion"));
    ASSERT_TRUE(version);
    const auto exe = view->value(RegRoot::LocalMachine, ffKey + QLatin1Char('\\') + version->text() + QStringLiteral("\\Main"),
                                 QStringLiteral("PathToExe"));
    ASSERT_TRUE(exe);
    EXPECT_EQ(exe->text(), QStringLiteral("C:\\Program Files\\Mozilla Firefox\\firefox.exe"));
    EXPECT_TRUE(view->exists(exe->text()));
    EXPECT_FALSE(view->hostPath(exe->text()));   // a presentation, never a real file to erase
    // Chrome: a key of every profile's hive.
    EXPECT_TRUE(view->keyExists(RegRoot::CurrentUser, QStringLiteral("Software\\Google\\Chrome")));
    // HKCU in the check above belongs to root, who has no Chrome files; alice has them. The key
    // appears for both, so one person's data is enough to present the program for everyone.
    EXPECT_TRUE(view->keyExists(RegRoot::Users, linuxUserSid(1000) + QStringLiteral("\\Software\\Google\\Chrome")));
    // Presented keys have no hive behind them that could be written.
    EXPECT_FALSE(view->registryWritable(RegRoot::CurrentUser, QStringLiteral("Software\\Google\\Chrome")));
    // Not installed anywhere: no key, no program file.
    EXPECT_FALSE(view->keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\Opera Software")));
    EXPECT_FALSE(view->exists(QStringLiteral("C:\\Users\\alice\\AppData\\Local\\Programs\\Opera\\launcher.exe")));
    // Three users and no "_Classes" entries, unlike the hives of a Windows installation.
    EXPECT_EQ(view->subkeyNames(RegRoot::Users, QString()),
              (QStringList{linuxUserSid(0), linuxUserSid(1000), linuxUserSid(1001)}));
}

TEST_F(LinuxViewTest, ProfileFoldersMapToTheLinuxHomes)
{
    auto view = open(0);
    // Pairs a Windows path with the file it must lead to. For Firefox the "Profiles" folder of the
    // Windows cache path has no counterpart and drops out. For Chrome one Windows tree is split in
    // two: "Default\History" leads to .config, "Default\Cache" to .cache. For bob the same Windows
    // folder as for alice leads to the newer place below .config, because that is where his files
    // are.
    struct Case { const char* windows; QString host; } cases[] = {
        {"C:\\Users\\alice\\AppData\\Roaming\\Mozilla\\Firefox\\profiles.ini", alice + "/.mozilla/firefox/profiles.ini"},
        {"C:\\users\\ALICE\\appdata\\roaming\\mozilla\\firefox\\AB.DEFAULT-ESR\\places.sqlite",
         alice + "/.mozilla/firefox/ab.default-esr/places.sqlite"},
        {"C:\\Users\\alice\\AppData\\Local\\Mozilla\\Firefox\\Profiles\\ab.default-esr\\cache2",
         alice + "/.cache/mozilla/firefox/ab.default-esr/cache2"},
        {"C:\\Users\\bob\\AppData\\Roaming\\Mozilla\\Firefox\\profiles.ini", bob + "/.config/mozilla/firefox/profiles.ini"},
        {"C:\\Users\\alice\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\History",
         alice + "/.config/google-chrome/Default/History"},
        {"C:\\Users\\alice\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\Cache\\Cache_Data",
         alice + "/.cache/google-chrome/Default/Cache/Cache_Data"},
        {"C:\\Users\\alice", alice},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view->hostPath(QString::fromLatin1(c.windows)), c.host) << c.windows;
    // The link is named in the listing although no path through it is mapped.
    EXPECT_EQ(names(view->list(QStringLiteral("C:\\Users\\alice\\AppData\\Roaming\\Mozilla\\Firefox"))),
              (QStringList{QStringLiteral("ab.default-esr"), QStringLiteral("evil"), QStringLiteral("profiles.ini")}));
    EXPECT_EQ(view->readSmallFile(QStringLiteral("C:\\Users\\alice\\AppData\\Roaming\\Mozilla\\Firefox\\profiles.ini")),
              QByteArray("[Profile0]\nPath=ab.default-esr\n"));
}

TEST_F(LinuxViewTest, NothingOutsideAProfileIsEverNamed)
{
    auto view = open(0);
    // Each path fails for its own reason: not covered by the table, not below a user, through a
    // link, climbing with "..", a user who is not presented, or not on drive C:. Firefox's program
    // folder is among them, since it is a presentation without a real folder.
    const char* unmapped[] = {
        "C:\\Users\\alice\\Documents\\letter.odt",          // not a folder of the table
        "C:\\Windows\\System32\\config\\SAM", "C:\\Program Files\\Mozilla Firefox",
        "C:\\Users\\alice\\AppData\\Roaming\\Mozilla\\Firefox\\evil\\etc\\passwd",   // link to "/"
        "C:\\Users\\alice\\AppData\\Roaming\\Mozilla\\Firefox\\..\\..\\..\\..\\etc",
        "C:\\Users\\bob\\AppData\\Roaming\\Thunderbird\\etc\\passwd",                // the folder is a link
        "C:\\Users\\mallory\\AppData\\Roaming\\Mozilla\\Firefox", "C:\\Users\\eve\\AppData\\Roaming\\.purple",
        "C:\\Users\\daemon\\AppData\\Roaming\\.purple", "\\\\host\\share\\x", "D:\\Users\\alice",
    };
    for (const char* path : unmapped)
        EXPECT_FALSE(view->hostPath(QString::fromLatin1(path))) << path;
    EXPECT_TRUE(view->list(QStringLiteral("C:\\Users\\bob\\AppData\\Roaming\\Thunderbird")).empty());
    // Tries the same folders for each presented user. Paths that are not mapped are skipped, and
    // those that are must stay in that user's own home. The Chrome profile "x" does not exist, so
    // a missing profile is held to the same rule.
    for (const ProfileInfo& p : view->profiles())
        for (const QString& sub : {QStringLiteral("\\AppData\\Roaming\\Mozilla\\Firefox"), QStringLiteral("\\AppData\\Roaming\\Thunderbird"),
                                   QStringLiteral("\\AppData\\Local\\Google\\Chrome\\User Data\\x\\Cache")})
            if (const auto host = view->hostPath(p.profileFolder + sub)) {
                EXPECT_TRUE(inside(*host, p.hostHome)) << host->toStdString();
            }
}

TEST_F(LinuxViewTest, TheBuiltInTableIsRead)
{
    // Filled in here and not through open(), because the data table has to be changed before the
    // view is made.
    LinuxDesktopOptions options;
    options.passwdFile = passwd;
    options.uid = 1000;
    options.homeBases = {base};
    options.machineRoot = dir.path() + QStringLiteral("/machine");
    options.dataTable.clear();   // the table built into the program
    auto view = linuxDesktop(options);
    EXPECT_TRUE(view->keyExists(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\Mozilla\\Mozilla Firefox")));
    // No .purple folder was created for alice, so the path comes from the table alone: a mapping
    // does not require that the folder exists.
    EXPECT_EQ(view->hostPath(QStringLiteral("C:\\Users\\alice\\AppData\\Roaming\\.purple")), alice + QStringLiteral("/.purple"));
}

} // namespace
