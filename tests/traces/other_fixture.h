/*
 * Builds a small Windows drive on disk: program files, a SOFTWARE and a SYSTEM hive and, for each
 * profile, NTUSER.DAT and UsrClass.dat, all below one host folder that takes the place of C:.
 * Registry values keep the Windows spelling while the files lie at host paths, so a path read from
 * a hive must be mapped through the root before it can be opened. sidOf() and userOf() turn a
 * profile index into the SID and name that tie the machine's profile list to the user folders.
 * SOFTWARE keys are gathered in memory first, so a further one must be added before that hive is
 * written.
 */
#pragma once
// A Windows installation with every program of the other-applications and peer-to-peer scanners
// installed the way each registers itself (32-bit programs in the 32-bit registry view), written
// below a folder: hives through HiveWriter, program files and some of the programs' traces in the
// profiles. Optionally large (many classes, a big .NET tree, more profiles) for timing the build.
#include "support/HiveWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <vector>

namespace otherfixture {

using testsupport::HiveKey;
using testsupport::HiveValue;

// Creates the parent folders, then replaces the file's content with the given bytes. The result of
// mkpath() needs no check of its own: without the folder open() fails, and a short write also
// gives false.
inline bool touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The defaults give the small installation with two profiles; the other two counts add bulk only
// and register no further program.
struct Size
{
    int profiles = 2;          // Alice, Bob, then User3 ...
    int extraClasses = 0;      // further keys of SOFTWARE\Classes
    int dotNetFiles = 0;       // files below Windows\Microsoft.NET
};

// Index 0 gives the SID ending in 1001 and index 1 the one ending in 1002. The profile list takes
// its key names from here, so they stay unique per profile.
inline QString sidOf(int k) { return QStringLiteral("S-1-5-21-1111-2222-3333-%1").arg(1001 + k); }
// The name serves both as the last part of ProfileImagePath and as the folder below Users, so the
// two cannot drift apart. Index 2 gives User3, because the number is the index plus one.
inline QString userOf(int k)
{
    return k == 0 ? QStringLiteral("Alice") : k == 1 ? QStringLiteral("Bob") : QStringLiteral("User%1").arg(k + 1);
}

// Writes the installation below root; false when a file or hive could not be written.
inline bool write(const QString& root, const Size& size = {})
{
    const QString config = root + "/Windows/System32/config";
    QDir().mkpath(config);
    bool ok = true;
    // Takes a path on C: in Windows spelling and creates it below root. mid(3) drops the drive,
    // colon and first backslash, so C:\ProgramData\SpeedBit becomes root/ProgramData/SpeedBit. A
    // path without that three-character prefix would lose the start of its first folder name.
    auto file = [&](const QString& windowsPath) {
        QString p = windowsPath.mid(3);
        p.replace('\\', '/');
        // touch() stands before ok so that it still runs after an earlier failure; the other way
        // round, && would skip each file after the first one that failed. The hive writes below
        // keep the same order.
        ok = touch(root + "/" + p) && ok;
    };
    // Gives the form of a shell open command: the quoted program followed by a quoted %1, as in
    // "C:\Program Files\WinRAR\WinRAR.exe" "%1". A reader has to cut the program out of the quotes
    // before testing the file. The text is joined with + because QString::arg() would take the %1
    // as its own placeholder.
    auto command = [](const QString& exe) { return "\"" + exe + "\" \"%1\""; };
    const QString pf = "C:\\Program Files", pf86 = "C:\\Program Files (x86)";

    // Key paths are relative to the SOFTWARE hive, and WOW6432Node is the 32-bit view of it. The
    // values differ in form: some hold a folder, some a program file, some a whole command line.
    // ACDSee's is a resource reference, "@" before the file and ",-2" after it, and both must come
    // off before the path names the file created below. Version numbers in keys and folders need
    // not agree either: PaintShop Pro is 22 in its key and 2020 in its folder.
    std::vector<HiveKey> software = {
        {"Microsoft\\Windows NT\\CurrentVersion", {HiveValue::sz("CurrentBuildNumber", "19045")}},
        {"Classes\\WinRAR\\shell\\open\\command", {HiveValue::sz("", command(pf + "\\WinRAR\\WinRAR.exe"))}},
        {"WOW6432Node\\OpenOffice.org\\UNO\\InstallPath", {HiveValue::sz("", pf86 + "\\OpenOffice.org 3\\program")}},
        {"WOW6432Node\\OpenOffice\\UNO\\InstallPath", {HiveValue::sz("", pf86 + "\\OpenOffice 4\\program")}},
        {"WOW6432Node\\Nero\\Nero 9\\Nero Vision", {}},
        {"Classes\\IrfanView\\shell\\open\\command", {HiveValue::sz("", command(pf + "\\IrfanView\\i_view64.exe"))}},
        {"WOW6432Node\\JavaSoft\\Java Runtime Environment", {HiveValue::sz("CurrentVersion", "1.8")}},
        {"WOW6432Node\\JavaSoft\\Java Runtime Environment\\1.8",
         {HiveValue::sz("RuntimeLib", pf86 + "\\Java\\jre1.8.0_381\\bin\\client\\jvm.dll")}},
        {"WOW6432Node\\SpeedBit\\Download Accelerator", {HiveValue::sz("EXELOCATION", pf86 + "\\DAP\\DAP.exe")}},
        {"Classes\\Audacity.Project\\shell\\open\\command", {HiveValue::sz("", command(pf + "\\Audacity\\audacity.exe"))}},
        {"WOW6432Node\\TechSmith\\SnagIt\\12", {HiveValue::sz("GlobalInstallPath", pf86 + "\\TechSmith\\Snagit 12\\Snagit32.exe")}},
        {"WOW6432Node\\ACD Systems\\ACDSee\\170\\Capabilities",
         {HiveValue::sz("ApplicationDescription", "@" + pf86 + "\\ACD Systems\\ACDSee\\17.0\\ACDSee17.exe.dll,-2")}},
        {"Classes\\PaintShopPro.Image.22\\shell\\open\\command",
         {HiveValue::sz("", command(pf + "\\Corel\\PaintShop Pro 2020\\PaintShop Pro.exe"))}},
        {"Classes\\SpeedProject.SpeedCommander.19\\shell\\open\\command",
         {HiveValue::sz("", command(pf + "\\SpeedProject\\SpeedCommander 19\\SpeedCommander.exe"))}},
        {"Classes\\iTunes.m4a\\shell\\open\\command", {HiveValue::sz("", command(pf + "\\iTunes\\iTunes.exe"))}},
        {"Classes\\divx.avi\\shell\\open\\command", {HiveValue::sz("", command(pf86 + "\\DivX\\DivX Player\\DivX Player.exe"))}},
        {"WOW6432Node\\RealNetworks\\RealPlayer\\20.0\\Preferences\\MainApp",
         {HiveValue::sz("", pf86 + "\\Real\\RealPlayer\\realplay.exe")}},
        {"WOW6432Node\\Adobe\\Adobe Acrobat\\DC\\InstallPath", {HiveValue::sz("", pf86 + "\\Adobe\\Acrobat DC\\Acrobat")}},
        {"WOW6432Node\\Adobe\\Acrobat Reader\\DC\\InstallPath",
         {HiveValue::sz("", pf86 + "\\Adobe\\Acrobat Reader DC\\Reader")}},
        {"Classes\\Photoshop.SHHFile.140\\shell\\open\\command", {HiveValue::sz("", command(pf + "\\Adobe\\Photoshop CC\\Photoshop.exe"))}},
        {"Classes\\Ares.torrent\\shell\\open\\command", {HiveValue::sz("", command(pf86 + "\\Ares\\Ares.exe"))}},
        {"FrostWire 6\\command", {HiveValue::sz("", pf + "\\FrostWire 6\\FrostWire.exe")}},
        {"WOW6432Node\\MP3 Rocket", {HiveValue::sz("", pf86 + "\\MP3 Rocket")}},
        {"WOW6432Node\\Blubster", {HiveValue::sz("InstallDir", pf86 + "\\Blubster")}},
    };
    // The programs below Program Files. Those from WinAce on, except Winamp's neighbours' order,
    // are registered in the first profile's hive and not in SOFTWARE, yet their files are shared
    // by the whole machine.
    for (const char* exe : {"WinRAR\\WinRAR.exe", "IrfanView\\i_view64.exe", "Audacity\\audacity.exe",
                            "Nero\\Nero 9\\Nero Vision\\NeroVision.exe", "Corel\\PaintShop Pro 2020\\PaintShop Pro.exe",
                            "SpeedProject\\SpeedCommander 19\\SpeedCommander.exe", "iTunes\\iTunes.exe",
                            "Adobe\\Photoshop CC\\Photoshop.exe", "FrostWire 6\\FrostWire.exe", "WinAce\\winace.exe",
                            "BitComet\\BitComet.exe", "Vuze\\Azureus.exe", "Soulseek\\slsk.exe", "Winamp\\winamp.exe",
                            "BSPlayer\\bsplayer.exe", "BitSpirit\\BitSpirit.exe", "Shareaza\\Shareaza.exe"})
        file(pf + "\\" + exe);
    // The programs below Program Files (x86), which the WOW6432Node keys and some of the Classes
    // commands point to. MyFiles3.dat is data that lies in the program's own folder, so it is
    // written here and not with the profile files.
    for (const char* exe : {"OpenOffice 4\\program\\soffice.exe", "Java\\jre1.8.0_381\\bin\\client\\jvm.dll", "DAP\\DAP.exe",
                            "TechSmith\\Snagit 12\\Snagit32.exe", "ACD Systems\\ACDSee\\17.0\\ACDSee17.exe.dll",
                            "DivX\\DivX Player\\DivX Player.exe", "Real\\RealPlayer\\realplay.exe",
                            "Adobe\\Acrobat DC\\Acrobat\\Acrobat.exe", "Adobe\\Acrobat Reader DC\\Reader\\AcroRd32.exe",
                            "Ares\\Ares.exe", "MP3 Rocket\\MP3Rocket.exe", "Blubster\\Blubster.exe", "Blubster\\MyFiles3.dat"})
        file(pf86 + "\\" + exe);
    file(pf + "\\IrfanView\\i_view64.ini");
    // The SpeedBit files lie in ProgramData and so belong to no profile. Temp gets two extensions,
    // which lets a test tell a pattern such as *.tmp from one that takes the whole folder; the
    // upper-case TMP also needs a match that ignores case.
    file("C:\\ProgramData\\SpeedBit\\DAP\\Log\\dap.log");
    file("C:\\ProgramData\\SpeedBit\\DAP\\Temp\\x.TMP");
    file("C:\\ProgramData\\SpeedBit\\DAP\\Temp\\keep.txt");

    const QString list = "Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";
    // One profile list entry per user; for index 0 the key ending in 1001 points to
    // C:\Users\Alice. The count is the same as in the loop that writes the user folders, so each
    // listed profile has its hives.
    for (int k = 0; k < size.profiles; ++k)
        software.push_back({list + sidOf(k), {HiveValue::sz("ProfileImagePath", "C:\\Users\\" + userOf(k), 2)}});
    for (int i = 0; i < size.extraClasses; ++i)
        software.push_back({QStringLiteral("Classes\\.ext%1").arg(i), {HiveValue::sz("", QStringLiteral("file%1").arg(i))}});
    // At most 500 files share a folder: file 1234 becomes d2/f1234.log, since 1234 / 500 is 2. The
    // path is already a host path, so it goes to touch() directly and not through file().
    for (int i = 0; i < size.dotNetFiles; ++i)
        ok = touch(root + QStringLiteral("/Windows/Microsoft.NET/Framework64/v4.0.30319/d%1/f%2.log").arg(i / 500).arg(i)) && ok;
    ok = testsupport::writeHive(config + "/SOFTWARE", software) && ok;
    // Select\Current names the control set in use, and 1 means ControlSet001, so the two keys must
    // change together. The code page below it is then the one a reader of this installation finds.
    ok = testsupport::writeHive(config + "/SYSTEM", {{"Select", {HiveValue::dword("Current", 1)}},
                                                     {"ControlSet001\\Control\\Nls\\CodePage", {HiveValue::sz("ACP", "1252")}}})
         && ok;

    for (int k = 0; k < size.profiles; ++k) {
        // The same folder in two spellings: home for registry values and for file(), host for the
        // hives, which are written straight to disk.
        const QString home = "C:\\Users\\" + userOf(k);
        const QString host = root + "/Users/" + userOf(k);
        const QString r = home + "\\AppData\\Roaming", l = home + "\\AppData\\Local";
        // Creates the folder of UsrClass.dat and, on the way, the profile folder that holds
        // NTUSER.DAT, before either hive is written.
        QDir().mkpath(host + "/AppData/Local/Microsoft/Windows");
        // Keys that every profile gets. Those with an empty value list count by their presence
        // alone. The Shareaza values Search.1 and search.2 differ in case, so a name pattern that
        // minds case would find only one of them.
        std::vector<HiveKey> user = {{"Software\\Nero\\Nero 9\\Nero Vision\\Application", {HiveValue::sz("LastDir", "C:\\x")}},
                                     {"Software\\TechSmith\\SnagIt\\12", {}},
                                     {"Software\\TechSmith\\SnagIt\\Installer", {}},
                                     {"Software\\Corel\\PaintShop Pro\\22", {}},
                                     {"Software\\RealNetworks\\RealPlayer\\20.0\\Preferences\\MostRecentClips", {}},
                                     {"Software\\Adobe\\Adobe Acrobat\\DC", {}},
                                     {"Software\\Adobe\\Acrobat Reader\\DC", {}},
                                     {"Software\\Adobe\\Photoshop\\140.0",
                                      {HiveValue::sz("SettingsFilePath", r + "\\Adobe\\Adobe Photoshop CC\\Adobe Photoshop CC Settings\\")}},
                                     {"Software\\Ares", {HiveValue::sz("Personal.Nickname", "a"), HiveValue::sz("ChatRoom.Last", "b"),
                                                         HiveValue::sz("PrivateMessage.1", "c")}},
                                     {"Software\\Shareaza\\Shareaza\\Search", {HiveValue::sz("Search.1", "a"), HiveValue::sz("search.2", "b")}}};
        std::vector<HiveKey> classes;
        // Only the first profile registers these programs, so a scan has to look into each user's
        // hives and not just one. Bob still gets trace files of several of them, such as
        // uTorrent's, without the registration.
        if (k == 0) {
            user.push_back({"Software\\e-merge\\WinAce", {HiveValue::sz("Path", pf + "\\WinAce\\winace.exe")}});
            user.push_back({"Software\\BST\\bsplayerv1", {HiveValue::sz("AppPath", pf + "\\BSPlayer\\bsplayer.exe")}});
            user.push_back({"Software\\Winamp", {HiveValue::sz("", pf + "\\Winamp")}});
            user.push_back({"Software\\Azureus", {HiveValue::sz("exec", pf + "\\Vuze\\Azureus.exe")}});
            user.push_back({"Software\\BitComet", {HiveValue::sz("", pf + "\\BitComet")}});
            // AppPath ends in a backslash and names a folder here, while the value of the same
            // name under bsplayerv1 names the program file itself.
            user.push_back({"Software\\ByteLinker\\BitSpirit", {HiveValue::sz("AppPath", pf + "\\BitSpirit\\")}});
            user.push_back({"Software\\Shareaza", {HiveValue::sz("home", pf + "\\Shareaza")}});
            user.push_back({"Software\\Shareaza\\Shareaza\\Downloads", {HiveValue::sz("IncompletePath", "C:\\Downloads\\Incomplete")}});
            user.push_back({"Software\\Soulseek2", {HiveValue::sz("InstallPath", pf + "\\Soulseek")}});
            classes.push_back({"fdm\\shell\\open\\command", {HiveValue::sz("", command(l + "\\Softdeluxe\\Free Download Manager\\fdm.exe"))}});
            classes.push_back({"uTorrent\\shell\\open\\command", {HiveValue::sz("", command(r + "\\uTorrent\\uTorrent.exe"))}});
            // These two programs are installed inside the profile, so their files are created
            // here, at the paths the class commands above name.
            file(l + "\\Softdeluxe\\Free Download Manager\\fdm.exe");
            file(r + "\\uTorrent\\uTorrent.exe");
        }
        ok = testsupport::writeHive(host + "/NTUSER.DAT", user) && ok;
        // Written for each profile, also when classes is empty, as it is for all but the first.
        ok = testsupport::writeHive(host + "/AppData/Local/Microsoft/Windows/UsrClass.dat", classes) && ok;
        for (const QString& f : {r + "\\OpenOffice\\4\\user\\registrymodifications.xcu", l + "\\Corel PaintShop Pro\\2020\\Database\\a.db",
                                 r + "\\uTorrent\\settings.dat", r + "\\uTorrent\\settings.dat.old", r + "\\uTorrent\\x.torrent",
                                 r + "\\Azureus\\torrents\\a.torrent", r + "\\Audacity\\pluginregistry.cfg",
                                 r + "\\Winamp\\winamp.ini", r + "\\SpeedProject\\SpeedCommander 19\\SpeedCommander.xml",
                                 l + "\\Ares\\TempDownloads\\x", l + "\\Ares\\temp.log", r + "\\IrfanView\\IrfanView_Wallpaper.bmp",
                                 l + "\\Shareaza\\Data\\Library1.db", l + "\\TechSmith\\Snagit\\DataStore\\a.snag"})
            file(f);
    }
    return ok;
}

} // namespace otherfixture
