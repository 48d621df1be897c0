// The path expanders on a real folder tree behind a fake installation: the whole-name match, case
// rules, folders-only, the e-mail walk, registry values and sub-keys by pattern, and what the
// installation must never make them do (follow a link, take a name as a path, cut a long path).
#include "support/FakeInstallation.h"
#include "traces/TraceScanner.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::RegRoot;

namespace {

const QString P = "C:\\Users\\alice\\AppData\\Roaming\\Prog";
const QString SID = "S-1-5-21-1-1001";

class Expanders : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    FakeInstallation inst{dir.path() + "/c"};
    CEmailAppTraces scanner{inst};

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        inst.addProfile("alice", SID);
        for (const char* f : {"places.sqlite", "places.sqlite-wal", "old-places.sqlite.bak", "cookies.sqlite", "Session.json"})
            inst.writeFile(P + "\\" + f);
        for (const char* d : {"Cache2", "cachefolder", "Sessions", "empty"})
            inst.makeFolder(P + "\\" + QString(d));
        inst.writeFile(P + "\\cache.txt");
        inst.makeLink(P + "\\CacheLink", "/");
    }

    QStringList current() const
    {
        QStringList out;
        for (const TracePath* p = scanner.currentPaths ? scanner.currentPaths->head() : nullptr; p; p = p->next)
            out << (p->rootKey ? p->keyPath : p->filePath);
        return out;
    }
};

TEST_F(Expanders, WildcardPatterns)
{
    struct Case
    {
        QString pattern;
        bool foldersOnly;
        QStringList expected;   // names below P, in NTFS order
    } cases[] = {
        // the whole name: a name that merely holds the text is not taken; case ignored for files
        {P + "\\places.sqlite*", false, {"places.sqlite", "places.sqlite-wal"}},
        {P + "\\*.sqlite*", false, {"cookies.sqlite", "old-places.sqlite.bak", "places.sqlite", "places.sqlite-wal"}},
        {P + "\\*places*bak", false, {"old-places.sqlite.bak"}},
        {P + "\\Cache*", true, {"Cache2\\*", "cachefolder\\*"}},
        // files and folders alike, folders without "\*"; the link is listed as a name
        {P + "\\Cache*", false, {"cache.txt", "Cache2", "cachefolder", "CacheLink"}},
        // no '*': that name only
        {P + "\\Session.json", false, {"Session.json"}},
        {P + "\\Session.json", true, {}},
        {P + "\\SESSIONS", true, {"Sessions\\*"}},
        {P + "\\*", true, {"Cache2\\*", "cachefolder\\*", "empty\\*", "Sessions\\*"}},
        {P + "\\missing\\x*", false, {}},
        {P + "\\empty\\*", false, {}},
    };
    for (const Case& c : cases) {
        scanner.currentPaths.reset();
        EXPECT_EQ(scanner.ExpandWildcardPath(c.pattern, c.foldersOnly), 1);
        QStringList expected;
        for (const QString& e : c.expected)
            expected << P + "\\" + e;
        EXPECT_EQ(current(), expected) << c.pattern.toStdString() << " folders " << c.foldersOnly;
        EXPECT_TRUE(scanner.foundPaths.isEmpty());
    }
}

