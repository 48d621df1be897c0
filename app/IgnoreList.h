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
