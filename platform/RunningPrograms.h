#pragma once
// Whether a program is running right now, told the way the program itself tells it: by the lock
// it holds on its profile, or by its processes. Used before erasing a program's files, which a
// running program keeps open and rewrites.

#include <QString>
#include <cstdint>
#include <optional>

namespace platform::running {

// True when the lock at path is held:
//  - a symbolic link whose target names a process ("host:+pid" as Mozilla's programs write it,
//    "host-pid" as Chromium's do): held while that process lives on this host; a link whose
//    target names another host, or no process at all, counts as held (it cannot be checked
//    from here, and guessing wrong would erase files in use);
//  - a regular file: held while some process has a record lock (fcntl or open-file-description
//    lock) on it;
//  - nothing at path, or anything else: not held.
bool lockHeld(const QString& path);

// True when a process whose command name is name runs, owned by uid when one is given. Command
// names are compared as the kernel keeps them (at most 15 bytes).
bool processRunning(const QString& name, std::optional<uint32_t> uid = std::nullopt);

// The owner of the entry at path (not following a link), or nothing when it cannot be read.
std::optional<uint32_t> ownerOf(const QString& path);

} // namespace platform::running
