// Every leaf of the browsers and mail programs of a Windows installation on a folder (hives
// written by the test, profiles holding every store a browser keeps side by side) takes only its
// own data: no leaf takes saved logins, bookmarks, settings or cookies that another leaf names.
#include "platform/InstallationView.h"
#include "support/HiveWriter.h"
#include "support/LeafStores.h"
#include "support/TestSupport.h"
#include "support/TraceJobs.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

using testsupport::HiveValue;
using testsupport::writeFile;

namespace {

const QString kSid = QStringLiteral("S-1-5-21-1111-2222-3333-1001");

// The files a Chromium-based browser keeps in a profile folder, its user data in between.
const char* const kChromiumFiles[] = {
    "Login Data", "Login Data-journal", "Login Data For Account", "Login Data For Account-journal",
    "Bookmarks", "Bookmarks.bak", "Preferences", "Secure Preferences", "History", "History-journal",
    "LOG", "LOG.old", "Cookies", "Cookies-journal", "Network/Cookies", "Web Data", "Shortcuts",
    "Favicons", "Top Sites", "Sessions/Session_1", "Sessions/Tabs_1", "Current Session",
    "Local Storage/leveldb/000003.log", "Local Storage/leveldb/LOG", "Cache/Cache_Data/data_0",
    "segmentation_platform/ukm_db", "Network Action Predictor", "Visited Links",
};

// The files of a Mozilla profile.
const char* const kMozillaFiles[] = {
    "places.sqlite", "places.sqlite-wal", "favicons.sqlite", "cookies.sqlite", "logins.json",
    "logins-backup.json", "key4.db", "signons.sqlite", "prefs.js", "bookmarkbackups/bookmarks-2024-01-01.jsonlz4",
    "bookmarks.html", "formhistory.sqlite", "sessionstore.jsonlz4", "sessionstore-backups/recovery.jsonlz4",
    "storage/default/https+++example.org/ls/data.sqlite", "permissions.sqlite", "downloads.sqlite",
    "abook.sqlite", "history.sqlite", "Mail/Local Folders/Inbox", "ImapMail/imap.example.org/INBOX",
};

// The installation below root with every program and store above; null when it cannot be opened.
std::shared_ptr<const platform::InstallationView> makeInstallation(const QString& root)
{
    const QString config = root + "/Windows/System32/config";
    QDir().mkpath(config);
    const QString alice = root + "/Users/Alice";
    const QString local = alice + "/AppData/Local";
    const QString roaming = alice + "/AppData/Roaming";
    const QString pf = root + "/Program Files";
    for (const char* exe : {"Mozilla Firefox/firefox.exe", "Google/Chrome/Application/chrome.exe",
                            "Microsoft/Edge/Application/msedge.exe", "Opera/launcher.exe",
                            "SeaMonkey/seamonkey.exe", "Mozilla Thunderbird/thunderbird.exe"})
        writeFile(pf + "/" + exe);

    const QStringList chromiumProfiles = {local + "/Google/Chrome/User Data/Default",
                                          local + "/Microsoft/Edge/User Data/Default",
                                          roaming + "/Opera Software/Opera Stable"};
    for (const QString& profile : chromiumProfiles)
        for (const char* f : kChromiumFiles)
            writeFile(profile + "/" + f);
    for (const QString& program : {QString("Mozilla/Firefox"), QString("Mozilla/SeaMonkey"), QString("Thunderbird")}) {
        writeFile(roaming + "/" + program + "/profiles.ini", "[Profile0]\r\nName=default\r\nPath=Profiles/ab.default\r\n");
        for (const char* f : kMozillaFiles)
            writeFile(roaming + "/" + program + "/Profiles/ab.default/" + f);
        writeFile(local + "/" + program + "/Profiles/ab.default/cache2/entries/A1");
    }

    const QString appPaths = "Microsoft\\Windows\\CurrentVersion\\App Paths\\";
    const bool hives = testsupport::writeHive(config + "/SOFTWARE", {
        {"Microsoft\\Windows NT\\CurrentVersion", {HiveValue::sz("CurrentBuildNumber", "19045")}},
        {"Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + kSid,
         {HiveValue::sz("ProfileImagePath", "%SystemDrive%\\Users\\Alice", 2)}},
        {"Classes\\FirefoxHTML\\shell\\open\\command",
         {HiveValue::sz(QString(), "\"C:\\Program Files\\Mozilla Firefox\\firefox.exe\" -osint -url \"%1\"")}},
        {"Classes\\OperaStable\\shell\\open\\command",
         {HiveValue::sz(QString(), "\"C:\\Program Files\\Opera\\launcher.exe\" -- \"%1\"")}},
        {appPaths + "chrome.exe", {HiveValue::sz(QString(), "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe")}},
        {appPaths + "thunderbird.exe", {HiveValue::sz(QString(), "C:\\Program Files\\Mozilla Thunderbird\\thunderbird.exe")}},
        {"Mozilla\\SeaMonkey", {HiveValue::sz("CurrentVersion", "2.53")}},
        {"Mozilla\\SeaMonkey\\2.53\\Main", {HiveValue::sz("PathToExe", "C:\\Program Files\\SeaMonkey\\seamonkey.exe")}},
    })
        && testsupport::writeHive(config + "/SYSTEM", {{"Select", {HiveValue::dword("Current", 1)}}})
        && testsupport::writeHive(alice + "/NTUSER.DAT", {{"Software\\Microsoft\\Edge", {}}});
    QString error;
    return hives ? platform::windowsInstallation(root, &error) : nullptr;
}

TEST(LeafStores, EveryBrowserLeafOfAWindowsInstallationTakesOnlyItsOwnData)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto view = makeInstallation(dir.path() + "/win");
    ASSERT_TRUE(view);
    TraceCatalogueOptions options;
    options.linuxDesktop = false;
    const std::vector<testsupport::LeafFiles> leaves = testsupport::filesOfEveryLeaf(view, options);

