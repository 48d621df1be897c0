// The catalogue as data: the format's checks, node names by language, and the interpreter on a
// fake installation (a detected and a missing program, browser profiles from profiles.ini), and
// a hostile installation whose names and links try to lead paths out of their profile.
#include "app/StringTable.h"
#include "support/FakeInstallation.h"
#include "traces/TraceCatalogueData.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::RegRoot;

namespace {

// A small catalogue in the tab-separated format, one record to a line. The detect and runs lines
// belong to the application above them, and runs names the member whose leaves it gets. Path
// records belong to the leaf above them: R and L stand for the browser profile's roaming and local
// folders, which is why the member has a subgroups line to find those profiles.
const QString kFirefoxData = QStringLiteral(
    "scanner\tbrowser\n"
    "application\t2000\t5\t512\ten=Mozilla Firefox\n"
    "detect\tHKLM\tSOFTWARE\\Mozilla\\Mozilla Firefox\\1.0\\Main\tvalue:PathToExe\n"
    "detect\tHKLM\tSOFTWARE\\Classes\\FirefoxHTML\\shell\\open\\command\tcommand:@\n"
    "runs\tfirefox\n"
    "application\t3000\t5\t513\ten=Google Chrome\n"
    "detect\tHKCU\tSoftware\\Google\\Chrome\tC:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\n"
    "\n"
    "member\tfirefox\n"
    "subgroups\tmozilla-profiles\tMozilla\\Firefox\n"
    "leaf\t1\ten=Cookies\tde=Kekse\n"
    "entries\tR\tcookies.sqlite*\n"
    "leaf\t2\ten=Temporary Internet File\n"
    "folders\tL\tCache*\n"
    "leaf\t3\ten=History\n"
    "entries\tR\tplaces.sqlite*\n"
    "path\tR\tdownloads.sqlite\n"
    "path\tL\tthumbnails\\*\n"
    "leaf\t4\ten=Settings\n"
    "key\tHKU\tSoftware\\Mozilla\\*\n"
    "subkeys\tHKU\tSoftware\\Mozilla\\Profiles\\*\n");

// The compared parts of a TraceItem, with its path list flattened, so that expected results can be
// written as a literal table.
struct Node
{
    int id;
    int parent;
    int found;
    QString name;
    QStringList paths;
};

std::vector<Node> nodes(const TraceScanner& scanner)
{
    std::vector<Node> out;
    for (const TraceItem& item : scanner.items) {
        Node n{item.id, item.parentId, item.found, item.name, {}};
        // The "key:" prefix keeps registry paths apart from file paths in the same list.
        for (const TracePath* p = item.paths ? item.paths->head() : nullptr; p; p = p->next)
            n.paths << (p->rootKey ? QStringLiteral("key:") + p->keyPath : p->filePath);
        out.push_back(n);
    }
    return out;
}

TEST(CatalogueData, FormatErrorsAreRefusedWithTheirLine)
{
    // Each text is cut down to one defect. "Name without text" has a German name but no English
    // one, so English is required; "R without sub-groups" uses a browser profile's folder although
    // the member has no way to find one.
    struct Case
    {
        const char* what;
        QString text;
    } cases[] = {
        {"no scanner", "member\tm\n"},
        {"unknown scanner", "scanner\tcars\n"},
        {"unknown record", "scanner\tbrowser\nfolder\tx\n"},
        {"leaf outside a member", "scanner\tbrowser\nleaf\t1\ten=x\n"},
        {"name without text", "scanner\tbrowser\nmember\tm\nleaf\t1\tde=x\n"},
        {"bad string id", "scanner\tbrowser\nmember\tm\nleaf\t1\tid:abc:ui\n"},
        {"unknown base", "scanner\tbrowser\nmember\tm\nleaf\t1\ten=x\npath\thome\tx\n"},
        {"R without sub-groups", "scanner\tbrowser\nmember\tm\nleaf\t1\ten=x\npath\tR\tx\n"},
        {"climbing path", "scanner\tbrowser\nmember\tm\nleaf\t1\ten=x\npath\tprofile\ta\\..\\..\\x\n"},
        {"absolute path", "scanner\tbrowser\nmember\tm\nleaf\t1\ten=x\npath\tprofile\tC:\\Windows\n"},
        {"empty component", "scanner\tbrowser\nmember\tm\nleaf\t1\ten=x\npath\tprofile\ta\\\\b\n"},
        {"unknown root", "scanner\tbrowser\nmember\tm\nleaf\t1\ten=x\nkey\tHKXX\tSoftware\n"},
        {"unknown finder", "scanner\tbrowser\nmember\tm\nsubgroups\tguess\tx\n"},
        {"unknown member", "scanner\tbrowser\napplication\t1000\t5\t507\ten=x\nruns\tnone\n"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(TraceCatalogueData::parse(c.text.toUtf8(), &error)) << c.what;
        // A refusal must come with a message; its wording is not compared.
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    QString error;
    // The counterpart to the refusals: a full text, with its blank line, is accepted, so the
    // parser does not simply reject everything.
    EXPECT_TRUE(TraceCatalogueData::parse(kFirefoxData.toUtf8(), &error)) << error.toStdString();
}

TEST(CatalogueData, BuiltInFilesParse)
{
    const QStringList files = TraceCatalogueData::builtInFiles();
    // Without this an empty list would let the loop pass with nothing parsed.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        QString error;
        EXPECT_TRUE(TraceCatalogueData::load(file, &error)) << error.toStdString();
    }
}

TEST(CatalogueData, NamesByLanguage)
{
    // Has a string id and one German literal; the second spec below has literals only. Together
    // they cover both sources of a name and the fallback between them.
    TraceNameSpec both;
    both.stringId = 434;
    both.literals[1] = "Systemspuren (Literal)";
    TraceNameSpec literals;
    literals.literals[0] = "Cookies";
    literals.literals[4] = "Galletas";
    const StringTable& tables = StringTable::instance();
    struct Case
    {
        int language;
        const TraceNameSpec& spec;
        QString expected;
    } cases[] = {
        {0, both, tables.text(0, 434)},            // English: the string table, never a literal
        {1, both, "Systemspuren (Literal)"},       // a built-in literal of the language wins
        {2, both, tables.text(2, 434)},            // no literal: the table in that language
        {0, literals, "Cookies"},
        {4, literals, "Galletas"},
        {3, literals, "Cookies"},                  // neither: the English literal
    };
    for (const Case& c : cases)
        EXPECT_EQ(TraceNameContext::fromStringTables(c.language).text(c.spec), c.expected) << c.language;
    // Ties the id to a known text, because the comparisons above would also hold if the table
    // returned nothing for 434.
    EXPECT_EQ(tables.text(0, 434), QString("System Traces"));

    TraceNameSpec system;
    system.stringId = 434;
    // Overrides the language of the context: German is asked for below, but the text must come
    // from the system's language.
    system.systemLanguage = true;
    EXPECT_EQ(TraceNameContext::fromStringTables(1).text(system),
              tables.text(StringTable::systemLanguageIndex(), 434));
}

class Interpreter : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Declared after dir, whose path it uses; in the same way alice must precede the two folders
    // built from it.
    FakeInstallation inst{dir.path() + "/c"};
    const QString alice = "C:\\Users\\alice";
    const QString aliceRoaming = alice + "\\AppData\\Roaming\\Mozilla\\Firefox";
    const QString aliceLocal = alice + "\\AppData\\Local\\Mozilla\\Firefox";

    // Makes Firefox detectable through the second of its detect lines, with the quoted program
    // path in the open command and the file it names. Neither Chrome's key nor its program exists,
    // so Chrome must come out as not found.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        inst.addProfile("alice", "S-1-5-21-1-1001");
        inst.addProfile("bob", "S-1-5-21-1-1002");
        inst.writeFile("C:\\Program Files\\Mozilla Firefox\\firefox.exe");
        inst.addValue(RegRoot::LocalMachine, "SOFTWARE\\Classes\\FirefoxHTML\\shell\\open\\command", "", 1,
                      "\"C:\\Program Files\\Mozilla Firefox\\firefox.exe\" -osint -url \"%1\"");
    }

