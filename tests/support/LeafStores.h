#pragma once
// What every leaf of a catalogue would take, and the stores of the user's own data that a leaf
// takes although another leaf names them: saved logins, bookmarks, settings and cookies. Each leaf is
// queued alone, the way the traces page queues a checked leaf, and the files of its jobs are
// listed (folders walked as a run walks them).

#include "platform/InstallationView.h"
#include "traces/TraceCatalogueBuilder.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace testsupport {

struct LeafFiles
{
    QString where;      // the names of the leaf's ancestors and the leaf, joined by " / "
    QString leaf;       // the leaf's name
    QStringList files;  // the real paths of its file jobs
};

// Every found leaf with paths of the catalogue that view and options give, with its files.
std::vector<LeafFiles> filesOfEveryLeaf(const std::shared_ptr<const platform::InstallationView>& view,
                                        const TraceCatalogueOptions& options);

// The store a file is (its name: "saved logins", "bookmarks", "settings", "cookies"), empty for
// any other.
QString storeOfFile(const QString& path);

// One line per file that a leaf takes from a store another leaf names: "<where>: <path> (<store>)".
QStringList foreignStores(const std::vector<LeafFiles>& leaves);

// The leaves as text for a failure message: every leaf with the files it takes.
QString describeLeaves(const std::vector<LeafFiles>& leaves);

} // namespace testsupport
