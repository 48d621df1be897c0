// The Microsoft applications of the catalogue on a generated 64-bit Windows installation with
// every one of the seventeen programs installed (Office 2003 and 2010 in the 32-bit view, a
// Click-to-Run Office in the 64-bit view, the Windows programs), built by the catalogue builder
// and dumped like tests/tools/trace_dump, compared with a reviewed expected file. The fixture's
// folder appears as "@ROOT@". scripts/record-trace-dumps re-records the expected file and shows the
// change for review.
#include "support/HiveWriter.h"
#include "traces/TraceCatalogueBuilder.h"
#include "support/TestSupport.h"
#include "support/TraceDump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

using testsupport::HiveKey;
using testsupport::HiveValue;

using testsupport::writeFile;

namespace {

// Turns the numeric root of a registry path into its usual short name, so that the dump reads HKLM
// and not a number. dumpMicrosoft calls it for registry paths only, since a root of 0 is handled
// there as a file.
QString rootName(uint32_t root)
{
    switch (platform::RegRoot(root)) {
    case platform::RegRoot::ClassesRoot: return QStringLiteral("HKCR");
    case platform::RegRoot::CurrentUser: return QStringLiteral("HKCU");
    case platform::RegRoot::LocalMachine: return QStringLiteral("HKLM");
    case platform::RegRoot::Users: return QStringLiteral("HKU");
    }
    // A value that matches no case falls out of the switch to here and is printed as lower-case
    // hex without a prefix, so 0x1F gives 1f and an unexpected root still shows up in the
    // comparison.
    return QString::number(root, 16);
}

// The category node and everything of the Microsoft applications, in catalogue order.
QString dumpMicrosoft(const TraceItemList& items)
{
    QString text;
    QTextStream out(&text);
    for (const TraceItem& item : items) {
        // The upper bound is exclusive: 301000 and 317999 are kept, 318000 is skipped. Id 20 lies
        // far outside that range and needs its own test, or the category node would be missing
        // from the dump.
        if (item.id != 20 && (item.id < 301000 || item.id >= 318000))
            continue;
        // An item's line starts with its id and a path's line with a tab, so paths can be told
        // from items and belong to the item above them.
        out << item.id << '\t' << item.parentId << '\t' << item.found << '\t' << item.shown << '\t'
            << item.checkState << '\t' << item.name << '\n';
        // An item without a path list gives a null pointer here and prints just its own line. The
        // list is walked in link order without sorting, so a change in path order alters the dump
        // too.
        for (const TracePath* p = item.paths ? item.paths->head() : nullptr; p; p = p->next) {
            if (p->rootKey == 0)
                out << "\tfile\t" << p->filePath << '\n';
            else
                out << "\tkey\t" << rootName(p->rootKey) << '\t' << p->keyPath << '\n';
        }
    }
    return text;
}

// The order of the steps matters: files and hives are written first, then the installation is
// opened, the catalogue built from it and the result dumped.
TEST(CatalogueDump, MicrosoftPrograms)
{
    // Declared first and so destroyed last, which keeps the folder on disk until the view and the
    // catalogue are gone. Its name differs from run to run.
    QTemporaryDir dir;
    const QString root = dir.path() + "/win";
    const QString config = root + "/Windows/System32/config";
    QDir().mkpath(config);
    const QString alice = "S-1-5-21-4444-5555-6666-1001";
    const QString bob = "S-1-5-21-4444-5555-6666-1002";
    QDir().mkpath(root + "/Users/Alice/AppData/Roaming");
    QDir().mkpath(root + "/Users/Bob/AppData/Roaming");

    // Office 2003 and 2010, 32-bit, below Program Files (x86); a Click-to-Run Office, 64-bit.
    const QString x86 = "C:\\Program Files (x86)\\Microsoft Office\\";
    // Has no trailing backslash, unlike the 32-bit folder above: the ClickToRunStore value uses it
    // as it stands, and the InstallRoot loop appends the backslash.
    const QString c2r = "C:\\Program Files\\Microsoft Office\\root\\Office16";
    for (const char* file : {"MSACCESS.EXE", "EXCEL.EXE", "INFOPATH.EXE", "POWERPNT.EXE", "MSPUB.EXE",
                             "WINWORD.EXE", "MSTORE.EXE", "REFIEBAR.DLL", "OIS.EXE"})
        writeFile(root + "/Program Files (x86)/Microsoft Office/OFFICE11/" + file);
    // MSTORE.EXE, OIS.EXE and INFOPATH.EXE also exist in OFFICE11, so these have two 32-bit
    // copies, while ONENOTE.EXE is in Office14 but not in OFFICE11.
    for (const char* file : {"ONENOTE.EXE", "MSTORE.EXE", "OIS.EXE", "INFOPATH.EXE"})
        writeFile(root + "/Program Files (x86)/Microsoft Office/Office14/" + file);
    for (const char* file : {"MSACCESS.EXE", "EXCEL.EXE", "ONENOTE.EXE", "POWERPNT.EXE", "MSPUB.EXE", "WINWORD.EXE"})
        writeFile(root + "/Program Files/Microsoft Office/root/Office16/" + file);
    // The open command in the registry below spells this file WORDPAD.EXE, so the two differ in
    // case.
    writeFile(root + "/Program Files/Windows NT/Accessories/wordpad.exe");
    writeFile(root + "/Windows/System32/mspaint.exe");
    writeFile(root + "/Windows/System32/mmc.exe");
    writeFile(root + "/Program Files (x86)/Movie Maker/moviemk.exe");
    writeFile(root + "/Program Files (x86)/Windows Live/Photo Gallery/WLXPhotoGallery.exe");
    writeFile(root + "/Program Files (x86)/Windows Media Player/wmplayer.exe");

    const QString list = "Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";
    // Key paths are relative to the top of the SOFTWARE hive and carry no Software prefix;
    // Wow6432Node holds the 32-bit view. A value with a null name is the default value of its key.
    std::vector<HiveKey> software = {
        {"Microsoft\\Windows NT\\CurrentVersion", {HiveValue::sz("CurrentBuildNumber", "19045")}},
        {list + alice, {HiveValue::sz("ProfileImagePath", "C:\\Users\\Alice", 2)}},
        {list + bob, {HiveValue::sz("ProfileImagePath", "C:\\Users\\Bob", 2)}},
        {"Microsoft\\Office\\16.0\\ClickToRunStore\\Applications", {HiveValue::sz(QString(), c2r)}},
        {"Microsoft\\MMC", {}},
        {"Classes\\Applications\\wordpad.exe\\shell\\open\\command",
         {HiveValue::sz(QString(), "\"%ProgramFiles%\\Windows NT\\Accessories\\WORDPAD.EXE\" \"%1\"", 2)}},
        {"Classes\\Applications\\mspaint.exe\\shell\\edit\\command",
         {HiveValue::sz(QString(), "\"%systemroot%\\system32\\mspaint.exe\" \"%1\"", 2)}},
        {"Classes\\Windows.Movie.Maker\\Shell\\Open\\Command",
         {HiveValue::sz(QString(), "\"C:\\Program Files (x86)\\Movie Maker\\moviemk.exe\" \"%1\"")}},
        {"Classes\\WindowsLive.PhotoGallery.jpg.16.4\\Shell\\Open\\Command",
         {HiveValue::sz(QString(), "\"C:\\Program Files (x86)\\Windows Live\\Photo Gallery\\WLXPhotoGallery.exe\" \"%1\"")}},
        {"Wow6432Node\\Microsoft\\MediaPlayer",
         {HiveValue::sz("Installation Directory", "%ProgramFiles(x86)%\\Windows Media Player", 2)}},
    };
    for (const char* program : {"Access", "Excel", "OneNote", "PowerPoint", "Publisher", "Word"})
        software.push_back({QString("Microsoft\\Office\\16.0\\") + program + "\\InstallRoot",
                            {HiveValue::sz("Path", c2r + "\\")}});
    // OneNote is left out here because the 11.0 folder has no such program; its 32-bit key comes
    // with 14.0 below.
    for (const char* program : {"Common", "Access", "Excel", "InfoPath", "PowerPoint", "Publisher", "Word"})
        software.push_back({QString("Wow6432Node\\Microsoft\\Office\\11.0\\") + program + "\\InstallRoot",
                            {HiveValue::sz("Path", x86 + "OFFICE11\\")}});
    for (const char* program : {"Common", "OneNote", "InfoPath"})
        software.push_back({QString("Wow6432Node\\Microsoft\\Office\\14.0\\") + program + "\\InstallRoot",
                            {HiveValue::sz("Path", x86 + "Office14\\")}});
    // Adds the empty keys .x0 to .x199. Together with Applications and the two program classes
    // above, Classes then has 203 direct subkeys.
    for (int i = 0; i < 200; ++i)
        software.push_back({QString("Classes\\.x%1").arg(i), {}});
    // The vector must be complete by now, as keys added later would not reach the hive file. A
    // failed write ends the test here.
    ASSERT_TRUE(testsupport::writeHive(config + "/SOFTWARE", software));
    // Select\Current is the value by which Windows names the control set in use; 1 stands for
    // ControlSet001.
    ASSERT_TRUE(testsupport::writeHive(config + "/SYSTEM", {{"Select", {HiveValue::dword("Current", 1)}}}));

    // Alice has used a few of them; Bob has an empty hive.
    const QString office = "Software\\Microsoft\\Office\\";
    // In a user's hive the paths do start with Software, because the file holds the whole user
    // root and not just that branch.
    ASSERT_TRUE(testsupport::writeHive(root + "/Users/Alice/NTUSER.DAT", {
        {office + "11.0\\Excel\\Recent Files", {HiveValue::sz("File1", "C:\\a.xls"), HiveValue::sz("Max", "9")}},
        {office + "11.0\\Word\\Data", {HiveValue::sz("Settings", "binary-ish")}},
        {office + "16.0\\Word\\File MRU", {HiveValue::sz("Item 1", "[F00000000][T01D]*C:\\b.docx"),
                                            HiveValue::sz("Item Metadata 1", "<Metadata/>"),
                                            HiveValue::dword("Max Display", 25)}},
        {office + "16.0\\Word\\Place MRU", {HiveValue::sz("Item 1", "C:\\Docs")}},
        {office + "14.0\\OneNote\\RecentNotebooks", {HiveValue::sz("Item1", "C:\\nb")}},
        {"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Wordpad\\Recent File List",
         {HiveValue::sz("File1", "C:\\c.rtf")}},
        {"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Paint\\Recent File List",
         {HiveValue::sz("File1", "C:\\d.png"), HiveValue::sz("File2", "C:\\e.png")}},
        {"Software\\Microsoft\\Windows\\CurrentVersion\\Photo Acquisition\\Camera",
         {HiveValue::sz("Filename", "x"), HiveValue::sz("RootDirectory", "C:\\Pics")}},
        {"Software\\Microsoft\\MediaPlayer\\Player\\RecentFileList", {HiveValue::sz("File0", "C:\\m.mp3")}},
    }));
    ASSERT_TRUE(testsupport::writeHive(root + "/Users/Bob/NTUSER.DAT", {{"Software", {}}}));

    QString error;
    std::shared_ptr<const platform::InstallationView> view = platform::windowsInstallation(root, &error);
    // A null view ends the test with the reported error, before the catalogue could be built on
    // it.
    ASSERT_TRUE(view) << error.toStdString();
    TraceCatalogue catalogue(view, TraceCatalogueOptions{});
    catalogue.BuildTraceCatalogue();
    QString out = dumpMicrosoft(catalogue.lists.TraceCatalogueList);
    // Only the temporary folder is replaced, so a path below it begins with @ROOT@/win. Without
    // this the text would differ in each run and could not match a stored file.
    out.replace(dir.path(), "@ROOT@");

    testsupport::compareWithExpected(out, "microsoft_catalogue.expected");
}

} // namespace
