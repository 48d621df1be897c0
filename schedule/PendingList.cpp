#include "schedule/PendingList.h"

#include "platform/PrivateFile.h"
#include "schedule/TaskFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>

namespace safefile = platform::safefile;

namespace {

QString newName(const QString& folder)
{
    // Unique within the folder: the time, the process and a counter for several in one process.
    static int counter = 0;
    return folder + QStringLiteral("list-%1-%2-%3.txt")
                        .arg(QDateTime::currentMSecsSinceEpoch())
                        .arg(QCoreApplication::applicationPid())
                        .arg(++counter);
}

// A number in the identities file (a time in nanoseconds since the epoch, a generation), "-"
// where the file system gave none.
QByteArray writeTime(bool has, int64_t ns)
{
    return has ? QByteArray::number(qlonglong(ns)) : QByteArray("-");
}

// One line of the identities file.
QByteArray identityRow(const safefile::Identity& identity)
{
    return (identity.exists ? "1 " : "0 ") + QByteArray::number(qulonglong(identity.device))
           + ' ' + QByteArray::number(qulonglong(identity.inode))
           + ' ' + writeTime(identity.hasBirth, identity.birth)
           + ' ' + writeTime(identity.hasChange, identity.change)
           + ' ' + writeTime(identity.hasGeneration, identity.generation) + '\n';
}

bool readTime(const QByteArray& field, int64_t& ns)
{
    bool ok = false;
    ns = field.toLongLong(&ok);
    return ok;
}

} // namespace

QString PendingList::Folder(const QString& appFolder)
{
    QString folder = appFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QLatin1String(kFolderName) + QLatin1Char('/');
}

bool PendingList::Claim(const QString& appFolder, const QString& listFile, PendingList& list,
                        QString& reason, bool& missing, const LanguageTexts& texts)
{
    missing = false;
    const QString folder = Folder(appFolder);
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    PendingList taken;
    taken.m_path = newName(folder);
    int error = 0;
    if (!safefile::renameNoReplace(listFile, taken.m_path, &error)) {
        if (error == ENOENT) {
            missing = true;
            return false;
        }
        // Cannot be taken over (another file system, no permission): read it where it is, and
        // keep it there until the run has ended.
        // (Opened only: its lines are read once it is locked, a long list never whole.)
        TaskFiles::LineStream stream;
        if (!stream.open(listFile, texts)) {
            reason = stream.reason();
            return false;
        }
        taken.m_path = listFile;
    }
    // Read and locked in its new place, where nobody else writes.
    if (!taken.m_lock.tryLock(taken.m_path) || !taken.load(reason, texts)) {
        if (reason.isEmpty()) {
            TaskFiles::LineStream stream;
            stream.open(taken.m_path, texts);
            reason = stream.reason();
        }
        taken.m_lock.unlock();
        // An unreadable list is not used up: it goes back where it was, for the user to see.
        if (taken.m_path != listFile)
            safefile::renameNoReplace(taken.m_path, listFile);
        return false;
    }
    QFile::setPermissions(taken.m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    taken.noteIdentities();
    list = std::move(taken);
    return true;
}

std::vector<PendingList> PendingList::Orphans(const QString& appFolder, QStringList* unreadable)
{
    std::vector<PendingList> result;
    const QDir dir(Folder(appFolder));
    const QStringList names =
        dir.entryList({QStringLiteral("list-*.txt")}, QDir::Files | QDir::Hidden, QDir::Name);
    std::vector<std::pair<qint64, QString>> byAge;
    for (const QString& name : names)
        byAge.push_back({QFileInfo(dir.filePath(name)).lastModified().toMSecsSinceEpoch(), dir.filePath(name)});
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [age, path] : byAge) {
        PendingList list;
        list.m_path = path;
        if (!list.m_lock.tryLock(path))
            continue;   // a living process uses it
        QString reason;   // not shown: the path is what is reported
        if (!list.load(reason, LanguageTexts::system())) {
            if (unreadable)
                unreadable->append(path);
            continue;
        }
        QByteArray ids;
        const qint64 notedAt =
            QFileInfo(list.idsPath()).lastModified().toMSecsSinceEpoch() * qint64(1000000);
        list.m_notedAt = notedAt;
        if (list.m_streamed) {
            // Read line by line beside the list's lines when it runs.
            result.push_back(std::move(list));
            continue;
        }
        if (safefile::readRegularFile(list.idsPath(), TaskFiles::kMaxFileBytes, ids).status
            == safefile::ReadStatus::Ok) {
            const QList<QByteArray> rows = ids.split('\n');
            for (int i = 0; i < list.m_lines.size(); ++i)
                list.m_noted.append(ParseNoted(i < rows.size() ? rows[i] : QByteArray(), notedAt));
        }
        result.push_back(std::move(list));
    }
    return result;
}

