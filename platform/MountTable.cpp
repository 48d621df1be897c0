/*
 * Turns mountinfo text, from a file or from memory, into a vector of plain records. Both entry
 * points wrap their input in a stdio stream, have libmount parse it into a table whose error
 * callback drops bad lines, and copy the fields out. The table, iterator and stream are released
 * by their smart pointers on every return path, so the result must hold nothing that points into
 * them.
 */
#include "platform/MountTable.h"

#include <QFile>

#include <libmount/libmount.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace platform {

namespace {

struct TableDeleter
{
    void operator()(libmnt_table* t) const { mnt_unref_table(t); }
};
struct IterDeleter
{
    void operator()(libmnt_iter* i) const { mnt_free_iter(i); }
};
// unique_ptr never calls its deleter on null, so a failed open does not reach fclose.
struct FileCloser
{
    void operator()(FILE* f) const { std::fclose(f); }
};
using TablePtr = std::unique_ptr<libmnt_table, TableDeleter>;

QString text(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// A line that is not a mount record is skipped; the rest of the table still counts.
int skipBadLine(libmnt_table*, const char*, int)
{
    // A positive result tells libmount to ignore the line and go on; a negative one would abort
    // the parse.
    return 1;
}

TablePtr newTable()
{
    TablePtr tb(mnt_new_table());
    if (tb)
        mnt_table_set_parser_errcb(tb.get(), skipBadLine);
    return tb;
}

std::vector<MountEntry> entriesOf(libmnt_table* tb)
{
    std::vector<MountEntry> out;
    std::unique_ptr<libmnt_iter, IterDeleter> it(mnt_new_iter(MNT_ITER_FORWARD));
    if (!it)
        return out;
    libmnt_fs* fs = nullptr;
    // Zero means an entry was delivered; both the end of the table and an error stop the loop. fs
    // is borrowed from the table, hence the copied strings.
    while (mnt_table_next_fs(tb, it.get(), &fs) == 0) {
        MountEntry e;
        e.mountId = mnt_fs_get_id(fs);
        e.parentId = mnt_fs_get_parent_id(fs);
        const dev_t dev = mnt_fs_get_devno(fs);
        // Splits the packed device number: 8:1 gives major 8 and minor 1.
        e.major = ::major(dev);
        e.minor = ::minor(dev);
        e.root = text(mnt_fs_get_root(fs));
        e.mountPoint = text(mnt_fs_get_target(fs));
        e.fsType = text(mnt_fs_get_fstype(fs));
        e.source = text(mnt_fs_get_source(fs));
        e.options = text(mnt_fs_get_vfs_options(fs));
        e.superOptions = text(mnt_fs_get_fs_options(fs));
        out.push_back(e);
    }
    return out;
}

} // namespace

std::vector<MountEntry> readMountTable(const QString& mountInfoPath, bool* ok)
{
    // Cleared first, so each early return below reports failure.
    if (ok)
        *ok = false;
    const QByteArray path = QFile::encodeName(mountInfoPath);
    // Opened here rather than by libmount so that an unreadable file is told apart from an
    // empty table.
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.constData(), "re"));
    if (!f)
        return {};
    TablePtr tb = newTable();
    if (!tb || mnt_table_parse_stream(tb.get(), f.get(), path.constData()) != 0)
        return {};
    if (ok)
        *ok = true;
    return entriesOf(tb.get());
}

std::vector<MountEntry> parseMountTable(const QByteArray& text)
{
    if (text.isEmpty())
        return {};
    // fmemopen wants a writable pointer and does not copy the buffer. Declared before the stream,
    // the copy is destroyed after it.
    QByteArray copy = text;
    std::unique_ptr<FILE, FileCloser> f(::fmemopen(copy.data(), size_t(copy.size()), "r"));
    if (!f)
        return {};
    TablePtr tb = newTable();
    if (!tb || mnt_table_parse_stream(tb.get(), f.get(), "mountinfo") != 0)
        return {};
    return entriesOf(tb.get());
}

} // namespace platform
