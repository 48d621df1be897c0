/*
 * Answers an installation view's questions from a fixture: paths on C: map to a real folder below
 * m_root, and registry keys live in trees in memory. A test first fills it with profiles, keys,
 * values and files, then hands it to the code that reads through the overrides. Registry reads go
 * through find and file reads through hostPath, where a missing key or an unmapped drive gives an
 * empty result, while set-up calls throw on a path outside C:. The first profile added is the
 * acting user, and CurrentUser is read from its keys.
 */
#include "support/FakeInstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

using namespace platform;
using namespace platform::installation;

FakeInstallation::FakeInstallation(QString hostRoot) : m_root(std::move(hostRoot))
{
    QDir().mkpath(m_root);
}

QString FakeInstallation::host(const QString& windowsPath) const
{
    const auto path = splitWindowsPath(windowsPath);
    // Set-up writes reach C: only; folders in extraDrives are filled by the test directly. The
    // throw makes a mistyped fixture path fail at once.
    if (!path || path->drive != QLatin1Char('C'))
        throw std::runtime_error("not a C: path");
    return m_root + QLatin1Char('/') + path->parts.join(QLatin1Char('/'));
}

ProfileInfo& FakeInstallation::addProfile(const QString& userName, const QString& sid)
{
    ProfileInfo p;
    p.sid = sid;
    p.profileFolder = QStringLiteral("C:\\Users\\") + userName;
    p.userName = userName;
    p.hostHome = host(p.profileFolder);
    // True for the first profile only, which matches actingUser() and the CurrentUser lookup in
    // find().
    p.isActingUser = m_profiles.empty();
    makeFolder(p.profileFolder + QStringLiteral("\\AppData\\Roaming"));
    makeFolder(p.profileFolder + QStringLiteral("\\AppData\\Local"));
    m_profiles.push_back(p);
    // The reference points into a vector, so it holds only until the next addProfile call.
    return m_profiles.back();
}

MemKey& FakeInstallation::tree(RegRoot root, bool native64)
{
    // Only LocalMachine has separate trees for the two views. For any other root native64 is
    // ignored, so a key added once is seen in both.
    auto& slot = m_trees[{uint32_t(root), root == RegRoot::LocalMachine && native64}];
    if (!slot)
        slot = std::make_unique<MemKey>();
    return *slot;
}

void FakeInstallation::addKey(RegRoot root, const QString& keyPath, bool native64)
{
    tree(root, native64).make(splitKeyPath(keyPath));
}

void FakeInstallation::addValue(RegRoot root, const QString& keyPath, const QString& name,
                                uint32_t type, const QString& text, bool native64)
{
    RegValue v;
    v.name = name;
    v.type = type;
    // Type 4 takes the text as a decimal number and stores its four bytes in host order; text that
    // is no number becomes 0. Other types store UTF-16 with a two-byte terminator, so "ab" gives 4
    // + 2 = 6 bytes.
    if (type == 4) {
        const uint32_t n = text.toUInt();
        v.data = QByteArray(reinterpret_cast<const char*>(&n), 4);
    } else {
        v.data = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2) + QByteArray(2, '\0');
    }
    tree(root, native64).make(splitKeyPath(keyPath))->setValue(v);
}

void FakeInstallation::writeFile(const QString& windowsPath, const QByteArray& data)
{
    const QString h = host(windowsPath);
    QDir().mkpath(QFileInfo(h).path());
    QFile f(h);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        throw std::runtime_error("cannot write fixture file");
}

void FakeInstallation::makeFolder(const QString& windowsPath)
{
    QDir().mkpath(host(windowsPath));
}

void FakeInstallation::makeLink(const QString& windowsPath, const QString& target)
{
    const QString h = host(windowsPath);
    QDir().mkpath(QFileInfo(h).path());
    // link() does not replace an existing file, so a second link at the same path throws.
    if (!QFile::link(target, h))
        throw std::runtime_error("cannot make fixture link");
}

const MemKey* FakeInstallation::find(RegRoot root, const QString& keyPath, RegView view) const
{
    // CurrentUser has no tree of its own for reads: key "Software\X" is looked up as
    // "<SID>\Software\X" under Users. Tests must therefore add such keys under Users with the
    // first profile's SID. Without a profile nothing is found.
    if (root == RegRoot::CurrentUser) {
        if (m_profiles.empty())
            return nullptr;
        return find(RegRoot::Users, m_profiles.front().sid + QLatin1Char('\\') + keyPath, view);
    }
    // Must build the same map key as tree(), or added keys would not be found. Using find on the
    // map keeps reads from creating empty trees.
    const auto it = m_trees.find({uint32_t(root), root == RegRoot::LocalMachine && view == RegView::Native64});
    if (it == m_trees.end())
        return nullptr;
    return it->second->find(splitKeyPath(keyPath));
}

bool FakeInstallation::keyExists(RegRoot root, const QString& keyPath, RegView view) const
{
    return find(root, keyPath, view) != nullptr;
}

QStringList FakeInstallation::subkeyNames(RegRoot root, const QString& keyPath, RegView view) const
{
    QStringList out;
    if (const MemKey* k = find(root, keyPath, view))
        for (const auto& s : k->subkeys)
            out.append(s->name);
    return out;
}

std::vector<RegValue> FakeInstallation::values(RegRoot root, const QString& keyPath, RegView view) const
{
    const MemKey* k = find(root, keyPath, view);
    return k ? k->values : std::vector<RegValue>();
}

std::optional<RegValue> FakeInstallation::value(RegRoot root, const QString& keyPath, const QString& name,
                                                RegView view) const
{
    for (const RegValue& v : values(root, keyPath, view))
        if (v.name.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

std::optional<QString> FakeInstallation::hostPath(const QString& windowsPath) const
{
    const auto path = splitWindowsPath(windowsPath);
    if (!path)
        return std::nullopt;
    if (path->drive != QLatin1Char('C')) {
        // Drives other than C: exist only when the test listed them in extraDrives; the rest
        // resolve to nothing.
        const auto extra = extraDrives.find(path->drive);
        if (extra == extraDrives.end())
            return std::nullopt;
        return resolveBelow(extra->second, path->parts);
    }
    return resolveBelow(m_root, path->parts);
}

bool FakeInstallation::exists(const QString& windowsPath, bool* isDirectory) const
{
    // Cleared first, so the caller gets a defined answer even when the path does not resolve.
    if (isDirectory)
        *isDirectory = false;
    const auto h = hostPath(windowsPath);
    return h && hostExists(*h, isDirectory);
}

std::vector<FileEntry> FakeInstallation::list(const QString& windowsFolder) const
{
    const auto h = hostPath(windowsFolder);
    return h ? listHost(*h) : std::vector<FileEntry>();
}

std::optional<QByteArray> FakeInstallation::readSmallFile(const QString& windowsPath, qint64 maxBytes) const
{
    const auto h = hostPath(windowsPath);
    return h ? readSmallHost(*h, maxBytes) : std::nullopt;
}

QString FakeInstallation::specialFolder(const ProfileInfo& profile, int csidl) const
{
    return defaultSpecialFolder(profile.profileFolder, QLatin1Char('C'), csidl);
}

QString FakeInstallation::expandEnvironment(const ProfileInfo& profile, const QString& text) const
{
    return expandVariables(text, defaultEnvironment(profile, QLatin1Char('C')));
}

std::optional<ProfileInfo> FakeInstallation::actingUser() const
{
    if (m_profiles.empty())
        return std::nullopt;
    return m_profiles.front();
}
