#include "app/LogFile.h"

#include "platform/ByteNames.h"
#include "platform/SafeFile.h"

#include <QMutexLocker>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// The count of entries dropped while the log could not be written, kept with the log file.
constexpr const char* kDroppedAttribute = "vantrell.entries-lost";

const QString kContinuation = QStringLiteral("\n") + QString(20, QLatin1Char(' ')) + QLatin1Char('-');

std::function<QDateTime()>& testClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

// ---- LogFile ------------------------------------------------------------------------------------

LogFile::~LogFile()
{
    close();
}

bool LogFile::open(const QString& path)
{
    QString failure;
    {
        QMutexLocker lock(&m_mutex);
        if (m_file.isOpen())
            return false;
        m_file.setFileName(path);
        m_dropped = 0;
        m_droppedStored = false;
        m_reported = false;
        // Unbuffered: every entry is one write of the file, whose failure is seen at once and can
        // be cut back off the file.
        const QFileDevice::Permissions privateMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, privateMode)) {
            failure = m_file.errorString();
        } else {
            // The log names the user's files: it is not for other users to read.
            const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                    | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                    | QFileDevice::WriteOther | QFileDevice::ExeOther;
            if (m_file.permissions() & others)
                m_file.setPermissions(m_file.permissions() & ~others);
            // Entries an earlier run could not write (its disk was full): the next entry written
            // is preceded by the note of how many.
            const int stored = platform::safefile::fileCounter(m_file.handle(), kDroppedAttribute);
            if (stored > 0) {
                m_dropped = stored;
                m_droppedStored = true;
            }
            if (m_file.size() == 0) {
                // A new log starts with the byte-order mark, on the disk at once.
                static const char bom[2] = {'\xFF', '\xFE'};
                if (m_file.write(bom, 2) != 2) {
                    failure = m_file.errorString();
                    m_file.resize(0);
                    m_file.close();
                }
            }
        }
    }
    if (!failure.isEmpty()) {
        reportFailure(path, failure);
        return false;
    }
    return true;
}

bool LogFile::isOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_file.isOpen();
}

QString LogFile::path() const
{
    QMutexLocker lock(&m_mutex);
    return m_file.fileName();
}

void LogFile::setFailureHandler(FailureHandler handler)
{
    QMutexLocker lock(&m_mutex);
    m_onFailure = std::move(handler);
}

void LogFile::setDroppedNote(DroppedNote note)
{
    QMutexLocker lock(&m_mutex);
    m_droppedNote = std::move(note);
}

void LogFile::reportFailure(const QString& path, const QString& reason)
{
    FailureHandler handler;
    {
        QMutexLocker lock(&m_mutex);
        if (m_reported)
            return;
        m_reported = true;
        handler = m_onFailure;
    }
    if (handler)
        handler(path, reason);
}

namespace {

QByteArray encodeEntry(const QString& entry)
{
    QByteArray bytes;
    for (const QString& piece : LogFile::splitEntry(entry))
        bytes.append(LogFile::encode(piece));
    return bytes;
}

} // namespace

void LogFile::writeLocked(const QByteArray& bytes, int entries, QString* failure, QString* path)
{
    if (entries > 0) {
        m_pending.append(bytes);
        m_pendingEnds.push_back(m_pending.size());
    }
    QByteArray pending;
    pending.swap(m_pending);
    std::vector<qsizetype> ends;
    ends.swap(m_pendingEnds);
    m_pendingEntries = 0;
    if (pending.isEmpty())
        return;

    // Writes `out` in one write; on failure takes off again what part of it reached the file
    // (a full disk), so that the file holds whole entries only.
    auto writeWhole = [this, failure, path](const QByteArray& out) {
        const qint64 start = m_file.size();
        QByteArray head;
        if (start % 2 != 0) {
            // Half a character at the end: complete it and start on a new line, so that this
            // and every later entry is whole UTF-16 again. Nothing already in the file changes.
            head.append('\0');
            head.append(encode(QStringLiteral("\n")));
        }
        if (m_dropped > 0 && m_droppedNote)
            head.append(encodeEntry(m_droppedNote(m_dropped)));
        const QByteArray all = head.isEmpty() ? out : head + out;
        m_file.unsetError();
        errno = 0;
        if (m_file.write(all) == all.size()) {
            m_dropped = 0;
            if (m_droppedStored)
                storeDroppedLocked();
            return true;
        }
        // After a short write the file reports no error of its own; the system's is still there.
        const int err = errno;
        *failure = m_file.error() != QFileDevice::NoError || err == 0
                       ? m_file.errorString() : QString::fromLocal8Bit(std::strerror(err));
        if (failure->isEmpty())
            *failure = QString::fromLocal8Bit(std::strerror(EIO));
        *path = m_file.fileName();
        m_file.resize(start);
        return false;
    };
    // Everything waiting in one write (no sync: no disk write per entry).
    if (writeWhole(pending))
        return;
    if (ends.size() <= 1) {
        ++m_dropped;
        storeDroppedLocked();
        return;
    }
    // The batch did not fit (a full disk, a file size limit): as many of its entries as fit go
    // one at a time, as they would have without the batch; the rest are dropped and counted.
    qsizetype from = 0;
    size_t i = 0;
    for (; i < ends.size(); ++i) {
        if (!writeWhole(pending.mid(from, ends[i] - from)))
            break;
        from = ends[i];
    }
    if (i == ends.size()) {
        failure->clear();   // every entry went after all: nothing was lost
        return;
    }
    m_dropped += int(ends.size() - i);
    storeDroppedLocked();
}

