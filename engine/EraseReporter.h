#pragma once
// What the erasers need from the run that calls them: progress records, result lines, the
// status line, the log and the texts of the string table. The erasure worker implements it (and
// forwards to its progress dialog, summary page, log file and string table); tests record.

#include <QString>
#include <cstdint>

class IEraseReporter
{
public:
    virtual ~IEraseReporter() = default;

    // One progress record (WM_ERASURE_PROGRESS), fields in the record's order.
    virtual void sendProgress(int64_t itemsDone, int64_t bytesDone, int64_t bytesTotal,
                              int startClock, int currentClock, const QString& speedText,
                              const QString& currentPath, int longAlgorithm, int milestone) = 0;
    // One result line (WM_RESULT_LINE).
    virtual void sendResultLine(const QString& path, int64_t firstValue, int64_t secondValue,
                                const QString& status) = 0;
    // The activity line of the progress dialog.
    virtual void setStatusText(const QString& text) = 0;

    // One log entry (WriteLogEntry).
    virtual void writeLog(const QString& text) = 0;
    // The log entry of a failed system call with its reason (ProgramLog::writeErasureError): `code` is the
    // Win32-style code (see ErrorReasons::win32FromErrno).
    virtual void logErasureError(uint32_t code, const QString& path, const QString& label) = 0;
    // A string of the string table in the UI language (defaultLookup: the lookup that names no
    // language).
    virtual QString text(int id, bool defaultLookup = false) = 0;

    // May the erasers touch this path? (protection rules; kind 1 is the folder kind). The
    // worker answers from the protection list.
    virtual bool canErasePath(const QString& path, int kind) = 0;
};
