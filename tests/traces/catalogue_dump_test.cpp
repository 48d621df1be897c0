// The whole catalogue as the builder makes it, dumped for two generated installations and
// compared with reviewed expected files (tests/fixtures/traces): a Windows installation with
// hives written by the test, and a home of this desktop with Firefox, a Trash, a thumbnail cache,
// recent documents and temporary files. The fixture's folder appears as "@ROOT@".
// scripts/record-trace-dumps re-records the expected files and shows the change for review.
#include "platform/InstallationView.h"
#include "support/HiveWriter.h"
#include "support/TestSupport.h"
#include "support/TraceDump.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using testsupport::HiveValue;

using testsupport::writeFile;

namespace {

// Two tests each lay out a throwaway installation below a QTemporaryDir, run the trace dump on it
// and compare the text with a stored expected file. Files, hives and owners must all be in place
// before the dump runs, because it is given only paths and, for Linux, a uid. The temporary folder
// gets a new name in each run, so both tests replace it in the output before comparing. A change
// to a file, key or id written here can therefore change the expected text as well.
TEST(CatalogueDump, WindowsInstallation)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/win";
    const QString config = root + "/Windows/System32/config";
    QDir().mkpath(config);
    const QString alice = root + "/Users/Alice";
    const QString bob = root + "/Users/Bob";
    QDir().mkpath(bob + "/AppData/Local");
    QDir().mkpath(root + "/Windows/System32/config/systemprofile");
    // Path is relative to the folder that holds profiles.ini, so the places.sqlite written next
    // must stay under Profiles/ab.default in that same folder.
    writeFile(alice + "/AppData/Roaming/Mozilla/Firefox/profiles.ini",
              "[Profile0]\r\nName=default\r\nPath=Profiles/ab.default\r\n");
    writeFile(alice + "/AppData/Roaming/Mozilla/Firefox/Profiles/ab.default/places.sqlite");
    writeFile(root + "/Program Files/Mozilla Firefox/firefox.exe");
    // These three names differ in one respect each: an upper-case extension, a file one folder
    // deeper, and an extension other than log. The dump thus shows how case, depth and extension
    // are treated.
    writeFile(root + "/Windows/debug/netsetup.LOG");
    writeFile(root + "/Windows/debug/sub/dcpromo.log");
    writeFile(root + "/Windows/debug/keep.txt");
    writeFile(root + "/Windows/Microsoft.NET/Framework64/v4.0.30319/ngen.log");
    writeFile(root + "/Windows/setupact.log");
    writeFile(root + "/Windows/Temp/a.tmp");
    // The folder DataColl and the file DataCollOld.cab share a prefix that Other.cab lacks, which
    // tells a prefix match from a match on everything in the folder.
    writeFile(root + "/Windows/pchealth/helpctr/DataColl/x.xml");
    writeFile(root + "/Windows/pchealth/helpctr/DataCollOld.cab");
    writeFile(root + "/Windows/pchealth/helpctr/Other.cab");

