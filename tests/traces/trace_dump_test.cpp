// The dump of the catalogue that the built-in data files give for a Windows installation on a
// folder (hives written by the test), with a hostile profile: no path of the dump may lie outside
// its profile, and a found program's nodes appear in id order as the data files say.
#include "support/HiveWriter.h"
#include "support/TestSupport.h"
#include "support/TraceDump.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::HiveValue;

using testsupport::writeFile;

namespace {

// Lays out a small Windows folder tree in a temporary directory, with browser files, symbolic
// links and registry hives, runs the trace dump on it and checks the text that comes back. All of
// the tree must be on disk before the dump starts. The output is then split into lines: those led
// by a tab are paths and are tested one by one for staying inside Alice's profile, the others are
// nodes and are collected to be compared with whole expected lines.
const QString kAliceSid = QStringLiteral("S-1-5-21-1111-2222-3333-1001");

void makeDirs(const QString& path)
{
    // A failed ASSERT returns from this helper only: the failure is recorded, but the calling test
    // goes on.
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

TEST(TraceDump, WindowsInstallationWithAHostileProfile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + "/win";
    const QString config = root + "/Windows/System32/config";
    makeDirs(config);
    const QString alice = root + "/Users/Alice";
    const QString roaming = alice + "/AppData/Roaming/Mozilla/Firefox";
    makeDirs(alice + "/AppData/Local/Mozilla/Firefox/Profiles/ab.default/cache2");
    writeFile(roaming + "/Profiles/ab.default/cookies.sqlite");
    writeFile(roaming + "/Profiles/ab.default/places.sqlite");
    // The open command in the SOFTWARE hive below names this same file, so the two must change
    // together.
    writeFile(root + "/Program Files/Mozilla Firefox/firefox.exe");
    // Hostile lines: climbs, full paths outside the profile, a link to "/" as a profile folder.
    writeFile(roaming + "/profiles.ini",
              "[Profile0]\r\nName=default\r\nPath=Profiles/ab.default\r\n"
              "[Profile1]\r\nName=climb\r\nPath=Profiles/../../../../../../..\r\n"
              "[Profile2]\r\nName=abs\r\nPath=C:\\Windows\r\n"
              "[Profile3]\r\nName=evil\r\nPath=Profiles/evil\r\n");
    // By its text, Profiles/evil lies inside the profile; only following the link shows that it
    // leads out.
    ASSERT_TRUE(QFile::link("/", roaming + "/Profiles/evil"));
    ASSERT_TRUE(QFile::link("/", alice + "/AppData/Local/Mozilla/Firefox/Profiles/evil"));

    // The profile folder is stored with %SystemDrive%, while the path lines must begin with
    // C:\Users\Alice\, so the variable has to be expanded for the test to pass.
    ASSERT_TRUE(testsupport::writeHive(config + "/SOFTWARE", {
        {"Microsoft\\Windows NT\\CurrentVersion", {HiveValue::sz("CurrentBuildNumber", "19045")}},
        {"Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + kAliceSid,
         {HiveValue::sz("ProfileImagePath", "%SystemDrive%\\Users\\Alice", 2)}},
        {"Classes\\FirefoxHTML\\shell\\open\\command",
         {HiveValue::sz(QString(), "\"C:\\Program Files\\Mozilla Firefox\\firefox.exe\" -osint -url \"%1\"")}},
    }));
    ASSERT_TRUE(testsupport::writeHive(config + "/SYSTEM", {
        {"Select", {HiveValue::dword("Current", 1)}},
        {"ControlSet001\\Control\\Nls\\CodePage", {HiveValue::sz("ACP", "1252")}},
    }));
    ASSERT_TRUE(testsupport::writeHive(alice + "/NTUSER.DAT", {{"Software\\Mozilla", {}}}));

    const QString out = testsupport::runTraceDump({"--windows", root});
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    QStringList nodes;
    for (const QString& line : lines) {
        if (line.startsWith('\t')) {
            const QStringList f = line.split('\t');
            // A line without a second field yields an empty string from value() and fails here.
            ASSERT_EQ(f.value(1), QString("file")) << line.toStdString();
            const QString path = f.value(2);
            EXPECT_TRUE(path.startsWith("C:\\Users\\Alice\\", Qt::CaseInsensitive)) << path.toStdString();
            // Splitting at both kinds of slash finds ".." as a whole component, so a name like
            // a..b would pass.
            EXPECT_FALSE(path.split(QRegularExpression("[\\\\/]")).contains("..")) << path.toStdString();
            // The prefix check alone would accept a path below Profiles\evil, although the link
            // takes it to "/".
            EXPECT_FALSE(path.contains("\\evil\\", Qt::CaseInsensitive)) << path.toStdString();
        } else {
            nodes << line;
        }
    }
    const QString P = "C:\\Users\\Alice\\AppData\\Roaming\\Mozilla\\Firefox\\Profiles\\ab.default";
    const QString L = "C:\\Users\\Alice\\AppData\\Local\\Mozilla\\Firefox\\Profiles\\ab.default";
    // A node line begins with its id and its parent's id: 2121 hangs below 2120, that below 2100,
    // and that below 2000.
    EXPECT_TRUE(nodes.contains("2000\t5\t1\t1\t0\tMozilla Firefox")) << out.toStdString();
    EXPECT_TRUE(nodes.contains("2100\t2000\t1\t1\t0\tAlice")) << out.toStdString();
    EXPECT_TRUE(nodes.contains("2120\t2100\t1\t1\t0\tDEFAULT")) << out.toStdString();
    // The profile reached through a link is shown, as not found.
    EXPECT_TRUE(nodes.contains("2180\t2100\t0\t1\t0\tEVIL")) << out.toStdString();
    // Profile names appear in upper case in the dump, hence CLIMB and ABS.
    EXPECT_FALSE(out.contains("CLIMB") || out.contains("\tABS")) << out.toStdString();
    // Matching both lines as one string requires the cookie file to follow directly after its
    // node.
    EXPECT_TRUE(out.contains("2121\t2120\t1\t1\t0\tCookies\n\tfile\t" + P + "\\cookies.sqlite\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("\tfile\t" + L + "\\cache2\\*\n")) << out.toStdString();
}

} // namespace
