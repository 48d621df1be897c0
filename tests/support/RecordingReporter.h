#pragma once
// An IEraseReporter for tests: records every call (progress records, result lines, status
// texts, log entries, logged errors), thread-safely, so that a test can read what an eraser
// reported from any thread. Texts come from a small table (set more with setText); an id
// without a text reads "#<id>". Hooks let a test act on a call (stop a run after N progress
// records) or answer the protection question.

#include "engine/EraseReporter.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <vector>

namespace testsupport {

class RecordingReporter : public IEraseReporter
{
public:
    struct Progress
    {
        int64_t itemsDone = 0;
        int64_t bytesDone = 0;
        int64_t bytesTotal = 0;
        QString speedText;
        QString path;
        int longAlgorithm = 0;
        int milestone = 0;
    };
    struct Line
    {
        QString path;
        int64_t first = 0;
        int64_t second = 0;
        QString status;
    };
    struct Error
    {
        uint32_t code = 0;
        QString path;
        QString label;
    };

    RecordingReporter();

    // Called (outside the reporter's lock) after a call was recorded; count is the number of
    // progress records so far, this one included.
    std::function<void(const Progress&, int count)> onProgress;
    std::function<void(const Line&)> onResultLine;
    // The answer to canErasePath; without one every path may be erased.
    std::function<bool(const QString& path, int kind)> canErase;

    void setText(int id, const QString& text);

    std::vector<Progress> progress() const;
    int progressCount() const;
    std::vector<Line> lines() const;
    // The last status reported for path (empty when it got no line).
    QString statusOf(const QString& path) const;
    bool hasLine(const QString& path) const;
    QStringList statusTexts() const;
    QString lastStatusText() const;
    // writeLog texts and logged errors ("<label>: <path> | <reason N>") in the order they came.
    QStringList log() const;
    std::vector<Error> errors() const;
    // The kind of the last canErasePath question (-1 before the first).
    int askedKind() const;
    QList<uint32_t> errorCodes() const;
    // Forgets everything recorded (not the texts and hooks).
    void clear();

    void sendProgress(int64_t itemsDone, int64_t bytesDone, int64_t bytesTotal, int startClock,
                      int currentClock, const QString& speedText, const QString& currentPath,
                      int longAlgorithm, int milestone) override;
    void sendResultLine(const QString& path, int64_t firstValue, int64_t secondValue,
                        const QString& status) override;
    void setStatusText(const QString& text) override;
    void writeLog(const QString& text) override;
    void logErasureError(uint32_t code, const QString& path, const QString& label) override;
    QString text(int id, bool defaultLookup = false) override;
    bool canErasePath(const QString& path, int kind) override;

private:
    mutable std::mutex m_mutex;
    QMap<int, QString> m_texts;
    std::vector<Progress> m_progress;
    std::vector<Line> m_lines;
    QStringList m_statusTexts;
    QStringList m_log;
    std::vector<Error> m_errors;
    int m_askedKind = -1;
};

} // namespace testsupport
