#pragma once
// The ignore list file "IgnoreFileList": paths that erasures leave alone.
//
// UTF-16LE with a byte-order mark and CR LF line ends; the settings page writes an empty first
// line and then one line per entry: a flag character ("1" folder, "0" file) and the full path.

#include <QString>
#include <QStringList>
#include <optional>

// The entries of the file in file order: every line to the end of the file, lines of four
// characters or fewer skipped, the flag character taken off the others. nullopt when the file
// does not exist; an empty list when it exists but cannot be read.
std::optional<QStringList> ReadIgnoreFileList(const QString& path);

// The bytes of the file for entries, in order: the byte-order mark, an empty line, then per entry
// its flag ("1" when isFolder says so, else "0") and the path, every line ended by CR LF.
QByteArray IgnoreFileListBytes(const QStringList& entries, bool (*isFolder)(const QString&));
// Writes the file for entries (a path that no longer exists counts as a folder), replacing the
// old file in one step; false when it could not be written (the old file then stays).
bool WriteIgnoreFileList(const QString& path, const QStringList& entries);
