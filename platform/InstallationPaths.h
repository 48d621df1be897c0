#pragma once
// Pieces shared by the two installation views: Windows paths taken apart, host folders resolved
// and listed the way Windows would see them (case-insensitive, NTFS order, links never followed),
// and an in-memory registry tree.

#include "platform/InstallationView.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform::installation {

// A Windows path of the form "X:\a\b" taken apart: the drive letter (upper case) and its
// components. Nothing for UNC, device ("\\?\", "\\.\") and relative paths, and for a component
// that is ".", "..", or holds ':' or NUL. '/' separates like '\'; empty components are dropped.
struct WindowsPath
{
    QChar drive;
    QStringList parts;
};
std::optional<WindowsPath> splitWindowsPath(const QString& path);
QString joinWindowsPath(QChar drive, const QStringList& parts);

// Folds a name the way NTFS compares names (upper case, one code unit at a time).
QString ntfsFold(const QString& name);
bool ntfsLess(const QString& a, const QString& b);
// True when prefix's components equal the first components of parts (NTFS comparison).
bool startsWithParts(const QStringList& parts, const QStringList& prefix);

// The host path of parts below hostRoot (a trusted folder): each component is looked up
// case-insensitively (an exact match wins); a component that does not exist is kept as given, and
// so are all after it. Nothing when a component other than the last is a symbolic link or not a
// folder, or when a component is not a single name.
std::optional<QString> resolveBelow(const QString& hostRoot, const QStringList& parts);

// lstat: whether path exists (a link counts, unfollowed); *isDirectory for a real folder.
bool hostExists(const QString& path, bool* isDirectory, bool* isLink = nullptr);
// The entries of a real folder in NTFS order; empty when it is a link or cannot be read.
std::vector<FileEntry> listHost(const QString& folder);
// A regular file (never through a link) of at most maxBytes.
std::optional<QByteArray> readSmallHost(const QString& path, qint64 maxBytes);

// A registry key in memory: case-insensitive names that keep their case, subkeys and values in
// the order they were added.
struct MemKey
{
    QString name;
    std::vector<std::unique_ptr<MemKey>> subkeys;
    std::vector<RegValue> values;

    MemKey* child(const QString& name) const;
    MemKey* childOrNew(const QString& name);
    const MemKey* find(const QStringList& parts) const;
    MemKey* make(const QStringList& parts);
    void setValue(const RegValue& value);
};
QStringList splitKeyPath(const QString& keyPath);

// %VAR% expansion from a table of variables (names compared case-insensitively); unknown
// variables stay as they are.
QString expandVariables(const QString& text, const QHash<QString, QString>& foldedVars);

// The special folders every profile has (Windows Vista and later layout) below its profile
// folder and the system drive.
QString defaultSpecialFolder(const QString& profileFolder, QChar systemDrive, int csidl);
QHash<QString, QString> defaultEnvironment(const ProfileInfo& profile, QChar systemDrive);

} // namespace platform::installation