    // Parses the small catalogue and runs both applications through one scanner, so their nodes
    // land in a single list in catalogue order. The tests prepare their files and keys first,
    // since the scan reads what is there at the call.
    std::vector<Node> scan()
    {
        QString error;
        const auto data = TraceCatalogueData::parse(kFirefoxData.toUtf8(), &error);
        // A function that returns a value cannot use ASSERT, so a parse failure is only recorded
        // here.
        EXPECT_TRUE(data) << error.toStdString();
        CBrowserTraces scanner(inst);
        std::vector<UserProfileInfo> profiles = MakeUserProfiles(inst);
        for (const TraceApplicationSpec& app : data->applications())
            data->ScanApplication(scanner, app, profiles, TraceNameContext::fromStringTables(1));
        return nodes(scanner);
    }
};

TEST_F(Interpreter, FirefoxProfilesAndLeavesOnAFakeInstallation)
{
    // One profile is relative, with a forward slash that must become a backslash; the other is
    // absolute but still inside alice's folder.
    inst.writeFile(aliceRoaming + "\\profiles.ini",
                   "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=Profiles/abcd.default\r\n\r\n"
                   "[Profile1]\r\nName=work\r\nIsRelative=0\r\nPath=C:\\Users\\alice\\FF\\work\r\n");
    // A relative profile applies to both bases, giving separate roaming and local folders; the
    // absolute one has the single folder W for both.
    const QString R = aliceRoaming + "\\Profiles\\abcd.default";
    const QString L = aliceLocal + "\\Profiles\\abcd.default";
    inst.writeFile(R + "\\cookies.sqlite");
    inst.writeFile(R + "\\cookies.sqlite-wal");
    inst.writeFile(R + "\\places.sqlite");
    // Matches the pattern "Cache*" despite the small letter, and is reported as the folder's
    // contents, "cache2\*".
    inst.makeFolder(L + "\\cache2");
    inst.makeFolder("C:\\Users\\alice\\FF\\work");
    inst.addKey(RegRoot::Users, "S-1-5-21-1-1001\\Software\\Mozilla\\Profiles\\a");
    const QString W = "C:\\Users\\alice\\FF\\work";

    const std::vector<Node> got = scan();
    // Ids add up from the program: user n adds 100 n, browser profile n adds 20 n and a leaf its
    // own number, so alice's second profile is 2000 + 100 + 40 = 2140 and its history 2143.
    // "entries" and "folders" records list only what exists, hence no cookies for work, while
    // "path" records are listed unchecked, hence downloads.sqlite. Bob has no profiles.ini and so
    // no browser profiles.
    const std::vector<Node> expected = {
        {2000, 5, 1, "Mozilla Firefox", {}},
        {2100, 2000, 1, "alice", {}},
        {2200, 2000, 1, "bob", {}},
        {2120, 2100, 1, "DEFAULT", {}},
        {2140, 2100, 1, "WORK", {}},
        {2121, 2120, 1, "Kekse", {R + "\\cookies.sqlite", R + "\\cookies.sqlite-wal"}},
        {2122, 2120, 1, "Temporary Internet File", {L + "\\cache2\\*"}},
        {2123, 2120, 1, "History", {R + "\\places.sqlite", R + "\\downloads.sqlite", L + "\\thumbnails\\*"}},
        {2124, 2120, 1, "Settings", {"key:S-1-5-21-1-1001\\Software\\Mozilla\\*",
                                     "key:S-1-5-21-1-1001\\Software\\Mozilla\\Profiles\\a\\*"}},
        {2141, 2140, 1, "Kekse", {}},
        {2142, 2140, 1, "Temporary Internet File", {}},
        {2143, 2140, 1, "History", {W + "\\downloads.sqlite", W + "\\thumbnails\\*"}},
        {2144, 2140, 1, "Settings", {"key:S-1-5-21-1-1001\\Software\\Mozilla\\*",
                                     "key:S-1-5-21-1-1001\\Software\\Mozilla\\Profiles\\a\\*"}},
        {3000, 5, 0, "Google Chrome", {}},
    };
    // Fatal, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].id, expected[i].id) << i;
        EXPECT_EQ(got[i].parent, expected[i].parent) << i;
        EXPECT_EQ(got[i].found, expected[i].found) << i;
        EXPECT_EQ(got[i].name, expected[i].name) << i;
        EXPECT_EQ(got[i].paths, expected[i].paths) << i;
    }
    // The scan creates nothing.
    EXPECT_FALSE(inst.exists(QString(aliceRoaming).replace("alice", "bob") + "\\profiles.ini"));
    EXPECT_FALSE(inst.exists(L + "\\thumbnails"));
}