PendingList::Noted PendingList::ParseNoted(const QByteArray& row, int64_t notedAt)
{
    Noted n;
    const QList<QByteArray> f = row.split(' ');
    if (f.size() == 3 || f.size() == 6) {
        n.known = true;
        n.identity.exists = f[0] == "1";
        n.identity.device = f[1].toULongLong();
        n.identity.inode = f[2].toULongLong();
    }
    if (f.size() == 3) {
        n.inodeOnly = true;
        n.notedAt = notedAt;
    } else if (f.size() == 6) {
        n.identity.hasBirth = readTime(f[3], n.identity.birth);
        n.identity.hasChange = readTime(f[4], n.identity.change);
        int64_t generation = 0;
        n.identity.hasGeneration = readTime(f[5], generation);
        n.identity.generation = uint32_t(generation);
    }
    return n;
}

static int64_t& streamedFrom()
{
    static int64_t lines = 0;
    return lines;
}

int64_t PendingList::StreamedFrom()
{
    // Up to here a list is held and queued a job per line, as the confirmation shows it.
    constexpr int64_t kDefault = 10000;
    return streamedFrom() > 0 ? streamedFrom() : kDefault;
}

void PendingList::SetStreamedFromForTests(int64_t lines)
{
    streamedFrom() = lines;
}

bool PendingList::load(QString& reason, const LanguageTexts& texts)
{
    // Read once to its end first: a file that cannot be read is refused whole, and only the
    // number of its lines decides whether it is held.
    TaskFiles::LineStream stream;
    if (!stream.open(m_path, texts)) {
        reason = stream.reason();
        return false;
    }
    int64_t lines = 0;
    m_pathCount = 0;
    for (QString line; stream.next(line);) {
        ++lines;
        m_pathCount += line.isEmpty() ? 0 : 1;
    }
    if (stream.failed()) {
        reason = stream.reason();
        return false;
    }
    m_streamed = lines > StreamedFrom();
    if (m_streamed)
        return true;
    const TaskFiles::ReadResult read = TaskFiles::ReadPathFile(m_path, texts);
    if (!read.ok) {
        reason = read.reason;
        return false;
    }
    m_lines = read.lines;
    return true;
}

void PendingList::noteIdentities()
{
    QByteArray ids;
    m_noted.clear();
    if (m_streamed) {
        // A line at a time, written a block at a time.
        platform::PrivateFile out(idsPath());
        TaskFiles::LineStream stream;
        if (!out.open() || !stream.open(m_path, LanguageTexts::system()))
            return;
        for (QString line; stream.next(line);) {
            ids += identityRow(safefile::identityOf(line));
            if (ids.size() >= (qsizetype(1) << 16)) {
                out.write(ids);
                ids.clear();
            }
        }
        out.write(ids);
        // Unwritten (a failed read or write), the list runs as one whose identities are unknown.
        if (!stream.failed())
            out.commit();
        return;
    }
    for (const QString& line : std::as_const(m_lines)) {
        Noted n;
        n.known = true;
        n.identity = safefile::identityOf(line);
        m_noted.append(n);
        ids += identityRow(n.identity);
    }
    platform::writePrivateFile(idsPath(), ids);
}

bool PendingList::Noted::sameAs(const safefile::Identity& now) const
{
    return inodeOnly ? safefile::sameObjectNotedBefore(identity, notedAt, now)
                     : safefile::sameObject(identity, now);
}

PendingList::Noted PendingList::noted(int i) const
{
    return i >= 0 && i < m_noted.size() ? m_noted[i] : Noted{};
}

void PendingList::Finish()
{
    if (m_path.isEmpty())
        return;
    QFile::remove(idsPath());
    QFile::remove(m_path);
    m_lock.unlock();
    m_path.clear();
}
