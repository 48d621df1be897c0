/*
 * Builds the list of trace nodes for one installation. It finds the user profiles, loads the data
 * files, then walks a fixed category table, appending each category's node followed by what its
 * scanner produced, and last reads the saved selection against the finished list. The profile
 * vector is shared, changing state: a data-driven scan that finds its application writes new node
 * ids into it. Profiles therefore have to be discovered before the scans, and the selection loaded
 * after the last merge.
 */
#include "traces/TraceCatalogueBuilder.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "traces/TraceCatalogueData.h"

#include <array>

using platform::RegRoot;

namespace {

const QString kProfileList = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList");
// The Windows MAX_PATH of 260 without its terminating null.
constexpr int kMaxPath = 259;

// One row of the category table. names has no English slot, so language 1 is names[0] and language
// 6 is names[5]; English and null entries go through nameId to the string table.
struct Category
{
    int id;
    int parentId;
    int iconId;
    int nameId;
    std::array<const char*, 6> names;   // de fr ja es it nl; null: the string table
};
// In the order of the catalogue.
const Category kCategories[] = {
    {traceids::kInternetActivity, 0, 516, ids::kTraceCatInternetActivity,
     {"Internet-Aktivität", "Activité Internet", "インターネット活動", "Actividad en Internet", "Attività Internet", "Internet activiteit"}},
    {traceids::kApplicationTraces, 0, 603, ids::kTraceCatApplicationTraces,
     {"Anwendungsspuren", "Traces d'applications", "アプリケーションの痕跡", "Rastros de aplicaciones", "Tracce di applicazioni", "Applicatie Sporen"}},
    {traceids::kEmail, 4, 518, ids::kTraceCatEmailNews,
     {"E-Mail- und Nachrichtenanwendungen", "Applications de messagerie et d'information", "Eメールとニュースのアプリケーション",
      "Aplicaciones de correo electrónico y noticias", "Applicazioni di posta elettronica e notizie", "E-mail en nieuws toepassingen"}},
    {traceids::kPeerToPeer, 4, 521, ids::kTraceCatPeerToPeer,
     {"Peer-to-Peer-Anwendungen", "Applications Peer To Peer", "Peer To Peer アプリケーション", "Aplicaciones Peer To Peer",
      "Applicazioni Peer To Peer", "Peer To Peer Toepassingen"}},
    {traceids::kMicrosoft, 4, 519, ids::kTraceCatMicrosoft,
     {"Microsoft-Anwendungen", "Applications Microsoft", "マイクロソフトのアプリケーション", "Aplicaciones de Microsoft",
      "Applicazioni Microsoft", "Microsoft toepassingen"}},
    {traceids::kChat, 4, 517, ids::kTraceCatChat,
     {"Chat-Anwendungen", "Applications de chat", "チャットアプリケーション", "Aplicaciones de chat", "Applicazioni de chat",
      "Toepassingen voor chatten"}},
    {traceids::kOtherApplications, 4, 520, ids::kTraceCatOther,
     {"Andere Anwendungen", "Autres applications", "その他のアプリケーション", "Otras aplicaciones", "Altre applicazioni",
      "Andere toepassingen"}},
    {traceids::kSystemTraces, 0, 610, ids::kSystemTraces,
     {nullptr, "Traces du système", "システムトレース", "Rastros del sistema", "Tracce di sistema", "Systeem sporen"}},
};

// The user name is just the last component of the folder ("C:\Users\x" gives "x"), no account is
// looked up. The AppData folders are composed from the profile folder, not read from the registry.
UserProfileInfo makeProfile(const QString& folder, const QString& sid)
{
    UserProfileInfo u;
    u.profileFolder = folder;
    u.sid = sid;
    const int slash = folder.lastIndexOf(QLatin1Char('\\'));
    u.userName = slash < 0 ? folder : folder.mid(slash + 1);
    u.roamingAppDataFolder = folder + QLatin1String("\\AppData\\Roaming");
    u.localAppDataFolder = folder + QLatin1String("\\AppData\\Local");
    return u;
}

// A profile folder the scanners can use: absolute, not a drive root, an existing folder, and
// short enough that its AppData folders fit the 259-character paths.
bool usableFolder(const platform::InstallationView& view, const QString& folder)
{
    // "C:\" has three characters, hence the test for a drive root. The suffix counts 16 characters
    // without its null, so a folder may have at most 243.
    if (!TraceScanner::IsAbsoluteWindowsPath(folder) || folder.size() <= 3
        || folder.size() + int(sizeof("\\AppData\\Roaming")) - 1 > kMaxPath)
        return false;
    bool isDirectory = false;
    return view.exists(folder, &isDirectory) && isDirectory;
}

} // namespace

void DiscoverUserProfiles(const platform::InstallationView& view, std::vector<UserProfileInfo>& profiles,
                          std::vector<UserProfileInfo>& all)
{
    // Both vectors are appended to and not cleared here. The limit of five counts what profiles
    // already holds, so a caller wanting a fresh list empties it first.
    auto keep = [&](const UserProfileInfo& u) {
        all.push_back(u);
        if (profiles.size() < 5)
            profiles.push_back(u);
    };
    if (!view.keyExists(RegRoot::LocalMachine, kProfileList)) {
        // This desktop has no ProfileList: its people are the profiles, in the view's order.
        for (const platform::ProfileInfo& p : view.profiles())
            if (p.sid.size() >= 9 && p.sid.size() <= 49 && usableFolder(view, p.profileFolder))
                keep(makeProfile(p.profileFolder, p.sid));
        return;
    }
    // Only the environment of this profile is used, to expand variables in the image paths;
    // without an acting user an empty profile takes its place.
    const std::optional<platform::ProfileInfo> acting = view.actingUser();
    const platform::ProfileInfo machine = acting ? *acting : platform::ProfileInfo{};
    for (const QString& name : view.subkeyNames(RegRoot::LocalMachine, kProfileList)) {
        // Eight-character names are the built-in service accounts.
        if (name.size() < 9 || name.size() > 49 || !TraceScanner::IsRegistryComponent(name))
            continue;
        const auto value = view.value(RegRoot::LocalMachine, kProfileList + QLatin1Char('\\') + name,
                                      QStringLiteral("ProfileImagePath"));
        if (!value)
            continue;
        const QString folder = view.expandEnvironment(machine, value->text());
        if (folder.size() > kMaxPath || !usableFolder(view, folder))
            continue;
        keep(makeProfile(folder, name));
    }
}

