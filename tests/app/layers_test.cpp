// The subsystems are layered: platform < app < engine < records, traces, schedule, reports,
// update < ui < tests, bench. A source may include its own layer and the layers below it, never
// one above, nor name a type of a layer above in a forward declaration; the application object's
// members are defined in app/ alone; and every folder of sources has its rank, so that a new one
// cannot slip past these checks. The core below the windows can then be built and tested without
// the whole program above it.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

const std::map<QString, int>& layers()
{
    static const std::map<QString, int> rank = {
        {QStringLiteral("platform"), 0}, {QStringLiteral("app"), 1},
        {QStringLiteral("engine"), 2},   {QStringLiteral("records"), 3},
        {QStringLiteral("traces"), 3},   {QStringLiteral("schedule"), 3},
        {QStringLiteral("reports"), 3},  {QStringLiteral("update"), 3},
        {QStringLiteral("ui"), 4},
        // Above everything: they may use every layer.
        {QStringLiteral("tests"), 5},    {QStringLiteral("bench"), 5},
    };
    return rank;
}

// The layer folder that an include line names ("engine" for #include "engine/X.h"); empty when
// the line includes nothing of ours.
QString includedLayer(const QString& line)
{
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"(\w+)/)"));
    const QRegularExpressionMatch m = include.match(line);
    if (!m.hasMatch() || !layers().count(m.captured(1)))
        return QString();
    return m.captured(1);
}

// True when the line begins the definition of a member of the application object (a use such as
// CVantrellFileEraserApp::kErasureKey or a call inside a body is not one).
bool definesAppMember(const QString& line)
{
    static const QRegularExpression definition(
        QStringLiteral(R"(^(?:[A-Za-z_][^;=(){}]*\s)?CVantrellFileEraserApp::~?\w+\s*\()"));
    return definition.match(line).hasMatch();
}

