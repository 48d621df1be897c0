// Folders of long and unusual names erased on an NTFS (ntfs-3g) loop image. Every file and
// folder is renamed to a meaningless name before it is removed: sleuthkit's fls, which also lists
// deleted entries (from the file records and from the folders' index slack), must show none of
// the original names, and a scan of the raw image finds no byte of content and no piece of any
// name, in UTF-16 (as NTFS stores it) or in UTF-8: not in the unused tail of a freed file
// record, not in the unused part of an index block, not in the freed index blocks of the erased
// folders. The cases:
// - a folder of a long name holding long names and a folder of many long names, whose index is
//   a tree of several blocks: its index root moves to a second file record of the folder;
// - a folder chosen inside a folder of many entries, which stay with their names: its entry
//   leaves the end of an index block of that folder, or the middle of one.

#include "app/VantrellFileEraserApp.h"
#include "engine/FileEraser.h"
#include "engine/FolderEraser.h"
#include "platform/ByteNames.h"
#include "platform/RawIo.h"
#include "support/LoopVolume.h"
#include "support/RecordingReporter.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

QByteArray markerOf(int i)
{
    return QByteArray("VT-NTFS-FOLDER-") + QByteArray::number(i) + "-5c81d2|";
}

QByteArray utf16(const QString& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// A file of the given name holding its marker (two clusters and more, so it is not resident in
// its file record).
void writeMarked(const QByteArray& path, const QByteArray& marker)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path.toHex().constData() << ": " << std::strerror(errno);
    QByteArray data;
    while (data.size() < 12000)
        data += marker;
    ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
    ::close(fd);
}

// Six-character pieces of a name: a name of NTFS may be split by the fix-ups that its index and
// file records carry at the end of every sector, so the scan looks for its pieces.
QList<QByteArray> piecesOf(const QString& name)
{
    QList<QByteArray> out;
    for (qsizetype i = 0; i + 6 <= name.size(); i += 6)
        out << utf16(name.mid(i, 6));
    return out;
}

// The same over the name's UTF-8 bytes, twelve at a time.
QList<QByteArray> utf8PiecesOf(const QString& name)
{
    const QByteArray bytes = name.toUtf8();
    QList<QByteArray> out;
    for (qsizetype i = 0; i + 12 <= bytes.size(); i += 12)
        out << bytes.mid(i, 12);
    return out;
}

// Every piece of every name, found in one pass over the image: "offset (utf-16|utf-8)" of the
// pieces of each name that are there (a few), by the name's index.
std::vector<QStringList> piecesFound(const QByteArray& image, const QList<QString>& names)
{
    struct Piece { QByteArray bytes; int name; const char* form; };
    std::vector<Piece> pieces;
    for (int n = 0; n < names.size(); ++n) {
        for (const QByteArray& p : piecesOf(names[n]))
            pieces.push_back({p, n, "utf-16"});
        for (const QByteArray& p : utf8PiecesOf(names[n]))
            pieces.push_back({p, n, "utf-8"});
    }
    std::unordered_map<uint64_t, std::vector<std::size_t>> byStart;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        uint64_t key = 0;
        std::memcpy(&key, pieces[i].bytes.constData(), sizeof key);
        byStart[key].push_back(i);
    }
    std::vector<QStringList> found(std::size_t(names.size()));
    const char* data = image.constData();
    for (qsizetype at = 0; at + 12 <= image.size(); ++at) {
        uint64_t key = 0;
        std::memcpy(&key, data + at, sizeof key);
        const auto it = byStart.find(key);
        if (it == byStart.end())
            continue;
        for (const std::size_t i : it->second) {
            const Piece& p = pieces[i];
            QStringList& list = found[std::size_t(p.name)];
            if (std::memcmp(data + at, p.bytes.constData(), 12) == 0 && list.size() < 8)
                list << QStringLiteral("%1 (%2)").arg(at).arg(QLatin1String(p.form));
        }
    }
    return found;
}

// Long names of CJK characters, 20 to 255 UTF-16 units, each different from its first piece on.
QString manyName(int i)
{
    QString out;
    const int length = 20 + (i * 97) % 236;
    for (int k = 0; k < length; ++k)
        out += QChar(char16_t(0x4E00 + (i * 131 + k * 7) % 20000));
    return out;
}

// Names of CJK characters of nearly NTFS's longest length (240 to 255 UTF-16 units), from a
// range of 4,000 characters of their own from base, each different from its first piece on.
QString longCjkName(int i, char16_t base)
{
    QString out;
    const int length = 240 + (i * 7) % 16;
    for (int k = 0; k < length; ++k)
        out += QChar(char16_t(base + (i * 131 + k * 7) % 4000));
    return out;
}