TraceCatalogue::TraceCatalogue(std::shared_ptr<const platform::InstallationView> view,
                               TraceCatalogueOptions options)
    : m_view(std::move(view)), m_options(std::move(options))
{
}

// Names language 1 to 6 from the table and the rest from the string table, where an index outside
// 0 to 6 counts as 0. The German system traces entry is null, so language 1 asks the string table
// there too. An unknown id gives a null string.
QString TraceCatalogue::CategoryName(int id, int language)
{
    for (const Category& c : kCategories) {
        if (c.id != id)
            continue;
        if (language >= 1 && language <= 6 && c.names[size_t(language - 1)])
            return QString::fromUtf8(c.names[size_t(language - 1)]);
        return StringTable::instance().text(language >= 0 && language <= 6 ? language : 0, c.nameId);
    }
    return QString();
}

std::vector<int> TraceCatalogue::CategoryNameIds()
{
    std::vector<int> out;
    for (const Category& c : kCategories)
        out.push_back(c.nameId);
    return out;
}

// Appends at the end, so the order of calls is the order of the catalogue. The result is a
// constant 1.
int TraceCatalogue::AddCatalogueNode(const QString& name, int found, int parentId, int id, int iconId, int shown)
{
    TraceItem node;
    node.name = name;
    node.found = found;
    node.parentId = parentId;
    node.id = id;
    node.iconId = iconId;
    node.shown = shown;
    node.checkState = TraceUnchecked;
    lists.TraceCatalogueList.push_back(std::move(node));
    return 1;
}

// Copies the scanner's items with treeItem and checkState reset, so a merged node starts unchecked
// and tied to no tree entry.
int TraceCatalogue::MergeScannerItems(const TraceItemList& items)
{
    for (const TraceItem& item : items) {
        TraceItem copy = item;
        copy.treeItem = 0;
        copy.checkState = TraceUnchecked;
        lists.TraceCatalogueList.push_back(std::move(copy));
    }
    return 1;
}

// Unlike MergeScannerItems, this keeps the item's treeItem and checkState as they come.
int TraceCatalogue::AppendCatalogueItem(const TraceItem& item)
{
    lists.TraceCatalogueList.push_back(item);
    return 1;
}

tracesetting::ReadStatus TraceCatalogue::LoadTraceSettings()
{
    lists.TraceSettingsList.clear();
    if (m_options.settingPath.isEmpty())
        return tracesetting::ReadStatus::Missing;
    // The leading "::" is needed: inside the class the plain name finds this method, not the free
    // function that reads the file.
    return ::LoadTraceSettings(m_options.settingPath, lists.TraceCatalogueList, lists.TraceSettingsList);
}

void TraceCatalogue::BuildTraceCatalogue()
{
    lists.UserProfiles.clear();
    DiscoverUserProfiles(*m_view, lists.UserProfiles, lists.AllUserProfiles);

    // The data files of the program scanners, by category.
    std::vector<TraceCatalogueData> data;
    const QStringList files = m_options.dataFiles.isEmpty() ? TraceCatalogueData::builtInFiles() : m_options.dataFiles;
    // A file that cannot be loaded is logged and left out; the others still take part.
    for (const QString& file : files) {
        QString error;
        if (auto d = TraceCatalogueData::load(file, &error))
            data.push_back(std::move(*d));
        else
            qWarning("trace catalogue: %s: %s", qUtf8Printable(file), qUtf8Printable(error));
    }
    const TraceNameContext names = TraceNameContext::fromStringTables(m_options.language);

    // One cache of registry enumerations for the whole build (see TraceScanner::CachedSubkeyNames).
    const TraceScanner cacheHolder(*m_view, 0);
    for (const Category& c : kCategories) {
        AddCatalogueNode(CategoryName(c.id, m_options.language), 1, c.parentId, c.id, c.iconId, 1);
        // This category gets its node only; no scanner runs under its id.
        if (c.id == traceids::kApplicationTraces)
            continue;
        if (c.id == traceids::kSystemTraces) {
            CSystemTraces system(*m_view, lists.UserProfiles, m_options.language, m_options.linuxDesktop,
                                 m_options.linux);
            system.ScanTraces(c.id);
            // Taken out here because the local scanner is gone at the end of this block.
            recycleBinSid = system.recycleBinSid;
            MergeScannerItems(system.items);
            continue;
        }
        TraceScanner scanner(*m_view, c.id);
        scanner.shareSubkeyCache(cacheHolder);
        // Several files may serve one category; their applications are scanned in file order and
        // land in one item list.
        for (const TraceCatalogueData& d : data) {
            if (d.categoryId() != c.id)
                continue;
            for (const TraceApplicationSpec& app : d.applications())
                d.ScanApplication(scanner, app, lists.UserProfiles, names);
        }
        MergeScannerItems(scanner.items);
    }
    // Has to come last, since the reader is handed the complete catalogue list.
    LoadTraceSettings();
}
