#pragma once
// The rules that keep the operating system, the program's own files and the users' folder
// structure out of every erasure.
//
// Every place these rules know is one row of the table in ProtectedPaths.cpp; the code here only
// walks that table. Paths are compared as they are on Linux: case counts, and a place covers
// itself and what lies below it ("/usr" covers "/usr/bin" but not "/usrx"). Each test looks at
// the path as written (with "." and ".." folded) and at its resolved form, so that a link among
// the folders of a path cannot lead around a rule.
//
// For the tests whose names begin with Can, true means the path may be erased (or entered).

#include "app/EraseMode.h"
#include "app/StringIds.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// What a rule set is built from. fromSystem() reads it from the running system and the
// environment; tests fill it by hand.
struct ProtectionSetup
{
    QString currentHome;        // $HOME
    QStringList homes;          // every person's home folder (all user profiles)
    QString xdgConfigHome;      // $XDG_CONFIG_HOME or ~/.config
    QString xdgDataHome;        // $XDG_DATA_HOME or ~/.local/share
    QString xdgCacheHome;       // $XDG_CACHE_HOME or ~/.cache
    QString xdgStateHome;       // $XDG_STATE_HOME or ~/.local/state
    QStringList xdgUserFolders; // desktop, documents, downloads, music, pictures, videos, ...
    QString tempFolder;         // $TMPDIR or /tmp
    QString executable;         // the running program
    bool checkMounts = true;    // false: skip the mount look-ups (pure table tests)

    static ProtectionSetup fromSystem();
};

class ProtectedPaths
{
public:
    explicit ProtectedPaths(const ProtectionSetup& setup);
    // Built from the running system.
    static ProtectedPaths current();

    // Why a path is refused: the string id of the reason text, 0 when it is not refused.
    enum Reason : int {
        ReasonSystem = ids::kProtectedSystem,             // part of the operating system or of this program
        ReasonProfile = ids::kProtectedProfile,           // the root folder, a home folder or a profile's structure
        ReasonMountRoot = ids::kProtectedMountRoot,       // the root of a mounted volume
        ReasonBootFile = ids::kProtectedBootFile,         // a start-up or boot file
        ReasonNothing = ids::kNoSuchItem,                 // nothing by that name
        ReasonVolumeFolder = ids::kProtectedVolumeFolder, // a folder a data volume keeps for itself
    };

    // The general gate for a path of kind 0 (file) or 1 (folder), for a job list that came from
    // source (m_nEraseSource).
    bool canErasePath(const QString& path, int kind, int source) const;
    // The same, with the reason of a refusal (0: not refused).
    int refusalReason(const QString& path, int kind, int source) const;
    // What the whole way from a chosen file or folder to the eraser refuses, with its reason (0:
    // nothing): the files page asks it when a row is added and the worker before it erases a
    // file job, so that both refuse the same items for the same reason. path is the entry as
    // platform::fs::chooseEntry decided it.
    int chosenRefusal(const QString& path, bool folder, int source) const;

    // A file or folder job is never "/", the root of a mount, a person's home folder itself or
    // one of the system folders, whoever asks. Also true for a path whose folder part does not
    // resolve but whose text names such a place.
    bool isNeverAJob(const QString& path) const;
    // A folder whose contents a trace may still empty although the folder itself is never a job
    // (the temporary and log folders).
    bool isEmptiedByTraces(const QString& path) const;
    // A folder whose contents may not be walked at all by any expansion ("/" and the system
    // folders with everything below them, the program's own folders).
    bool isClosedTree(const QString& path) const;

    bool canEraseFolderPath(const QString& path) const;
    bool isBootConfigurationVolume(const QString& path) const;
    // Whether an emptied folder may be removed: the rule of canRemoveFolderInWalk for the path
    // and its resolved form, and never a mount root. Every walk decides by the same rule, so
    // that what a counting walk counts is what the erasing walk removes.
    bool canRemoveFolder(const QString& folder) const;
    bool canEnterFolder(const QString& folder) const;
    bool canDeleteBootVolumeItem(const QString& path) const;
    bool isUnderSystemFolder(const QString& path) const;

    // The same tests for an entry that a safe walk found: canonical is its resolved form (the
    // walk root's resolved form + the names below it), mountRoot the root of the walk's mount.
    // Nothing is looked up: the entry is known to exist and to be on the walk root's mount.
    bool canErasePathInWalk(const QString& path, const QString& canonical, int kind, int source,
                            const QString& mountRoot) const;
    int refusalReasonInWalk(const QString& path, const QString& canonical, int kind, int source,
                            const QString& mountRoot) const;
    bool canRemoveFolderInWalk(const QString& path, const QString& canonical) const;
    // True when no place of the table lies in folder or above it with a rule for what is below.
    // A file directly in such a folder is then erasable for every source unless it lies as
    // shallow as the boot-file rule looks (isShallowFile); walks use it to skip the full test.
    bool holdsNoPlace(const QString& folder) const;
    bool isShallowFile(const QString& path) const;
    // canEnterFolder and canDeleteBootVolumeItem for an entry that a safe walk found: path is
    // already the form to judge (no links in it, nothing is looked up on this system), so a
    // walk of another tree can ask with the path that entry would have on its own system.
    bool canEnterFolderInWalk(const QString& path) const;
    bool canDeleteBootVolumeItemInWalk(const QString& path) const;
    // The same rules with every place also known by the form `resolve` gives it (empty: none).
    // The walk tests above compare the walk's paths, which hold no links, as they are; a place
    // reached through a link (a home that is a link to another folder) must be known by its
    // resolved form to be recognised there.
    ProtectedPaths withPlacesResolved(const std::function<QString(const QString&)>& resolve) const;

private:
    struct Place
    {
        QString path;
        QString pathSlash;  // path + "/", for the below-test
        unsigned guards = 0;
    };
    struct Name
    {
        QString text;
        unsigned guards = 0;
    };

    QStringList formsOf(const QString& path) const;
    bool matchesExact(const QString& form, unsigned guard) const;
    bool matchesTree(const QString& form, unsigned guard) const;
    bool hasVolumeFolderComponent(const QString& form) const;
    const QStringList& systemMounts() const;
    int checkForms(const QStringList& forms, int kind, int source, bool inWalk,
                   const QString& walkMountRoot) const;
    int folderReason(const QString& path) const;

    ProtectionSetup m_setup;
    std::vector<Place> m_places;
    std::vector<Name> m_names;
    mutable bool m_haveSystemMounts = false;
    mutable QStringList m_systemMounts;   // mount roots of "/", the system folders and the homes
};

// The source whose rules judge the paths of a list from eraseSource in mode. A scheduled
// files-and-folders task reads its paths from its task file at run time, and that file may have
// changed since the task was made: its paths are judged as the files page judges a chosen item.
// Every other source judges as itself.
int JudgedSource(int eraseSource, EraseMode mode);

// The rules for the erase source (where the job list came from) and the running system.
bool CanErasePath(const QString& path, int kind, int eraseSource);
bool CanEraseFolderPath(const QString& path);
bool IsBootConfigurationVolume(const QString& path);
bool CanRemoveFolder(const QString& folder);
bool CanEnterFolder(const QString& folder);
bool CanDeleteBootVolumeItem(const QString& path);
bool IsUnderSystemFolder(const QString& path);
// True when prefix has at least 4 characters and path begins with it (case counts).
bool PathStartsWith(const QString& prefix, const QString& path);