    const QString list = "Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";
    // Paths on C: stand for folders below root, so C:\Users\Bob is the bob folder made above. No
    // folder is made for C:\Users\Gone, which gives a profile that exists in the registry alone.
    // The 1005 entry comes before 1002, so the list is not written in SID order.
    ASSERT_TRUE(testsupport::writeHive(config + "/SOFTWARE", {
        {"Microsoft\\Windows NT\\CurrentVersion", {HiveValue::sz("CurrentBuildNumber", "19045")}},
        {list + "S-1-5-18", {HiveValue::sz("ProfileImagePath", "%systemroot%\\system32\\config\\systemprofile", 2)}},
        {list + "S-1-5-21-1111-2222-3333-1001", {HiveValue::sz("ProfileImagePath", "%SystemDrive%\\Users\\Alice", 2)}},
        {list + "S-1-5-21-1111-2222-3333-1005", {HiveValue::sz("ProfileImagePath", "C:\\Users\\Gone", 2)}},
        {list + "S-1-5-21-1111-2222-3333-1002", {HiveValue::sz("ProfileImagePath", "C:\\Users\\Bob", 2)}},
        {"Classes\\FirefoxHTML\\shell\\open\\command",
         {HiveValue::sz(QString(), "\"C:\\Program Files\\Mozilla Firefox\\firefox.exe\" -osint -url \"%1\"")}},
    }));
    // Select\Current names the control set in use: 1 means ControlSet001, so the keys below must
    // carry that number.
    ASSERT_TRUE(testsupport::writeHive(config + "/SYSTEM", {
        {"Select", {HiveValue::dword("Current", 1)}},
        {"ControlSet001\\Control\\Nls\\CodePage", {HiveValue::sz("ACP", "1252")}},
        {"ControlSet001\\Control\\CrashControl",
         {HiveValue::sz("DumpFile", "%SystemRoot%\\MEMORY.DMP", 2), HiveValue::sz("MinidumpDir", "%SystemRoot%\\Minidump", 2)}},
        {"ControlSet001\\services\\eventlog\\Application",
         {HiveValue::sz("File", "%SystemRoot%\\System32\\Winevt\\Logs\\Application.evtx", 2)}},
    }));
    const QString assist = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist\\";
    ASSERT_TRUE(testsupport::writeHive(alice + "/NTUSER.DAT", {
        {assist + "{CEBFF5CD-ACE2-4F4F-9178-9926F41749EA}\\Count", {}},
        {assist + "{F4E57C4B-2036-45F0-A9AB-443BCFE33D9F}\\Count", {}},
    }));
    // Bob's hive is present but has no UserAssist key, in contrast to Alice's.
    ASSERT_TRUE(testsupport::writeHive(bob + "/NTUSER.DAT", {{"Software", {}}}));

    QString out = testsupport::runTraceDump({"--catalogue", "--windows", root});
    testsupport::compareWithExpected(out.replace(dir.path(), "@ROOT@"), "windows_catalogue.expected");
}

TEST(CatalogueDump, LinuxHome)
{
    if (!testsupport::haveRoot())
        GTEST_SKIP() << "the temporary files of another uid need root to make";
    QTemporaryDir dir;
    const QString home = dir.path() + "/home/alice";
    const QString tmp = dir.path() + "/tmp";
    const uint32_t uid = 4242;
    // With uid 4242 this gives alice:x:4242:4242::<home>:/bin/sh, since the first arg() fills both
    // %1 places.
    writeFile(dir.path() + "/passwd", QStringLiteral("alice:x:%1:%1::%2:/bin/sh\n").arg(uid).arg(home).toUtf8());
    writeFile(home + "/.mozilla/firefox/profiles.ini", "[Profile0]\nName=default-esr\nPath=k3x.default-esr\nIsRelative=1\n");
    writeFile(home + "/.mozilla/firefox/k3x.default-esr/places.sqlite");
    writeFile(home + "/.mozilla/firefox/k3x.default-esr/cookies.sqlite");
    QDir().mkpath(home + "/.cache/mozilla/firefox/k3x.default-esr/cache2");
    writeFile(home + "/.local/share/Trash/files/old.txt");
    writeFile(home + "/.local/share/recently-used.xbel");
    writeFile(home + "/.cache/thumbnails/normal/a.png");
    for (const char* name : {"alice.txt", "alice-dir/x", "other.txt", ".X11-unix/X0"})
        writeFile(tmp + "/" + name);
    // lchown changes just the named entry, so alice-dir/x and .X11-unix/X0 stay with the user
    // running the test while their folders belong to uid 4242.
    for (const char* name : {"alice.txt", "alice-dir", ".X11-unix"})
        ASSERT_EQ(::lchown(QFile::encodeName(tmp + "/" + name).constData(), uid, uid), 0);
    // Uid 4243 is neither Alice nor root, so the dump shows what happens to a stranger's file in
    // the shared folder.
    ASSERT_EQ(::lchown(QFile::encodeName(tmp + "/other.txt").constData(), uid + 1, uid + 1), 0);
    QDir().mkpath(dir.path() + "/machine/usr/bin");

    QString out = testsupport::runTraceDump({"--catalogue", "--linux", "--passwd", dir.path() + "/passwd", "--uid", QString::number(uid),
                        "--home-base", dir.path() + "/home", "--machine-root", dir.path() + "/machine",
                        "--temp", tmp});
    testsupport::compareWithExpected(out.replace(dir.path(), "@ROOT@"), "linux_catalogue.expected");
}

} // namespace