// All of alice's lines are hostile, while bob has one honest profile among his. Each resulting
// path is then checked twice: as Windows text and as the place on the host that it leads to.
TEST_F(Interpreter, HostileProfileYieldsNoPathOutsideItsProfile)
{
    // Names and links an installation could hold to lead traces elsewhere.
    inst.writeFile(aliceRoaming + "\\profiles.ini",
                   "Name=climb\nPath=Profiles/../../../../../../Windows\n"
                   "Name=dots\nPath=..\\..\\..\\..\\Windows\n"
                   "Name=abs\nPath=C:\\Windows\\System32\n"
                   "Name=other\nPath=C:\\Users\\bob\\Profile\n"
                   "Name=unix\nPath=/etc\n"
                   "Name=unc\nPath=\\\\server\\share\\p\n"
                   "Name=device\nPath=\\\\?\\C:\\Users\\alice\\p\n"
                   "Name=empty\nPath=\n");
    QString bobRoaming = aliceRoaming;
    bobRoaming.replace("alice", "bob");
    inst.writeFile(bobRoaming + "\\profiles.ini",
                   "Name=evil\nPath=Profiles/evil\nName=up\nPath=Profiles/x/..\nName=ok\nPath=Profiles/ok\n");
    // Gives the honest profile a real file, so the scan has at least one proper leaf to report.
    inst.writeFile(bobRoaming + "\\Profiles\\ok\\cookies.sqlite");
    // Leads to the root of the host's file system. The path looks harmless as text, so only a
    // check of the link itself can stop it.
    inst.makeLink(bobRoaming + "\\Profiles\\evil", "/");
    QString bobLocal = aliceLocal;
    bobLocal.replace("alice", "bob");
    // The local folder gets the same link, because L paths are built from it and not from the
    // roaming one.
    inst.makeLink(bobLocal + "\\Profiles\\evil", "/");
    // Subkey names become part of the reported key path, so a name that contains ".." must not get
    // into it either.
    inst.addKey(RegRoot::Users, "S-1-5-21-1-1002\\Software\\Mozilla\\Profiles\\x/../..");
    inst.addKey(RegRoot::Users, "S-1-5-21-1-1002\\Software\\Mozilla\\Profiles\\..");

    const std::vector<Node> got = scan();
    int leaves = 0;
    for (const Node& n : got) {
        // The hundreds digit of the id tells the user: 2221 / 100 = 22, and 22 % 10 = 2, which is
        // bob; 2121 gives 1, which is alice.
        const bool bob = (n.id / 100) % 10 == 2;
        const QString profile = bob ? "C:\\Users\\bob" : alice;
        const QString sid = bob ? "S-1-5-21-1-1002\\" : "S-1-5-21-1-1001\\";
        for (const QString& p : n.paths) {
            ++leaves;
            // Splits at both kinds of slash, so that "x/../.." is noticed inside a path with
            // backslashes.
            EXPECT_FALSE(p.split(QRegularExpression("[\\\\/]")).contains("..")) << p.toStdString();
            if (p.startsWith("key:")) {
                // Drops the four characters of "key:". The SID in sid ends in a backslash, so a
                // longer SID with the same beginning would not pass.
                EXPECT_TRUE(p.mid(4).startsWith(sid)) << p.toStdString();
                continue;
            }
            EXPECT_TRUE(IsInsideFolder(p, profile)) << p.toStdString();
            QString place = p;
            // The wildcard is no real name, so it is removed before the path is mapped to the
            // host.
            if (place.endsWith("\\*"))
                place.chop(2);
            const auto host = inst.hostPath(place);
            ASSERT_TRUE(host) << p.toStdString();
            // The added slash keeps a neighbour such as "alice2" from passing as a place inside
            // "alice".
            EXPECT_TRUE(host->startsWith(inst.host(profile) + "/")) << host->toStdString();
        }
    }
    // The checks above say nothing when no path is produced, so at least one is required.
    EXPECT_GT(leaves, 0);
    // Bob's "evil" profile names a place inside the profile, but it is a link: no path goes
    // through it, and the profile is shown as not found rather than as one whose leaves take
    // nothing.
    bool evilShown = false;
    for (const Node& n : got) {
        // Names of browser profiles are shown in capitals, so "evil" appears as "EVIL".
        if (n.name == "EVIL") {
            evilShown = true;
            EXPECT_EQ(n.found, 0);
        }
    }
    EXPECT_TRUE(evilShown);
    for (const Node& n : got)
        if (n.id >= 2100 && n.id < 2200 && n.id != 2100)
            ADD_FAILURE() << "alice got a browser profile from a hostile line: " << n.name.toStdString();
    for (const Node& n : got)
        for (const QString& p : n.paths)
            EXPECT_FALSE(p.contains("\\evil\\")) << p.toStdString();
}

} // namespace
