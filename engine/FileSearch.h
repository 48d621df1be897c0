#pragma once
// The pattern search of the files-and-folders page: finds the files below a folder whose names
// fit a simple pattern. It runs on a worker thread of the page; everything it needs arrives as
// arguments, and it reports each hit through a callback on that thread.
//
// The walk is platform::fs::FileWalk's: links are never followed, special files never reported,
// other mounts never entered. Folders and files are judged by the one protection policy, so the
// search never lists what an erasure of the files page would refuse.

#include <QString>
#include <atomic>
#include <functional>

class ProtectedPaths;

class FileSearch
{
public:
    // Whether a file name fits the pattern (both compared in lower case): the name contains the
    // whole pattern, or, for a pattern with "*", every non-empty piece between the stars occurs
    // in the name and, unless the pattern begins with "*", the name begins with the first piece.
    // A pattern of stars only fits every name. Neither the order of the pieces nor the end of the
    // name is tested.
    static bool MatchesPattern(const QString& name, const QString& pattern);

    struct Result
    {
        bool completed = false;          // the walk ran to its end (not stopped, root readable)
        bool protectedFolderMet = false; // a protected folder or file was met and passed over
        int hits = 0;
    };

    // Walks folder depth first and calls onHit with the path of every regular file whose name
    // fits pattern. stop is polled before every entry; when it is set the walk ends at once and
    // the hits reported so far stand. Folders that cannot be read are passed over silently.
    static Result Run(const QString& folder, const QString& pattern, const std::atomic<int>& stop,
                      const ProtectedPaths& policy, const std::function<void(const QString&)>& onHit);
};
