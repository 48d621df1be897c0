#pragma once
// One Windows registry hive file (regf) read and written through libhivex.
//
// Reads go through a handle opened read-only. Writes (apply()) open a second handle for writing,
// make the changes, zero every free cell of the new hive (deleted keys and values leave no bytes
// behind in the hive), write it whole and synced beside the hive (kNewHiveSuffix), rename it over
// the hive and sync the folder: a kill leaves the old hive or the new one, never a mix. The old
// hive's bytes are then zeroed through a descriptor kept open on them, so they do not stay in
// freed blocks. open() removes a new hive that a killed write left beside the old one. A dirty
// hive (its two sequence numbers differ: changes are still waiting in its log files) is read but
// never written: writing it would drop what the logs hold.

#include "platform/InstallationView.h"
#include "platform/Registry.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class HiveFile
{
public:
    // The new hive beside the old one while a write is under way.
    static constexpr const char* kNewHiveSuffix = ".vantrell-new";

    ~HiveFile();
    HiveFile(const HiveFile&) = delete;
    HiveFile& operator=(const HiveFile&) = delete;

    // Nothing when the file is missing, a link, or not a hive; why in *error.
    static std::unique_ptr<HiveFile> open(const QString& path, QString* error = nullptr);

    const QString& path() const { return m_path; }
    bool isDirty() const { return m_dirty; }
    bool isWritable() const;
    // Why a hive that is not dirty cannot be written (the file or its folder: a read-only mount,
    // no permission), with the path; empty when it can be or when it is dirty.
    QString writeError() const;

    using Node = size_t;   // hive_node_h
    // The key below the hive's root (names compared case-insensitively); nothing when missing.
    std::optional<Node> find(const QStringList& parts) const;
    QStringList subkeyNames(Node node) const;
    std::vector<RegValue> values(Node node) const;

    // Applies the batch (key paths relative to the hive's root) and stores it. False with the
    // reason in *error when nothing was stored.
    bool apply(const registry::Batch& batch, QString* error);

private:
    HiveFile() = default;
    bool reopen(QString* error);

    QString m_path;
    void* m_h = nullptr;   // hive_h
    bool m_dirty = false;
};

} // namespace platform
