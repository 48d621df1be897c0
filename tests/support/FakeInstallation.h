#pragma once
// An installation view for trace catalogue tests: drive C: is a real folder of the test (so
// files, folders, links and case all behave as on disk) and the registry a table the test fills.

#include "platform/InstallationView.h"
#include "platform/InstallationPaths.h"

#include <QString>
#include <map>
#include <memory>
#include <vector>

class FakeInstallation : public platform::InstallationView
{
public:
    explicit FakeInstallation(QString hostRoot);

    // Test set-up.
    int build = 19045;
    std::vector<platform::DriveInfo> driveList = {platform::DriveInfo{QStringLiteral("C:\\"), 3}};
    // Further drives: letter -> host folder.
    std::map<QChar, QString> extraDrives;
    // A profile "C:\Users\<userName>" with the given SID; its folders are created on disk.
    platform::ProfileInfo& addProfile(const QString& userName, const QString& sid);
    // Creates the key (every view it is given for; HKLM keys are in the 32-bit view unless
    // native64 is set).
    void addKey(platform::RegRoot root, const QString& keyPath, bool native64 = false);
    void addValue(platform::RegRoot root, const QString& keyPath, const QString& name,
                  uint32_t type, const QString& text, bool native64 = false);
    // Writes a file (and its folders) at a Windows path below C:.
    void writeFile(const QString& windowsPath, const QByteArray& data = QByteArray("x"));
    void makeFolder(const QString& windowsPath);
    // A symbolic link at windowsPath pointing to target (a host path).
    void makeLink(const QString& windowsPath, const QString& target);
    QString host(const QString& windowsPath) const;

    // The view.
    bool keyExists(platform::RegRoot root, const QString& keyPath, platform::RegView view) const override;
    QStringList subkeyNames(platform::RegRoot root, const QString& keyPath, platform::RegView view) const override;
    std::vector<platform::RegValue> values(platform::RegRoot root, const QString& keyPath, platform::RegView view) const override;
    std::optional<platform::RegValue> value(platform::RegRoot root, const QString& keyPath, const QString& name,
                                            platform::RegView view) const override;
    std::optional<QString> hostPath(const QString& windowsPath) const override;
    bool exists(const QString& windowsPath, bool* isDirectory = nullptr) const override;
    std::vector<platform::FileEntry> list(const QString& windowsFolder) const override;
    std::optional<QByteArray> readSmallFile(const QString& windowsPath, qint64 maxBytes) const override;
    std::vector<platform::ProfileInfo> profiles() const override { return m_profiles; }
    QString specialFolder(const platform::ProfileInfo& profile, int csidl) const override;
    QString expandEnvironment(const platform::ProfileInfo& profile, const QString& text) const override;
    int buildNumber() const override { return build; }
    std::vector<platform::DriveInfo> drives() const override { return driveList; }
    std::optional<platform::ProfileInfo> actingUser() const override;
    int ansiCodePage() const override { return 1252; }
    bool registryWritable(platform::RegRoot, const QString&) const override { return false; }

private:
    platform::installation::MemKey& tree(platform::RegRoot root, bool native64);
    const platform::installation::MemKey* find(platform::RegRoot root, const QString& keyPath,
                                               platform::RegView view) const;

    QString m_root;
    std::vector<platform::ProfileInfo> m_profiles;
    std::map<std::pair<uint32_t, bool>, std::unique_ptr<platform::installation::MemKey>> m_trees;
};
