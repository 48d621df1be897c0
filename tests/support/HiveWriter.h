#pragma once
// Windows registry hives for tests: an empty hive written byte by byte (header, one bin, the root
// key and its security cell), filled through libhivex's own writer. `hivexml` (libhivex-bin)
// reads them back in the tests, a reader that is not ours.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace testsupport {

struct HiveValue
{
    QString name;          // empty: the default value
    uint32_t type = 1;     // REG_SZ
    QByteArray data;

    static HiveValue sz(const QString& name, const QString& text, uint32_t type = 1);
    static HiveValue dword(const QString& name, uint32_t value);
};

struct HiveKey
{
    QString path;          // below the root, '\\'-separated; created with its parents
    std::vector<HiveValue> values;
};

// Writes a hive holding only its root key.
bool writeEmptyHive(const QString& path);
// Writes a hive with these keys and values (in this order).
bool writeHive(const QString& path, const std::vector<HiveKey>& keys);
// Makes the second sequence number differ from the first (a hive with pending log changes),
// keeping the header's checksum right.
bool makeHiveDirty(const QString& path);
// hivexml's XML of the hive; empty when it fails.
QString hivexml(const QString& path);

} // namespace testsupport
