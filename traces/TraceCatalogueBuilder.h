#pragma once
// The trace catalogue of one installation: the user profiles it scans, the eight category nodes
// in their fixed order, the scanners' nodes merged after each category, then the saved
// selection. Built once per process, off the user-interface thread (TraceCatalogueService).

#include "platform/InstallationView.h"
#include "traces/CSystemTraces.h"
#include "traces/TraceModel.h"
#include "traces/TraceSettingFile.h"

#include <QString>
#include <memory>

struct TraceCatalogueOptions
{
    int language = 0;               // the user-interface language index (0 English ... 6 Dutch)
    QString settingPath;            // the "Setting" file; empty: the selection is not loaded
    bool linuxDesktop = true;       // the view is this desktop (system traces map to Linux)
    QString windowsRoot;            // else: the folder the Windows installation's drive is mounted at
    LinuxSystemTraceOptions linux;
    QStringList dataFiles;          // the catalogue data files; empty: the built-in ones
};

// Profiles of ProfileList (or, where the installation has none, the view's people) whose folder
// exists: every one into all, the first five into profiles.
void DiscoverUserProfiles(const platform::InstallationView& view, std::vector<UserProfileInfo>& profiles,
                          std::vector<UserProfileInfo>& all);

class TraceCatalogue
{
public:
    TraceCatalogue(std::shared_ptr<const platform::InstallationView> view, TraceCatalogueOptions options);

    void BuildTraceCatalogue();
    int AddCatalogueNode(const QString& name, int found, int parentId, int id, int iconId, int shown);
    int MergeScannerItems(const TraceItemList& items);
    int AppendCatalogueItem(const TraceItem& item);
    // Empties TraceSettingsList and fills it again from the "Setting" file.
    tracesetting::ReadStatus LoadTraceSettings();

    static QString CategoryName(int id, int language);
    // The string ids of the category names.
    static std::vector<int> CategoryNameIds();

    const platform::InstallationView& view() const { return *m_view; }
    const TraceCatalogueOptions& options() const { return m_options; }

    TraceLists lists;
    QString recycleBinSid;

private:
    std::shared_ptr<const platform::InstallationView> m_view;
    TraceCatalogueOptions m_options;
};
