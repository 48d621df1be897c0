#pragma once
// The lock that keeps a second copy of the program from running for the same user (where
// Windows programs take a named mutex).
//
// A QLockFile with a fixed name in the user's runtime folder ($XDG_RUNTIME_DIR), or in the temp
// folder with the user id in its name where there is no runtime folder. A lock whose process
// has died is taken over; a lock of a living process is never, however old it is. When the
// runtime folder cannot take the lock file, the temp folder does.

#include <QString>
#include <memory>

class QLockFile;

namespace platform {

class SingleInstance
{
public:
    explicit SingleInstance(const QString& name = QStringLiteral("vantrell-file-eraser"));
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this object holds the lock (also when it already held it).
    bool tryAcquire();
    void release();
    bool isHeld() const;

    // The lock file's path (the temp folder's after a fallback).
    QString lockFilePath() const { return m_path; }

private:
    QString m_name;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace platform
