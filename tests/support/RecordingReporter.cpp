/*
 * Keeps what an eraser reports in memory for a test to read back, during the run or after it. The
 * sending calls append to the records and the reading calls return copies, both under one mutex,
 * so each copy is consistent in itself, but two read one after the other may be from different
 * moments. Hooks run on the thread that made the report, after the mutex is released. The hook
 * members are read without the mutex, so set them before the reporting thread starts.
 */
#include "support/RecordingReporter.h"

namespace testsupport {

RecordingReporter::RecordingReporter()
    // The status and column texts the erasers put into their lines, as the English table has them.
    : m_texts{{439, QStringLiteral("File Name")}, {444, QStringLiteral("Folder Name")},
              {663, QStringLiteral("Aborted")},   {664, QStringLiteral("Successful")},
              {668, QStringLiteral("Failed")},    {670, QStringLiteral("Ignored")}}
{
}

void RecordingReporter::setText(int id, const QString& text)
{
    std::lock_guard lock(m_mutex);
    m_texts[id] = text;
}

std::vector<RecordingReporter::Progress> RecordingReporter::progress() const
{
    std::lock_guard lock(m_mutex);
    return m_progress;
}

int RecordingReporter::progressCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_progress.size());
}

std::vector<RecordingReporter::Line> RecordingReporter::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

QString RecordingReporter::statusOf(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    // Searched from the newest line back, so a path reported as "Failed" and later as "Successful"
    // gives "Successful".
    for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it)
        if (it->path == path)
            return it->status;
    return {};
}

bool RecordingReporter::hasLine(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    for (const Line& l : m_lines)
        if (l.path == path)
            return true;
    return false;
}

QStringList RecordingReporter::statusTexts() const
{
    std::lock_guard lock(m_mutex);
    return m_statusTexts;
}

QString RecordingReporter::lastStatusText() const
{
    std::lock_guard lock(m_mutex);
    // last() must not be called on an empty list, hence the check first.
    return m_statusTexts.isEmpty() ? QString() : m_statusTexts.last();
}

QStringList RecordingReporter::log() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

std::vector<RecordingReporter::Error> RecordingReporter::errors() const
{
    std::lock_guard lock(m_mutex);
    return m_errors;
}

int RecordingReporter::askedKind() const
{
    std::lock_guard lock(m_mutex);
    return m_askedKind;
}

QList<uint32_t> RecordingReporter::errorCodes() const
{
    std::lock_guard lock(m_mutex);
    QList<uint32_t> codes;
    for (const Error& e : m_errors)
        codes << e.code;
    return codes;
}

void RecordingReporter::clear()
{
    std::lock_guard lock(m_mutex);
    m_progress.clear();
    m_lines.clear();
    m_statusTexts.clear();
    m_log.clear();
    m_errors.clear();
    m_askedKind = -1;
}

// The two unnamed integers, the clock values, are dropped; Progress has no field for them.
void RecordingReporter::sendProgress(int64_t itemsDone, int64_t bytesDone, int64_t bytesTotal, int,
                                     int, const QString& speedText, const QString& currentPath,
                                     int longAlgorithm, int milestone)
{
    const Progress p{itemsDone, bytesDone, bytesTotal, speedText, currentPath, longAlgorithm, milestone};
    int count = 0;
    {
        std::lock_guard lock(m_mutex);
        m_progress.push_back(p);
        // Taken under the same lock as the append, so two threads reporting at once get different
        // counts.
        count = int(m_progress.size());
    }
    // Called without the lock because std::mutex is not recursive: a hook that reads progress() or
    // lines() would otherwise block on its own thread.
    if (onProgress)
        onProgress(p, count);
}

void RecordingReporter::sendResultLine(const QString& path, int64_t firstValue, int64_t secondValue,
                                       const QString& status)
{
    const Line l{path, firstValue, secondValue, status};
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(l);
    }
    if (onResultLine)
        onResultLine(l);
}

void RecordingReporter::setStatusText(const QString& text)
{
    std::lock_guard lock(m_mutex);
    m_statusTexts << text;
}

void RecordingReporter::writeLog(const QString& text)
{
    std::lock_guard lock(m_mutex);
    m_log << text;
}

void RecordingReporter::logErasureError(uint32_t code, const QString& path, const QString& label)
{
    std::lock_guard lock(m_mutex);
    // Both lists grow under one lock, so errors and their log entries keep the same order. Code 5,
    // path "/a" and label "X" give the entry "X: /a | <reason 5>".
    m_errors.push_back({code, path, label});
    m_log << label + QStringLiteral(": ") + path + QStringLiteral(" | <reason ") + QString::number(code)
            + QLatin1Char('>');
}

QString RecordingReporter::text(int id, bool)
{
    std::lock_guard lock(m_mutex);
    // Id 439 gives "File Name" from the constructor's table; an id not in it, such as 7, gives
    // "#7", which shows up in a failed comparison.
    return m_texts.value(id, QStringLiteral("#%1").arg(id));
}

bool RecordingReporter::canErasePath(const QString& path, int kind)
{
    {
        // Stored before the hook is asked, so askedKind() already returns this question's kind
        // inside the hook.
        std::lock_guard lock(m_mutex);
        m_askedKind = kind;
    }
    return canErase ? canErase(path, kind) : true;
}

} // namespace testsupport
