#pragma once
// The first half of erasing the volume of the running system: its user files and folders are
// deleted (not overwritten) where the protection rules allow it; the data they held is then
// destroyed by the free-space erasure of the same volume, which the caller runs afterwards.
//
// The walk goes by folder descriptors (platform/FileWalk): a symbolic link is removed as a
// link and its target is never touched, FIFOs, sockets and device nodes are never opened and
// stay where they are (they hold no data, and the socket of a running program is still in use),
// other mounted file systems below the root are not entered, and trees deeper than any path
// the system resolves are walked without building such paths (down to kMaxDepth levels). A
// stop request ends the walk between two entries.
//
// The root may be another folder than "/" (a test image mounted somewhere): every entry is
// judged as the path it would have on its own system ("<root>/etc/x" as "/etc/x").
//
// A delete that fails does not stop the walk; the failures are counted, and the first few are
// kept with their reasons for the log.

#include "engine/ProtectedPaths.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>

class BootVolumeEraser
{
public:
    struct Result
    {
        bool walked = false;         // the root could be opened and walked
        bool stopped = false;        // a stop request ended the walk early
        int64_t deletedFiles = 0;    // files and links removed
        int64_t deletedFolders = 0;  // folders removed
        int64_t failed = 0;          // entries that could not be read or removed
        QStringList firstFailures;   // the first few of them: "path: reason"
        int64_t specialFiles = 0;    // FIFOs, sockets and device nodes left in place
        int64_t otherMounts = 0;     // mount points below the root that were not entered
    };

    // How many failures are kept by name for the log.
    static constexpr int kFailuresNamed = 10;
    // How many folder levels below the root are walked; a folder deeper than that is left in
    // place and counted as one failure (the walk holds a descriptor and stack per level).
    static constexpr int kMaxDepth = 1024;

    // `root`: the native folder of the volume's root; `rules` judge the paths below it as paths
    // of the system mounted there.
    BootVolumeEraser(const std::atomic<int>* stopFlag, const ProtectedPaths& rules,
                     const QString& root);

    // Deletes what may go below `folder` (the root or a folder below it). The short-path limit
    // of the walk's path texts has no counterpart here: the walk goes by descriptors, so a
    // path longer than the system resolves is no limit; only kMaxDepth is.
    Result EraseBootVolumeFiles(const QString& folder);

    // The path `native` (below the root) as the system mounted at the root sees it.
    QString systemPath(const QString& native) const;
    // A path of the system mounted at the root with every link in it followed inside that
    // system (an absolute target starts again at the root); from the first name that does not
    // exist on, the rest is kept as written. Empty when the links loop.
    QString resolvedSystemPath(const QString& path) const;

private:
    QString nativePath(const QString& systemPath) const;

    const std::atomic<int>* m_stop = nullptr;
    QString m_root;
    // The rules with their places also known by their resolved forms: the walk's paths hold no
    // links, so a home or XDG folder that is a link must be recognised where the link leads.
    ProtectedPaths m_rules;
};