void LogFile::storeDroppedLocked()
{
    if (!m_file.isOpen())
        return;
    // Where the file system keeps no such attribute, the count lasts as long as the process.
    const bool stored = platform::safefile::setFileCounter(m_file.handle(), kDroppedAttribute, m_dropped);
    m_droppedStored = m_dropped > 0 && stored;
}

bool LogFile::writeEntry(const QString& entry)
{
    QString failure;
    QString path;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_file.isOpen())
            return false;
        // Entries still waiting go first, in the same write: the file keeps the order of the
        // entries, and a program that is killed or crashes after this still leaves all of them.
        writeLocked(encodeEntry(entry), 1, &failure, &path);
    }
    if (failure.isEmpty())
        return true;
    reportFailure(path, failure);
    return false;
}

bool LogFile::appendEntry(const QString& entry)
{
    QString failure;
    QString path;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_file.isOpen())
            return false;
        if (m_pendingEntries == 0)
            m_pendingSince.start();
        m_pending.append(encodeEntry(entry));
        m_pendingEnds.push_back(m_pending.size());
        ++m_pendingEntries;
        if (m_pending.size() < kBatchBytes && m_pendingSince.elapsed() < kBatchMillis)
            return true;
        writeLocked({}, 0, &failure, &path);
    }
    if (failure.isEmpty())
        return true;
    reportFailure(path, failure);
    return false;
}

bool LogFile::flushPending(bool dueOnly)
{
    QString failure;
    QString path;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_file.isOpen() || m_pendingEntries == 0)
            return true;
        if (dueOnly && m_pendingSince.elapsed() < kBatchMillis)
            return true;
        writeLocked({}, 0, &failure, &path);
    }
    if (failure.isEmpty())
        return true;
    reportFailure(path, failure);
    return false;
}

void LogFile::flush()
{
    flushPending();
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen())
        m_file.flush();
}

void LogFile::close()
{
    flushPending();
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen()) {
        m_file.flush();
        m_file.close();
    }
    m_pending.clear();
    m_pendingEnds.clear();
    m_pendingEntries = 0;
}

QStringList LogFile::splitEntry(const QString& entry)
{
    if (entry.size() < kPieceLimit)
        return {entry};
    QStringList pieces;
    QString rest = entry;
    while (!rest.isEmpty()) {
        pieces.append(rest.left(kPieceLength));
        rest.remove(0, kPieceLength);
        if (!rest.isEmpty())
            rest.prepend(kContinuation);
    }
    return pieces;
}

QByteArray LogFile::encode(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 2 + 16);
    auto put = [&out](char16_t unit) {
        char b[2];
        qToLittleEndian<quint16>(unit, b);
        out.append(b, 2);
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            put(u'\r');
        put(c.unicode());
    }
    return out;
}

QString LogFile::formatTimestamp(const QDateTime& local, bool japanese)
{
    const QDate d = local.date();
    const QTime t = local.time();
    if (japanese)
        return QString::asprintf("%.4d-%.2d-%.2d/%.2d:%.2d:%.2d", d.year(), d.month(), d.day(),
                                 t.hour(), t.minute(), t.second());
    return QString::asprintf("%.2d-%.2d-%.4d | %.2d:%.2d:%.2d \n", d.day(), d.month(), d.year(),
                             t.hour(), t.minute(), t.second());
}

QString LogFile::composeEntry(const QString& text, const QString& startText,
                              const QString& erasingStartText, const QString& onWord,
                              const QString& stamp, bool japanese)
{
    const QString blank = QStringLiteral(" ");
    const QString nl = QStringLiteral("\n");
    QString lead;
    if (text == startText)
        lead = QString(96, QLatin1Char('=')) + nl + nl;
    else if (text == erasingStartText)
        lead = nl;
    // Names are bytes: a name that is not UTF-8 is written in its stored form ("\xNN", and a
    // backslash as "\\"), never with a replacement character.
    const QString stored = platform::names::toStoredText(text);
    if (japanese)
        return lead + stamp + blank + stored + nl;
    return lead + stored + blank + onWord + blank + stamp;
}

QDateTime LogFile::now()
{
    const auto& clock = testClock();
    if (clock)
        return clock();
    // The local time is worked out once per second and thread: each conversion reads the time
    // zone file again, and a run over many small files asks for a stamp several times per file.
    // The stamps show whole seconds, so they come out the same.
    struct Cached
    {
        qint64 second = std::numeric_limits<qint64>::min();
        QDateTime local;
    };
    thread_local Cached cached;
    const qint64 msecs = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000;
    if (second != cached.second) {
        cached.local = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::LocalTime);
        cached.second = second;
    }
    return cached.local;
}

void LogFile::setClockForTests(std::function<QDateTime()> clock)
{
    testClock() = std::move(clock);
}