QString repeated(const QString& unit, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// What a case puts on the volume and which of its folders is erased. Paths are relative to the
// volume's root, '/' between names; parents come before what they hold.
struct Layout
{
    struct Entry
    {
        QString path;
        bool folder;   // else a file holding a marker of its own
    };
    QList<Entry> entries;   // in the order they are made
    QString chosen;         // the folder erased

    void folder(const QString& path) { entries.push_back({path, true}); }
    void file(const QString& path) { entries.push_back({path, false}); }
};

bool isUnder(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

QString lastName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The folder of the earlier test: the CJK, emoji, Latin and backslash names, NTFS's longest
// names, a folder inside the folder, and a sub-folder of 120 long CJK names whose index spans
// several blocks.
Layout mixedNames()
{
    Layout out;
    // 255 UTF-16 units is NTFS's longest name (765 bytes of UTF-8 for CJK), a name of characters
    // outside the BMP (surrogate pairs), a 255-byte ASCII name, short names.
    const QString top = repeated(QStringLiteral("日本語"), 40) + QStringLiteral("dir");
    out.chosen = top;
    const QString sub = top + QLatin1Char('/') + repeated(QStringLiteral("子フォルダ"), 51);
    const QString many = top + QLatin1Char('/') + repeated(QStringLiteral("多"), 30) + QStringLiteral(" много");
    out.folder(top);
    out.folder(sub);
    out.folder(many);
    for (const QString& name : {repeated(QStringLiteral("秘"), 255),
                                repeated(QStringLiteral("😀"), 60) + QStringLiteral(".txt"),
                                repeated(QStringLiteral("q"), 251) + QStringLiteral(".doc"),
                                QStringLiteral("Überweisung März.pdf"),
                                QStringLiteral("back\\slash and colon-free.txt")})
        out.file(top + QLatin1Char('/') + name);
    out.file(sub + QLatin1Char('/') + repeated(QStringLiteral("内"), 200) + QStringLiteral(".bin"));
    for (int i = 0; i < 120; ++i)
        out.file(many + QLatin1Char('/') + manyName(i));
    return out;
}

// One sub-folder of a long CJK name chosen inside a folder of other entries of long names (its
// index a tree of several blocks), which stay; it is made after them, as the last entry. Kana
// and Latin names sort before it; with siblingsAfter, CJK names of their own also sort after it.
// An entry removed from the end of its index block leaves its bytes past the block's used part.
Layout chosenInALargeParent(int siblings, bool siblingsAfter)
{
    Layout out;
    const QString parent = QStringLiteral("parent");
    out.folder(parent);
    for (int i = 0; i < siblings; ++i) {
        const QString name = i % 3 == 0 ? repeated(QString(QChar(char16_t(0x3042 + i % 80))), 200)
                                              + QString::number(i)
                           : i % 3 == 1 || !siblingsAfter
                               ? QStringLiteral("sibling-%1-").arg(i) + repeated(QStringLiteral("x"), 180)
                               : longCjkName(i, 0x6E00);
        out.file(parent + QLatin1Char('/') + name);
    }
    out.chosen = parent + QLatin1Char('/') + longCjkName(siblings, 0x4E00);
    out.folder(out.chosen);
    out.file(out.chosen + QLatin1Char('/') + longCjkName(siblings + 1, 0x5E00));
    out.file(out.chosen + QLatin1Char('/') + QStringLiteral("plain.txt"));
    return out;
}

struct NtfsCase
{
    const char* label;
    Layout (*layout)();
};

} // namespace

class FolderNamesOnNtfs : public testing::TestWithParam<NtfsCase>
{
};

TEST_P(FolderNamesOnNtfs, NeitherNamesNorContentsSurviveTheFolderErasure)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    if (QStandardPaths::findExecutable(QStringLiteral("fls")).isEmpty())
        GTEST_SKIP() << "sleuthkit's fls is not installed";
    initStringResources();
    testsupport::ScratchHome home;
    theApp().m_ignoreList.clear();

    testsupport::LoopVolume volume(64 << 20, testsupport::LoopVolume::Fill::Zeros);
    ASSERT_TRUE(volume.setUp(QStringLiteral("ntfs"))) << volume.error().toStdString();
    const QByteArray mnt = QFile::encodeName(volume.mountPoint());

    // NTFS keeps names in UTF-16: ntfs-3g refuses a name that is not UTF-8, so no such name can
    // be on the volume for the eraser to meet.
    for (const QByteArray& bad : {QByteArray("bad\xff\xfe.txt"), QByteArray("caf\xe9.txt")}) {
        errno = 0;
        EXPECT_LT(::open((mnt + '/' + bad).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600), 0);
        EXPECT_EQ(errno, EILSEQ);
    }

    const Layout layout = GetParam().layout();
    // The names to lose: the chosen folder's own and every name inside it. What lies outside it
    // stays, names included.
    QList<QString> erasedNames{lastName(layout.chosen)};
    QList<QByteArray> erasedMarkers, keptMarkers;
    QList<QByteArray> keptPaths;
    for (int i = 0; i < layout.entries.size(); ++i) {
        const Layout::Entry& entry = layout.entries[i];
        const QByteArray path = mnt + '/' + platform::names::toBytes(entry.path);
        const bool erased = isUnder(entry.path, layout.chosen);
        if (entry.folder) {
            ASSERT_EQ(::mkdir(path.constData(), 0700), 0) << std::strerror(errno);
        } else {
            writeMarked(path, markerOf(i));
            (erased ? erasedMarkers : keptMarkers) << markerOf(i);
        }
        if (erased && entry.path != layout.chosen)
            erasedNames << lastName(entry.path);
        else if (!erased)
            keptPaths << path;
    }
    const QByteArray kept = mnt + "/kept-alongside.txt";
    writeMarked(kept, "VT-NTFS-FOLDER-KEPT-5c81d2|");
    ::sync();

    // The scans can see what they look for while it is there.
    {
        const QByteArray image = volume.readImageUncached();
        for (const QByteArray& marker : erasedMarkers)
            ASSERT_TRUE(image.contains(marker)) << marker.constData() << " not visible in the image";
        const std::vector<QStringList> found = piecesFound(image, erasedNames);
        for (int n = 0; n < erasedNames.size(); ++n)
            ASSERT_FALSE(found[std::size_t(n)].isEmpty()) << "name not visible: " << erasedNames[n].toStdString();
    }

    testsupport::RecordingReporter reporter;
    RunState run;
    std::atomic<int> stop{0};
    auto buffer = platform::alignedBuffer(1 << 20);
    FileEraser files(reporter, buffer.get(), nullptr, 1 << 20);
    FolderEraser eraser(reporter, files, run, stop, {}, 0, 0);
    const QByteArray chosen = mnt + '/' + platform::names::toBytes(layout.chosen);
    EXPECT_EQ(eraser.EraseTraceFiles(QFile::decodeName(chosen)), 1);
    files.endCloses();
    EXPECT_EQ(::access(chosen.constData(), F_OK), -1) << reporter.log().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(reporter.lines().size(), size_t(erasedMarkers.size()));
    for (const auto& line : reporter.lines())
        EXPECT_EQ(line.status, QStringLiteral("Successful")) << line.path.toStdString();
    EXPECT_EQ(::access(kept.constData(), F_OK), 0);
    for (const QByteArray& path : keptPaths)
        EXPECT_EQ(::access(path.constData(), F_OK), 0) << "not kept: " << path.constData();

    ASSERT_TRUE(volume.unmount() && volume.detach()) << volume.error().toStdString();

    // Every entry sleuthkit can find, deleted ones included, by its full path.
    QByteArray listing;
    ASSERT_EQ(testsupport::runProgram(QStringLiteral("fls"),
                                      {QStringLiteral("-r"), QStringLiteral("-p"), QStringLiteral("-f"),
                                       QStringLiteral("ntfs"), volume.imagePath()},
                                      &listing),
              0)
        << listing.constData();
    const QString entries = QString::fromUtf8(listing);
    ASSERT_TRUE(entries.contains(QStringLiteral("kept-alongside.txt"))) << "fls did not read the volume";
    for (const QString& name : erasedNames) {
        // A part of the name is enough to give it away.
        EXPECT_FALSE(entries.contains(name.left(6))) << "fls still lists " << name.toStdString() << "\n"
                                                     << entries.toStdString();
    }

    const QByteArray image = volume.readImageUncached();
    for (const QByteArray& marker : erasedMarkers)
        EXPECT_FALSE(image.contains(marker)) << marker.constData() << " left its file's contents";
    for (const QByteArray& marker : keptMarkers)
        EXPECT_TRUE(image.contains(marker)) << marker.constData() << " of a kept file is gone";
    const std::vector<QStringList> found = piecesFound(image, erasedNames);
    for (int n = 0; n < erasedNames.size(); ++n)
        EXPECT_TRUE(found[std::size_t(n)].isEmpty())
            << "the image still holds " << erasedNames[n].toStdString() << " at "
            << found[std::size_t(n)].join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(image.contains("VT-NTFS-FOLDER-KEPT-5c81d2|"));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderNamesOnNtfs,
    testing::Values(NtfsCase{"MixedNames", mixedNames},
                    NtfsCase{"ChosenFolderLastInALargeParent", [] { return chosenInALargeParent(150, false); }},
                    NtfsCase{"ChosenFolderAmidALargeParent", [] { return chosenInALargeParent(150, true); }}),
    [](const testing::TestParamInfo<NtfsCase>& info) { return std::string(info.param.label); });