// The name patterns themselves: '*' is any run (none included), every other character itself.
TEST(NamePattern, MatchesTheWholeName)
{
    struct Case
    {
        const char* name;
        const char* pattern;
        bool files;   // case ignored
        bool match;
    } cases[] = {
        {"LOG", "LOG*", true, true},
        {"LOG.old", "LOG*", true, true},
        {"Login Data", "LOG", true, false},
        {"Login Data", "LOG.old", true, false},
        {"CHANGELOG", "LOG*", true, false},
        {"Login Data", "Login Data*", true, true},
        {"Login Data For Account-journal", "Login Data*", true, true},
        {"edb00001.log", "*.log*", true, true},
        {"catalog", "*.log*", true, false},
        {"History", "History*", true, true},
        {"Visited History", "History*", true, false},
        {"a", "*", true, true},
        {"abc", "a*b*c", true, true},
        {"abbc", "a*bc", true, true},
        {"ab", "a*b*b", true, false},
        {"anything", "", true, false},
        {"Login Data", "LOG*", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TraceScanner::MatchesNamePattern(c.name, c.pattern, c.files ? Qt::CaseInsensitive : Qt::CaseSensitive),
                  c.match)
            << c.name << " / " << c.pattern;
}

TEST_F(Expanders, TwoExpandersAppendToOneListInCallOrder)
{
    scanner.currentPaths.reset();
    scanner.ExpandWildcardPath(P + "\\cookies*", false);
    scanner.ExpandWildcardPath(P + "\\Sessions*", true);
    EXPECT_EQ(current(), (QStringList{P + "\\cookies.sqlite", P + "\\Sessions\\*"}));
}

TEST_F(Expanders, NothingOutsideTheInstallationOrTooLong)
{
    struct Case
    {
        const char* what;
        QString pattern;
    } cases[] = {
        {"relative folder", "Users\\alice\\*"},
        {"no folder at all", "places*"},
        {"UNC folder", "\\\\server\\share\\x*"},
        {"folder through ..", P + "\\..\\..\\..\\..\\..\\*"},
        {"folder through a link to /", P + "\\CacheLink\\etc*"},
        {"drive root", "C:\\*"},
    };
    for (const Case& c : cases) {
        scanner.currentPaths.reset();
        scanner.ExpandWildcardPath(c.pattern, false);
        EXPECT_EQ(current(), QStringList()) << c.what;
    }

    // A found path over 259 characters is skipped, never cut to its folder.
    const QString deep = P + "\\" + QString(254 - P.size(), 'd');   // 255 characters
    inst.makeFolder(deep + "\\ab");        // 258; with "\*" 260
    inst.writeFile(deep + "\\abc");        // 259: kept
    inst.writeFile(deep + "\\abcd");       // 260: skipped
    scanner.currentPaths.reset();
    scanner.ExpandWildcardPath(deep + "\\*", false);
    EXPECT_EQ(current(), (QStringList{deep + "\\ab", deep + "\\abc"}));
    scanner.currentPaths.reset();
    scanner.ExpandWildcardPath(deep + "\\*", true);
    EXPECT_EQ(current(), QStringList());
}

TEST_F(Expanders, EmailWalkModeNeverFollowsLinks)
{
    const QString mail = "C:\\Users\\alice\\AppData\\Roaming\\Mail";
    inst.makeFolder(mail + "\\a\\a1");
    inst.makeFolder(mail + "\\b");
    inst.writeFile(mail + "\\a\\msg.eml");
    inst.makeLink(mail + "\\a\\loop", inst.host(mail));
    inst.makeLink(mail + "\\root", "/");

    scanner.ExpandWildcardPath(mail, true, true);
    QStringList folders;
    for (const SubfolderName& s : scanner.subfolderNames)
        folders << s.path;
    EXPECT_EQ(folders, (QStringList{mail + "\\a", mail + "\\a\\a1", mail + "\\b"}));
    EXPECT_FALSE(scanner.currentPaths);

    scanner.ExpandWildcardPath(mail + "\\a", false, true);
    QStringList entries;
    for (const SubfolderName& s : scanner.entryNames)
        entries << s.path;
    EXPECT_EQ(entries, (QStringList{mail + "\\a\\a1", mail + "\\a\\loop", mail + "\\a\\msg.eml"}));
    EXPECT_FALSE(scanner.currentPaths);

    scanner.ClearSubfolderNames();
    scanner.ListSubfolders(mail);
    folders.clear();
    for (const SubfolderName& s : scanner.subfolderNames)
        folders << s.path;
    EXPECT_EQ(folders, (QStringList{mail + "\\a", mail + "\\b"}));
}

TEST_F(Expanders, RegistryPatterns)
{
    const QString key = SID + "\\Software\\Prog\\MRU";
    inst.addValue(RegRoot::Users, key, "File1", 1, "a");
    inst.addValue(RegRoot::Users, key, "file2", 1, "b");
    inst.addValue(RegRoot::Users, key, "MyFile3", 4, "3");
    inst.addValue(RegRoot::Users, key, "FileBin", 3, "bin");      // neither REG_SZ nor REG_DWORD
    inst.addValue(RegRoot::Users, key, "File\\..\\x", 1, "c");     // not one component
    inst.addKey(RegRoot::Users, key + "\\Files A");
    inst.addKey(RegRoot::Users, key + "\\files b");
    inst.addKey(RegRoot::Users, key + "\\Files/../..");       // reads as a climb
    inst.addKey(RegRoot::Users, key + "\\Files/x");           // '/' is no separator here

    // Values: contains, case respected, only REG_SZ and REG_DWORD.
    scanner.currentPaths.reset();
    scanner.AddRegistryValuesByPattern(key + "\\File*");
    EXPECT_EQ(current(), (QStringList{key + "\\File1", key + "\\MyFile3"}));
    EXPECT_EQ(scanner.currentPaths->head()->rootKey, uint32_t(RegRoot::Users));

    // Sub-keys, appended to the same list, each as a whole key.
    scanner.AddRegistrySubkeysByPattern(key + "\\Files*");
    EXPECT_EQ(current(), (QStringList{key + "\\File1", key + "\\MyFile3", key + "\\Files A\\*",
                                      key + "\\Files/x\\*"}));

    // The Microsoft form walks the name list the caller filled.
    scanner.ClearNameList();
    scanner.EnumerateValueNames(uint32_t(RegRoot::Users), key);
    scanner.AddRegistryValuesByPattern(uint32_t(RegRoot::Users), key, "file*", nullptr);
    EXPECT_EQ(current(), QStringList{key + "\\file2"});

    // A missing key adds nothing.
    scanner.currentPaths.reset();
    scanner.AddRegistryValuesByPattern(SID + "\\Software\\None\\*");
    scanner.AddRegistrySubkeysByPattern(SID + "\\Software\\None\\*");
    EXPECT_EQ(current(), QStringList());
}

} // namespace