    // The check reaches every program the fixture holds, and each of their stores.
    std::set<QString> programs;
    std::set<QString> storesTaken;
    for (const auto& leaf : leaves) {
        for (const QString& part : leaf.where.split(" / "))
            programs.insert(part);
        for (const QString& f : leaf.files)
            if (!testsupport::storeOfFile(f).isEmpty())
                storesTaken.insert(leaf.where.section(" / ", 1, 1) + ": " + testsupport::storeOfFile(f));
    }
    const QString all = testsupport::describeLeaves(leaves);
    for (const char* p : {"Mozilla Firefox", "Google Chrome", "Microsoft Edge", "Opera", "SeaMonkey", "Thunderbird"})
        EXPECT_TRUE(programs.count(p)) << p << " not found; the leaves:\n" << all.toStdString();
    for (const char* p : {"Google Chrome", "Microsoft Edge", "Opera"})
        for (const char* s : {"saved logins", "bookmarks", "settings"})
            EXPECT_TRUE(storesTaken.count(QString(p) + ": " + s)) << p << " " << s << "\n" << all.toStdString();

    // Each store is taken by the leaf that names it: the key store of Firefox's saved logins goes
    // with them.
    struct OwnFile
    {
        const char* program;
        const char* leaf;
        const char* file;   // the end of the path
    };
    const OwnFile own[] = {
        {"Mozilla Firefox", "Saved Login & Password", "/logins.json"},
        {"Mozilla Firefox", "Saved Login & Password", "/key4.db"},
        {"Microsoft Edge", "Cookies", "/Network/Cookies"},
        {"Microsoft Edge", "Bookmarks", "/Bookmarks"},
    };
    for (const OwnFile& o : own) {
        bool taken = false;
        for (const auto& leaf : leaves)
            if (leaf.where.section(" / ", 1, 1) == o.program && leaf.leaf == o.leaf)
                for (const QString& f : leaf.files)
                    taken = taken || f.endsWith(o.file);
        EXPECT_TRUE(taken) << o.program << " / " << o.leaf << " does not take " << o.file << "\n" << all.toStdString();
    }

    const QStringList foreign = testsupport::foreignStores(leaves);
    EXPECT_TRUE(foreign.isEmpty()) << foreign.join('\n').toStdString() << "\n\nthe leaves:\n" << all.toStdString();
}

// Leaves share stores and a leaf may list a file twice (Chrome's History names "Sessions" as a
// folder and as entries): with every leaf checked, each file and folder is one job.
TEST(LeafStores, EveryFileIsOneJobOfARun)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto view = makeInstallation(dir.path() + "/win");
    ASSERT_TRUE(view);
    TraceCatalogueOptions options;
    options.linuxDesktop = false;
    const testsupport::QueuedTraces queued =
        testsupport::queueCheckedLeaves(view, options, [](const TraceItem&, const QList<int>&) { return true; });
    ASSERT_GT(queued.checkedLeaves, 20);
    QStringList paths;
    QSet<QString> unique;
    for (const ErasureWorker::Job& job : queued.jobs) {
        paths << QString::number(job.nKind) + " " + job.strPath;
        unique.insert(paths.last());
    }
    EXPECT_EQ(unique.size(), paths.size()) << paths.join('\n').toStdString();
    EXPECT_TRUE(paths.contains("0 " + dir.path() + "/win/Users/Alice/AppData/Local/Google/Chrome/User Data/Default/Sessions/Session_1"))
        << paths.join('\n').toStdString();
}

} // namespace
