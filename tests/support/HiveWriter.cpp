/*
 * Builds registry hives as test input. writeEmptyHive lays out a header page and one bin in memory
 * at fixed offsets and saves them. writeHive starts from that file, lets hivex add keys and
 * values, and commits them. makeHiveDirty edits the header of an existing file, and hivexml reads
 * a hive back through an outside program. A change to the header has to be followed by
 * fixChecksum, and the cell sizes and offsets in the bin have to agree with each other.
 */
#include "HiveWriter.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <cstdlib>
#include <hivex.h>

namespace testsupport {

namespace {

void put32(QByteArray& b, int at, uint32_t v)
{
    qToLittleEndian<uint32_t>(v, b.data() + at);
}

void put16(QByteArray& b, int at, uint16_t v)
{
    qToLittleEndian<uint16_t>(v, b.data() + at);
}

// XORs the 127 little-endian words at 0 to 0x1f8 and stores the result right behind them, at
// 0x1fc. The loop stops short of the stored sum so that an old checksum does not enter the new
// one. The buffer must hold at least 0x200 bytes.
void fixChecksum(QByteArray& file)
{
    uint32_t sum = 0;
    for (int i = 0; i < 0x1fc; i += 4)
        sum ^= qFromLittleEndian<uint32_t>(file.constData() + i);
    put32(file, 0x1fc, sum);
}

} // namespace

// The data is UTF-16 with a two-byte terminator that counts towards its length: "ab" gives 6
// bytes, an empty text 2. The type can be another string type with the same layout.
HiveValue HiveValue::sz(const QString& name, const QString& text, uint32_t type)
{
    QByteArray data(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    data.append(2, '\0');
    return {name, type, data};
}

HiveValue HiveValue::dword(const QString& name, uint32_t value)
{
    QByteArray data(4, '\0');
    qToLittleEndian<uint32_t>(value, data.data());
    return {name, 4, data};
}

bool writeEmptyHive(const QString& path)
{
    // One page for the header and one for the bin. The zero fill matters, because fields not set
    // below are meant to be zero.
    QByteArray file(0x2000, '\0');
    // Base block.
    file.replace(0, 4, "regf");
    put32(file, 0x04, 1);        // sequence numbers, equal: a clean hive
    put32(file, 0x08, 1);
    put32(file, 0x14, 1);        // version 1.3
    put32(file, 0x18, 3);
    put32(file, 0x1c, 0);        // primary file
    put32(file, 0x20, 1);        // direct memory load
    // Cell offsets count from file position 0x1000, so 0x20 is the cell at 0x1020, just behind the
    // bin's own header.
    put32(file, 0x24, 0x20);     // root key cell, relative to the first bin
    put32(file, 0x28, 0x1000);   // size of the bins
    put32(file, 0x2c, 1);        // clustering factor
    fixChecksum(file);

    // One bin of 4096 bytes.
    const int bin = 0x1000;
    file.replace(bin, 4, "hbin");
    put32(file, bin + 4, 0);
    put32(file, bin + 8, 0x1000);

    // The root key (nk), allocated: negative cell size.
    const int nk = bin + 0x20;
    const QByteArray name = "ROOT";
    // 0x50 bytes of fixed fields and 4 of name make 0x54, rounded up to a multiple of 8: 0x58. The
    // next cell therefore starts at 0x20 + 0x58 = 0x78. A longer name would move everything behind
    // it.
    put32(file, nk, uint32_t(-0x58));
    file.replace(nk + 4, 2, "nk");
    put16(file, nk + 6, 0x2c);                 // hive entry, not deletable, ASCII name
    put32(file, nk + 0x14, 0);                 // parent
    put32(file, nk + 0x18, 0);                 // subkeys
    put32(file, nk + 0x1c, 0);
    // 0xffffffff stands for "no cell"; zero would be read as an offset.
    put32(file, nk + 0x20, 0xffffffff);        // subkey list
    put32(file, nk + 0x24, 0xffffffff);
    put32(file, nk + 0x28, 0);                 // values
    put32(file, nk + 0x2c, 0xffffffff);        // value list
    put32(file, nk + 0x30, 0x78);              // security cell
    put32(file, nk + 0x34, 0xffffffff);        // class name
    put16(file, nk + 0x4c, uint16_t(name.size()));
    file.replace(nk + 0x50, name.size(), name);

    // The security cell (sk), a list of one that points to itself, with a minimal self-relative
    // descriptor.
    const int sk = bin + 0x78;
    // 0x18 bytes of fields and a 20-byte descriptor make 0x2c, rounded up to 0x30. The cell ends
    // at 0x78 + 0x30 = 0xa8, where the free cell begins.
    put32(file, sk, uint32_t(-0x30));
    file.replace(sk + 4, 2, "sk");
    put32(file, sk + 0x08, 0x78);
    put32(file, sk + 0x0c, 0x78);
    put32(file, sk + 0x10, 1);                 // reference count
    put32(file, sk + 0x14, 20);                // descriptor size
    // The descriptor's owner, group and access list offsets stay zero, which means that it has
    // none of them.
    file[sk + 0x18] = 1;                       // revision
    put16(file, sk + 0x1a, 0x8000);            // self-relative

    // The rest of the bin is one free cell.
    put32(file, bin + 0xa8, 0x1000 - 0xa8);

    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(file) == file.size();
}

// A failed key does not end the loop, but it keeps ok false, so the commit is skipped and the file
// stays the empty hive written first. hivex holds its changes in memory until the commit.
bool writeHive(const QString& path, const std::vector<HiveKey>& keys)
{
    if (!writeEmptyHive(path))
        return false;
    const QByteArray file = QFile::encodeName(path);
    hive_h* h = hivex_open(file.constData(), HIVEX_OPEN_WRITE);
    if (!h)
        return false;
    bool ok = true;
    for (const HiveKey& key : keys) {
        hive_node_h node = hivex_root(h);
        // Walks down from the root one name at a time, so "A\\B" and "A\\C" share one A. An empty
        // path has no parts and puts the values on the root itself.
        for (const QString& part : key.path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
            hive_node_h child = hivex_node_get_child(h, node, part.toUtf8().constData());
            node = child ? child : hivex_node_add_child(h, node, part.toUtf8().constData());
            ok = ok && node != 0;
            if (!node)
                break;
        }
        // A key without values is still created, by the walk above.
        if (!node || key.values.empty())
            continue;
        // set[i].key points into these byte arrays, so they have to live until
        // hivex_node_set_values returns.
        std::vector<QByteArray> names;
        names.reserve(key.values.size());
        std::vector<hive_set_value> set(key.values.size());
        for (size_t i = 0; i < key.values.size(); ++i) {
            names.push_back(key.values[i].name.toUtf8());
            set[i].key = names.back().data();
            set[i].t = hive_type(key.values[i].type);
            set[i].len = size_t(key.values[i].data.size());
            set[i].value = const_cast<char*>(key.values[i].data.constData());
        }
        // This call replaces all values of the node: if a path is listed twice, the later entry's
        // values win. Once ok is false, no more values are set.
        ok = ok && hivex_node_set_values(h, node, set.size(), set.data(), 0) == 0;
    }
    ok = ok && hivex_commit(h, nullptr, 0) == 0;
    hivex_close(h);
    return ok;
}

bool makeHiveDirty(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray head = f.read(0x200);
    if (head.size() != 0x200)
        return false;
    // The second number becomes the first plus one, 1 and 1 turning into 1 and 2. A repeated call
    // gives the same result, because the first number is left alone.
    put32(head, 0x08, qFromLittleEndian<uint32_t>(head.constData() + 4) + 1);
    fixChecksum(head);
    // The read left the position at 0x200; without the seek the header would be written over the
    // bytes behind it.
    return f.seek(0) && f.write(head) == head.size();
}

// A program that cannot be started, runs longer than 30 seconds, crashes or exits with an error
// gives a null string.
QString hivexml(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("hivexml"), {path});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace testsupport