// The type that the line declares without defining it ("ErasureDatabase" for "class
// ErasureDatabase;", also inside a one-line namespace block); empty when the line is no forward
// declaration of a class or struct.
QString forwardDeclaredType(const QString& line)
{
    static const QRegularExpression declaration(QStringLiteral(
        R"(^\s*(?:namespace\s+\w+\s*\{\s*)?(?:class|struct)\s+(\w+)\s*;)"));
    const QRegularExpressionMatch m = declaration.match(line);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The type that the line begins to define ("DiskInfo" for "struct DiskInfo", "struct DiskInfo {"
// or "class CAutoUpdater : public QObject"); empty otherwise.
QString definedType(const QString& line)
{
    static const QRegularExpression definition(QStringLiteral(
        R"(^\s*(?:class|struct)\s+(?:[A-Z_]+_EXPORT\s+)?(\w+)\s*(?:final\s*)?(?:$|\{|:(?!:)))"));
    const QRegularExpressionMatch m = definition.match(line);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The product folders below the source root that hold C++ sources and have no rank. Hidden
// folders and build folders (they hold CMakeCache.txt and generated sources) are not ours.
QStringList unrankedFolders(const QDir& root)
{
    QStringList unranked;
    for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir dir(root.filePath(folder));
        if (layers().count(folder) || dir.exists(QStringLiteral("CMakeCache.txt")))
            continue;
        QDirIterator it(dir.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        if (it.hasNext())
            unranked << folder;
    }
    return unranked;
}

// Every type that a layer defines in its sources, with the lowest layer that defines it (a name
// defined in two layers counts for the lower one).
std::map<QString, int> typeRanks(const QDir& root)
{
    std::map<QString, int> ranks;
    for (const auto& [layer, rank] : layers()) {
        QDirIterator it(root.filePath(layer), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            QTextStream in(&file);
            while (!in.atEnd()) {
                const QString type = definedType(in.readLine());
                if (type.isEmpty())
                    continue;
                const auto found = ranks.find(type);
                if (found == ranks.end() || found->second > rank)
                    ranks[type] = rank;
            }
        }
    }
    return ranks;
}

// Forward declarations of upper layers' types that a header below them may still hold while they
// move out of the core (none now). An entry that no longer occurs fails the test, so the list
// cannot outlive its lines.
const std::set<QString>& pendingForwardDeclarations()
{
    static const std::set<QString> pending = {};
    return pending;
}

TEST(Layers, RecognisesIncludesAndDefinitions)
{
    EXPECT_EQ(includedLayer(QStringLiteral("#include \"engine/EraseContext.h\"")), "engine");
    EXPECT_EQ(includedLayer(QStringLiteral("  #  include \"ui/Theme.h\"")), "ui");
    EXPECT_TRUE(includedLayer(QStringLiteral("#include <QString>")).isEmpty());
    EXPECT_TRUE(includedLayer(QStringLiteral("#include \"support/TestSupport.h\"")).isEmpty());

    struct Case { const char* line; bool definition; };
    const Case cases[] = {
        {"void CVantrellFileEraserApp::AddEraseItem(const QString& caption,", true},
        {"EraseJobList& CVantrellFileEraserApp::EraseList()", true},
        {"CVantrellFileEraserApp::CVantrellFileEraserApp()", true},
        {"CVantrellFileEraserApp::~CVantrellFileEraserApp() = default;", true},
        {"bool CVantrellFileEraserApp::MatchesItemPattern(const QString& path) const", true},
        {"    const QString key = CVantrellFileEraserApp::kErasureKey;", false},
        {"    return CVantrellFileEraserApp::ProfileFile();", false},
        {"static const QString url = CVantrellFileEraserApp::CloudApiUrlForHost(host);", false},
        {"const QString CVantrellFileEraserApp::kErasureKey = QStringLiteral(\"x\");", false},
        {"// CVantrellFileEraserApp::AddEraseItem(", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(definesAppMember(QString::fromUtf8(c.line)), c.definition) << c.line;
}

TEST(Layers, RecognisesForwardDeclarationsAndTypeDefinitions)
{
    struct Case { const char* line; const char* declared; const char* defined; };
    const Case cases[] = {
        {"class ErasureDatabase;", "ErasureDatabase", ""},
        {"struct DiskInfo;          // engine/DiskInventory.h", "DiskInfo", ""},
        {"  class CAutoUpdater ;", "CAutoUpdater", ""},
        {"namespace platform { class InstallationView; }", "InstallationView", ""},
        {"    struct FolderFacts;", "FolderFacts", ""},
        {"class CAutoUpdater : public QObject", "", "CAutoUpdater"},
        {"struct DiskInfo", "", "DiskInfo"},
        {"struct DiskInfo {", "", "DiskInfo"},
        {"class RunController final : public QObject {", "", "RunController"},
        {"friend class CVantrellFileEraserApp;", "", ""},
        {"// class CVantrellFileEraserDlg;", "", ""},
        {"enum class EraseMode : int;", "", ""},
        {"    class CVantrellFileEraserDlg* dialog = nullptr;", "", ""},
        {"std::unique_ptr<class ErasureDatabase> m_db;", "", ""},
        {"static_assert(std::is_class_v<EraseJobList>);", "", ""},
        {"using Rows = QList<struct Row>;", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(forwardDeclaredType(QString::fromUtf8(c.line)), QString::fromUtf8(c.declared)) << c.line;
        EXPECT_EQ(definedType(QString::fromUtf8(c.line)), QString::fromUtf8(c.defined)) << c.line;
    }
}

TEST(Layers, FindsSourceFoldersWithoutARank)
{
    struct Case { const char* folder; const char* file; bool unranked; };
    const Case cases[] = {
        {"engine", "engine/X.cpp", false},
        {"cloud", "cloud/Cloud.h", true},
        {"plugins", "plugins/deep/inside/Plugin.cpp", true},
        {"docs", "docs/readme.md", false},
        {"build-tsan", "build-tsan/moc_X.cpp", false},
        {".hidden", ".hidden/X.cpp", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        const QDir root(work.path());
        ASSERT_TRUE(root.mkpath(QString::fromUtf8(c.folder)));
        if (*c.file) {
            const QString path = root.filePath(QString::fromUtf8(c.file));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        if (QString::fromUtf8(c.folder).startsWith(QLatin1String("build"))) {
            QFile cache(root.filePath(QString::fromUtf8(c.folder) + QStringLiteral("/CMakeCache.txt")));
            ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(unrankedFolders(root),
                  c.unranked ? QStringList{QString::fromUtf8(c.folder)} : QStringList()) << c.folder;
    }
}

TEST(Layers, EverySourceFolderHasARank)
{
    const QStringList unranked = unrankedFolders(QDir(QStringLiteral(VANTRELL_SOURCE_DIR)));
    EXPECT_TRUE(unranked.isEmpty()) << "folders of sources without a rank among the layers: "
                                    << unranked.join(QStringLiteral(", ")).toStdString();
}

TEST(Layers, NoSourceForwardDeclaresATypeOfALayerAboveIt)
{
    const QDir root(QStringLiteral(VANTRELL_SOURCE_DIR));
    const std::map<QString, int> types = typeRanks(root);
    EXPECT_GT(types.size(), 100u);
    ASSERT_TRUE(types.count(QStringLiteral("CVantrellFileEraserDlg")));
    EXPECT_EQ(types.at(QStringLiteral("CVantrellFileEraserDlg")), layers().at(QStringLiteral("ui")));
    QStringList faults;
    std::set<QString> pendingSeen;
    for (const auto& [layer, rank] : layers()) {
        QDirIterator it(root.filePath(layer), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
            const QString shown = root.relativeFilePath(path);
            QTextStream in(&file);
            for (int number = 1; !in.atEnd(); ++number) {
                const QString line = in.readLine();
                const QString type = forwardDeclaredType(line);
                const auto found = types.find(type);
                if (type.isEmpty() || found == types.end() || found->second <= rank)
                    continue;
                const QString entry = QStringLiteral("%1: %2").arg(shown, line.trimmed());
                if (pendingForwardDeclarations().count(entry)) {
                    pendingSeen.insert(entry);
                    continue;
                }
                faults << QStringLiteral("%1:%2: %3 declares %4 of a layer above it: %5")
                              .arg(shown).arg(number).arg(layer, type, line.trimmed());
            }
        }
    }
    for (const QString& entry : pendingForwardDeclarations())
        if (!pendingSeen.count(entry))
            faults << QStringLiteral("no longer found, remove it from the pending list: %1").arg(entry);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// True when the line reaches the application object by any of its names: its header, its type,
// theApp() or the text lookup in the windows' language, LoadStringCurrent (a comment is not a
// use).
bool namesTheApplicationObject(QString line)
{
    static const QRegularExpression name(QStringLiteral(
        R"(\b(?:theApp|LoadStringCurrent|CVantrellFileEraserApp)\b|"app/VantrellFileEraserApp\.h")"));
    const int comment = line.indexOf(QLatin1String("//"));
    if (comment >= 0)
        line.truncate(comment);
    return name.match(line).hasMatch();
}

TEST(Layers, RecognisesUsesOfTheApplicationObject)
{
    struct Case { const char* line; bool use; };
    const Case cases[] = {
        {"#include \"app/VantrellFileEraserApp.h\"", true},
        {"class CVantrellFileEraserApp;", true},
        {"void ScanFolder(CVantrellFileEraserApp& app, const QString& folder);", true},
        {"    auto& app = theApp();", true},
        {"    CVantrellFileEraserApp& a = theApp ();", true},
        {"    const QString caption = LoadStringCurrent(ids::kAddItems);", true},
        {"    static std::function<int(CVantrellFileEraserApp&)> queuer;", true},
        {"#include \"app/AppSettings.h\"", false},
        {"    const QString caption = texts.text(ids::kAddItems);", false},
        {"QString LoadStringDefault(int id);", false},
        {"    m_theAppTitle = title;", false},
        {"void StartTraceCatalogueBuild(const AppSettings& settings, const SystemFacts& facts);", false},
        {"    // no theApp() here: the caller hands the settings in", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesTheApplicationObject(QString::fromUtf8(c.line)), c.use) << c.line;
}

// Below the windows (app/, which still holds the object, aside) no source reaches the application
// object by any name: the core takes plain values (settings, system facts, drives, log, texts in
// a language it is given). The files listed still take it and are to follow; a listed file that
// no longer names it fails too, so that the list only shrinks.
TEST(Layers, NoCoreSourceNamesTheApplicationObject)
{
    static const QStringList below = {
        QStringLiteral("platform"), QStringLiteral("engine"), QStringLiteral("records"),
        QStringLiteral("schedule"), QStringLiteral("traces"), QStringLiteral("reports"),
        QStringLiteral("update"),
    };
    static const QStringList stillTakingIt = {
    };
    const QDir root(QStringLiteral(VANTRELL_SOURCE_DIR));
    int files = 0;
    QStringList faults;
    QStringList naming;
    for (const QString& layer : below) {
        QDirIterator it(root.filePath(layer), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString shown = root.relativeFilePath(path);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
            ++files;
            QTextStream in(&file);
            for (int number = 1; !in.atEnd(); ++number) {
                const QString line = in.readLine();
                if (!namesTheApplicationObject(line))
                    continue;
                if (!naming.contains(shown))
                    naming << shown;
                if (!stillTakingIt.contains(shown))
                    faults << QStringLiteral("%1:%2: reaches the application object: %3")
                                  .arg(shown).arg(number).arg(line.trimmed());
            }
        }
    }
    for (const QString& listed : stillTakingIt)
        if (!naming.contains(listed))
            faults << QStringLiteral("%1 no longer names the application object: take it off the list")
                          .arg(listed);
    EXPECT_GT(files, 100);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

TEST(Layers, NoSourceReachesUpOrDefinesAppMembersOutsideApp)
{
    const QDir root(QStringLiteral(VANTRELL_SOURCE_DIR));
    int files = 0;
    QStringList faults;
    for (const auto& [layer, rank] : layers()) {
        QDirIterator it(root.filePath(layer), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
            ++files;
            const QString shown = root.relativeFilePath(path);
            QTextStream in(&file);
            for (int number = 1; !in.atEnd(); ++number) {
                const QString line = in.readLine();
                const QString included = includedLayer(line);
                if (!included.isEmpty() && layers().at(included) > rank)
                    faults << QStringLiteral("%1:%2: %3 includes from %4 above it: %5")
                                  .arg(shown).arg(number).arg(layer, included, line.trimmed());
                if (layer != QLatin1String("app") && definesAppMember(line))
                    faults << QStringLiteral("%1:%2: defines a member of the application object "
                                             "outside app/: %3")
                                  .arg(shown).arg(number).arg(line.trimmed());
            }
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The core below the windows reaches the application object only through what its callers hand
// it (a reference, a snapshot of settings, a handler), never through theApp(): a run then keeps
// to its own settings and never writes into what the windows show while it goes.
TEST(Layers, NoCoreSourceLooksUpTheApplicationObject)
{
    static const QStringList core = {
        QStringLiteral("engine"), QStringLiteral("records"), QStringLiteral("schedule"),
        QStringLiteral("traces"), QStringLiteral("reports"), QStringLiteral("update"),
    };
    static const QRegularExpression lookUp(QStringLiteral(R"(\btheApp\s*\(\s*\))"));
    const QDir root(QStringLiteral(VANTRELL_SOURCE_DIR));
    int files = 0;
    QStringList faults;
    for (const QString& layer : core) {
        QDirIterator it(root.filePath(layer), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString shown = root.relativeFilePath(path);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
            ++files;
            QTextStream in(&file);
            for (int number = 1; !in.atEnd(); ++number) {
                QString line = in.readLine();
                line.truncate(line.indexOf(QLatin1String("//")) < 0 ? line.size()
                                                                     : line.indexOf(QLatin1String("//")));
                if (lookUp.match(line).hasMatch())
                    faults << QStringLiteral("%1:%2: looks up the application object: %3")
                                  .arg(shown).arg(number).arg(line.trimmed());
            }
        }
    }
    EXPECT_GT(files, 50);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

} // namespace
