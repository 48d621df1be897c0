#pragma once
// The program's log "Vantrell.log": UTF-16LE text with a byte-order mark, appended to across
// runs. ProgramLog (app/ProgramLog.h) composes the entries as the settings lay them out; this
// class owns the open file and writes whole entries.
//
// Entries come from the GUI thread and from erasure workers. A mutex around each entry keeps its
// pieces together, so entries written at the same moment never interleave. An entry written with
// writeEntry is handed to the system at once (one write call, no sync), so a crash or a kill
// loses nothing that was logged. A run over many small files logs a line per file: its entries
// go through appendEntry, which collects them and hands them over together once kBatchBytes are
// waiting or the oldest has waited kBatchMillis, when the run flushes (its end, a stop), before
// any entry written with writeEntry and when the log closes. A kill loses at most that much of a
// running run's log; an ended or stopped run's log is whole.
//
// The file stays whole UTF-16: an entry that cannot be written whole (a full disk) is cut back off
// the file and dropped, and a file that ends in half a character (an odd byte count, left by
// another writer or a crash) is realigned before the next entry. The first failure is reported
// once through the failure handler; while writes fail, entries are dropped and counted, and the
// next entry that can be written is preceded by a note of how many were lost.
// The file is created with mode 0600, and an existing log that others can read is made private.

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class LogFile
{
public:
    // Entries of this length or more are written in pieces (see splitEntry).
    static constexpr int kPieceLimit = 260;
    static constexpr int kPieceLength = kPieceLimit - 1;

    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens path for appending; creates it with the byte-order mark (written and flushed at
    // once) when it does not exist, and likewise when it exists but is empty. Does nothing and
    // returns false when a file is already open. False when the file can neither be opened nor
    // created.
    bool open(const QString& path);
    bool isOpen() const;
    QString path() const;

    // Writes one composed entry, in pieces when it is kPieceLimit characters or longer, each line
    // feed stored as CR LF. False when it could not be written: it is then dropped and counted,
    // and the log stays open for the entries that follow.
    bool writeEntry(const QString& entry);
    // Like writeEntry, but the entry may wait (in order) for the ones after it: it is handed to
    // the system with them once the batch bound is reached, or by flushPending. False when the
    // log is closed, or when the batch it completed could not be written.
    bool appendEntry(const QString& entry);
    // Hands the waiting entries to the system (all of them, or with dueOnly only when the
    // oldest has waited kBatchMillis). False when they could not be written (they are dropped
    // and counted, as writeEntry drops an entry).
    bool flushPending(bool dueOnly = false);

    // Bounds of a batch of appended entries.
    static constexpr int kBatchBytes = 64 * 1024;
    static constexpr int kBatchMillis = 500;

    // Called once per opened log (outside the log's lock, on the thread that wrote) when the log
    // cannot be created or written: the file's path and the system's reason.
    using FailureHandler = std::function<void(const QString& path, const QString& reason)>;
    void setFailureHandler(FailureHandler handler);
    // Composes the entry that tells how many entries were dropped, written before the next entry
    // that can be written again. Without one, nothing is written about the gap.
    using DroppedNote = std::function<QString(int count)>;
    void setDroppedNote(DroppedNote note);

    void flush();
    void close();

    // The pieces an entry is written in: the first kPieceLength characters; then, while text
    // remains, a line feed, twenty blanks and '-' put before the rest, of which again the first
    // kPieceLength characters (prefix included) make the next piece.
    static QStringList splitEntry(const QString& entry);
    // UTF-16LE bytes of text with every line feed written as CR LF.
    static QByteArray encode(const QString& text);

    // "%.2d-%.2d-%.4d | %.2d:%.2d:%.2d \n" (day first) in the common layout,
    // "%.4d-%.2d-%.2d/%.2d:%.2d:%.2d" in the Japanese one.
    static QString formatTimestamp(const QDateTime& local, bool japanese);

    // The entry for text by the layout rules: startText and erasingStartText are the texts that
    // get a separator line or a leading empty line; onWord is the word between the text and the
    // time stamp of the common layout.
    static QString composeEntry(const QString& text, const QString& startText,
                                const QString& erasingStartText, const QString& onWord,
                                const QString& stamp, bool japanese);

    // The clock of the time stamps: the local time, unless a test set another.
    static QDateTime now();
    static void setClockForTests(std::function<QDateTime()> clock);

private:
    // Reports a failure to the handler once; called without m_mutex held.
    void reportFailure(const QString& path, const QString& reason);
    // Writes the waiting entries and then `bytes` (the encoded pieces of one more entry when
    // `entries` is 1) in one write; with m_mutex held. Empty `failure` on success.
    void writeLocked(const QByteArray& bytes, int entries, QString* failure, QString* path);
    // Keeps m_dropped with the file (an extended attribute, which needs no free block), so that
    // the next run that can write tells what an earlier one lost; with m_mutex held.
    void storeDroppedLocked();

    mutable QMutex m_mutex;
    QFile m_file;
    int m_dropped = 0;          // entries dropped since the last one written
    bool m_droppedStored = false; // the file carries a count of dropped entries
    QByteArray m_pending;       // encoded entries appended but not yet written
    std::vector<qsizetype> m_pendingEnds; // where each of them ends in m_pending
    int m_pendingEntries = 0;   // how many entries m_pending holds
    QElapsedTimer m_pendingSince; // started when the oldest waiting entry was appended
    bool m_reported = false;    // the failure handler was called for this log
    FailureHandler m_onFailure;
    DroppedNote m_droppedNote;
};
